// The universal-command, QMN, version, link-state, QSV and display-line
// methods against the simulated programmer in this process, on the virtual
// clock, called through a client's object.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfs/qsv.h"
#include "devfs/tests/folder_bench.h"
#include "devsim/qmn_cmd.h"
#include "devsim/univ_cmd.h"
#include "params/fields.h"
#include "platform/icmp.h"
#include "scripts/qmn.h"
#include "scripts/univ_cmd.h"

namespace {

using automation::Value;
using automation::testing::L;
using automation::testing::S;

// Command file that Connected stores on the device as JOB.UCM. Both argument slots are filled from
// the call. With no arguments the OUT line writes "job \r\n", so $1 comes out empty. univ_cmd2
// with "p" and "q" gets back "R-P" and "R-Q", so the returned results arrive in upper case.
const char kJob[] = "OUT job $1\r\nRET R-$1 R-$2\r\n";

// Fixture that brings up the simulated device and a scripts::UnivCmd, and connects one client
// object over TCP. The object is returned by Connected, and each test drives it through Call.
class UnivMethods : public automation::testing::Automation {
 public:
  // The wire callback runs inside Begin, so univ exists only after Begin returns. That is why
  // Use_Univ_Cmd comes after Begin. The object is then linked to the device with com_check against
  // the loopback address and the simulated server's port.
  std::uint64_t Connected(devsim::Config config = {}) {
    wire = [this](mainwin::Application& a) {
      univ = std::make_unique<scripts::UnivCmd>(a);
      scripts::Install_SI_exec(a);
    };
    Begin(true, std::move(config));
    methods->Use_Univ_Cmd(*univ);
    devsim::PutModuleFile(*device, "JOB.UCM", kJob);
    // A second command file whose WAIT keeps a started run going. The comm_break test needs a run
    // still in progress when the break arrives.
    devsim::PutModuleFile(*device, "SLOW.UCM", "WAIT 1200000\r\nOUT late\r\n");
    const std::uint64_t id = Make(11);
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    return id;
  }
  // methods was handed *univ in Connected, so it is released first, while univ still exists.
  ~UnivMethods() override {
    methods.reset();
    univ.reset();
  }
  // Waits on the virtual clock, for at most 60*60*1000 ms, until the operation code is released. A
  // started run has ended once Exec_Code is back to 0.
  void RunEnds() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }
  // The "left" sentinel shows that END_status overwrites its argument even when nothing is
  // pending. Tests expect an empty string back in that case, not "left".
  std::pair<bool, std::string> End(std::uint64_t id) {
    std::vector<Value> a = {S("left")};
    const bool done = Call(id, "END_status", a);
    return {done, a[0].s};
  }
  // univ_cmd2_status: whether a run's end was there, and data, arg1, arg2.
  std::pair<bool, std::vector<std::string>> End2(std::uint64_t id) {
    // Same sentinel scheme as End. All three outputs are checked, so stale data or results would
    // show.
    std::vector<Value> a = {S("d"), S("a"), S("b")};
    const bool done = Call(id, "univ_cmd2_status", a);
    return {done, {a[0].s, a[1].s, a[2].s}};
  }
  std::unique_ptr<scripts::UnivCmd> univ;
};

using Texts = std::vector<std::string>;

TEST_F(UnivMethods, UnivCmdWaitsForTheEndOverTcp) {
  const std::uint64_t id = Connected();
  EXPECT_TRUE(Call(id, "univ_cmd", {S("JOB.UCM"), S("OUT.TXT")}));
  // univ_cmd returns only after the run has finished. The code is already released and the output
  // file is complete.
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(devsim::ModuleFileText(*device, "OUT.TXT"), "job \r\n");
  // Nothing handed off, nothing to collect.
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));

  // A missing command file is reported with the device's U1 text. The code is still released and
  // no output file is created.
  EXPECT_FALSE(Call(id, "univ_cmd", {S("NONE.UCM"), S("OUT2.TXT")}));
  EXPECT_EQ(Status(id), "U1:COMMAND FILE NOT FOUND");
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_FALSE(devsim::ModuleFileExists(*device, "OUT2.TXT"));
}

