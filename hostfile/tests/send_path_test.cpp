// The host-file dialogs' writers and waits as the link's one send path and
// their own deadlines make them: once the program is ending or their
// operation was cut, nothing of theirs reaches the device; a save's door
// refuses at once; a wait for the device's reply ends at its own time
// whatever a nested exchange does to the minute timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "automation/tests/object_bench.h"
#include "devsim/qim_cmd.h"
#include "hostfile/tests/save_bench.h"
#include "platform/loop.h"
#include "tests/support/file_bytes.h"
#include "tests/support/halt.h"
#include "tests/support/timer_meddler.h"
#include "tests/support/trace_trigger.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteAll;

using testsupport::Halt;
using testsupport::Name;

class SendPathTest : public savebench::SaveBench {
 public:
  ~SendPathTest() override {
    if (device) device->SetTrace(nullptr);
  }
  void Begin_Traced(devsim::Config config = Flat()) {
    if (device) device->SetTrace(nullptr);
    Begin(std::move(config));
    device->SetTrace(&watch.trace());
  }
  // A one-level programmer that keeps QIM folders; a client's lookup lists
  // the device's root as it holds it.
  void Begin_Qim() {
    devsim::Config c = appbench::DeviceOf('D', 1);
    c.firmware_ver = "1300";
    Begin_Traced(c);
    host->movra_services().Folder_File_Find = [this](const std::string&, const std::string&,
                                                     std::string& f_list) {
      std::string folders;
      for (const devsim::FsNode& n : device->state().files.root().children)
        if (n.folder && n.name != "LOG") folders += (folders.empty() ? "" : "/") + n.name;
      f_list = folders + "//";
    };
  }
  // What a break or the program's end leaves, served in one of the
  // operation's waits: the claim stays with the operation.
  void Stop_Now(Halt how) { testsupport::Halt_Now(app->state(), how); }
  bool Call(const std::string& method, std::vector<automation::Value> args) {
    automation::testing::Client client(*app);
    return client.Call(method, args);
  }

  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  testsupport::TraceTrigger watch{*loop};
};

// A folder load's blocks: of a file of 5000 "Z", at most the block that was
// on its way when the device saw the first reaches it.
TEST_F(SendPathTest, FolderLoadsBlocksStopAtTheBlockUnderWay) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    Begin_Qim();
    const fs::path src = dir.path() / "src" / "abc.qim";
    fs::create_directories(src / "SYSTEM");
    WriteAll(src / "A.BIN", std::string(5000, 'Z'));
    for (const char* f : {"BUF.SYS", "CM.SYS", "MOD.SYS"}) WriteAll(src / "SYSTEM" / f, "x");
    const std::size_t from = watch.Host().size();
    watch.When_Sent("Z", [&] { Stop_Now(how); });
    EXPECT_FALSE(Call("QIM_folder_load", {automation::testing::S(src.string())}));
    RunFor(2000);
    ASSERT_TRUE(watch.Fired());
    const std::string sent = watch.Host().substr(from);
    EXPECT_LE(std::count(sent.begin(), sent.end(), 'Z'), 1024);
  }
}

// A raw-byte save's command goes after the handshake: a break during the
// handshake lets the handshake end (it is the cut operation's reset), but
// the command stays home; so does it once the program ends as the handshake
// takes its last step.
TEST_F(SendPathTest, RawSavesCommandStaysHome) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    Begin_Traced();
    Put("F.BIN", "the device's bytes");
    watch.When_Sent(how == Halt::kCut ? "\x1b" : "}", [&] { Stop_Now(how); });
    EXPECT_FALSE(Call("dosfile_upload", {automation::testing::S((folder / "F.BIN").string())}));
    RunFor(2000);
    ASSERT_TRUE(watch.Fired());
    EXPECT_EQ(watch.After().find("U4A"), std::string::npos) << watch.Text();
    EXPECT_FALSE(fs::exists(folder / "F.BIN"));
  }
}

