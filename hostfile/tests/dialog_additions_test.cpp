// The host-file dialog's closing, its load-area options and its file name
// box's tooltip.
#include <gtest/gtest.h>

#include <string>

#include "hostfile/tests/dialog_bench.h"

namespace {

class DialogAdditions : public dialogbench::DialogBench {};

TEST_F(DialogAdditions, ClosingHidesTheFilterAndKeepsNothing) {
  Begin();
  struct Case {
    const char* func;
    int unload_mode;
    std::int16_t edit_mode;  // afterwards, from 1
  } cases[] = {
      {"FUNC 41", platform::kUnloadCode, 1},
      {"FUNC 43", platform::kUnloadControlMenu, 1},
      {"FUNC C20", platform::kUnloadCode, 1},
      {"FUNC 45", platform::kUnloadCode, 1},
      // A parameter-file load closed by its close box does not enter EDIT
      // mode; closed by its own code it leaves the mode to the load.
      {"PRM_LOAD", platform::kUnloadControlMenu, 0},
      {"PRM_LOAD", platform::kUnloadCode, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.func) + " " + std::to_string(c.unload_mode));
    app->settings().SaveSetting("Dir", "Data_Pattern", "-");
    app->settings().SaveSetting("Dir", "File_Pattern", "-");
    app->state().Func_Name = c.func;
    app->state().Edit_Mode = 1;
    hostfile::File& d = dlg();
    d.Load();
    d.Label2.SetVisible(true);
    d.Text2.SetVisible(true);
    d.Text2.SetText("*.HX");
    int cancel = 0;
    d.Form_QueryUnload(cancel, c.unload_mode);
    EXPECT_EQ(cancel, 0);
    // The filter is kept by an accepted opening's OK alone.
    EXPECT_EQ(app->settings().GetSetting("Dir", "Data_Pattern", "-"), "-");
    EXPECT_EQ(app->settings().GetSetting("Dir", "File_Pattern", "-"), "-");
    EXPECT_EQ(app->state().Edit_Mode, c.edit_mode);
    EXPECT_FALSE(d.Label2.Visible());
    EXPECT_FALSE(d.Text2.Visible());
    d.Unload();
  }
  app->state().Edit_Mode = 0;
}

TEST_F(DialogAdditions, LoadAreaOptionsAndTheNameTooltip) {
  Begin();
  hostfile::File& d = dlg();
  d.Load();
  EXPECT_EQ(d.frmLoadArea.Caption(), "Load Area");
  EXPECT_FALSE(d.frmLoadArea.Visible());
  app->state().Ctrl_Area = false;
  d.optLoadArea(1).SetValue(true);
  EXPECT_TRUE(app->state().Ctrl_Area);
  d.optLoadArea(0).SetValue(true);
  EXPECT_FALSE(app->state().Ctrl_Area);

  const std::string long_path = "/a/folder/with/a/name/longer/than/its/box/DATA0001.HEX";
  d.Text1.SetText(long_path);
  EXPECT_EQ(d.Text1.ToolTipText(), long_path);
  d.Unload();
}

}  // namespace
