// The control-module format against the simulated programmer: the command
// form by firmware and button, the confirmation, refusals, and what the
// window and a client see afterwards.
#include "devfs/format.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;

// Each test case calls Begin for a fresh device. The helpers read results back in the forms the
// tests compare: box titles joined to their texts, tree node keys, and the escaped bytes the host
// sent.
class Format : public foldertest::FolderBench {
 protected:
  // Starts a device of kind 'D', generation 1, whose current module B.QIM sits among two module
  // folders holding F1.HEX. Only the firmware string varies, and it decides the command form: 1239
  // takes "UFC n", 1238 takes "UFA".
  void Begin(const char* firmware) {
    devsim::Config c;
    c.kind = 'D';
    c.generation = 1;
    c.level = '-';
    c.firmware_ver = firmware;
    c.module_path = "B.QIM";
    c.module_folders = {"A.QIM", "B.QIM"};
    c.module_files = {"F1.HEX"};
    StartWithTree(c);
    // A fatal assertion in a void helper returns from Begin only. The calling test then runs on,
    // and its own checks fail after it.
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    device->SetTrace(&trace);
    remote().Show();
    window().Show();
    // Clearing after the start leaves only the boxes and trace text that the case itself causes.
    boxes.shown.clear();
    trace_text.str("");
  }
  Names Shown() {
    Names out;
    // Joined as title ": " text, so a whole box compares as one string, e.g. "Movra ERROR:
    // 310:Card Error".
    for (const auto& b : boxes.shown) out.push_back(b.title + ": " + b.text);
    return out;
  }
  Names Tree() {
    Names out;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) out.push_back(n.Key());
    return out;
  }
  // The argument is written as the trace escapes bytes, so the source text "UFA\\rU\\r\\r" matches
  // UFA, CR, U, CR, CR on the wire.
  bool Sent(const std::string& escaped) const {
    return HostBytes().find(escaped) != std::string::npos;
  }
};

TEST_F(Format, ButtonsByFirmware) {
  struct Case {
    const char* firmware;
    int button;
    const char* line;  // as the trace writes it
    const char* form;
  } cases[] = {
      {"1239", 0, "UFC 0\\rU\\r\\r", "FAT16"},
      {"1239", 1, "UFC 1\\rU\\r\\r", "FAT32"},
      {"1238", 0, "UFA\\rU\\r\\r", "OLD"},
      // The firmware keeps the FAT32 button disabled; its handler still
      // sends the older form.
      {"1238", 1, "UFA\\rU\\r\\r", "OLD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + " " + std::to_string(c.button));
    Begin(c.firmware);
    remote().SSTab1.SetTab(4);
    boxes.answers = {platform::kIdOk};
    // A disabled button takes no user click, so its handler is called directly instead.
    if (remote().cm_format(c.button).Enabled())
      remote().cm_format(c.button).UserClick();
    else
      service->format().cm_format_Click(c.button);
    EXPECT_TRUE(Sent(c.line)) << HostBytes();
    EXPECT_EQ(device->state().card_format, c.form);
    // Only the question: the check after it is a quiet one.
    EXPECT_EQ(Shown(), (Names{"Function: Control Module Format ?"}));
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOkCancel | platform::kMbExclamation);
    // The format moves the tab from 4 to 5 and leaves only the root R in the tree, selected.
    EXPECT_EQ(remote().SSTab1.Tab(), 5);
    EXPECT_EQ(Tree(), (Names{"R"}));
    EXPECT_EQ(window().TreeView1.SelectedItem().Key(), "R");
    EXPECT_FALSE(app->state().Quiet_Check);
    EXPECT_EQ(app->state().Exec_Code, 0);
    // The check read the emptied card.
    EXPECT_EQ(remote().M_list.ListCount(), 0);
  }
}

TEST_F(Format, CancelAndBusySendNothing) {
  Begin("1239");
  const Names before = Tree();
  remote().SSTab1.SetTab(4);
  boxes.answers = {platform::kIdCancel};
  remote().cm_format(0).UserClick();
  // With Cancel as the answer, nothing is sent, the tree keeps its keys and the pointer is back to
  // default.
  EXPECT_EQ(device->state().formats, 0);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(remote().MousePointer(), platform::kPointerDefault);

  boxes.shown.clear();
  // Exec_Code at common::op::Window stands for another command at work: the click gives the busy
  // box and counts no format.
  app->state().Exec_Code = common::op::Window;
  remote().cm_format(1).UserClick();
  app->state().Exec_Code = 0;
  EXPECT_EQ(Shown(), (Names{"Movra ERROR: Other command executing.\r\nMovra is busy."}));
  EXPECT_EQ(device->state().formats, 0);
}