// The operator's save passes the door first: once the program is ending it
// does not wait for a command the device only accepted, and a cut
// operation's save neither resets the device nor sends its command.
TEST_F(SendPathTest, SavesDoorRefusesAtOnceWithNothingSent) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    Begin_Traced();
    Put("F.BIN", "the device's bytes");
    common::ProgramState& s = app->state();
    const std::size_t from = watch.Host().size();
    s.Exec_Code = common::op::Window;
    s.Func_Name = "FUNC 44";
    s.Dir_Func44 = folder.string();
    // Never ended by the device: only the door's refusal ends its wait.
    s.D_Pending = how == Halt::kEnding;
    Stop_Now(how);
    const platform::Millis t0 = loop->Now();
    hostfile::MovraFile& d = dlg();
    d.Show();
    d.Text1.SetText("F.BIN");
    d.File_RW.UserClick();
    EXPECT_LT(loop->Now() - t0, 1000);
    s.Exec_Code = 0;
    RunFor(1000);
    EXPECT_EQ(watch.Host().substr(from), "");
    EXPECT_FALSE(fs::exists(folder / "F.BIN"));
    EXPECT_FALSE(d.IsLoaded());
  }
}

// ---- waits with deadlines of their own ----

// A device that stops part way through its reply: the wait for the rest
// ends at its own minutes, whatever a nested exchange does to the minute
// timer meanwhile.
TEST_F(SendPathTest, RepliesWaitEndsAtItsOwnTimeWhateverANestedExchangeDoesToTheTimer) {
  const std::string kBytes = savebench::Bytes(5000, 9);
  const devsim::QimFolder stored{"A.QIM", {{"\\A.BIN", false, savebench::Vec(kBytes)}}};
  struct Case {
    const char* what;
    std::function<void(SendPathTest&)> begin;
    std::function<bool(SendPathTest&)> run;
  } cases[] = {
      {"a raw-byte save",
       [&](SendPathTest& t) {
         t.Begin_Traced();
         t.Put("F.BIN", kBytes);
         t.device->Inject(devsim::ReplyFault{"U4A", 1000, devsim::ReplyFault::Action::kStop});
       },
       [](SendPathTest& t) {
         return t.Call("dosfile_upload", {automation::testing::S((t.folder / "F.BIN").string())});
       }},
      {"a hex-record save",
       [&](SendPathTest& t) {
         t.Begin_Traced(Flat("0099"));
         t.Put("F.BIN", kBytes);
         t.device->Inject(devsim::ReplyFault{"U44", 1000, devsim::ReplyFault::Action::kStop});
       },
       [](SendPathTest& t) {
         return t.Call("dosfile_upload", {automation::testing::S((t.folder / "F.BIN").string())});
       }},
      {"a folder save",
       [&](SendPathTest& t) {
         t.Begin_Qim();
         devsim::StoreQimFolder(*t.device, stored);
         t.device->Inject(devsim::ReplyFault{"UB8", 1000, devsim::ReplyFault::Action::kStop});
       },
       [](SendPathTest& t) {
         return t.Call("QIM_folder_save", {automation::testing::S("A.QIM"),
                                           automation::testing::S(t.folder.string())});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.begin(*this);
    const int minutes = app->state().Func_TimeOut;
    testsupport::TimerMeddler meddler(*loop, app->link(), app->state());
    const platform::Millis t0 = loop->Now();
    EXPECT_FALSE(c.run(*this));
    const platform::Millis took = loop->Now() - t0;
    EXPECT_GE(took, static_cast<platform::Millis>(minutes) * 60000 - 1000);
    EXPECT_LE(took, static_cast<platform::Millis>(minutes + 1) * 60000);
    EXPECT_EQ(app->state().Com_Err_Msg, "111:Movra Time Out 01");
  }
}

}  // namespace
