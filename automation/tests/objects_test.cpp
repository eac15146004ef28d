// The automation objects in this process on the virtual clock: the published
// interface versions, the chains and their forwarding, the version-8 answer,
// the conventions of the methods, the link setup against the simulated
// programmer, and the release that ends the program.
#include "automation/objects.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/methods.h"
#include "automation/table.h"
#include "automation/tests/object_bench.h"
#include "mainwin/tests/app_bench.h"
#include "params/fields.h"

namespace {

using automation::ArgType;
using automation::Value;

using automation::testing::L;
using automation::testing::S;

// ---- The published versions ----

TEST(Versions, EachVersionPublishesItsMethodCountInItsOrder) {
  // The method count of each version's published list, by version number; versions 1 and 2 have
  // the same count because version 2 only reorders version 1's methods, as the set comparison
  // below shows.
  const std::map<int, std::size_t> counts = {{1, 24}, {2, 24}, {3, 26}, {4, 39},  {5, 60}, {6, 61},
                                             {7, 64}, {8, 66}, {9, 81}, {10, 82}, {11, 92}};
  // The version is streamed into each expectation so that a wrong count names the version it
  // belongs to.
  for (const auto& [v, n] : counts) EXPECT_EQ(automation::Published_Order(v).size(), n) << v;

  // Keeps the names in the version's published order and drops the dispatch identifiers, so that
  // orders can be compared as plain lists.
  auto names = [](int v) {
    std::vector<std::string> out;
    for (const auto& [name, id] : automation::Published_Order(v)) out.push_back(name);
    return out;
  };
  const std::vector<std::string> v1 = names(1), v2 = names(2);
  EXPECT_EQ(v1.front(), "file_load");
  EXPECT_EQ(v1.back(), "set_rs232c_parameter");
  // The same set of names in a different order: version 2 adds and drops nothing, but it begins
  // with check_qsm where version 1 begins with file_load.
  EXPECT_EQ(std::set<std::string>(v1.begin(), v1.end()),
            std::set<std::string>(v2.begin(), v2.end()));
  EXPECT_NE(v1, v2);
  EXPECT_EQ(v2.front(), "check_qsm");

  // Returns the name that directly follows name in order, or an empty string when name is absent
  // or last. The bound i + 1 < size keeps order[i + 1] in range, and an empty order skips the
  // loop.
  auto after = [](const std::vector<std::string>& order, const std::string& name) {
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
      if (order[i] == name) return order[i + 1];
    return std::string();
  };
  // Version 4 puts control_module_format between get_ver and comm_break, while every later version
  // keeps the newest order, where qmn_set follows it.
  EXPECT_EQ(after(names(4), "get_ver"), "control_module_format");
  EXPECT_EQ(after(names(4), "control_module_format"), "comm_break");
  for (int v = 5; v <= 11; ++v) EXPECT_EQ(after(names(v), "control_module_format"), "qmn_set") << v;
  // The START_ methods of version 9 are placed in the shared order right after the method they
  // start, not appended at the end.
  EXPECT_EQ(after(names(9), "program"), "START_program");
  EXPECT_EQ(names(9).back(), "univ_cmd2_status");
}

// Each case pairs a method with the identifier it must have in each listed version. The same
// method moves between versions; status, for example, is 0x60030010 in version 1 and 0x60030024
// from version 9 on.
TEST(Versions, DispatchIdentifiersBelongToEachInterface) {
  struct Case {
    const char* method;
    std::vector<std::pair<int, std::uint32_t>> ids;  // version, identifier
  };
  const Case cases[] = {
      {"file_load",
       {{1, 0x60030002}, {2, 0x60030006}, {8, 0x60030006}, {9, 0x60030007}, {11, 0x60030007}}},
      {"check_qsm", {{1, 0x60030020}, {2, 0x60030002}, {11, 0x60030002}}},
      {"status",
       {{1, 0x60030010},
        {2, 0x6003001A},
        {3, 0x6003001B},
        {6, 0x6003001B},
        {7, 0x6003001A},
        {8, 0x6003001A},
        {9, 0x60030024},
        {11, 0x60030024}}},
      {"set_rs232c_parameter",
       {{1, 0x60030028},
        {2, 0x60030018},
        {3, 0x60030019},
        {6, 0x60030019},
        {7, 0x60030018},
        {8, 0x60030018},
        {9, 0x60030022},
        {11, 0x60030022}}},
      {"control_module_format",
       {{4, 0x6003002B},
        {5, 0x60030025},
        {6, 0x60030025},
        {7, 0x60030024},
        {8, 0x60030024},
        {9, 0x60030031},
        {11, 0x60030031}}},
      {"comm_break", {{4, 0x6003002F}, {5, 0x60030029}, {7, 0x60030028}, {9, 0x60030035}}},
      {"univ_cmd2", {{8, 0x60030043}, {9, 0x60030050}, {11, 0x60030050}}},
      {"new_univ_cmd", {{10, 0x60030053}, {11, 0x60030053}}},
      {"QIM_folder_save", {{11, 0x60030055}}},
      {"get_currentqim_info", {{11, 0x60030058}}},
      {"logfile_allpurge", {{11, 0x60030068}}},
  };
  for (const Case& c : cases) {
    for (const auto& [v, id] : c.ids) {
      // got stays 0 when the version lacks the method, so a missing method fails against the
      // expected identifier instead of passing with a stale value.
      std::uint32_t got = 0;
      for (const auto& [name, dispid] : automation::Published_Order(v))
        if (name == c.method) got = dispid;
      EXPECT_EQ(got, id) << c.method << " version " << v;
    }
  }
}

TEST(Versions, RevisionsAndOlderIdentities) {
  EXPECT_EQ(automation::Version_Info(1).revision, "1.3");
  EXPECT_EQ(automation::Version_Info(1).older,
            (std::vector<std::string>{"remote_class___v0 1.0", "remote_class___v1 1.1",
                                      "remote_class___v2 1.2"}));
  // Only versions 1, 4, 7 and 11 are checked for older identities here, and version 5 must list
  // none at all.
  EXPECT_EQ(automation::Version_Info(4).older.size(), 2u);
  EXPECT_EQ(automation::Version_Info(7).older.back(), "remote_class7___v1 1.1");
  EXPECT_EQ(automation::Version_Info(11).revision, "1.4");
  EXPECT_EQ(automation::Version_Info(11).older.back(), "remote_class11___v3 1.3");
  EXPECT_EQ(automation::Version_Info(5).revision, "1.0");
  EXPECT_TRUE(automation::Version_Info(5).older.empty());
  EXPECT_EQ(automation::Version_Info(9).interface_name, "_remote_class9");
}

TEST(Versions, AnInterfaceHoldsOnlyServedMethodsOfItsVersion) {
  auto has = [](int v, const std::string& name) {
    for (const automation::Member& m : automation::Interface(v))
      if (name == m.method->name) return true;
    return false;
  };
  // EXPECT_EQ against v >= 8 checks both sides: univ_cmd2 must be absent before version 8 and
  // present from it on, and likewise new_univ_cmd from version 10.
  for (int v = 1; v <= 11; ++v) {
    EXPECT_TRUE(has(v, "status")) << v;
    EXPECT_TRUE(has(v, "com_check")) << v;
    EXPECT_EQ(has(v, "univ_cmd2"), v >= 8) << v;
    EXPECT_EQ(has(v, "new_univ_cmd"), v >= 10) << v;
  }
  // Every member of every interface must have a served method by name; any member of version 8 is
  // excused, and the version-8 univ_cmd2 test below shows that method answering by itself.
  for (int v = 1; v <= 11; ++v)
    for (const automation::Member& m : automation::Interface(v))
      EXPECT_TRUE(automation::Find_Method(m.method->name) || v == 8) << m.method->name;
  // Plain "remote_class" names version 1, and a numeric suffix names its version. "remote_class1",
  // a version past 11 and a different capitalisation all give 0.
  EXPECT_EQ(automation::Version_Of_Class("remote_class"), 1);
  EXPECT_EQ(automation::Version_Of_Class("remote_class11"), 11);
  EXPECT_EQ(automation::Version_Of_Class("remote_class12"), 0);
  EXPECT_EQ(automation::Version_Of_Class("remote_class1"), 0);
  EXPECT_EQ(automation::Version_Of_Class("Remote_class2"), 0);
}

// ---- Objects on the application ----

using automation::testing::Automation;

TEST_F(Automation, CreatingAnObjectBuildsItsChainAndReleasingItEndsTheProgram) {
  Begin();
  // A version-1 object counts as 11 live objects, a whole chain. A version-11 object adds only one
  // more, and an unknown class gets id 0 and adds nothing.
  const std::uint64_t a = Make(1);
  EXPECT_EQ(objects->Live(), 11);
  const std::uint64_t b = Make(11);
  EXPECT_EQ(objects->Live(), 12);
  EXPECT_EQ(objects->Create("remote_class12", "client"), 0u);
  EXPECT_EQ(objects->Live(), 12);

  // Releasing an object runs the terminate handler once through the End_Process hook, with no
  // message box. It takes down only that object's own chain, 12 back to 11, and releasing a then
  // brings the count to 0.
  objects->Release(b);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(boxes.shown.empty());
  // An automation start leaves without saving the settings.
  EXPECT_EQ(app->settings().GetSetting("Basic", "Start_Mode"), "");
  EXPECT_EQ(objects->Live(), 11);
  objects->Release(a);
  EXPECT_EQ(objects->Live(), 0);
  EXPECT_EQ(ended, 2);
}

TEST_F(Automation, ReleaseAfterAnInteractiveStartSavesTheSettingsWithoutTheQuestion) {
  Begin(false);
  // The interactive start may have shown boxes already, so they are cleared so that only the
  // release's own would count; the release must still ask nothing and must save Start_Mode.
  boxes.shown.clear();
  objects->Release(Make(5));
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(app->settings().GetSetting("Basic", "Start_Mode"), "");
}

TEST_F(Automation, AClientLeavingReleasesEveryObjectItCreated) {
  Begin();
  objects->Create("remote_class3", "a");
  objects->Create("remote_class11", "a");
  const std::uint64_t other = objects->Create("remote_class11", "b");
  // Both of "a"'s objects are released, so the terminate handler runs twice, while the object
  // owned by "b" stays findable.
  objects->Release_Owner("a");
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(objects->Live(), 1);
  EXPECT_NE(objects->Find(other), nullptr);
}

// Clients come and go: the text and the uncollected end kept for each go
// with it, while a client that stays keeps its own.
TEST_F(Automation, AClientLeavingTakesWhatWasKeptForItAlong) {
  Begin();
  // Cleared so that the forty releases below do not run the program-ending click.
  objects->on_terminate = nullptr;
  const std::uint64_t stays = objects->Create("remote_class11", ":1.1");
  // Both calls fail without a device link, and each leaves a status text; that text and the
  // uncollected end of the START_ call are kept for this client.
  EXPECT_FALSE(Call(stays, "START_buffer_clear", {}));
  EXPECT_FALSE(Call(stays, "file_load", {S("A.BIN")}));
  const std::string text = Status(stays);
  ASSERT_NE(text, "");
  // The number of per-client records before the churn; after forty clients come and go it must be
  // the same, so nothing is left behind by a client that has gone.
  const std::size_t kept = methods->Client_Records();
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // Client names run ":1.100" to ":1.139", each its own owner and never ":1.1".
    const std::string client = ":1." + std::to_string(100 + i);
    const std::uint64_t id = objects->Create("remote_class11", client);
    EXPECT_FALSE(Call(id, "START_buffer_clear", {}));
    EXPECT_FALSE(Call(id, "file_load", {S("B.BIN")}));
    // Every other client leaves while its text is the program's.
    if (i % 2 == 0) {
      // This is checked right after another client's failed call, while that client is still
      // there, so a client that stays must still read its own text.
      EXPECT_EQ(Status(stays), text);
    }
    objects->Release_Owner(client);
  }
  EXPECT_EQ(Status(stays), text);
  EXPECT_EQ(methods->Client_Records(), kept);
  std::vector<Value> end = {S("left")};
  EXPECT_TRUE(Call(stays, "END_status", end));
  // END_status reads the end that the first START_buffer_clear of stays left, not an end of any
  // client that has left.
  EXPECT_EQ(end[0].s, "110:Can not Connected to Movra. 01");
}

