// The tabs read well: every control lies inside what holds it, and no two
// controls of the same frame or tab page cover each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/tests/tab_form.h"

namespace params {
namespace {

std::string Id(const platform::Control& c) {
  return c.Name() + (c.Index() >= 0 ? "(" + std::to_string(c.Index()) + ")" : "");
}

TEST(TabLayout, ControlsStayInsideTheirContainerAndApart) {
  paramtest::Bench bench;
  // The link panel's line settings sit on their captions by design.
  const platform::Control* link_lines = &bench.form.Frame24;
  const auto& controls = bench.form.Controls();
  for (platform::Control* c : controls) {
    platform::Control* box = c->Container();
    if (!box) continue;
    EXPECT_GE(c->Left(), 0) << Id(*c);
    EXPECT_GE(c->Top(), 0) << Id(*c);
    EXPECT_LE(c->Left() + c->Width(), box->Width()) << Id(*c) << " in " << Id(*box);
    EXPECT_LE(c->Top() + c->Height(), box->Height()) << Id(*c) << " in " << Id(*box);
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const platform::Control& a = *controls[i];
      const platform::Control& b = *controls[j];
      if (!a.Container() || a.Container() != b.Container() ||
          a.ContainerTab() != b.ContainerTab() || a.Container() == link_lines)
        continue;
      // So does the watchdog period, in the gap before its unit.
      if (&a == &bench.form.Label_WDT && &b == &bench.form.WDT) continue;
      const bool apart = a.Left() + a.Width() <= b.Left() || b.Left() + b.Width() <= a.Left() ||
                         a.Top() + a.Height() <= b.Top() || b.Top() + b.Height() <= a.Top();
      EXPECT_TRUE(apart) << Id(a) << " covers " << Id(b);
    }
  }
}

TEST(TabLayout, TabsCarryTheirCaptions) {
  paramtest::Bench bench;
  const char* captions[] = {"Basic Operation", "Parameter Table 1", "Parameter Table 2",
                            "CF Card Infomation", "File Transfer"};
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(bench.form.SSTab1.TabCaption(t), captions[t - 1]);
}

}  // namespace
}  // namespace params
