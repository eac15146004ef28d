// The program's one wiring leaves no hook as it was built: every hook of
// every hook set is set by the application or by the wiring, so a window,
// dialog or engine added without its wiring shows here.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "automation/methods.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/hook_fields.h"

namespace {

// The members that still hold what the set holds as built (an empty hook,
// or the set's own stand-in) or a stand-in the window installed itself: the
// position of each, or the stand-in's hook name.
template <class T>
std::vector<std::string> Left_As_Built(T& wired) {
  T built{};
  std::vector<std::string> left;
  testsupport::For_Each_Hook_Pair(wired, built, [&](std::size_t i, auto& w, auto& b) {
    if (const auto* stand_in = w.template target<mainwin::StandIn>())
      left.push_back(stand_in->hook);
    else if (!w || (b && w.target_type() == b.target_type()))
      left.push_back("member " + std::to_string(i));
  });
  return left;
}

struct HookSet {
  std::string name;
  std::function<std::vector<std::string>()> left;
  // Members the process itself sets, outside the wiring.
  std::vector<std::size_t> set_by_main = {};
};

class Wiring : public appbench::AppBench {};

TEST_F(Wiring, EveryHookOfEveryHookSetIsWired) {
  for (const bool automation_start : {false, true}) {
    mainwin::Application& a = Start(automation_start);
    wiring::Program program(a);
    automation::Methods methods(a);
    program.Wire(methods);

    const std::vector<HookSet> sets = {
        {"RemoteHooks", [&] { return Left_As_Built(a.remote().hooks()); }},
        {"DialogHooks", [&] { return Left_As_Built(a.remote().dialog_hooks()); }},
        {"PurgeHooks", [&] { return Left_As_Built(a.remote().purge_hooks()); }},
        {"ParamTabsHooks", [&] { return Left_As_Built(a.remote().params::ParamTabs::hooks()); }},
        {"ReceiveServices", [&] { return Left_As_Built(a.receiver().services()); }},
        {"LinkServices", [&] { return Left_As_Built(a.link().services()); }},
        {"OpeningServices", [&] { return Left_As_Built(a.opening().services()); }},
        {"AnnounceServices", [&] { return Left_As_Built(a.announcer().services()); }},
        {"PrmServices", [&] { return Left_As_Built(program.host_file().prm().services()); }},
        {"TransferServices",
         [&] { return Left_As_Built(program.host_file().transfers().services()); }},
        {"MovraFileServices", [&] { return Left_As_Built(program.host_file().movra_services()); }},
        {"DevFileServices", [&] { return Left_As_Built(program.devfile_dialogs().services()); }},
        {"MethodDrives", [&] { return Left_As_Built(methods.drives()); }},
    };
    for (const HookSet& set : sets) {
      std::vector<std::string> left = set.left();
      EXPECT_TRUE(left.empty()) << set.name << (automation_start ? " (automation start)" : "")
                                << ": left as built: " << testing::PrintToString(left);
    }
  }
}

}  // namespace