// Every version reaches the same behaviour, by-reference values included.
TEST_F(Automation, EveryOlderVersionForwardsToTheSameBehaviour) {
  Begin();
  for (int v = 1; v <= 11; ++v) {
    SCOPED_TRACE(v);
    const std::uint64_t id = Make(v);
    // status reads Com_Err_Msg as the program holds it, so a text set directly comes back
    // unchanged through every version.
    st().Com_Err_Msg = "left by " + std::to_string(v);
    EXPECT_EQ(Status(id), "left by " + std::to_string(v));

    app->remote().Baud.SetText("19200");
    // Nine data bits make the call fail with 103, yet the baud rate and the parity from the same
    // call are already on the form, as the next two checks show.
    EXPECT_FALSE(Call(id, "set_rs232c_parameter", {S("9600"), S("9"), S("1"), S("even")}));
    EXPECT_EQ(app->remote().Baud.Text(), "9600");
    EXPECT_EQ(app->remote().Parity.ListIndex(), 2);  // the "Even" entry
    EXPECT_EQ(Status(id), "103:Irregular parameters.");
    // Exec_Code is back to 0 after the refusal, so the next version's calls are not taken as busy.
    EXPECT_EQ(st().Exec_Code, 0);

    EXPECT_TRUE(Call(id, "display_type", {S("OFF")}));
    EXPECT_FALSE(st().Disp_Mode);
  }
}

