// The program's start, the REMOTE / EDIT switch and the exits, on a whole
// application against the simulated programmer on the virtual clock. The
// windows of later subsystems are recorded through their hooks.
#include "mainwin/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "platform/msgbox.h"
#include "tests/support/trace_bytes.h"

namespace {

using platform::kIdCancel;
using platform::kIdNo;
using platform::kIdOk;
using platform::kIdYes;

// The interactive start asks this question only when the stored Start_Mode is "False"; "True" and
// a missing value start without it.
constexpr const char* kEditQuestion = "Starting with EDIT MODE?";

class EntryTest : public appbench::AppBench {
 public:
  // trace is a member of this class, so it is destroyed before the base's device. The device is
  // detached from it first so that it holds no pointer to a destroyed trace.
  ~EntryTest() override {
    if (device) device->SetTrace(nullptr);
  }

  // The application with every hook of a later subsystem recorded.
  mainwin::Application& Make() {
    // The previous application is destroyed before the store file is removed, so the new one reads
    // only the settings written below.
    app.reset();
    std::filesystem::remove(user / "registry.ini");  // every start from a fresh store
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    // The listen port is stored under WINSOCK2/No. StartCases later expects Listen_Port to equal
    // listen_port after a failed start.
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    for (const auto& [section, key, value] : registry)
      app->settings().SaveSetting(section, key, value);
    common::ProgramState* st = &app->state();
    mainwin::RemoteHooks& h = app->remote().hooks();
    // record builds a hook that appends a fixed name to calls. The tests then compare calls in
    // order or look up single names with Called.
    auto record = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
    h.TreeWindow_Load = record("tree load");
    h.TreeWindow_Show = record("tree show");
    h.TreeWindow_Hide = record("tree hide");
    h.WAIT_DISP_Show = record("wait show");
    h.WAIT_DISP_Unload = record("wait unload");
    h.tab_stop = record("tab_stop");
    h.Winsock1_Unload = record("winsock unload");
    // The cancel hook also clears Para_Edit, so that dropping unsent edits ends with Para_Edit at
    // 0, as the unsent-edits test expects.
    h.CANCEL_Click = [this, st] {
      calls.push_back("cancel");
      st->Para_Edit = 0;
    };
    // Records the mode, then sets Edit_Mode to 0 for mode 0 and to 1 for any other value.
    h.Mode_Set = [this, st](int mode) {
      calls.push_back("Mode_Set " + std::to_string(mode));
      st->Edit_Mode = mode == 0 ? 0 : 1;
    };
    // For PRM_LOAD, prm_chosen decides the result: true means a file was loaded and Edit_Mode
    // becomes 1, false means the dialog was cancelled and Edit_Mode becomes 0. Other names, such
    // as "HD to Save", are only recorded.
    h.File_Dialog = [this, st] {
      calls.push_back("dialog " + st->Func_Name);
      if (st->Func_Name == "PRM_LOAD") st->Edit_Mode = prm_chosen ? 1 : 0;
    };
    // Keeps the two lists that Load offers for the device and function timeouts; the Load test
    // checks their sizes and ends.
    h.Time_Out_Frm_Fill = [this](const std::vector<std::string>& dev,
                                 const std::vector<std::string>& func) {
      dev_minutes = dev;
      minutes = func;
    };
    h.End_Process = [this] { ++ended; };
    return *app;
  }
  // The trace is attached just before mainwin::Main, so trace_text holds only the traffic of this
  // start.
  mainwin::Application& Main(bool automation = false) {
    Make();
    if (device) device->SetTrace(&trace);
    mainwin::Main(*app, automation);
    return *app;
  }
  bool Called(const std::string& what) const {
    return std::find(calls.begin(), calls.end(), what) != calls.end();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const platform::ShownBox& b : boxes.shown) out.push_back(b.text);
    return out;
  }
  // How often the host sent text, as the trace escapes it; the link sends
  // some commands one character at a time, so the sent pieces are joined.
  std::size_t Sent(const std::string& escaped) const {
    const std::string sent = testsupport::HostToDevice(trace_text.str());
    if (escaped.empty()) return sent.size();
    std::size_t n = 0;
    for (std::size_t at = sent.find(escaped); at != std::string::npos;
         at = sent.find(escaped, at + 1))
      ++n;
    return n;
  }
  // Checks tabs from and to inclusive; an empty range (from > to) counts as enabled.
  bool TabsEnabled(int from, int to) {
    for (int t = from; t <= to; ++t)
      if (!app->remote().SSTab1.TabEnabled(t)) return false;
    return true;
  }