// START_univ_cmd returns at once and holds Exec_Code until the run ends. Meanwhile other calls
// answer "Busy". The end is handed to END_status exactly once: true on the first collection, false
// after that.
TEST_F(UnivMethods, StartedCommandIsCollectedByEndStatusOnly) {
  const std::uint64_t id = Connected();
  EXPECT_TRUE(Call(id, "START_univ_cmd", {S("JOB.UCM"), S("A.TXT")}));
  EXPECT_EQ(st().Exec_Code, common::op::START_univ_cmd);
  EXPECT_FALSE(Call(id, "univ_cmd", {S("JOB.UCM"), S("B.TXT")}));
  EXPECT_EQ(Status(id), "Busy");
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));
  RunEnds();
  EXPECT_FALSE(End2(id).first);  // not the two-argument form's end
  // The first collection after the run consumes the end. The next line proves that a second
  // collection finds nothing.
  EXPECT_EQ(End(id), std::make_pair(true, std::string()));
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));
  EXPECT_EQ(devsim::ModuleFileText(*device, "A.TXT"), "job \r\n");
  EXPECT_FALSE(devsim::ModuleFileExists(*device, "B.TXT"));
}

TEST_F(UnivMethods, TwoArgumentCommandReportsItsResultsOnce) {
  const std::uint64_t id = Connected();
  // args is passed as an lvalue so the test can check afterwards that univ_cmd2 left p and q
  // unchanged.
  std::vector<Value> args = {S("JOB.UCM"), S("R.TXT"), S("p"), S("q")};
  EXPECT_TRUE(Call(id, "univ_cmd2", args));
  EXPECT_EQ(args[2].s, "p");  // results never come back through the arguments
  EXPECT_EQ(args[3].s, "q");
  EXPECT_EQ(End2(id), std::make_pair(false, Texts{"", "", ""}));
  RunEnds();
  EXPECT_FALSE(End(id).first);  // END_status leaves the 82 alone
  // Results arrive only through univ_cmd2_status, once, with empty data and the two returned
  // values.
  EXPECT_EQ(End2(id), std::make_pair(true, Texts{"", "R-P", "R-Q"}));
  EXPECT_EQ(End2(id), std::make_pair(false, Texts{"", "", ""}));

  // Both arguments empty: the one-form command, still reported here.
  EXPECT_TRUE(Call(id, "univ_cmd2", {S("JOB.UCM"), S("R2.TXT"), S(""), S("")}));
  RunEnds();
  EXPECT_TRUE(End2(id).first);
  EXPECT_EQ(devsim::ModuleFileText(*device, "R2.TXT"), "job \r\n");
}

