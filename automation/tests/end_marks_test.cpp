// Methods whose reader meets a command the device accepted ("[D]"), against
// a device that sends the command's end in the same read, in a later read,
// or ends it at once ("[C]" alone), over TCP and RS-232C: the next operation
// waits for the end and then runs at once, and in "@" mode the device is owed
// no "@" it did not get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "automation/tests/wired_bench.h"
#include "tests/support/end_shapes.h"

namespace {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::S;

class MethodEndMarks : public automation::testing::WiredBench {
 public:
  fs::path Host(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / "end_marks";
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << "abc";
    return p;
  }
};

TEST_F(MethodEndMarks, TheNextOperationRunsAtOnceWhereverTheEndCame) {
  using testsupport::EndShape;
  struct Method {
    const char* name;
    char kind;
    int gen;
    // Sets the device up to accept the method's command first (or not).
    std::function<void(devsim::Config&, bool accept)> accept;
    std::function<bool(MethodEndMarks&, std::uint64_t)> call;
    bool may_end_alone;
    // The handed-off runs and the full-path transfers exist on TCP alone.
    bool tcp_only = false;
  };
  const Method methods[] = {
      {"check_qsm", 'C', 2, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) { return t.Call(id, "check_qsm", {}); }, false},
      {"dosfile_download", 'D', 1,
       [](devsim::Config& c, bool accept) { c.download.pending_end = accept; },
       [](MethodEndMarks& t, std::uint64_t id) {
         return t.Call(id, "dosfile_download", {S(t.Host("A.BIN").string())});
       },
       true},
      {"START_dosfile_download", 'D', 1,
       [](devsim::Config& c, bool accept) { c.download.pending_end = accept; },
       [](MethodEndMarks& t, std::uint64_t id) {
         if (!t.Call(id, "START_dosfile_download", {S(t.Host("B.BIN").string())})) return false;
         t.RunEnds();
         return true;
       },
       true, true},
      {"file_fullpath_download", 'C', 2,
       [](devsim::Config& c, bool accept) { c.download.pending_end = accept; },
       [](MethodEndMarks& t, std::uint64_t id) {
         return t.Call(id, "file_fullpath_download",
                       {S(t.Host("C.BIN").string()), S(":\\D\\C.BIN")});
       },
       true, true},
      {"file_fullpath_upload", 'C', 2,
       [](devsim::Config& c, bool accept) { c.sends.pending_end = accept; },
       [](MethodEndMarks& t, std::uint64_t id) {
         const fs::path back = fs::path(::testing::TempDir()) / "end_marks" / "BACK.BIN";
         return t.Call(id, "file_fullpath_upload", {S(back.string()), S(":\\D\\OLD.BIN")});
       },
       true, true},
      {"univ_cmd", 'C', 2, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) {
         return t.Call(id, "univ_cmd", {S("JOB.UCM"), S("OUT.TXT")});
       },
       true},
      {"START_univ_cmd", 'C', 2, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) {
         if (!t.Call(id, "START_univ_cmd", {S("JOB.UCM"), S("OUT.TXT")})) return false;
         t.RunEnds();
         return true;
       },
       true, true},
      {"buffer_clear", 'C', 2, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) { return t.Call(id, "buffer_clear", {}); }, true},
      {"START_buffer_clear", 'C', 2, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) {
         if (!t.Call(id, "START_buffer_clear", {})) return false;
         t.RunEnds();
         return true;
       },
       true, true},
      {"qmn_exec", 'D', 1, [](devsim::Config&, bool) {},
       [](MethodEndMarks& t, std::uint64_t id) {
         t.device->config().control_files.push_back("RUN.QMN");
         t.device->state().area.control["RUN.QMN"] = devsim::StoredFile{{'P', '\n'}, ""};
         return t.Call(id, "qmn_set", {S("RUN.QMN")}) && t.Call(id, "qmn_exec", {});
       },
       true},
  };
  for (const bool over_serial : {false, true}) {
    for (const Method& m : methods) {
      for (const testsupport::EndCase& s : testsupport::kEndCases) {
        if (s.shape == EndShape::kAlone && !m.may_end_alone) continue;
        if (over_serial && m.tcp_only) continue;
        SCOPED_TRACE(std::string(over_serial ? "RS-232C, " : "TCP, ") + m.name + ", " + s.name);
        serial = over_serial;
        devsim::Config c = testsupport::WithShape(appbench::DeviceOf(m.kind, m.gen), s.shape);
        c.file_system = "D\\\nD\\OLD.BIN\n";
        c.download.pending_ms = c.sends.pending_ms = 2000;
        m.accept(c, s.shape != EndShape::kAlone);
        const std::uint64_t id = Connected(c);
        // The commands without an accepted form of their own answer as the
        // case has it.
        device->RegisterText('V', "00", testsupport::AnswerIn(s.shape));
        device->Register('U', "BD", testsupport::AnswerIn(s.shape));
        device->Register('U', "2", testsupport::AnswerIn(s.shape));
        EXPECT_TRUE(m.call(*this, id)) << Status(id);
        EXPECT_EQ(st().D_Pending, s.shape == EndShape::kLater);

        const platform::Millis t0 = loop->Now();
        EXPECT_TRUE(Call(id, "device_erase", {})) << Status(id);
        EXPECT_LT(loop->Now() - t0, 60'000);
        EXPECT_EQ(Status(id), "");
        EXPECT_FALSE(st().D_Pending);
        EXPECT_EQ(st().Exec_Code, 0);
        // The device notes every end mark the host went on without its "@".
        EXPECT_TRUE(device->protocol_errors().empty())
            << ::testing::PrintToString(device->protocol_errors());
      }
    }
  }
}

}  // namespace