  struct Setting {
    std::string section, key, value;
  };
  // The settings Make writes into the fresh store after the port, in order. Tests fill this list
  // before calling Main.
  std::vector<Setting> registry;
  bool prm_chosen = false;
  std::vector<std::string> calls;
  std::vector<std::string> dev_minutes;
  std::vector<std::string> minutes;
  int ended = 0;
  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

// The expected columns are the boxes shown, Edit_Mode, Comm_Err, Err_Suffix, whether an ESC
// reached the simulator, whether the tree was shown, and whether tabs 1 to 5 are on.
TEST_F(EntryTest, StartCases) {
  struct Case {
    const char* what;
    std::function<void(EntryTest&)> arrange;
    bool automation;
    std::vector<int> answers;
    bool prm_chosen;
    // expected
    std::vector<std::string> boxes;
    int edit_mode;
    int comm_err;
    const char* suffix;
    bool linked;  // the simulator saw a connection
    bool tree_shown;
    bool tabs_on;  // tabs 1 to 5
  };
  // Starts the simulator and, unless v is null, stores Basic/Start_Mode with that text, so a null
  // v gives the "missing" case.
  auto start_mode = [](const char* v) {
    return [v](EntryTest& t) {
      t.Serve();
      if (v) t.registry.push_back({"Basic", "Start_Mode", v});
    };
  };
  // The text of the box shown when no connection can be made; both the "programmer off" and the
  // "USB" cases expect it.
  const std::string refused = devlink::kCanNotConnected;
  const Case cases[] = {
      {"Start_Mode missing",
       start_mode(nullptr),
       false,
       {},
       false,
       {},
       0,
       0,
       ":00",
       true,
       true,
       true},
      {"Start_Mode True", start_mode("True"), false, {}, false, {}, 0, 0, ":00", true, true, true},
      {"False, answered No",
       start_mode("False"),
       false,
       {kIdNo},
       false,
       {kEditQuestion},
       0,
       0,
       ":00",
       true,
       true,
       true},
      {"False, Yes, file loaded",
       start_mode("False"),
       false,
       {kIdYes},
       true,
       {kEditQuestion},
       1,
       1,
       ":00",
       false,
       false,
       true},
      {"False, Yes, dialog cancelled",
       start_mode("False"),
       false,
       {kIdYes},
       false,
       {kEditQuestion},
       0,
       0,
       ":00",
       true,
       true,
       true},
      {"programmer off",
       [](EntryTest& t) { t.PointAtNothing(); },
       false,
       {},
       false,
       {refused},
       0,
       1,
       ":02",
       false,
       true,
       false},
      {"no link to open (USB)",
       [](EntryTest& t) { t.Ini("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "3"); },
       false,
       {},
       false,
       {refused},
       0,
       1,
       ":09",
       false,
       true,
       false},
      {"handshake answered with a device error",
       [](EntryTest& t) {
         // Serve runs before Inject, because Inject is called on the device that Serve creates.
         t.Serve();
         // The simulator answers the host's ESC with "E10:Device busy"; the start then shows that
         // text as the only box.
         t.device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
       },
       false,
       {},
       false,
       {"E10:Device busy"},
       0,
       1,
       ":40",
       true,
       true,
       false},
      {"automation", start_mode("False"), true, {}, false, {}, 0, 1, ":11", false, false, false},
  };
  // Each case clears every record and drops app, server and device, so that only arrange decides
  // whether a simulator exists and what it answers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registry.clear();
    calls.clear();
    boxes.shown.clear();
    // Answers are consumed by the boxes in order; an empty list means no box may ask a question.
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    trace_text.str("");
    prm_chosen = c.prm_chosen;
    app.reset();
    server.reset();
    device.reset();
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    mainwin::Application& a = Main(c.automation);
    // The predicate never holds, so the virtual clock simply runs for 100, letting timers and
    // replies from the start settle.
    loop->WaitUntil([] { return false; }, 100);
    const common::ProgramState& st = a.state();
    mainwin::Remote& r = a.remote();

    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(st.Edit_Mode, c.edit_mode);
    EXPECT_EQ(st.Comm_Err, c.comm_err);
    EXPECT_EQ(st.Err_Suffix, c.suffix);
    // With no server, linked must be false; with one, linked means at least one ESC reached it.
    EXPECT_EQ(server && Sent("\\x1b") > 0, c.linked);
    EXPECT_EQ(Called("tree show"), c.tree_shown);
    EXPECT_EQ(TabsEnabled(1, 5), c.tabs_on);
    EXPECT_EQ(st.Exec_Code, 0);
    EXPECT_EQ(st.Para_Edit, 0);
    EXPECT_EQ(st.Auto_Start, c.automation);
    // An automation start sets Auto_Start, clears Disp_Mode and Full_Refresh, and leaves the
    // window hidden with Menu_Go off. An interactive start does the opposite.
    EXPECT_EQ(st.Disp_Mode, !c.automation);
    EXPECT_EQ(st.Full_Refresh, !c.automation);
    EXPECT_EQ(r.Menu_Go.Enabled(), !c.automation);
    EXPECT_EQ(r.IsShown(), !c.automation);
    EXPECT_EQ(a.forms().AnyVisible(), !c.automation);
    EXPECT_TRUE(Called("tree load"));
    EXPECT_TRUE(Called("tab_stop"));
    EXPECT_EQ(Called("wait show") && Called("wait unload"), !c.automation);
    // The PRM_LOAD dialog opens only when the EDIT question was answered Yes.
    EXPECT_EQ(Called("dialog PRM_LOAD"), c.answers == std::vector<int>{kIdYes});
    if (c.comm_err == 1 && c.edit_mode == 0) {
      // A failed or automation start leaves the listener on its port.
      EXPECT_TRUE(a.link().link_state().Listen_On);
      EXPECT_EQ(a.link().link_state().Listen_Port, listen_port);
      EXPECT_EQ(r.SSTab1.Tab(), mainwin::kTabHost);
    }
    // Entering EDIT at start goes through the Mode_Set hook with mode 1.
    if (c.edit_mode == 1) {
      EXPECT_TRUE(Called("Mode_Set 1"));
    }
  }
}

TEST_F(EntryTest, DeviceErrorInTheHandshakeIsAnsweredWithEscapeAfterTheBox) {
  Serve();
  device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
  Main();
  loop->WaitUntil([] { return false; }, 100);
  // Two ESC characters are expected after the device error.
  EXPECT_EQ(Sent("\\x1b"), 2u) << trace_text.str();  // the handshake's, then the one after the box
}

TEST_F(EntryTest, LoadFillsTheWindowFromTheProgramFolderAndTheRegistry) {
  // DEV is stored as 301, above its limit, and FUNC as 1000; the checks below show what Load makes
  // of each.
  registry = {{"TIMEOUT", "DEV", "301"}, {"TIMEOUT", "FUNC", "1000"}};
  mainwin::Application& a = Main(true);
  mainwin::Remote& r = a.remote();
  // Load fills the image list with four keys, and each picture path is taken from the program
  // folder.
  EXPECT_EQ(r.ImageList1.Keys(), (std::vector<std::string>{"open", "close", "text", "pramble"}));
  EXPECT_EQ(r.ImageList1.Picture("pramble"), (program / "pramble.png").string());
  ASSERT_EQ(minutes.size(), 1000u);
  EXPECT_EQ(minutes.front(), "1");
  EXPECT_EQ(minutes.back(), "1000");
  // Above 300 the next start would replace the choice by 15.
  ASSERT_EQ(dev_minutes.size(), 300u);
  EXPECT_EQ(dev_minutes.front(), "1");
  EXPECT_EQ(dev_minutes.back(), "300");
  // The stored 301 is not taken as the device timeout, which stays 15, while the function timeout
  // takes the stored 1000.
  EXPECT_EQ(a.state().Dev_TimeOut, 15);
  EXPECT_EQ(a.state().Func_TimeOut, 1000);
  EXPECT_EQ(a.settings().GetSetting("Quenby_S2", "OUT", ""), "0");
  EXPECT_EQ(r.Label62.BackColor(), params::colour::kRed);
  const std::string version = r.Label57.Caption();
  // The caption is a fixed text followed by Label57, whose version text begins with Version_Text's
  // sign place: a space for a non-negative major.
  EXPECT_EQ(r.Caption(), "Remote Control Mode     Version " + version);
  EXPECT_EQ(version[0], ' ');
  EXPECT_EQ(a.state().Sock_Index, 1);
  EXPECT_EQ(a.state().Comm_TimeOut, 10000);
}

TEST(VersionText, SignPlaceAndTwoDigitMinor) {
  // The major takes a sign place (a space, or '-' when negative), and the minor is padded to two
  // digits: (0, 1) gives " 0.01" and (-1, 5) gives "-1.05".
  EXPECT_EQ(mainwin::Version_Text(5, 89), " 5.89");
  EXPECT_EQ(mainwin::Version_Text(0, 1), " 0.01");
  EXPECT_EQ(mainwin::Version_Text(-1, 5), "-1.05");
}

TEST_F(EntryTest, OptionalButtonsShowOnlyForTheExactOne) {
  struct Case {
    const char* value;
    bool visible;
  };
  // The same value goes to all three settings. Only the exact text "1" shows the buttons; "01" and
  // "yes" leave them hidden.
  for (const Case& c : {Case{"1", true}, Case{"01", false}, Case{"yes", false}}) {
    SCOPED_TRACE(c.value);
    registry = {{"Basic", "UNIV_CMD", c.value},
                {"Basic", "DEBUG", c.value},
                {"Basic", "SYSTEM_TIME", c.value}};
    mainwin::Application& a = Main(true);
    EXPECT_EQ(a.remote().Command11.Visible(), c.visible);
    EXPECT_EQ(a.remote().comm_break.Visible(), c.visible);
    EXPECT_EQ(a.remote().cmdSystemTime.Visible(), c.visible);
  }
}

// Shown, the link break stands in the row of the exit frame's buttons, as
// tall as those, clear of the mode options, the mode label and the frame.
TEST_F(EntryTest, CommBreakLinesUpWithTheExitRow) {
  registry = {{"Basic", "DEBUG", "1"}};
  mainwin::Remote& r = Main(true).remote();
  const platform::CommandButton& b = r.comm_break;
  ASSERT_TRUE(b.Visible());
  // Menu_Go's top is added to Frame1's top, so the button's position is compared in the window's
  // own coordinates, as comm_break's is.
  EXPECT_EQ(b.Top(), r.Frame1.Top() + r.Menu_Go.Top());
  EXPECT_EQ(b.Height(), r.Menu_Go.Height());
  // Two horizontal spans are clear of each other when one ends at or before the other begins;
  // touching edges pass.
  for (const platform::Control* other : {static_cast<const platform::Control*>(&r.Option1(0)),
                                         static_cast<const platform::Control*>(&r.Option1(1)),
                                         static_cast<const platform::Control*>(&r.MODE),
                                         static_cast<const platform::Control*>(&r.Frame1)})
    EXPECT_TRUE(b.Left() >= other->Left() + other->Width() || other->Left() >= b.Left() + b.Width())
        << "beside " << other->Name();
}

// --- REMOTE and EDIT against the simulator ---------------------------------

class ModeTest : public EntryTest {
 public:
  // An interactive start connected to the simulator, boxes and calls cleared.
  mainwin::Remote& Connected() {
    Serve();
    Main();
    // EXPECT rather than ASSERT: a failed connection is reported, but the caller still gets the
    // window.
    EXPECT_EQ(app->state().Comm_Err, 0);
    boxes.shown.clear();
    calls.clear();
    trace_text.str("");
    return app->remote();
  }
};

TEST_F(ModeTest, EditWithoutAFileAndBackToRemoteReadsTheTablesAgain) {
  mainwin::Remote& r = Connected();
  common::ProgramState& st = app->state();
  ASSERT_FALSE(r.CNT_CD.Caption().empty());
  // The answers are Yes to changing the mode and No to loading a file, so EDIT is entered without
  // a parameter file.
  boxes.answers = {kIdYes, kIdNo};  // change mode; no file
  r.Option1(1).UserClick();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Change Edit Mode ?", "Load a parameter file?"}));
  EXPECT_EQ(st.Edit_Mode, 1);
  EXPECT_EQ(r.Caption(), "Edit Mode / No FileName");
  EXPECT_EQ(r.C_module.Caption(), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"Mode_Set 1", "tree hide"}));
  // Entering EDIT without a file sends nothing to the device.
  EXPECT_EQ(Sent(""), 0u);

