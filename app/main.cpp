// The program's entry: decides the start kind, builds the application, shows
// or loads the main window, and runs the loop until the main window goes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/wiring.h"
#include "automation/bus.h"
#include "automation/methods.h"
#include "automation/objects.h"
#include "mainwin/application.h"
#include "mainwin/entry.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/userdir.h"

#ifdef MOVRA_WITH_QT
#include "gui/forms_view.h"
#include "gui/screenshot.h"
#include "gui/session.h"
#endif

namespace {

struct Options {
  bool automation = false;
  bool version = false;
  std::string port;  // the serial port: a number or a device path
  // Porting aid for the run script and the tests: after the start, save the
  // main window as a PNG and end as if the operator had closed it.
  std::string screenshot;
  std::string error;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--automation") {
      o.automation = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--screenshot" && i + 1 < argc) {
      o.screenshot = argv[++i];
    } else if (a.starts_with("-") || !o.port.empty()) {
      o.error = "unexpected argument: " + a;
    } else {
      o.port = a;
    }
  }
  return o;
}

// Nobody can answer a box while no window is shown: it goes to stderr and
// takes its first button.
class UnattendedBoxes : public platform::MessageBoxService {
 public:
  int Show(const std::string& text, int style, const std::string& title) override {
    std::fprintf(stderr, "remote: [%s] %s\n", title.c_str(), text.c_str());
    return platform::DefaultAnswer(style);
  }
};

// Ends the loop when the main window goes by a way other than the exit
// paths, which end the process themselves.
class UnloadWatch : public platform::FormObserver {
 public:
  explicit UnloadWatch(mainwin::Application& app) : app_(app) {}
  void FormChanged(platform::Form& form, platform::FormChange what) override {
    if (&form == &app_.remote() && what == platform::FormChange::kUnloaded) app_.loop().Quit();
  }

 private:
  mainwin::Application& app_;
};

std::filesystem::path ProgramDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = Parse(argc, argv);
  if (!opt.error.empty()) {
    std::fprintf(stderr,
                 "remote: %s\nusage: remote [--automation] [--version] [--screenshot FILE] "
                 "[PORT]\n",
                 opt.error.c_str());
    return 2;
  }
  if (opt.version) {
    std::printf("remote %s\n", MOVRA_VERSION);
    return 0;
  }
  const std::filesystem::path user_dir = platform::UserDirPath(platform::ProcessEnvironment());
  if (user_dir.empty()) {
    std::fprintf(stderr, "remote: no per-user folder: set MOVRA_REMOTE_HOME or HOME\n");
    return 1;
  }

  platform::RemoveHeldFilesOnEndSignals();
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateReal();
  UnattendedBoxes unattended;
  platform::MessageBoxService* boxes = &unattended;
#ifdef MOVRA_WITH_QT
  std::unique_ptr<gui::ViewSession> session;
  if (!opt.automation && gui::DisplayAvailable()) {
    session = std::make_unique<gui::ViewSession>(argc, argv, *loop);
    boxes = &session->boxes();
  }
#endif
#ifdef MOVRA_WITH_QT
  const bool has_view = session != nullptr;
#else
  const bool has_view = false;
#endif
  if (!opt.screenshot.empty() && !has_view) {
    std::fprintf(stderr, "remote: --screenshot needs a display and an interactive start\n");
    return 2;
  }
  // Its questions and dialogs would wait for an operator who cannot see them.
  if (!opt.automation && !has_view) {
    std::fprintf(stderr,
                 "remote: no display for the windows: start it on a display, or with "
                 "--automation\n");
    return 2;
  }

  const std::filesystem::path program_dir = ProgramDir();
  mainwin::Application app(*loop, *boxes, {program_dir, user_dir}, opt.port);
  wiring::Program program(app);
  mainwin::Remote& remote = app.remote();

  int rc = 0;
  // Set once the bus is served (below): the program's end answers the calls
  // still pending there before the process leaves the bus.
  automation::BusServer* automation_bus_served = nullptr;
  // The exit paths have saved what they save; nothing else is to run.
  wiring::Set_Program_End(app, [&rc, &automation_bus_served] {
    if (automation_bus_served) automation_bus_served->Leave();
    std::fflush(nullptr);
    std::_Exit(rc);
  });
  UnloadWatch unload_watch(app);
  app.forms().AddObserver(unload_watch);
#ifdef MOVRA_WITH_QT
  std::unique_ptr<gui::FormsView> view;
  if (session) {
    view = std::make_unique<gui::FormsView>(app.forms());
    view->OwnBoxes(session->qt_boxes());
  }
#endif

  mainwin::Main(app, opt.automation);

  // --- automation server ---
  // Clients reach the program once it has started; the release of a
  // version-11 object presses Exit without the question.
  automation::Methods automation_methods(app);
  program.Wire(automation_methods);
  automation::Objects automation_objects(automation_methods);
  automation_objects.on_terminate = [&app] {
    app.state().No_Exit_Confirm = true;
    app.remote().Menu_Go_Click();
  };
  automation::BusServer automation_bus(*loop, automation_objects);
  std::string bus_error;
  if (!automation_bus.Start(bus_error)) {
    std::fprintf(stderr, "remote: automation not served: %s\n", bus_error.c_str());
    if (opt.automation) return 1;
  }
  automation_bus_served = &automation_bus;
  if (opt.automation) {
    // Without its bus nobody can drive or release the program.
    automation_bus.on_bus_lost = [&app] { app.remote().Menu_Go_Click(); };
  }
  // --- end of automation server ---

#ifdef MOVRA_WITH_QT
  if (!opt.screenshot.empty()) {
    // Let the view settle once before taking the picture, then leave as the
    // operator does by the window's close box.
    loop->Post([&] {
      if (gui::SaveScreenshot(*view, remote, opt.screenshot)) {
        std::printf("screenshot %s\n", opt.screenshot.c_str());
      } else {
        std::fprintf(stderr, "remote: cannot write %s\n", opt.screenshot.c_str());
        rc = 1;
      }
      std::fflush(stdout);
      remote.UserClose();
    });
  }
#endif
  if (remote.IsLoaded()) loop->Run();

  app.forms().RemoveObserver(unload_watch);
  return rc;
}