TEST_F(Automation, AFailureInsideAMethodReachesEveryVersionAndReleasesTheCode) {
  Begin();
  // Versions 1, 8 and 11 are the oldest, the one with its own univ_cmd2 answer, and the newest.
  for (int v : {1, 8, 11}) {
    SCOPED_TRACE(v);
    // With Disp_Mode set, com_check shows the wait window, so the throwing hook runs inside the
    // method.
    st().Disp_Mode = true;
    app->remote().hooks().WAIT_DISP_Show = [] { throw std::runtime_error("no wait window"); };
    std::vector<Value> args = {S("E"), L(4096), S("127.0.0.1")};
    // The exception leaves Call, yet Exec_Code is released and the 998 text is set, so the failure
    // is not left as a busy program.
    EXPECT_THROW(Call(Make(v), "com_check", args), std::runtime_error);
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_EQ(st().Com_Err_Msg, "998:Unexpected failure in com_check.");
  }
}

TEST_F(Automation, TheVersion8UnivCmd2AnswersItselfIdleAndBusy) {
  Begin();
  const std::uint64_t v8 = Make(8);
  // The version-8 univ_cmd2 gives the same answer idle and while START_program runs: false, the
  // by-reference values untouched, Exec_Code unchanged and status reading 900, never "Busy".
  for (const std::int16_t running : {std::int16_t{0}, common::op::START_program}) {
    SCOPED_TRACE(running);
    st().Exec_Code = running;
    st().Com_Err_Msg.clear();
    std::vector<Value> args = {S("a.QU0"), S("r.txt"), S("one"), S("two")};
    EXPECT_FALSE(Call(v8, "univ_cmd2", args));
    EXPECT_EQ(args[2].s, "one");
    EXPECT_EQ(args[3].s, "two");
    EXPECT_EQ(st().Exec_Code, running);
    EXPECT_EQ(Status(v8), "900:This function is not support.");
  }
}