  boxes.shown.clear();
  calls.clear();
  // The return to REMOTE reconnects, shows the connected box and reads the tables again; "U62" in
  // the sent text shows the reread.
  r.Option1(0).UserClick();
  EXPECT_EQ(st.Edit_Mode, 0);
  EXPECT_EQ(calls.front(), "Mode_Set 0");
  EXPECT_TRUE(Called("tree show"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Connected to Movra."});
  EXPECT_GT(Sent("U62"), 0u) << trace_text.str();  // the tables read again
  EXPECT_EQ(r.Caption(), r.Main_Caption());
  EXPECT_EQ(st.Comm_Err, 0);
}

TEST_F(ModeTest, EditCases) {
  struct Case {
    const char* what;
    std::vector<int> answers;
    bool prm_chosen;
    int tab_before;
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
    int edit_mode;
    bool remote_selected;
    int tab_after;
  };
  // A refusal keeps REMOTE and tab 1. A loaded file moves the view from tab 3 to tab 1. A
  // cancelled dialog still calls Mode_Set (with 0) and hides the tree, but keeps tab 2 and leaves
  // REMOTE selected.
  const Case cases[] = {
      {"mode change refused", {kIdNo}, false, 1, {"Change Edit Mode ?"}, {}, 0, true, 1},
      {"file loaded on tab 3",
       {kIdYes, kIdYes},
       true,
       3,
       {"Change Edit Mode ?", "Load a parameter file?"},
       {"dialog PRM_LOAD", "Mode_Set 1", "tree hide"},
       1,
       false,
       1},
      {"file dialog cancelled",
       {kIdYes, kIdYes},
       false,
       2,
       {"Change Edit Mode ?", "Load a parameter file?"},
       {"dialog PRM_LOAD", "Mode_Set 0", "tree hide"},
       0,
       true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts a new application, so state from the previous case does not carry over.
    mainwin::Remote& r = Connected();
    r.SSTab1.SetTab(c.tab_before);
    prm_chosen = c.prm_chosen;
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    r.Option1(1).UserClick();
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(app->state().Edit_Mode, c.edit_mode);
    EXPECT_EQ(r.Option1(0).Value(), c.remote_selected);
    EXPECT_EQ(r.SSTab1.Tab(), c.tab_after);
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
}

TEST_F(ModeTest, UnsentEditsAreSavedOrDroppedBeforeLeavingEdit) {
  for (int answer : {kIdYes, kIdNo}) {
    SCOPED_TRACE(answer == kIdYes ? "saved" : "dropped");
    mainwin::Remote& r = Connected();
    common::ProgramState& st = app->state();
    boxes.answers = {kIdYes, kIdNo};
    r.Option1(1).UserClick();
    // Para_Edit is set directly, as if a field had been edited after entering EDIT.
    st.Para_Edit = 1;
    calls.clear();
    boxes.shown.clear();
    boxes.answers = {answer};
    r.Option1(0).UserClick();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].title, "Parameter save");
    // Yes saves through the "HD to Save" dialog, and No drops the edits through the cancel hook;
    // both end with Para_Edit 0 and REMOTE.
    EXPECT_EQ(calls.front(), answer == kIdYes ? "dialog HD to Save" : "cancel");
    EXPECT_EQ(st.Para_Edit, 0);
    EXPECT_EQ(st.Edit_Mode, 0);
    EXPECT_TRUE(Called("Mode_Set 0"));
  }
}

TEST_F(ModeTest, BusyClicksChangeNoMode) {
  struct Case {
    const char* what;
    std::int16_t exec_code;
    std::int16_t edit_mode;
    std::vector<std::string> boxes;
    std::int16_t edit_after;
  };
  // Only a window operation shows the busy box. A client's code is refused silently. With
  // Edit_Mode already 1 and the busy code set, there is no box and Edit_Mode is 0 afterwards.
  const Case cases[] = {
      {"window operation running", common::op::Window, 0, {mainwin::kBusyText}, 0},
      // A client's operation is never held up by a box.
      {"client operation running", common::op::com_check, 0, {}, 0},
      {"start with the busy code set", common::op::Window, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Remote& r = Connected();
    common::ProgramState& st = app->state();
    st.Exec_Code = c.exec_code;
    st.Edit_Mode = c.edit_mode;
    r.Option1(1).UserClick();
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(st.Edit_Mode, c.edit_after);
    // A refused click reaches no hook, Mode_Set included.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(r.Option1(1).Value());  // the option shows the click
    st.Exec_Code = 0;
  }
}

TEST_F(ModeTest, DoubleClickLoadsAFileOnlyOnEdit) {
  mainwin::Remote& r = Connected();
  // A double click on REMOTE asks nothing.
  r.Option1(0).UserDblClick();
  EXPECT_TRUE(boxes.shown.empty());
  prm_chosen = true;
  boxes.answers = {kIdYes};
  // A double click on EDIT skips the "Change Edit Mode ?" question and goes straight to the file
  // question; with a file chosen, EDIT is entered.
  r.Option1(1).UserDblClick();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Load a parameter file?"});
  EXPECT_EQ(calls, (std::vector<std::string>{"dialog PRM_LOAD", "Mode_Set 1", "tree hide"}));
  EXPECT_EQ(app->state().Edit_Mode, 1);
}

// --- exit --------------------------------------------------------------------

TEST_F(EntryTest, ExitCases) {
  enum Way { kExitButton, kCloseBox };
  struct Case {
    const char* what;
    bool automation;
    Way way;
    bool no_confirm;
    std::vector<int> answers;
    std::vector<std::string> boxes;
    bool ended;
    bool saved;
    bool still_loaded;
  };
  const std::string terminate = "Terminate the 'Remote Controller' ?";
  const std::string from_com = "This form is called from COM.";
  // The exit button asks only on an interactive run without No_Exit_Confirm; an automation Exit
  // ends without saving. The close box on an interactive run ends, saves and unloads without
  // asking; on automation it asks the COM question, and Cancel keeps everything.
  const Case cases[] = {
      {"Exit, Cancel", false, kExitButton, false, {kIdCancel}, {terminate}, false, false, true},
      {"Exit, OK", false, kExitButton, false, {kIdOk}, {terminate}, true, true, true},
      {"Exit after the client let go", false, kExitButton, true, {}, {}, true, true, true},
      {"automation Exit", true, kExitButton, false, {}, {}, true, false, true},
      {"close box", false, kCloseBox, false, {}, {}, true, true, false},
      {"automation close box, Cancel",
       true,
       kCloseBox,
       false,
       {kIdCancel},
       {from_com},
       false,
       false,
       true},
      {"automation close box, OK", true, kCloseBox, false, {kIdOk}, {from_com}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    ended = 0;
    Serve();
    mainwin::Application& a = Main(c.automation);
    mainwin::Remote& r = a.remote();
    // Show makes the automation window visible before it is closed.
    if (c.automation) r.Show();  // a client asked for the windows
    // Start_Mode is emptied, so a later "True" proves that the exit path wrote it.
    a.settings().SaveSetting("Basic", "Start_Mode", "");
    r.cmbAddress.AddItem("127.0.0.5");
    boxes.shown.clear();
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    a.state().No_Exit_Confirm = c.no_confirm;
    if (c.way == kExitButton)
      r.Menu_Go_Click();
    else
      r.UserClose();
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(ended, c.ended ? 1 : 0);
    EXPECT_EQ(r.IsLoaded(), c.still_loaded);
    const std::string start_mode = a.settings().GetSetting("Basic", "Start_Mode", "");
    EXPECT_EQ(start_mode, c.saved ? "True" : "");
    if (c.saved) {
      EXPECT_EQ(a.settings().GetSetting("Basic", "App_Path", ""), program.string());
      EXPECT_EQ(a.settings().GetSetting("IP", "IP1", ""), "127.0.0.5");
    }
    // The winsock unload hook runs only when the exit button actually ends the program.
    EXPECT_EQ(Called("winsock unload"), c.way == kExitButton && c.ended);
  }
}

}  // namespace
