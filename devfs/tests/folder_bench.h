// The whole application started against a simulated storage-model-2
// programmer holding a small folder tree, with what the host sent on record.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "devfs/tests/tree_bench.h"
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

}  // namespace foldertest
