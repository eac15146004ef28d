// The file and module dialog on the programmer's own listing: load, save
// and purge of the current module's files on every storage model, stepped
// forward and back, accepted, warned and refused, and the window's name,
// list, tables and tree in step with the device afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hexname.h"
#include "devfiledlg/names.h"
#include "devfiledlg/tests/dlg_bench.h"
#include "devsim/devfile_cmd.h"
#include "params/fields.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;

class Listing : public dlgtest::DlgBench {};

TEST_F(Listing, StepsConfirmsAndKeepsTheWindowInStep) {
  struct Case {
    const char* what;
    char kind;
    int gen;
    bool serial;
    const char* mode;
    const char* keys;                // "+" UP, "-" DOWN, in turn
    std::vector<std::string> shown;  // the name after opening and after each key
    std::vector<std::string> device_after;
    const char* c_file;   // the window's current data name afterwards
    const char* current;  // the device's current data file afterwards
  } cases[] = {
      {"plain load",
       'P',
       0,
       false,
       "Load",
       "++-",
       {"DATA0001.HEX", "DATA0002.MOT", "DATA0001.HEX", "DATA0002.MOT"},
       {"DATA0001.HEX", "DATA0002.MOT"},
       "DATA0002.MOT",
       "DATA0002.MOT"},
      {"plain load over the serial port",
       'P',
       0,
       true,
       "Load",
       "-",
       {"DATA0001.HEX", "DATA0002.MOT"},
       {"DATA0001.HEX", "DATA0002.MOT"},
       "DATA0002.MOT",
       "DATA0002.MOT"},
      {"one-level save of a new name",
       'D',
       1,
       false,
       "Save",
       "-",
       {"DATA0001.HEX", "DATA0002.HEX"},
       {"DATA0001.HEX", "DATA0002.MOT", "DATA0002.HEX"},
       "DATA0002.HEX",
       "DATA0002.HEX"},
      {"plain purge", 'P', 0, true, "Purge", "", {"DATA0001.HEX"}, {"DATA0002.MOT"}, "", ""},
      {"folder-tree load",
       'C',
       2,
       false,
       "Load",
       "+",
       {"DATA0001.HEX", "DATA0002.MOT"},
       {"DATA0001.HEX", "DATA0002.MOT"},
       "DATA0002.MOT",
       "DATA0002.MOT"},
      {"folder-tree save",
       'C',
       2,
       true,
       "Save",
       "++",
       {"DATA0001.HEX", "DATA0002.MOT", "DATA0002.HEX"},
       {"DATA0001.HEX", "DATA0002.MOT", "DATA0002.HEX"},
       "DATA0002.HEX",
       "DATA0002.HEX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config cfg = DeviceOf(c.kind, c.gen);
    cfg.module_info = c.gen != 0;
    StartDlg(cfg, c.serial);
    int refreshes = 0;
    dialogs->services().func_97 = [&] {
      ++refreshes;
      return true;
    };
    std::vector<std::string> listed = List(remote().PC_file);
    std::erase(listed, std::string("DATA0001.HEX"));
    FUNC123& f = Open(c.mode, false, "File Name");
    std::vector<std::string> shown = {f.filename.Text()};
    EXPECT_TRUE(f.FL_OK.Enabled());
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '+')
        f.UP_Click();
      else
        f.DOWN_Click();
      shown.push_back(f.filename.Text());
    }
    EXPECT_EQ(shown, c.shown);
    f.FL_OK_Click();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(devsim::CurrentModuleFiles(*device), c.device_after);
    EXPECT_EQ(remote().C_file.Caption(), c.c_file);
    EXPECT_EQ(device->state().area.current_file, c.current);
    EXPECT_EQ(state().Step_Up_Busy + state().Step_Down_Busy, 0);
    const std::string mode = c.mode;
    if (mode == "Purge") {
      // Without module information the window's list and its tree follow.
      EXPECT_EQ(List(remote().PC_file), listed);
      EXPECT_EQ(window().TreeView1.Count(), static_cast<int>(listed.size()) + 1);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"DATA0001.HEX\r\nPurge OK?"});
    } else {
      EXPECT_TRUE(boxes.shown.empty()) << BoxTexts()[0];
    }
    if (mode == "Load" && c.gen == 0) {
      EXPECT_EQ(app->images().Prm_Blk1.Get(params::blk1::Cur_File),
                common::MojiToByte("DATA0002MOT", 28));
    }
    if (c.gen != 0 && mode != "Purge") {
      EXPECT_EQ(app->images().Prm_Blk2.Get(params::blk2::Cur_Path),
                common::MojiToByte(c.c_file, 520));
    }
    if (c.gen == 1 && mode == "Save") {
      EXPECT_EQ(refreshes, 1);
    }
    if (c.gen == 2 && mode == "Save") {
      // The new file joins the current module in the tables and the tree.
      bool in_tree = false;
      for (const platform::TreeNode& n : window().TreeView1.AllNodes())
        in_tree |= n.Text() == "DATA0002.HEX";
      EXPECT_TRUE(in_tree);
      EXPECT_EQ(List(remote().PC_file).back(), "DATA0002.HEX");
    }
  }
}

