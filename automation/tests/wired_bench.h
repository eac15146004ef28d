// The automation objects on the program as it wires itself, a client
// connected over TCP.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/wiring.h"
#include "automation/tests/object_bench.h"
#include "devsim/devfile_cmd.h"
#include "devsim/qim_cmd.h"

namespace automation::testing {

class WiredBench : public Automation {
 public:
  ~WiredBench() override { Drop(); }

  // A client connected over TCP (RS-232C with serial set) to a device of
  // this kind and generation; in an automation start unless interactive.
  std::uint64_t Connected(char kind, int generation, std::vector<std::string> files = {},
                          bool interactive = false) {
    devsim::Config c = appbench::DeviceOf(kind, generation);
    if (!files.empty()) c.module_files = std::move(files);
    return Connected(std::move(c), interactive);
  }
  std::uint64_t Connected(devsim::Config c, bool interactive = false) {
    Begin_Wired(std::move(c), interactive);
    const std::uint64_t id = Make(11);
    if (serial)
      EXPECT_TRUE(Call(id, "com_check", {S("R"), L(1), S("")}));
    else
      EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    return id;
  }
  // The program as it wires itself, its methods on it, against a device
  // of config c; in an automation start unless interactive.
  void Begin_Wired(devsim::Config c, bool interactive = false) {
    Drop();
    wire = [this](mainwin::Application& a) {
      program = std::make_unique<wiring::Program>(a);
      host = &program->host_file();
      tree = &program->tree();
      areas = &program->areas();
      dialogs = &program->devfile_dialogs();
    };
    Begin(!interactive, std::move(c));
    program->Wire(*methods);
  }
  void Drop() {
    if (app) app->state().Exec_Code = 0;
    dialogs = nullptr;
    areas = nullptr;
    tree = nullptr;
    host = nullptr;
    program.reset();
  }

  std::vector<std::string> DeviceFiles() { return devsim::CurrentModuleFiles(*device); }

  // A device whose firmware keeps logs and QIM folders; storage model 2
  // holds its module at Q\G\M with F.BIN in it.
  static devsim::Config Saving_Device(char kind, int generation) {
    devsim::Config c = appbench::DeviceOf(kind, generation);
    c.firmware_ver = "1300";
    if (generation == 2) {
      c.module_path = "Q\\G\\M";
      c.file_system = "Q\\G\\M\\F.BIN\n";
    }
    return c;
  }
  // The device's files a save reads, each with one fixed time stamp.
  void Put_Area_File(const std::string& name, const std::string& bytes, bool control = false) {
    auto& area = control ? device->state().area.control : device->state().area.module;
    area[name] = devsim::StoredFile{Stored_Bytes(bytes), kStamp};
  }
  void Put_Tree_File(const std::vector<std::string>& folders, const std::string& name,
                     const std::string& bytes) {
    devsim::FileSystem::Child(*device->state().files.Folder(folders), name)->bytes =
        Stored_Bytes(bytes);
  }
  void Put_Qim_File(const std::string& folder, const std::string& name, const std::string& bytes) {
    devsim::StoreQimFolder(
        *device, devsim::QimFolder{folder, {{"\\" + name, false, Stored_Bytes(bytes), kStamp}}});
  }
  void Put_Only_Log(const std::string& name, const std::string& bytes) {
    device->state().log_files = {name};
    device->state().log_data[name] = devsim::StoredFile{Stored_Bytes(bytes), kStamp};
  }
  void RunEnds() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }

  static constexpr const char* kStamp = "2024/01/02 03:04:05";
  static std::vector<std::uint8_t> Stored_Bytes(const std::string& s) {
    return {s.begin(), s.end()};
  }

  // The program's own wiring, and the parts of it the tests reach.
  std::unique_ptr<wiring::Program> program;
  hostfile::HostFile* host = nullptr;
  devfs::TreeService* tree = nullptr;
  devfs::TransferAreas* areas = nullptr;
  devfiledlg::DevFileDialogs* dialogs = nullptr;
};

}  // namespace automation::testing
