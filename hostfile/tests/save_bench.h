// The device-to-host dialog on a whole application against the in-process
// simulated programmer, on the virtual clock: files put on the device, saved
// on the window road or by a client's method on an automation object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "hostfile/host_file.h"
#include "hostfile/tests/dialog_bench.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/file_bytes.h"

namespace savebench {

namespace fs = std::filesystem;
using testsupport::Listing;

inline std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

inline std::vector<std::uint8_t> Vec(const std::string& s) { return {s.begin(), s.end()}; }

class SaveBench : public appbench::AppBench {
 public:
  ~SaveBench() override { host.reset(); }

  // A device of kind P with module information: its files are the flat
  // lists of the file area. module_ver below 0100 takes the text path.
  static devsim::Config Flat(const std::string& module_ver = "0100") {
    devsim::Config c = appbench::DeviceOf('P', 0);
    c.module_ver = module_ver;
    return c;
  }

  void Begin(devsim::Config config = Flat()) {
    Drop();
    Serve(std::move(config));
    Start();
    Wire();
  }
  void BeginSerial(devsim::Config config = Flat()) {
    Drop();
    ServeSerial(std::move(config));
    Start();
    Wire();
  }
  // A transport of an earlier start must not outlive its device.
  void Drop() {
    host.reset();
    app.reset();
    server.reset();
    pty.reset();
  }
  void Wire() {
    host = std::make_unique<hostfile::HostFile>(*app);
    fs::remove_all(folder);
    fs::create_directories(folder);
    boxes.shown.clear();
  }

  void Put(const std::string& name, const std::string& bytes, bool control = false) {
    auto& area = control ? device->state().area.control : device->state().area.module;
    area[name] = devsim::StoredFile{Vec(bytes), "2024/01/02 03:04:05"};
  }

  hostfile::MovraFile& dlg() { return host->movra_file(); }

  // The operator picks name and presses OK in mode func.
  void SaveAsOperator(const std::string& func, const std::string& name, bool control = false) {
    common::ProgramState& s = app->state();
    s.Exec_Code = common::op::Window;
    s.Func_Name = func;
    s.Ctrl_Area = control;
    s.Dir_Func44 = s.Dir_FuncCA4 = folder.string();
    hostfile::MovraFile& d = dlg();
    d.Show();
    d.Text1.SetText(name);
    d.File_RW.UserClick();
    s.Exec_Code = 0;
    s.Ctrl_Area = false;
  }

  // A device whose firmware keeps logs; the names of its logs.
  std::vector<std::string> BeginWithLogs() {
    devsim::Config config = Flat();
    config.firmware_ver = "1300";
    Begin(config);
    return device->state().log_files;
  }
  // The operator's "Save Log File" dialog, shown with its list read; the
  // caller ends the window operation.
  hostfile::MovraFile& ShowLogDialog() {
    common::ProgramState& s = app->state();
    s.Exec_Code = common::op::Window;
    s.Func_Name = "FUNC CA4";
    s.Dir_FuncCA4 = folder.string();
    hostfile::MovraFile& d = dlg();
    d.Show();
    return d;
  }

  // A client's save (dosfile_upload, ctrl_dosfile_upload, logfile_upload)
  // to path.
  bool SaveAsClient(const std::string& method, const std::string& path) {
    automation::testing::Client client(*app);
    return client.Call(method, {automation::testing::S(path)});
  }

  // Names in the per-user folder that are receive files.
  int ReceiveFiles() const {
    int n = 0;
    for (const std::string& name : Listing(user))
      n += name.starts_with("remote") && name.ends_with(".tmp");
    return n;
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.title + ": " + b.text);
    return t;
  }

  fs::path folder = dir.path() / "host";
  std::unique_ptr<hostfile::HostFile> host;
};

}  // namespace savebench