TEST_F(UnivMethods, StartedFormsAreRefusedOverRs232cAndReportedToTheirCollector) {
  const std::uint64_t id = Connected();
  // Comm_Type 2 is the RS-232C link (the next test restores 1). Over it the started forms are
  // refused before anything runs. The refusal is then kept for the matching collector:
  // univ_cmd2_status for univ_cmd2, END_status for START_univ_cmd.
  st().Comm_Type = 2;
  EXPECT_FALSE(Call(id, "univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S("a"), S("b")}));
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_EQ(End2(id), std::make_pair(true, Texts{"900:This function is not support.", "", ""}));
  EXPECT_FALSE(Call(id, "START_univ_cmd", {S("JOB.UCM"), S("R.TXT")}));
  EXPECT_EQ(End(id), std::make_pair(true, std::string("900:This function is not support.")));
  EXPECT_FALSE(devsim::ModuleFileExists(*device, "R.TXT"));
}

// A refused run reports its own text and no results, not the results an
// earlier run left.
TEST_F(UnivMethods, ARefusedTwoArgumentCommandReportsNoEarlierResults) {
  const std::uint64_t id = Connected();
  // Each case has a way to make the call fail, the setup and reset for that, and the refusal text
  // univ_cmd2_status must return. Cases run in order on one connection.
  const struct {
    const char* refusal;
    std::function<void()> set, reset;
    std::string text;
  } cases[] = {
      {"link down", [&] { st().Comm_Err = 1; }, [&] { st().Comm_Err = 0; },
       "110:Can not Connected to Movra. 01"},
      {"RS-232C", [&] { st().Comm_Type = 2; }, [&] { st().Comm_Type = 1; },
       "900:This function is not support."},
      {"a name", [] {}, [] {}, "63:NEW FILE ERR "},
  };
  // Every round first leaves a good result (R-P, R-Q) uncollected-then-collected, so a refusal
  // that leaked earlier results would be caught.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    ASSERT_TRUE(Call(id, "univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S("p"), S("q")})) << Status(id);
    RunEnds();
    ASSERT_EQ(End2(id), std::make_pair(true, Texts{"", "R-P", "R-Q"}));
    c.set();
    // The path "../R.TXT" is used in all three cases. The first two still expect the link or
    // RS-232C text, so those gates are checked before the name. Only the third case reaches the
    // name check and gets 63.
    EXPECT_FALSE(Call(id, "univ_cmd2", {S("JOB.UCM"), S("../R.TXT"), S("a"), S("b")}));
    c.reset();
    EXPECT_EQ(End2(id), std::make_pair(true, Texts{c.text, "", ""}));
  }
}

// A done marker nobody collected must not keep the next run from its own
// completion.
TEST_F(UnivMethods, StaleDoneMarkerDoesNotStrandAStartedRun) {
  const std::uint64_t id = Connected();
  // A failed univ_cmd2 leaves its done marker in Async_Id and nobody collects it. START_univ_cmd
  // must then still finish and report through END_status.
  ASSERT_FALSE(Call(id, "univ_cmd2", {S("NONE.UCM"), S("R.TXT"), S("a"), S("b")}));
  ASSERT_EQ(st().Async_Id, scripts::kUniv2DoneId);
  EXPECT_TRUE(Call(id, "START_univ_cmd", {S("JOB.UCM"), S("A.TXT")}));
  RunEnds();
  EXPECT_EQ(End(id), std::make_pair(true, std::string()));
}

TEST_F(UnivMethods, FailedHostCommandLeavesItsEndForEndStatus) {
  const std::uint64_t id = Connected();
  // A directory under the test temp dir, named with the pid and never created. Both the command
  // source and the log path therefore fail on the host side.
  const std::string none = ::testing::TempDir() + "univ_none_" + std::to_string(getpid());
  EXPECT_FALSE(Call(id, "new_univ_cmd", {S(none + "/NOPARTS"), S(none + "/log.txt")}));
  EXPECT_EQ(st().Exec_Code, 0);
  const std::string text = Status(id);
  EXPECT_FALSE(text.empty());
  // The failure text is kept for END_status as well, identical to the status text. Collecting it
  // returns true.
  EXPECT_EQ(End(id), std::make_pair(true, text));
}

TEST_F(UnivMethods, LinkGateReleasesTheCode) {
  const std::uint64_t id = Connected();
  st().Comm_Err = 1;
  // With Comm_Err set, each form fails at the link gate with the "01" text and does not keep
  // Exec_Code.
  for (const char* m : {"univ_cmd", "new_univ_cmd", "START_univ_cmd"}) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(Call(id, m, {S("JOB.UCM"), S("A.TXT")}));
    EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 01");
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

// --- QMN, versions and link state ---

TEST_F(UnivMethods, GetVerReadsTheVersionTextsAsDecimal) {
  const std::uint64_t id = Connected();
  params::ParamImages& im = app->images();
  // Each case sets the device generation, whether module information is valid, and the two version
  // strings. It then gives the expected outcome, the outputs, and the status text.
  const struct {
    const char* what;
    int gen;
    bool valid;
    const char* pramble;
    const char* module;
    bool ok;
    std::int32_t p, m;
    const char* text;
  } cases[] = {
      {"module information", 1, true, "1300", "0370", true, 1300, 370, ""},
      {"no module information", 1, false, "1300", "0370", true, 0, 0, ""},
      {"storage model 0", 0, true, "0100", "0100", true, 100, 100, ""},
      {"a hex letter", 1, true, "12A0", "0100", false, -1, -1, "112:Invalid data."},
      {"storage model 2", 2, true, "1300", "0370", false, -1, -1,
       "900:This function is not support."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    im.Dev_Gen = static_cast<std::int16_t>(c.gen);
    im.ModInfo_Valid = c.valid;
    im.Mod_Info.Set(params::info::Pramble_Ver, c.pramble);
    im.Mod_Info.Set(params::info::Module_Ver, c.module);
    // -1 sentinels show which outputs get_ver writes. On failure all three stay -1.
    std::vector<Value> v = {L(-1), L(-1), L(-1)};
    EXPECT_EQ(Call(id, "get_ver", v), c.ok);
    EXPECT_EQ(Status(id), c.text);
    EXPECT_EQ(v[0].i, c.p);
    EXPECT_EQ(v[1].i, c.m);
    // The third output packs the last two digits of the major and minor version, major%100*100 +
    // minor%100. For example, 3.12 gives 312. "0370" reads as 370, so leading zeros do not mean
    // octal, and a letter such as "12A0" fails with 112.
    if (c.ok)
      EXPECT_EQ(v[2].i, (MOVRA_TEST_VERSION_MAJOR % 100) * 100 + MOVRA_TEST_VERSION_MINOR % 100);
    else
      EXPECT_EQ(v[2].i, -1);
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

TEST_F(UnivMethods, CommBreakEndsTheRunningOperationBeforeItReleases) {
  const std::uint64_t id = Connected();
  // Starts the slow run so that Exec_Code is held. Ctrl_Area is set by hand to check that the
  // break path clears it.
  ASSERT_TRUE(Call(id, "START_univ_cmd", {S("SLOW.UCM"), S("S.TXT")}));
  st().Ctrl_Area = true;
  // An empty address is refused with 114. The started run is still held at that moment and is
  // ended afterwards, within 1000 virtual ms.
  EXPECT_FALSE(Call(id, "comm_break", {S("")}));
  EXPECT_EQ(Status(id), "114:Not IP Address.");
  // The run ends once the break has answered.
  EXPECT_NE(st().Exec_Code, 0);
  ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 1000));
  EXPECT_FALSE(st().Ctrl_Area);
  EXPECT_FALSE(st().Async_Wait);
  // The started run ended with its time-out; its client sees that, not the
  // break's own refusal.
  EXPECT_EQ(End(id), std::make_pair(true, std::string("111:Movra Time Out 01")));
  // The next call is accepted and runs alone.
  EXPECT_TRUE(Call(id, "univ_cmd", {S("JOB.UCM"), S("N.TXT")}));
  EXPECT_EQ(devsim::ModuleFileText(*device, "N.TXT"), "job \r\n");
}

TEST_F(UnivMethods, CommBreakPingsTheAddress) {
  const std::uint64_t id = Connected();
  {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Probes whether this machine allows an ICMP socket at all. Without one the ping test would
    // fail for reasons outside the code, so it is skipped.
    platform::IcmpSocket probe = platform::OpenIcmpSocket(to, 5);
    if (probe.fd < 0) GTEST_SKIP() << "no ICMP socket on this machine: " << probe.error;
    close(probe.fd);
  }
  const auto t0 = loop->Now();
  EXPECT_TRUE(Call(id, "comm_break", {S("127.0.0.1")}));
  EXPECT_EQ(Status(id), "");
  // A successful break to loopback takes at least 15000 ms on the virtual clock before it answers.
  EXPECT_GE(loop->Now() - t0, 15000);
  // TEST-NET-3 is never given to anyone.
  EXPECT_FALSE(Call(id, "comm_break", {S("203.0.113.1")}));
  EXPECT_EQ(Status(id), "113:Can not Communication Break.");
  EXPECT_EQ(st().Exec_Code, 0);
}

TEST_F(UnivMethods, LinkStateMethods) {
  const std::uint64_t id = Connected();
  EXPECT_TRUE(Call(id, "com_check2", {}));
  EXPECT_EQ(Status(id), "");

  // On a generation 1 device ether_close is unsupported and leaves the link state untouched.
  // Generation 2 closes the link by setting Comm_Err.
  app->images().Dev_Gen = 1;
  EXPECT_FALSE(Call(id, "ether_close", {}));
  EXPECT_EQ(Status(id), "900:This function is not support.");
  EXPECT_EQ(st().Comm_Err, 0);

  app->images().Dev_Gen = 2;
  EXPECT_TRUE(Call(id, "ether_close", {}));
  EXPECT_EQ(st().Comm_Err, 1);
  EXPECT_FALSE(Call(id, "com_check2", {}));
  // com_check2 reports a link that is down with the "02:12" suffix. univ_cmd's gate uses "01" for
  // the same state.
  EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 02:12");
  // Already down: nothing more to do.
  EXPECT_TRUE(Call(id, "ether_close", {}));
  EXPECT_FALSE(Call(id, "univ_cmd", {S("JOB.UCM"), S("A.TXT")}));
  EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 01");

  // power_check answers False and leaves the last text alone.
  EXPECT_FALSE(Call(id, "power_check", {}));
  EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 01");
  // With another operation holding Exec_Code, com_check2 answers "Busy" rather than checking the
  // link.
  st().Exec_Code = common::op::START_program;
  EXPECT_FALSE(Call(id, "com_check2", {}));
  EXPECT_EQ(Status(id), "Busy");
  EXPECT_FALSE(Call(id, "power_check", {}));
}

TEST_F(UnivMethods, QmnFileIsSelectedThenRun) {
  // Device built with appbench::DeviceOf('D', 1). RUN.QMN is registered as a control file and
  // given content so that qmn_set can find it.
  const std::uint64_t id = Connected(appbench::DeviceOf('D', 1));
  device->config().control_files.push_back("RUN.QMN");
  const std::string text = "PASS\n";
  device->state().area.control["RUN.QMN"] =
      devsim::StoredFile{std::vector<std::uint8_t>(text.begin(), text.end()), ""};

  // An empty name is refused with 100 and selects nothing on the device.
  EXPECT_FALSE(Call(id, "qmn_set", {S("")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  EXPECT_EQ(devsim::QmnSelected(*device), "");

  // The lower-case name selects the stored "RUN.QMN". The SI_exec form stays hidden.
  EXPECT_TRUE(Call(id, "qmn_set", {S("run.qmn")}));
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(devsim::QmnSelected(*device), "RUN.QMN");
  EXPECT_FALSE(app->forms().Get<scripts::SI_exec>().IsShown());
  // Read_State is set to 2 so the check below shows qmn_exec resets it to 1.
  st().Read_State = 2;
  EXPECT_TRUE(Call(id, "qmn_exec", {}));
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(st().Read_State, 1);

  // A flat device has no QMN files.
  app->images().Mod_Info.Set(params::info::Dev_Kind, "50");  // "P"
  EXPECT_FALSE(Call(id, "qmn_set", {S("RUN.QMN")}));
  EXPECT_EQ(Status(id), "900:This function is not support.");
  EXPECT_FALSE(Call(id, "qmn_exec", {}));
  EXPECT_EQ(Status(id), "900:This function is not support.");
}

// --- QSV scripts and display lines ---

class QsvMethods : public foldertest::FolderBench {
 protected:
  // run_ms 3000 sets how long a simulated QSV script runs before its end mark. The Comm_Err check
  // makes sure the folder tree came up connected before a client is attached.
  void SetUp() override {
    devsim::QsvPace pace;
    pace.run_ms = 3000;
    devsim::Config c;
    c.qsv = pace;
    StartTree(foldertest::kTree, c);
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    client = std::make_unique<automation::testing::Client>(*app);
    client->methods().Use_Qsv(service->qsv(), service->folders());
  }
  // The client is dropped before the bench's own teardown.
  void TearDown() override { client.reset(); }
  // Binds the rvalue list to an lvalue so client->Call can write outputs into it. The caller never
  // sees those outputs.
  bool Call(const std::string& name, std::vector<Value>&& args = {}) {
    return client->Call(name, args);
  }
  // Same "left" sentinel as End. An empty result means the poll overwrote it with no new text.
  std::pair<bool, std::string> Poll() {
    std::vector<Value> a = {S("left")};
    const bool ok = client->Call("qsv_status", a);
    return {ok, a[0].s};
  }
  // Counts every occurrence of word in the bytes the host sent. The search resumes one byte past
  // each match, so overlapping matches count too: "aa" in "aaa" counts 2.
  int Sent(const std::string& word) {
    const std::string host = HostBytes();
    int n = 0;
    for (std::size_t at = host.find(word); at != std::string::npos; at = host.find(word, at + 1))
      ++n;
    return n;
  }
  std::unique_ptr<automation::testing::Client> client;
};

TEST_F(QsvMethods, ScriptPathsRefusedBeforeAnythingIsSent) {
  // Paths refused before sending: empty, at the root, too deep, wrong file type, lower-case
  // extension, or with an embedded CR. Each case expects its status text.
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"", "100:File not found."},
      {":\\RUN.QSV", "1066:Full Path Error!"},
      {":\\Q\\DEEP\\RUN.QSV", "1066:Full Path Error!"},
      {":\\Q\\NOTE.TXT", "1066:Full Path Error!"},
      {":\\Q\\RUN.qsv", "1066:Full Path Error!"},
      {":\\Q\\RUN.QSV\rUC61", "1066:Full Path Error!"},
  };
  // Both qsv_exec and qsv_check must refuse these paths. The failure must leave Exec_Code at 0 and
  // Read_State untouched at 2.
  for (const char* method : {"qsv_exec", "qsv_check"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(method) + " " + c.path);
      state().Read_State = 2;
      EXPECT_FALSE(Call(method, {S(c.path), S("1")}));
      EXPECT_EQ(client->Status(), c.text);
      EXPECT_EQ(state().Exec_Code, 0);
      EXPECT_EQ(state().Read_State, 2);
    }
  }
  // An index carrying a CR is refused with the path text too.
  EXPECT_FALSE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("1\r")}));
  EXPECT_EQ(client->Status(), "1066:Full Path Error!");
  // Neither UC30 nor UC31 was sent, and the device counted no start or check, so every refusal
  // happened on the host.
  EXPECT_EQ(Sent("UC30") + Sent("UC31"), 0);
  EXPECT_EQ(device->state().qsv.starts + device->state().qsv.checks, 0);
}

