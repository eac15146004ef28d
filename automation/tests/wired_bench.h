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

namespace automation::testing {

class WiredBench : public Automation {
 public:
  ~WiredBench() override { Drop(); }

  // A client connected over TCP to a device of this kind and generation; in
  // an automation start unless interactive.
  std::uint64_t Connected(char kind, int generation, std::vector<std::string> files = {},
                          bool interactive = false) {
    devsim::Config c = appbench::DeviceOf(kind, generation);
    if (!files.empty()) c.module_files = std::move(files);
    return Connected(std::move(c), interactive);
  }
  std::uint64_t Connected(devsim::Config c, bool interactive = false) {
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
    const std::uint64_t id = Make(11);
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    return id;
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
  void RunEnds() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }

  // The program's own wiring, and the parts of it the tests reach.
  std::unique_ptr<wiring::Program> program;
  hostfile::HostFile* host = nullptr;
  devfs::TreeService* tree = nullptr;
  devfs::TransferAreas* areas = nullptr;
  devfiledlg::DevFileDialogs* dialogs = nullptr;
};

}  // namespace automation::testing
