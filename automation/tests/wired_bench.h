// The automation objects with the dialogs they drive wired as the program
// wires them (host files with the transfer engines, the device tree, the
// transfer areas, the device file dialogs), a client connected over TCP.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfiledlg/dialogs.h"
#include "devfs/areas.h"
#include "devfs/tree_service.h"
#include "devfunc/transfers.h"
#include "devsim/devfile_cmd.h"
#include "hostfile/host_file.h"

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
    Drop();
    wire = [this](mainwin::Application& a) {
      host = std::make_unique<hostfile::HostFile>(a);
      host->Use_Transfers(std::make_unique<devfunc::Transfers>(a));
      tree = std::make_unique<devfs::TreeService>(a);
      tree->Use_Host_File(*host);
      areas = std::make_unique<devfs::TransferAreas>(a, *host, tree->folders());
      dialogs = std::make_unique<devfiledlg::DevFileDialogs>(a, *tree);
      tree->Use_Transfers(host->transfers());
    };
    Begin(!interactive, std::move(c));
    methods->drives().CM_Format_Exec = [this](int& mode, int& old_form) {
      return tree->format().CM_Format_Exec(mode, old_form);
    };
    const std::uint64_t id = Make(11);
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    return id;
  }
  void Drop() {
    if (app) app->state().Exec_Code = 0;
    dialogs.reset();
    areas.reset();
    tree.reset();
    host.reset();
  }

  std::vector<std::string> DeviceFiles() { return devsim::CurrentModuleFiles(*device); }
  void RunEnds() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }

  std::unique_ptr<hostfile::HostFile> host;
  std::unique_ptr<devfs::TreeService> tree;
  std::unique_ptr<devfs::TransferAreas> areas;
  std::unique_ptr<devfiledlg::DevFileDialogs> dialogs;
};

}  // namespace automation::testing