TEST_F(Format, RefusalIsShownOnceAndKeepsTheTree) {
  Begin("1239");
  const Names before = Tree();
  // The device refuses UFC with its own text. The operator sees the question and then that text
  // once, and the tree keeps the keys read before.
  device->Inject(devsim::Refusal{"UFC", "310:Card Error"});
  remote().SSTab1.SetTab(4);
  boxes.answers = {platform::kIdOk};
  remote().cm_format(0).UserClick();
  EXPECT_EQ(Shown(), (Names{"Function: Control Module Format ?", "Movra ERROR: 310:Card Error"}));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(device->state().formats, 0);
  EXPECT_EQ(app->state().Exec_Code, 0);
}

TEST_F(Format, SilentDeviceIsATimeOut) {
  Begin("1239");
  device->Inject(devsim::ReplyFault{"UFC", 0, devsim::ReplyFault::Action::kStop});
  int mode = 0, old_form = 0;
  // Called directly rather than by a click; with Exec_Code as Begin leaves it, the time-out text
  // goes to a box.
  EXPECT_FALSE(service->format().CM_Format_Exec(mode, old_form));
  EXPECT_EQ(Shown(), (Names{"Movra ERROR: 111:Movra Time Out 01"}));
}

// A client's format: the mode is normalised, nothing is shown, and a check
// that fails after an accepted format fails the format.
TEST_F(Format, ForAClient) {
  struct Case {
    const char* what;
    int mode, old_form;
    const char* line;
    bool check_fails;
    bool ok;
  } cases[] = {
      {"mode 7 is FAT32", 7, 0, "UFC 1\\rU\\r\\r", false, true},
      {"mode 0 is FAT16", 0, 0, "UFC 0\\rU\\r\\r", false, true},
      {"old form", 0, 1, "UFA\\rU\\r\\r", false, true},
      {"check fails", 1, 0, "UFC 1\\rU\\r\\r", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin("1239");
    // The refusal lands on U62, which the check after the format sends, so the format itself is
    // accepted and only the check fails.
    if (c.check_fails) device->Inject(devsim::Refusal{"U62", "330:Busy", -1, -1});
    common::ProgramState& st = app->state();
    st.Exec_Code = common::op::control_module_format2;
    st.Com_Err_Msg.clear();
    int mode = c.mode, old_form = c.old_form;
    EXPECT_EQ(service->format().CM_Format_Exec(mode, old_form), c.ok);
    // The mode is written back normalised: any non-zero value becomes 1, so mode 7 sends "UFC 1".
    EXPECT_EQ(mode, c.mode != 0 ? 1 : 0);
    // A client's Exec_Code survives the format, whereas the window's path ends with it at 0.
    EXPECT_EQ(st.Exec_Code, common::op::control_module_format2);
    st.Exec_Code = 0;
    EXPECT_TRUE(Sent(c.line)) << HostBytes();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(st.Com_Err_Msg.empty(), !c.check_fails);
    EXPECT_EQ(Tree(), (Names{"R"}));
  }
}

// A step that fails by an exception leaves neither the main window locked
// nor the wait pointer on nor the checks quiet, and gives the claim back.
TEST_F(Format, FailingStepUnlocksTheWindow) {
  struct Case {
    const char* what;
    bool in_check;  // the check's own lock fails, else the tab selection
  } cases[] = {{"during the check", true}, {"after the check", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin("1239");
    mainwin::Remote& r = remote();
    r.SSTab1.SetTab(4);
    // Both handlers are saved and restored after the throw, so the next case's Begin works with
    // the real ones.
    const auto kept_lock = r.hooks().Key_onoff;
    const auto kept_tab = r.SSTab1.OnClick;
    if (c.in_check)
      r.hooks().Key_onoff = [](int) { throw std::runtime_error("check"); };
    else
      r.SSTab1.OnClick = [](int) { throw std::runtime_error("tab"); };
    boxes.answers = {platform::kIdOk};
    EXPECT_THROW(service->format().cm_format_Click(0), std::runtime_error);
    r.hooks().Key_onoff = kept_lock;
    r.SSTab1.OnClick = kept_tab;
    // The count is 1 in both cases because the throw comes after the device took the format.
    EXPECT_EQ(device->state().formats, 1);
    EXPECT_TRUE(r.SSTab1.Enabled());
    EXPECT_TRUE(r.Command8.Enabled());
    EXPECT_EQ(r.MousePointer(), platform::kPointerDefault);
    EXPECT_FALSE(app->state().Quiet_Check);
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
}

TEST_F(Format, FailingCheckAfterWindowFormatIsShownByTheCheck) {
  Begin("1239");
  device->Inject(devsim::Refusal{"U62", "330:Busy", -1, -1});
  remote().SSTab1.SetTab(4);
  boxes.answers = {platform::kIdOk};
  remote().cm_format(1).UserClick();
  // Box 0 is the confirmation question and box 1 is the failed check's report, titled
  // Communication rather than Movra ERROR.
  ASSERT_GE(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].title, "Communication");
  EXPECT_EQ(device->state().card_format, "FAT32");
}

}  // namespace
}  // namespace devfs