// The conventions as one table: the busy gate and the methods that answer
// anyway, the result texts, the code each method holds while it works, and
// the window choice.
TEST_F(Automation, Conventions) {
  // One call and its expected outcome: the result, the status text read afterwards, and Exec_Code
  // after the call.
  struct Row {
    const char* what;
    std::int16_t running;  // Exec_Code before the call
    const char* method;
    std::vector<Value> args;
    bool result;
    const char* status;
    std::int16_t after;
  };
  // Exec_Code -1 and 31 both count as busy. The other rows run idle and cover the serial port
  // range, control characters in the address, the baud rates offered, the parity names taken in
  // any case, and display_type.
  const std::vector<Row> rows = {
      {"busy com_check", -1, "com_check", {S("E"), L(1), S("127.0.0.1")}, false, "Busy", -1},
      {"busy serial settings",
       31,
       "set_rs232c_parameter",
       {S("9600"), S("8"), S("1"), S("NONE")},
       false,
       "Busy",
       31},
      {"busy display_type", -1, "display_type", {S("ON")}, false, "Busy", -1},
      {"status answers while busy and reads the refusal", 31, "status", {S("")}, true, "Busy", 31},
      {"serial port 0 closes the link",
       0,
       "com_check",
       {S("R"), L(0), S("")},
       false,
       "110:Can not Connected to Movra. 00",
       0},
      {"serial port 37 closes the link",
       0,
       "com_check",
       {S("R"), L(37), S("")},
       false,
       "110:Can not Connected to Movra. 00",
       0},
      {"control character in the address",
       0,
       "com_check",
       {S("E"), L(4096), S("127.0.0.1\r")},
       false,
       "110:Can not Connected to Movra. 00",
       0},
      {"all serial settings good",
       0,
       "set_rs232c_parameter",
       {S("115200"), S("7"), S("2"), S("odd")},
       true,
       "",
       0},
      {"a baud rate not offered",
       0,
       "set_rs232c_parameter",
       {S("300"), S("8"), S("1"), S("NONE")},
       false,
       "103:Irregular parameters.",
       0},
      {"parity mark",
       0,
       "set_rs232c_parameter",
       {S("9600"), S("8"), S("1"), S("MARK")},
       false,
       "103:Irregular parameters.",
       0},
      {"display_type on in lower case", 0, "display_type", {S("on")}, true, "", 0},
  };
  Begin();
  const std::uint64_t id = Make(11);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    st().Exec_Code = r.running;
    // Cleared so that a row's status shows only its own call's text.
    st().Com_Err_Msg.clear();
    // A copy, because Call writes the by-reference values back into args.
    std::vector<Value> args = r.args;
    EXPECT_EQ(Call(id, r.method, args), r.result);
    // A refusal reads "Busy" while the running operation lasts.
    if (std::string(r.method) != "status") {
      // Asked before Exec_Code is reset, so a busy row's status is read while the running
      // operation still lasts.
      EXPECT_EQ(Status(id), r.status);
    }
    // A refused call leaves the running operation's code alone, and an idle call releases its own
    // code, so after equals running in every row.
    EXPECT_EQ(st().Exec_Code, r.after);
    if (std::string(r.method) == "status") {
      EXPECT_EQ(args[0].s, r.status);
    }
    // Reset so that the next row starts from its own running value alone.
    st().Exec_Code = 0;
  }
  // The only display_type call accepted here passed lower-case "on", which the test below shows
  // turns the display off rather than on.
  EXPECT_FALSE(st().Disp_Mode);
}

