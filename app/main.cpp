// The program's entry: decides the start kind, builds the application, shows
// or loads the main window, and runs the loop until the main window goes.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "devfs/tree_service.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "mainwin/registry.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/userdir.h"
#include "scripts/passwd.h"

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

// Ends the loop when the main window unloads, and keeps the address list as
// it stood when the window went, for the registry save.
class ExitWatch : public platform::FormObserver {
 public:
  explicit ExitWatch(mainwin::Application& app) : app_(app) {}

  void FormChanged(platform::Form& form, platform::FormChange what) override {
    if (&form != &app_.remote()) return;
    if (what == platform::FormChange::kHidden) {
      platform::FormRegistry::Peek peek(app_.forms());
      addresses.clear();
      const platform::ComboBox& list = app_.remote().cmbAddress;
      for (int i = 0; i < list.ListCount(); ++i) addresses.push_back(list.List(i));
    } else if (what == platform::FormChange::kUnloaded) {
      app_.loop().Quit();
    }
  }

  std::vector<std::string> addresses;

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
  if (!opt.screenshot.empty()) {
#ifdef MOVRA_WITH_QT
    const bool can_picture = session != nullptr;
#else
    const bool can_picture = false;
#endif
    if (!can_picture) {
      std::fprintf(stderr, "remote: --screenshot needs a display and an interactive start\n");
      return 2;
    }
  }

  const std::filesystem::path program_dir = ProgramDir();
  mainwin::Application app(*loop, *boxes, {program_dir, user_dir}, opt.port);
  hostfile::HostFile host_file(app);
  devfs::TreeService tree_service(app);
  common::ProgramState& st = app.state();
  mainwin::Remote& remote = app.remote();
  scripts::Install_passwd(app.forms(), app.settings(), remote);
  ExitWatch exit_watch(app);
  app.forms().AddObserver(exit_watch);
#ifdef MOVRA_WITH_QT
  std::unique_ptr<gui::FormsView> view;
  if (session) view = std::make_unique<gui::FormsView>(app.forms());
#endif

  st.Esc_Level0 = false;
  st.Comm_Err = 1;
  st.Com_Display = false;
  if (opt.automation) {
    // Clients are refused as busy until the start has finished.
    st.Auto_Start = true;
    st.Exec_Code = -1;
    st.Disp_Mode = false;
    remote.Load();
    st.Exec_Code = 0;
    st.Full_Refresh = false;
    st.Read_State = 0;
  } else {
    st.Exec_Code = 0;
    st.Auto_Start = false;
    remote.Show();
    st.Disp_Mode = true;
    st.No_Exit_Confirm = false;
    st.Full_Refresh = true;
    st.Read_State = 0;
  }

  int rc = 0;
#ifdef MOVRA_WITH_QT
  if (!opt.screenshot.empty()) {
    // Let the view settle once before taking the picture.
    loop->Post([&] {
      if (gui::SaveScreenshot(*view, remote, opt.screenshot)) {
        std::printf("screenshot %s\n", opt.screenshot.c_str());
      } else {
        std::fprintf(stderr, "remote: cannot write %s\n", opt.screenshot.c_str());
        rc = 1;
      }
      std::fflush(stdout);
      remote.Unload();
    });
  }
#endif
  if (remote.IsLoaded()) loop->Run();

  if (!st.Auto_Start) {
    mainwin::Reg_SAVE(app.settings(), st, program_dir.string(), st.Edit_Mode == 0,
                      exit_watch.addresses);
  }
  app.forms().RemoveObserver(exit_watch);
  return rc;
}
