// What the transfer benchmarks set up alike: a scratch folder, movra-sim
// serving on a loopback port, and the program on the real event loop with
// the shipped settings, pointed at that port and connected. A benchmark
// that includes it defines MOVRA_SIM_PATH and RESOURCES_DIR.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainwin/application.h"
#include "platform/ini.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sim_process.h"

namespace benchpair {

// A new folder /tmp/<name>-XXXXXX; empty when none could be made.
inline std::filesystem::path Scratch(const std::string& name) {
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

class SimProgram {
 public:
  // movra-sim started with "--tcp 0" and sim_args; the program's settings
  // go to dir.
  SimProgram(const std::filesystem::path& dir, std::vector<std::string> sim_args)
      : sim_(MOVRA_SIM_PATH, With_Tcp(std::move(sim_args))) {
    if (sim_.Port() == 0) return;
    namespace fs = std::filesystem;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    for (const char* ini : {"Remote.ini", "remote2.ini"})
      fs::copy(fs::path(RESOURCES_DIR) / ini, dir / ini, fs::copy_options::overwrite_existing);
    fs::copy(dir / "Remote.ini", user / "Remote.ini", fs::copy_options::overwrite_existing);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", sim_.Port());
    platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT", hex, user / "Remote.ini");
    loop_ = platform::EventLoop::CreateReal();
    app_ = std::make_unique<mainwin::Application>(*loop_, boxes_, mainwin::AppPaths{dir, user},
                                                  std::string(), "127.0.0.1");
    app_->remote().Load();
  }
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // False, with the reason on stderr, when the simulator did not start or
  // the program did not connect to it.
  bool Ready() const {
    if (!app_) {
      std::fprintf(stderr, "movra-sim did not start: %s\n", sim_.first_line.c_str());
      return false;
    }
    if (app_->state().Comm_Err != 0) {
      std::fprintf(stderr, "no connection to movra-sim\n");
      return false;
    }
    return true;
  }
  // Only once Ready.
  mainwin::Application& app() { return *app_; }

 private:
  static std::vector<std::string> With_Tcp(std::vector<std::string> args) {
    args.insert(args.begin(), {"--tcp", "0"});
    return args;
  }

  testsupport::SimProcess sim_;
  std::unique_ptr<platform::EventLoop> loop_;
  platform::ScriptedMessageBoxes boxes_;
  std::unique_ptr<mainwin::Application> app_;
};

}  // namespace benchpair