TEST_F(Automation, SerialSettingsRefusedWhileConnectedOverRs232cOrWithoutAModule) {
  Begin();
  const std::uint64_t id = Make(11);
  mainwin::Remote& r = app->remote();
  r.Baud.SetText("19200");
  r.SSTab1.SetTabEnabled(mainwin::kTabBasic, true);
  // Comm_Type 2 is the RS-232C link, per the 105 text, so the serial settings are refused and the
  // baud rate stays 19200.
  st().Comm_Type = 2;
  EXPECT_FALSE(Call(id, "set_rs232c_parameter", {S("9600"), S("8"), S("1"), S("NONE")}));
  EXPECT_EQ(Status(id), "105:RS232C already connected.");
  EXPECT_EQ(r.Baud.Text(), "19200");

  st().Comm_Type = 1;  // connected over Ethernet: the serial settings may change
  EXPECT_TRUE(Call(id, "set_rs232c_parameter", {S("9600"), S("8"), S("1"), S("NONE")}));
  EXPECT_EQ(r.Baud.Text(), "9600");

  // With the images set as below, the call is refused with 200 before the baud rate changes.
  app->images().Dev_Gen = 1;
  app->images().Mod_Info.Set(params::info::Module_Ver, "0000");
  EXPECT_FALSE(Call(id, "set_rs232c_parameter", {S("4800"), S("8"), S("1"), S("NONE")}));
  EXPECT_EQ(Status(id), "200:Control Module Undefined.");
  EXPECT_EQ(r.Baud.Text(), "9600");
}

TEST_F(Automation, ComCheckConnectsOverTcpWithTheHeaderOnly) {
  Begin();
  const std::uint64_t id = Make(11);
  st().Disp_Mode = true;
  std::int16_t code_seen = 0;
  // Records Exec_Code at the moment the wait window is shown, proving that the method holds
  // com_check's own code while it works.
  app->remote().hooks().WAIT_DISP_Show = [&] { code_seen = st().Exec_Code; };
  st().Com_Display = true;
  // Lower-case "r" is no RS-232C request.
  EXPECT_TRUE(Call(id, "com_check", {S("r"), L(server->port()), S("127.0.0.1")}));
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(code_seen, common::op::com_check);
  EXPECT_EQ(st().Comm_Type, 1);
  EXPECT_EQ(st().Comm_Err, 0);
  EXPECT_EQ(st().Read_State, 1);
  EXPECT_EQ(st().Exec_Code, 0);
  // Full_Refresh follows Com_Display, which was set before the call.
  EXPECT_TRUE(st().Full_Refresh);  // back to the client's window choice
  EXPECT_TRUE(app->remote().CommIF2.Value());
  // The port appears on the form in the hex form that HexPort gives.
  EXPECT_EQ(app->remote().Port.Text(), testsupport::HexPort(server->port()));
}