TEST_F(QsvMethods, ScriptRunFollowedToItsEnd) {
  // qsv_check passes the index through as text; the device records "7".
  EXPECT_TRUE(Call("qsv_check", {S(":\\Q\\RUN.QSV"), S("7")}));
  EXPECT_EQ(device->state().qsv.checks, 1);
  EXPECT_EQ(device->state().qsv.last_index, "7");

  // Power check around the run. The device counts one here and a second after qsv_end_chk.
  EXPECT_TRUE(Call("qsv_start_chk"));
  EXPECT_EQ(device->state().qsv.power_checks, 1);
  RunFor(1000);
  EXPECT_EQ(Poll(), std::make_pair(true, std::string("[C]")));

  state().Read_State = 2;
  // qsv_exec returns while the script runs. It resets Read_State to 1 and does not hold Exec_Code,
  // so progress comes only from polling.
  EXPECT_TRUE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("3")}));
  EXPECT_EQ(state().Read_State, 1);
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_EQ(device->state().qsv.starts, 1);
  EXPECT_EQ(Poll(), std::make_pair(true, std::string()));  // nothing yet
  std::vector<std::string> seen;
  // Polls every 500 virtual ms, up to 10000 ms in all, which is well past the 3000 ms run. It
  // keeps every non-empty text and stops at the "[C]" end mark.
  for (int i = 0; i < 20; ++i) {
    RunFor(500);
    auto [ok, text] = Poll();
    ASSERT_TRUE(ok) << client->Status();
    if (!text.empty()) seen.push_back(text);
    if (text == "[C]") break;
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "[C]");
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_TRUE(Call("qsv_end_chk"));
  EXPECT_EQ(device->state().qsv.power_checks, 2);
}

