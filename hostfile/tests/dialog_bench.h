// The host-file dialog on a whole application against the in-process
// simulated programmer, with its engines replaced by recorders: each call is
// written down as "Name path" and does what the test planned.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/file_bytes.h"

namespace dialogbench {

namespace fs = std::filesystem;

using testsupport::ReadAll;
using testsupport::WriteAll;

inline const std::string kHex = ":0400000001020304F2\r\n:00000001FF\r\n";

class DialogBench : public appbench::AppBench {
 public:
  ~DialogBench() override { host.reset(); }

  // Wire dereferences app, so it has to follow Start; Drop runs first so nothing built on an
  // earlier application survives into the new one.
  void Begin(devsim::Config config = {}) {
    Drop();
    Serve(std::move(config));
    Start();
    Wire();
  }
  // Same order as Begin, with the device served over the serial road instead.
  void BeginSerial(devsim::Config config = {}) {
    Drop();
    ServeSerial(std::move(config));
    Start();
    Wire();
  }

  // A transport of an earlier start must not outlive its device.
  void Drop() {
    // host is built on *app, so it is released before the application, and the application before
    // the device ends it talks to.
    host.reset();
    app.reset();
    server.reset();
    pty.reset();
  }

  // The recorders; a start answers start_result, a synchronous engine
  // leaves engine_error in Com_Err_Msg.
  void Wire() {
    // A fresh HostFile on each start, so the recorders below replace the engines of the dialog
    // that tests actually drive.
    host = std::make_unique<hostfile::HostFile>(*app);
    // The checker ships beside the program.
    if (!fs::exists(program / hostfile::kChecker_Lib))
      fs::copy_file(CHECKER_LIB, program / hostfile::kChecker_Lib);
    // Every engine the dialog can reach is swapped for a recorder, so no transfer reaches the
    // simulated device from this bench.
    hostfile::TransferEngines& e = host->engines();
    // Builds a void engine taking a path: it records "Name path", keeps the file's bytes as they
    // were at call time, and leaves engine_error in Com_Err_Msg when that string is non-empty.
    auto sync = [this](const char* name) {
      return [this, name](const std::string& path) {
        calls.push_back(std::string(name) + " " + path);
        sent_bytes.push_back(ReadAll(path));
        if (!engine_error.empty()) app->state().Com_Err_Msg = engine_error;
      };
    };
    // Builds a starting engine: it records the call and the file's bytes like sync, but answers
    // start_result and sets no error message.
    auto start = [this](const char* name) {
      return [this, name](const std::string& path) {
        calls.push_back(std::string(name) + " " + path);
        sent_bytes.push_back(ReadAll(path));
        return start_result;
      };
    };
    e.Pro_Send = sync("Pro_Send");
    e.Pro_Send_start = start("Pro_Send_start");
    // The binary engines also take a mode number, recorded after the path, as in "Pro_bin_Send
    // /f/DATA.HEX 2".
    e.Pro_bin_Send = [this](const std::string& path, int mode) {
      calls.push_back("Pro_bin_Send " + path + " " + std::to_string(mode));
      sent_bytes.push_back(ReadAll(path));
      if (!engine_error.empty()) app->state().Com_Err_Msg = engine_error;
    };
    e.Pro_bin_Send_start = [this](const std::string& path, int mode) {
      calls.push_back("Pro_bin_Send_start " + path + " " + std::to_string(mode));
      sent_bytes.push_back(ReadAll(path));
      return start_result;
    };
    e.File_Send = sync("File_Send");
    e.File_bin_Send = sync("File_bin_Send");
    e.File_bin_Send_start = start("File_bin_Send_start");
    e.Cm_Send = sync("Cm_Send");
    e.Cm_Bin_Send = sync("Cm_Bin_Send");
    // The command text is ignored and only the path is recorded; nothing is read, since the save
    // writes that file rather than sending it, and dump_answer is what the device seems to reply.
    e.Command_Send5 = [this](const std::string& command, const std::string& path) {
      calls.push_back("Command_Send5 " + path);
      return dump_answer;
    };
    // Engines without a file record their name alone; the execute ones answer 0.
    e.MovraFile_File_RW_Click = [this] { calls.push_back("MovraFile.File_RW_Click"); };
    e.FUNCC20_EXECUTE = [this] {
      calls.push_back("FUNCC20_EXECUTE");
      return 0;
    };
    e.FUNCB7_EXECUTE = [this] {
      calls.push_back("FUNCB7_EXECUTE");
      return 0;
    };
    // The lists are cleared last so boxes and calls made while setting up are not mistaken for a
    // test's.
    fs::create_directories(folder);
    boxes.shown.clear();
    calls.clear();
    sent_bytes.clear();
  }

  // The same dialog object Open shows, reachable from code posted to the loop.
  hostfile::File& dlg() { return host->file(); }

  // The dialog shown on the window road in mode func, every last folder
  // pointing at `folder`.
  hostfile::File& Open(const std::string& func) {
    // Func_Name picks the mode, and Exec_Code marks the opening as the operator's window road
    // rather than a client's.
    common::ProgramState& s = app->state();
    s.Func_Name = func;
    s.Exec_Code = common::op::Window;
    // Each mode reads its own last-folder member, so pointing all of them at folder lets one
    // helper open any mode.
    for (std::string common::ProgramState::*d :
         {&common::ProgramState::Dir_Func41, &common::ProgramState::Dir_Func42,
          &common::ProgramState::Dir_Func43, &common::ProgramState::Dir_Func45,
          &common::ProgramState::Dir_Func4B, &common::ProgramState::Dir_Func61,
          &common::ProgramState::Dir_Func62, &common::ProgramState::Dir_Prm_Load,
          &common::ProgramState::Dir_FuncB7})
      s.*d = folder.string();
    hostfile::File& d = host->file();
    d.Show();
    return d;
  }

  // Picks name in the file list as the operator does.
  void Pick(hostfile::File& d, const std::string& name) {
    // Refresh lists files written after the dialog was shown; selecting the entry is what fills
    // Text1, and the assertion fails when the name is not listed under the current pattern.
    d.File1.Refresh();
    for (int i = 0; i < d.File1.ListCount(); ++i)
      if (d.File1.List(i) == name) d.File1.UserSelect(i);
    ASSERT_EQ(d.Text1.Text(), name);
  }

  fs::path Put(const std::string& name, const std::string& content = kHex) {
    WriteAll(folder / name, content);
    return folder / name;
  }

  // Box titles and texts joined, for failure messages.
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.title + ": " + b.text);
    return t;
  }

  fs::path folder = dir.path() / "host";
  std::unique_ptr<hostfile::HostFile> host;
  std::vector<std::string> calls;
  std::vector<std::string> sent_bytes;
  // What each starting engine answers; a test that needs the dialog to stay open sets it to 1.
  int start_result = 0;
  std::string engine_error;
  // Reply handed back by the recorded Command_Send5.
  std::string dump_answer = "\r\n[C]";
};

}  // namespace dialogbench
