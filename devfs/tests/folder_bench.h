// The whole application started against a simulated storage-model-2
// programmer holding a small folder tree, with what the host sent on record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/state.h"
#include "devfs/qsv.h"
#include "devfs/tests/tree_bench.h"
#include "devfunc/buffer_dialogs.h"
#include "devsim/trace.h"
#include "tests/support/trace_bytes.h"

namespace foldertest {

// Q\G\M is the current module; LOG is a folder the listing leaves out.
inline const char kTree[] =
    "Q\\G\\M\\F1.HEX\n"
    "Q\\G\\M\\F2.HEX\n"
    "Q\\G\\OTHER\\X.HEX\n"
    "Q\\NOTE.TXT\n"
    "Q\\RUN.QSV\n"
    "Q\\DEEP\\RUN.QSV\n"
    "LOG\\\n"
    "EMPTY\\\n"
    "CTRL.CMD\n";

class FolderBench : public treetest::TreeBench {
 public:
  ~FolderBench() override {
    if (device) device->SetTrace(nullptr);
  }
  // Starts against a device holding tree (on RS-232C with serial); with
  // trace on record.
  mainwin::Application& StartTree(const std::string& tree = kTree, devsim::Config c = {},
                                  bool serial = false) {
    c.kind = 'C';
    c.generation = 2;
    c.module_path = "Q\\G\\M";
    c.file_system = tree;
    mainwin::Application& a = StartWithTree(c, {}, serial);
    device->SetTrace(&trace);
    return a;
  }
  devfs::Folders& folders() { return service->folders(); }
  common::TreeNodes& nodes() { return app->tree_nodes(); }
  common::ProgramState& state() { return app->state(); }

  // Lets virtual time pass, serving events.
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }
  // Every byte the host sent since the start, escaped as the trace writes it.
  std::string HostBytes() const { return testsupport::HostToDevice(trace_text.str()); }
  int Listings() const {
    const std::string host = HostBytes();
    int n = 0;
    for (std::size_t at = host.find("UC00"); at != std::string::npos;
         at = host.find("UC00", at + 1))
      ++n;
    return n;
  }
  // The texts of the table's entries in use, in index order ("name/" a folder).
  std::vector<std::string> Level(int level) {
    std::vector<std::string> out;
    for (int i = 0; i < nodes().Count(level); ++i) {
      const common::Node_data& e = nodes().Level(level)[static_cast<std::size_t>(i)];
      out.push_back(e.node_text + (e.folder_flag ? "/" : ""));
    }
    return out;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(b.title + ": " + b.text);
    return out;
  }

  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

// check_qsm and qsv_status as a client's calls run them, on a folder tree,
// and the command after them.
class QsvBench : public FolderBench {
 public:
  devfs::QsvCommands& qsv() { return service->qsv(); }
  // check_qsm's work under its code.
  void Check_Qsm() {
    state().Exec_Code = common::op::check_qsm;
    devfunc::Check_QSM_main(*app);
    state().Exec_Code = 0;
  }
  // qsv_status's poll under its code; its status text.
  std::string Qsv_Status() {
    state().Exec_Code = common::op::qsv_status;
    const bool ok = qsv().QSV_Status_Get();
    state().Exec_Code = 0;
    return ok ? qsv().QSV_Msg : "false:" + state().Com_Err_Msg;
  }

  // Where what the host sends from now on starts in HostBytes(); no box
  // shown yet.
  std::size_t Mark() {
    RunFor(10);
    boxes.shown.clear();
    return HostBytes().size();
  }
  // The next command, a reset, goes within ms.
  void Next_Command_Within(platform::Millis ms) {
    const platform::Millis t0 = loop->Now();
    EXPECT_EQ(app->link().Reset_ESC(), 1) << state().Err_Msg;
    EXPECT_LT(loop->Now() - t0, ms);
  }
  // Since mark the answer's "[D]" and "[C]" were each acknowledged once
  // (over TCP with "@", on RS-232C with nothing), no box was shown, and the
  // device counts no more complaints than `errors`.
  void Expect_Clean_Since(std::size_t mark, std::size_t errors, bool serial) {
    RunFor(10);
    const std::string sent = HostBytes().substr(mark);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), serial ? 0 : 2) << sent;
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(device->protocol_errors().size(), errors)
        << ::testing::PrintToString(device->protocol_errors());
  }
};

}  // namespace foldertest
