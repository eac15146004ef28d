// Methods against the simulated programmer in this process, on the virtual
// clock, with the dialogs wired as the program wires them: names the device
// lists with brackets, "#" and blanks, and the client's reset of a two-phase
// select.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "automation/tests/wired_bench.h"
#include "devsim/devfile_cmd.h"
#include "params/fields.h"

namespace {

using automation::Value;
using automation::testing::S;

using WiredMethods = automation::testing::WiredBench;

// The programmer's listing shows each name as it is, in brackets; the name
// the client gives is found there even when it holds brackets itself, and
// only that name goes, never a name it is part of or that is part of it.
TEST_F(WiredMethods, PurgeFindsNamesWithBracketsHashAndBlanksInTheListing) {
  const std::vector<std::string> held = {"A.HEX",   "DATA[1].HEX", "DATA[1].HEX.BAK",
                                         "A]B.HEX", "F#1.BIN",     "MY FILE.HEX",
                                         "[X].HEX", "A[B.HEX",     "B.HEX"};
  struct Case {
    char kind;
    int gen;
    const char* name;  // as the client gives it
    const char* gone;  // as the device holds it
  } cases[] = {
      {'D', 1, "DATA[1].HEX", "DATA[1].HEX"}, {'D', 1, "data[1].hex", "DATA[1].HEX"},
      {'D', 1, "A]B.HEX", "A]B.HEX"},         {'D', 1, "F#1.BIN", "F#1.BIN"},
      {'D', 1, "MY FILE.HEX", "MY FILE.HEX"}, {'D', 1, "[X].HEX", "[X].HEX"},
      {'D', 1, "A[B.HEX", "A[B.HEX"},         {'P', 0, "DATA[1].HEX", "DATA[1].HEX"},
      {'P', 0, "[X].HEX", "[X].HEX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.name);
    const std::uint64_t id = Connected(c.kind, c.gen, held);
    EXPECT_TRUE(Call(id, "file_purge", {S(c.name)}));
    EXPECT_EQ(Status(id), "");
    std::vector<std::string> left = held;
    std::erase(left, std::string(c.gone));
    EXPECT_EQ(DeviceFiles(), left);
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(WiredMethods, ListingCutInsideABracketedNameIsReadWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> held;
    const char* name;
    bool found;
  } cases[] = {
      {"cut behind the name's own bracket", {"DATA[1].HEX", "B.HEX"}, "DATA[1].HEX", true},
      {"a name that is no file is still not found", {"DATA[1].HEX", "B.HEX"}, "DATA[2].HEX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t id = Connected('D', 1, c.held);
    // The listing's first answer "[DATA[1]" now, ".HEX]" a second later.
    device->Inject(devsim::ReplyFault{"UF3", 8, devsim::ReplyFault::Action::kSplit, 1000});
    EXPECT_EQ(Call(id, "file_purge", {S(c.name)}), c.found);
    EXPECT_EQ(Status(id), c.found ? "" : "100:File not found.");
    EXPECT_EQ(DeviceFiles().size(), c.held.size() - (c.found ? 1 : 0));
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

// comm_break during a two-phase select ends it: no second phase is left to
// run, and the next select runs both of its phases.
TEST_F(WiredMethods, CommBreakEndsAPendingTwoPhaseSelect) {
  const std::uint64_t id = Connected('D', 1);
  ASSERT_TRUE(Call(id, "select_module2", {S("mvr_spare")}));
  ASSERT_EQ(st().Exec_Code, common::op::select_module2);
  EXPECT_FALSE(Call(id, "comm_break", {S("")}));
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_EQ(st().Sel_Phase, 0);
  EXPECT_FALSE(st().Ctrl_Area);
  std::vector<Value> data = {S("x")};
  EXPECT_FALSE(Call(id, "select_status", data));
  EXPECT_EQ(data[0].s, "Not Execute");

  EXPECT_TRUE(Call(id, "select_module2", {S("mvr_spare")}));
  EXPECT_EQ(st().Exec_Code, common::op::select_module2);
  EXPECT_TRUE(Call(id, "select_status", data));
  EXPECT_EQ(data[0].s, "");
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_FALSE(st().Ctrl_Area);
  EXPECT_EQ(st().Sel_Phase, 0);
}

// A device kind that is no character code is no module device, whichever
// method reads it.
TEST_F(WiredMethods, AnUnreadableDeviceKindIsNoModuleDevice) {
  struct Case {
    const char* kind;
    const char* method;
    std::vector<Value> args;
  } cases[] = {
      {"ZZ", "qmn_exec", {}},
      {"ZZ", "qmn_set", {S("MENU.QMN")}},
      {"ZZ", "select_module", {S("mvr_spare")}},
      {"  ", "qmn_exec", {}},
      {"50", "qmn_exec", {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.method);
    const std::uint64_t id = Connected('D', 1);
    app->images().Mod_Info.Set(params::info::Dev_Kind, c.kind);
    EXPECT_FALSE(Call(id, c.method, c.args));
    EXPECT_EQ(Status(id), "900:This function is not support.");
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

// A client served by the operator's program (an interactive start) whose
// programmer has gone: a failed call reads its own outcome, never an earlier
// operation's text, and the connection check waits on no box.
TEST_F(WiredMethods, AClientOfTheOperatorsProgramReadsOnlyItsOwnOutcome) {
  std::uint64_t id = Connected('D', 1, {"A1.HEX", "B.HEX"}, true);
  st().Err_Msg = "111:Movra Time Out 01";  // an earlier operation's
  st().Read_State = 3;
  server.reset();
  // The refresh's failure is the operator's box and leaves no text.
  EXPECT_FALSE(Call(id, "file_purge", {S("A*")}));
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(st().Exec_Code, 0);

  id = Connected('D', 1, {"A1.HEX"}, true);
  std::vector<Value> info = {S("a"), S("b"), S("c"), S("d"), S("e")};
  ASSERT_TRUE(Call(id, "get_currentqim_info", info)) << Status(id);
  server.reset();
  boxes.shown.clear();
  info = {S("a"), S("b"), S("c"), S("d"), S("e")};
  EXPECT_FALSE(Call(id, "get_currentqim_info", info));
  EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 00");
  for (const Value& v : info) EXPECT_EQ(v.s, "");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(st().Exec_Code, 0);
}

// "U98" is taken at once ("[D]") and done 0.3 s later ("[C]"). A status
// poll that reads that "[C]" has ended the wait for it: the next operation
// goes ahead at once, and no connection is held "Busy".
TEST_F(WiredMethods, EndOfAPendingCommandTakenByAStatusPollLetsTheNextOperationRun) {
  using Step = std::function<bool(WiredMethods&, std::uint64_t)>;
  const std::pair<const char*, Step> readers[] = {
      {"qsv_status",
       [](WiredMethods& t, std::uint64_t id) {
         std::vector<Value> a = {S("")};
         return t.Call(id, "qsv_status", a) && a[0].s == "[C]";
       }},
      // Its poll takes the "[C]" before it would break; nothing is left to break.
      {"qsv_break",
       [](WiredMethods& t, std::uint64_t id) {
         t.Call(id, "qsv_break", {});
         return t.Status(id) == "999:Unspported Command.";
       }},
  };
  const std::pair<const char*, Step> nexts[] = {
      {"file_select",
       [](WiredMethods& t, std::uint64_t id) { return t.Call(id, "file_select", {S("*")}); }},
      {"device_erase",
       [](WiredMethods& t, std::uint64_t id) { return t.Call(id, "device_erase", {}); }},
      {"get_currentqim_info",
       [](WiredMethods& t, std::uint64_t id) {
         std::vector<Value> info = {S(""), S(""), S(""), S(""), S("")};
         return t.Call(id, "get_currentqim_info", info);
       }},
  };
  for (const auto& [reader, read] : readers) {
    for (const auto& [next, run] : nexts) {
      SCOPED_TRACE(std::string(reader) + " then " + next);
      const std::uint64_t id = Connected('C', 2);
      ASSERT_TRUE(Call(id, "check_qsm", {})) << Status(id);
      ASSERT_TRUE(st().D_Pending);
      loop->WaitUntil([] { return false; }, 1000);
      EXPECT_TRUE(read(*this, id));
      EXPECT_FALSE(st().D_Pending);
      const platform::Millis t0 = loop->Now();
      EXPECT_TRUE(run(*this, id)) << Status(id);
      EXPECT_LT(loop->Now() - t0, 60 * 1000);
      EXPECT_EQ(st().Exec_Code, 0);
      const std::uint64_t other = Make(11);
      EXPECT_TRUE(Call(other, "check_qsm", {})) << Status(other);
    }
  }
}

}  // namespace
