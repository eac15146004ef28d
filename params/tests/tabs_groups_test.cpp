// The QIM folder buttons of the File Transfer tab: the caller's flags, then
// the module, tree-node and firmware gates.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "params/fields.h"
#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

// Each nonzero flag, 1 or -1, lets its button on, and 0 keeps it off; buttons 0 to 2 follow the
// flags alone. Buttons 3 to 5 are gated further. Firmware 1269 turns all three off, and 1270 with
// generation 2 keeps them on at any node or none. Generation 1 at 1300 turns button 3 off unless
// the selected node's image is pramble, while 4 and 5 stay on.
TEST(FolderGroup, FlagsPassThroughTheModuleNodeAndFirmwareGates) {
  using Six = std::array<int, 6>;
  using Buttons = std::array<bool, 6>;
  struct Case {
    const char* what;
    Six flags;
    const char* firmware;
    const char* module;
    std::int16_t gen;
    int selected;  // node, 0 when none
    const char* image;
    Buttons enabled;
  } cases[] = {
      {"old firmware, no module",
       {1, 1, 1, 1, 1, 1},
       "1269",
       "",
       2,
       1,
       "pramble",
       {true, true, true, false, false, false}},
      {"three-level device, any node",
       {1, 1, 1, 1, 1, 1},
       "1270",
       "MOD",
       2,
       2,
       "text",
       {true, true, true, true, true, true}},
      {"three-level device, no node",
       {1, 1, 1, 1, 1, 1},
       "1270",
       "MOD",
       2,
       0,
       "",
       {true, true, true, true, true, true}},
      {"minus one counts as set",
       {-1, -1, -1, -1, -1, -1},
       "1270",
       "MOD",
       2,
       1,
       "open",
       {true, true, true, true, true, true}},
      {"one-level device, not a module node",
       {1, 1, 1, 1, 1, 1},
       "1300",
       "MOD",
       1,
       2,
       "open",
       {true, true, true, false, true, true}},
      {"one-level device, no node",
       {1, 1, 1, 1, 1, 1},
       "1300",
       "MOD",
       1,
       0,
       "",
       {true, true, true, false, true, true}},
      {"one-level device, module node",
       {0, 0, 0, 1, 0, 1},
       "1300",
       "MOD",
       1,
       3,
       "pramble",
       {false, false, false, true, false, true}},
      {"flags clear",
       {0, 0, 0, 0, 0, 0},
       "1300",
       "MOD",
       2,
       1,
       "pramble",
       {false, false, false, false, false, false}},
  };
  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  int selected = 0;
  std::string image;
  // The tree hooks read selected and image by reference, so setting them in each row changes the
  // node the form sees.
  form.tree().Selected = [&] { return selected; };
  form.tree().Image = [&](int) { return image; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from the opposite so that every button must be set.
    for (int i = 0; i < 6; ++i) form.Command14(i).SetEnabled(!c.enabled[i]);
    bench.images.Mod_Info.Set(info::Pramble_Ver, c.firmware);
    bench.images.Dev_Gen = c.gen;
    form.C_module.SetCaption(c.module);
    selected = c.selected;
    image = c.image;
    const Six& f = c.flags;
    // Each flag goes to the button in the same position.
    form.folder_disp(f[0], f[1], f[2], f[3], f[4], f[5]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form.Command14(i).Enabled(), c.enabled[i]) << i;
  }
}

}  // namespace
}  // namespace params