TEST_F(QsvMethods, BreakIsConfirmedAndAnswersFalse) {
  // qsv_break after 600 ms interrupts a running script. It answers false with a status naming the
  // break, and the device counts one break.
  ASSERT_TRUE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")}));
  RunFor(600);
  EXPECT_FALSE(Call("qsv_break"));
  EXPECT_NE(client->Status().find("BREAK"), std::string::npos) << client->Status();
  EXPECT_EQ(device->state().qsv.breaks, 1);
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_EQ(state().Read_State, 1);
}

// A break nobody confirms holds every client "Busy" while it waits: the wait
// ends within seconds, at once when the device rejects the break, and a
// break is never sent behind a run's end mark.
TEST_F(QsvMethods, UnconfirmedBreakAnswersWithinSeconds) {
  // Cases run in order on the same device, so their settings carry over. The second case sets
  // quiet_break, the third clears it, and the fourth lengthens run_ms. Each case gives the
  // expected text, a virtual-time window in ms, and how many "[BREAK]" strings must be sent.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* text;
    platform::Millis at_least, at_most;
    int breaks_sent;
  } cases[] = {
      {"no script: the device rejects the break", [] {}, "999:Unspported Command.", 0, 1000, 1},
      {"no script: the device says nothing", [this] { device->config().qsv.quiet_break = true; },
       "111:Movra Time Out 01", 3000, 10000, 1},
      {"the run has ended, its end mark not yet read",
       [this] {
         device->config().qsv.quiet_break = false;
         ASSERT_TRUE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")}));
         // 5000 ms is past run_ms 3000, so the run has ended but its end mark is still unread. The
         // expected count of zero breaks shows qsv_break sends nothing in this state.
         RunFor(5000);
       },
       "999:Unspported Command.", 0, 1000, 0},
      {"a script runs and its device takes the break without a word",
       [this] {
         device->config().qsv.run_ms = 10 * 60 * 1000;
         ASSERT_TRUE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("2")}));
         // Installs a capture that drops every character.
         device->Capture([](char) {});
       },
       "111:Movra Time Out 01", 3000, 10000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    // Baselines taken per case, since the counts carry over between cases.
    const std::size_t errors = device->protocol_errors().size();
    const int sent = Sent("[BREAK]");
    const auto t0 = loop->Now();
    EXPECT_FALSE(Call("qsv_break"));
    EXPECT_EQ(client->Status(), c.text);
    EXPECT_GE(loop->Now() - t0, c.at_least);
    EXPECT_LE(loop->Now() - t0, c.at_most);
    EXPECT_EQ(Sent("[BREAK]") - sent, c.breaks_sent);
    if (c.breaks_sent == 0) {
      EXPECT_EQ(device->protocol_errors().size(), errors);
    }
    EXPECT_EQ(state().Exec_Code, 0);
    EXPECT_EQ(state().Read_State, 1);
    // When the device is idle after the break, a plain display call must succeed. The string is 14
    // characters plus two spaces, making 16.
    if (!device->Running()) {
      EXPECT_TRUE(Call("led_disp1", {S("NEXT CALL RUNS  ")})) << client->Status();
    }
  }
}