// A port beyond 16 bits is no port: refused, never cut to its last four hex
// digits, and the link settings stay as they were.
TEST_F(Automation, ComCheckRefusesAPortBeyondSixteenBits) {
  Begin();
  const std::uint64_t id = Make(11);
  // The port is held so that nothing else listens there; were 0x10000 + closed cut to 16 bits, the
  // call would dial closed and fail with 110, not 103. For example, closed 5000 gives 70536, whose
  // low 16 bits are 5000 again.
  const testsupport::HeldPort held;  // refuses: no other process may listen there
  const std::uint16_t closed = held.port();
  const std::string port_before = app->remote().Port.Text();
  const std::int16_t link_before = st().Comm_Err;
  EXPECT_FALSE(Call(id, "com_check", {S("E"), L(0x10000 + closed), S("127.0.0.1")}));
  EXPECT_EQ(Status(id), "103:Irregular parameters.");
  EXPECT_EQ(app->remote().Port.Text(), port_before);
  EXPECT_EQ(st().Comm_Err, link_before);
  EXPECT_EQ(st().Exec_Code, 0);
}

TEST_F(Automation, ComCheckOnASerialPortOutsideTheRangeDropsTheTcpLink) {
  Begin();
  const std::uint64_t id = Make(11);
  ASSERT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
  // Keeps the connection's address to show that the out-of-range port replaces the TCP connection
  // rather than only marking it.
  platform::TcpConnection* before = &app->Winsock1();
  ASSERT_EQ(before->State(), platform::kTcpConnected);
  EXPECT_FALSE(Call(id, "com_check", {S("R"), L(0), S("")}));
  EXPECT_NE(&app->Winsock1(), before);
  EXPECT_NE(app->Winsock1().State(), platform::kTcpConnected);
  EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 00");
}

// A call refused during a client's operation reads "Busy", but the running
// operation answers by its own outcome, and its text is what status reads
// once it ended.
TEST_F(Automation, ARefusedCallNeverDecidesTheRunningOperationsResult) {
  Begin();
  const std::uint64_t first = Make(11);
  const std::uint64_t second = Make(9);
  bool refused = true;
  std::string during;
  // The posted work runs on the loop while the first com_check waits inside it, so the second
  // client's call lands during the first's operation.
  app->loop().Post([&] {
    refused = !Call(second, "set_rs232c_parameter", {S("9600"), S("8"), S("1"), S("NONE")});
    during = Status(second);
  });
  EXPECT_TRUE(Call(first, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
  EXPECT_TRUE(refused);
  EXPECT_EQ(during, "Busy");
  EXPECT_EQ(Status(first), "");
  // The refusal's "Busy" never reaches the program's text; the first call ends with its own empty
  // result.
  EXPECT_EQ(st().Com_Err_Msg, "");
}

}  // namespace

namespace {

TEST_F(Automation, DisplayTypeOnShowsTheWindowsAndChecksTheLinkOnce) {
  Begin();
  const std::uint64_t id = Make(11);
  int shown = 0, hidden = 0;
  app->remote().hooks().TreeWindow_Show = [&] { ++shown; };
  app->remote().hooks().TreeWindow_Hide = [&] { ++hidden; };
  ASSERT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
  // Read_State is 1 after the link check and becomes 2 once display_type ON reads the whole table.
  ASSERT_EQ(st().Read_State, 1);

  EXPECT_TRUE(Call(id, "display_type", {S("ON")}));
  EXPECT_TRUE(st().Disp_Mode);
  EXPECT_TRUE(st().Com_Display);
  EXPECT_TRUE(st().Full_Refresh);
  EXPECT_EQ(st().Read_State, 2);  // the whole table was read
  EXPECT_TRUE(app->remote().Visible());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(st().Exec_Code, 0);

  // Already current: shown again without another check.
  server.reset();
  EXPECT_TRUE(Call(id, "display_type", {S("ON")}));
  EXPECT_EQ(st().Comm_Err, 0);

  // Only exact "ON" turns the display on, so "On" turns it off: both flags drop, the form hides
  // and the hide hook runs once.
  EXPECT_TRUE(Call(id, "display_type", {S("On")}));
  EXPECT_FALSE(st().Disp_Mode);
  EXPECT_FALSE(st().Com_Display);
  EXPECT_FALSE(st().Full_Refresh);
  EXPECT_FALSE(app->remote().Visible());
  EXPECT_EQ(hidden, 1);
}

}  // namespace