TEST_F(Listing, WarningsRefusalsAndEmptyListings) {
  struct Case {
    const char* what;
    const char* mode;
    bool warn, refuse, empty;
    std::vector<std::string> boxes;
    const char* c_file;  // afterwards
  } cases[] = {
      {"load with an address warning counts as done",
       "Load",
       true,
       false,
       false,
       {"ADDRESS WARNING"},
       "DATA0001.HEX"},
      {"refused load", "Load", false, true, false, {"308:File Access Error"}, ""},
      {"save with an address warning counts as done",
       "Save",
       true,
       false,
       false,
       {"Over Write?", "ADDRESS WARNING"},
       "DATA0001.HEX"},
      // A refusal is no save: no name is recorded.
      {"refused save", "Save", false, true, false, {"Over Write?", "308:File Access Error"}, ""},
      {"empty listing", "Load", false, false, true, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config cfg = DeviceOf('D', 1);
    if (c.warn) cfg.keypad_files.warn_file = "DATA0001.HEX";
    if (c.refuse) cfg.keypad_files.refuse_file = "DATA0001.HEX";
    if (c.empty) cfg.module_files.clear();
    StartDlg(cfg);
    dialogs->services().func_97 = [] { return true; };
    FUNC123& f = Open(c.mode, false, "File Name");
    if (c.empty) {
      EXPECT_EQ(f.filename.Text(), "NO FILES");
      EXPECT_FALSE(f.FL_OK.Enabled());
      EXPECT_FALSE(f.UP.Enabled());
      EXPECT_FALSE(f.DOWN.Enabled());
      EXPECT_TRUE(f.FL_CANCEL.HasFocus());
      f.FL_CANCEL_Click();
      EXPECT_FALSE(f.IsLoaded());
      EXPECT_EQ(state().File_Mode, "");
      continue;
    }
    f.FL_OK_Click();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(remote().C_file.Caption(), c.c_file);
  }
}

TEST_F(Listing, LostAnswersCloseTheDialog) {
  StartDlg(DeviceOf('D', 1));
  // The programmer stops answering in the middle of a step.
  FUNC123& f = Open("Load", false, "File Name");
  device->Inject(devsim::EchoFault{' ', 0, -1});
  f.UP_Click();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"111:Movra Time Out 00"});
  EXPECT_EQ(state().Step_Up_Busy, 0);
  // A step the programmer refuses closes the dialog like a refused opening.
  boxes.shown.clear();
  FUNC123& g = Open("Load", false, "File Name");
  device->Inject(devsim::Refusal{"/", "320:Listing Ended", -1, 1});
  g.DOWN_Click();
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"320:Listing Ended"});
  EXPECT_EQ(state().Step_Down_Busy, 0);
  // The next opening steps again.
  boxes.shown.clear();
  FUNC123& h = Open("Load", false, "File Name");
  h.UP_Click();
  EXPECT_EQ(h.filename.Text(), "DATA0002.MOT");
}

}  // namespace
}  // namespace devfiledlg

namespace devfiledlg {
namespace {

// The programmer shows each name as it is, in brackets: a name holding "["
// or "]" itself is shown whole, stepped past and loaded by its whole name.
TEST_F(Listing, NamesHoldingBracketsAreShownWhole) {
  devsim::Config cfg = DeviceOf('D', 1);
  cfg.module_files = {"DATA[1].HEX", "A]B.HEX", "[X].HEX", "F#1 A.BIN"};
  StartDlg(cfg);
  dialogs->services().func_97 = [] { return true; };
  FUNC123& f = Open("Load", false, "File Name");
  std::vector<std::string> shown = {f.filename.Text()};
  for (int i = 0; i < 3; ++i) {
    f.UP_Click();
    shown.push_back(f.filename.Text());
  }
  EXPECT_EQ(shown, cfg.module_files);
  f.DOWN_Click();
  ASSERT_EQ(f.filename.Text(), "[X].HEX");
  f.FL_OK_Click();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts()[0];
  EXPECT_EQ(device->state().area.current_file, "[X].HEX");
  EXPECT_EQ(remote().C_file.Caption(), "[X].HEX");
}

}  // namespace
}  // namespace devfiledlg

namespace devfiledlg {
namespace {

TEST(ShownName, EndsAtTheLastBracketBeforeTheEndMarks) {
  struct Case {
    const char* answer;
    const char* name;  // nullptr: not complete
  } cases[] = {
      {"[A.HEX]", "[A.HEX]"},
      {" [DATA[1].HEX]", "[DATA[1].HEX]"},
      {"[A]B.HEX]", "[A]B.HEX]"},
      {"[A[B.HEX]", "[A[B.HEX]"},
      {"[A.HEX]\r\n[C]\r\n", "[A.HEX]"},
      {"[X].HEX][D]", "[X].HEX]"},
      {"[C]", "[C]"},
      {"[NO FILES]", "[NO FILES]"},
      {"[A.HEX", nullptr},
      {"] [", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string answer = c.answer;
    const std::size_t open = answer.find('[');
    const std::size_t close = Shown_Name_End(answer, open);
    if (!c.name) {
      EXPECT_EQ(close, std::string::npos);
    } else {
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(answer.substr(open, close - open + 1), c.name);
    }
  }
}

}  // namespace
}  // namespace devfiledlg
