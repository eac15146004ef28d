// CPU used by `remote` while a 30-second device function runs on movra-sim,
// over TCP and over a pty, next to the same 30 seconds idle: PROGRAM is
// pressed in the window on a private X display, as an operator does.
// Goal: both under 1% of one core.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
// Sets the simulated function's length (30000 ms), the idle interval, and, plus 60, the run's
// polling limit.
constexpr int kSeconds = 30;

// utime + stime of a process, in seconds.
double CpuOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses can hold spaces, so parsing starts after the last ')'. The +2
  // skips ") ", and the loop counts from field 3. Fields 14 and 15 are utime and stime in clock
  // ticks; for example, 250 ticks at 100 per second is 2.5 s.
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Spot {
  int x = 0, y = 0;
};

// Builds a throwaway Application on a virtual loop only to read the layout. It adds half the
// PROGRAM control's size to the Left and Top of the control and each of its containers, which
// gives the centre in twips relative to the window, then converts that to pixels.
Spot ProgramButton(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  platform::Control& c = app.remote().program;
  int left = c.Width() / 2, top = c.Height() / 2;
  for (platform::Control* at = &c; at; at = at->Container()) {
    left += at->Left();
    top += at->Top();
  }
  return {left / platform::kTwipsPerPixel, top / platform::kTwipsPerPixel};
}

// Percent of one core the process used over the interval.
struct Sample {
  double cpu = 0, wall = 0;
  // For example, 0.15 s of CPU over 30 s of wall time is 0.5%.
  double percent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

bool Run(bool tcp, const testsupport::XDisplay& x, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  std::vector<std::string> sim_args = {"--func-time", std::to_string(kSeconds * 1000)};
  if (tcp)
    sim_args.insert(sim_args.end(), {"--tcp", "0"});
  else
    sim_args.push_back("--pty");
  testsupport::Process sim(MOVRA_SIM_PATH, sim_args);
  if (!sim.Read("\n", 10000)) return false;
  std::vector<std::string> remote_args;
  if (tcp) {
    int port = 0;
    if (std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port) != 1) return false;
    testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, port);
  } else {
    char pty[256] = {};
    if (std::sscanf(sim.output.c_str(), "pty %255s", pty) != 1) return false;
    testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 2, 0);
    // In the pty case, the pty path is passed to remote as its argument.
    remote_args.push_back(pty);
  }
  testsupport::Process remote(
      REMOTE_PATH, remote_args,
      {"MOVRA_REMOTE_HOME=" + (dir / "home").string(), x.Env(), "QT_QPA_PLATFORM=xcb"});
  // Waits for the main window; an empty result means it never appeared.
  const std::string main = x.Window("^Remote Control Mode");
  if (main.empty()) {
    std::fprintf(stderr, "no main window: %s\n", remote.output.c_str());
    return false;
  }

  auto measure = [&](const std::function<void()>& during) {
    Sample s;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuOf(remote.pid());
    during();
    s.cpu = CpuOf(remote.pid()) - c0;
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s;
  };
  // Idle is measured first, before anything has been pressed.
  const Sample idle = measure([] { std::this_thread::sleep_for(std::chrono::seconds(kSeconds)); });

  const Spot program = ProgramButton(dir);
  x.Xdo({"mousemove", "--window", main, std::to_string(program.x), std::to_string(program.y),
         "click", "1"});
  const std::string ask = x.Window("^Device FUNCTION$");
  // Confirms the "Device FUNCTION" question with Return, which starts the run.
  x.Xdo({"windowfocus", "--sync", ask, "key", "--clearmodifiers", "Return"});
  if (x.Window("^PROGRAM$").empty()) return false;
  // The run ends when its dialog goes (over TCP a box then tells the sum).
  auto dialog_open = [&] {
    return !x.Xdo({"search", "--onlyvisible", "--name", "^PROGRAM$"}, 5000).empty();
  };
  const Sample running = measure([&] {
    // Stops polling after kSeconds + 60 = 90 s, even if the dialog stays.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds + 60);
    while (dialog_open() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
  });
  std::printf("%-4s idle %5.1f s: %.3f s CPU = %.3f%% of a core\n", tcp ? "TCP" : "pty", idle.wall,
              idle.cpu, idle.percent());
  std::printf("%-4s run  %5.1f s: %.3f s CPU = %.3f%% of a core (goal < 1%%)\n",
              tcp ? "TCP" : "pty", running.wall, running.cpu, running.percent());
  return true;
}

}  // namespace

int main() {
  testsupport::XDisplay x;
  if (x.name().empty()) {
    std::fprintf(stderr, "devfunc_cpu_bench: Xvfb did not start\n");
    return 1;
  }
  const fs::path base = fs::temp_directory_path() / "devfunc_cpu_bench";
  bool ok = Run(true, x, base / "tcp");
  // The TCP result is on the right of &&, so the pty run happens even when TCP failed.
  ok = Run(false, x, base / "pty") && ok;
  fs::remove_all(base);
  return ok ? 0 : 1;
}