TEST_F(QsvMethods, PollAndBreakLeaveAnotherOperationAlone) {
  // While another operation holds the code, both the poll and the break refuse with "Busy". They
  // leave the code untouched and send no break.
  state().Exec_Code = common::op::START_program;
  EXPECT_FALSE(Poll().first);
  EXPECT_FALSE(Call("qsv_break"));
  EXPECT_EQ(state().Exec_Code, common::op::START_program);
  EXPECT_EQ(Sent("[BREAK]"), 0);
  EXPECT_EQ(client->Status(), "Busy");
  state().Exec_Code = 0;

  // A poll keeps the earlier failure's text: False though it worked.
  state().Com_Err_Msg = "111:Movra Time Out 01";
  EXPECT_EQ(Poll(), std::make_pair(false, std::string()));
  state().Com_Err_Msg.clear();
  EXPECT_EQ(Poll(), std::make_pair(true, std::string()));
}

TEST_F(QsvMethods, DisplayLinesTakeExactlySixteenCharacters) {
  EXPECT_TRUE(Call("led_disp1", {S("LINE ONE  16 CHR")}));
  EXPECT_TRUE(Call("led_disp2", {S("second line 16ch")}));
  EXPECT_EQ(device->state().display[0], "LINE ONE  16 CHR");
  EXPECT_EQ(device->state().display[1], "second line 16ch");
  // 15 and 17 characters fail on length. "fifteen chars\rU\r" is 13 characters plus three more, 16
  // in all, so it fails on its CR content.
  for (const std::string& bad :
       {std::string(15, 'x'), std::string(17, 'x'), std::string("fifteen chars\rU\r")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Call("led_disp1", {S(bad)}));
    EXPECT_EQ(client->Status(), "133:Format Error!");
    EXPECT_EQ(device->state().display[0], "LINE ONE  16 CHR");
  }
  // The refused lines add no UC40 to the bytes sent.
  EXPECT_EQ(Sent("UC40"), 1);
}

TEST_F(QsvMethods, FolderTreeDevicesOnly) {
  // Generation 1 devices refuse the QSV, display and poll methods with 900 and do not keep the
  // code.
  app->images().Dev_Gen = 1;
  for (const char* m : {"qsv_start_chk", "qsv_end_chk", "qsv_break"}) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(Call(m));
    EXPECT_EQ(client->Status(), "900:This function is not support.");
    EXPECT_EQ(state().Exec_Code, 0);
  }
  EXPECT_FALSE(Call("led_disp1", {S(std::string(16, 'a'))}));
  EXPECT_EQ(client->Status(), "900:This function is not support.");
  EXPECT_FALSE(Poll().first);
  app->images().Dev_Gen = 2;
  // Back on generation 2 with the link down, qsv_exec stops at the link gate and starts nothing on
  // the device.
  state().Comm_Err = 1;
  EXPECT_FALSE(Call("qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")}));
  EXPECT_EQ(client->Status(), "110:Can not Connected to Movra. 01");
  EXPECT_EQ(device->state().qsv.starts, 0);
}

}  // namespace
