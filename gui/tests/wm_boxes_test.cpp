// Message boxes raised from a window, on a real X server with a window
// manager: the box the operator sees must be painted, not a black frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "platform/forms.h"
#include "platform/loop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Find_Program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return {};
}

// Reads one line from fd, waiting at most ms.
std::string Read_Line(int fd, int ms) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

// An X server of its own and a window manager on it, for the life of the
// test program.
class Display {
 public:
  ~Display() {
    for (pid_t pid : {wm_, server_})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Empty when it runs, else why not.
  std::string Start() {
    const std::string xvfb = Find_Program("Xvfb");
    const std::string openbox = Find_Program("openbox");
    if (xvfb.empty()) return "Xvfb is not installed";
    if (openbox.empty()) return "openbox is not installed";

    int number[2];
    if (pipe(number) != 0) return "no pipe";
    const std::string fd = std::to_string(number[1]);
    std::vector<std::string> args = {xvfb, "-displayfd",  fd,          "-screen",
                                     "0",  "1024x768x24", "-nolisten", "tcp"};
    server_ = Spawn(args, {number[0]});
    close(number[1]);
    const std::string display = Read_Line(number[0], 20000);
    close(number[0]);
    if (server_ <= 0 || display.empty()) return "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);

    // openbox runs its start-up command once it manages the screen; it
    // keeps no descriptor of ours, so the word comes through a named pipe.
    std::string tmpl = (fs::temp_directory_path() / "movra-wm-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "no temporary folder";
    folder_ = tmpl;
    const fs::path fifo = folder_ / "up";
    if (mkfifo(fifo.c_str(), 0600) != 0) return "no named pipe";
    // Read and write, so that no writer yet is no end of file.
    const int ready = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (ready < 0) return "no named pipe";
    args = {openbox, "--startup", "sh -c 'echo up >" + fifo.string() + "'"};
    wm_ = Spawn(args, {ready});
    const std::string up = Read_Line(ready, 20000);
    close(ready);
    if (wm_ <= 0 || up != "up") return "openbox did not start";
    return {};
  }

 private:
  static pid_t Spawn(const std::vector<std::string>& args, std::vector<int> close_in_child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : close_in_child) posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  fs::path folder_;
  pid_t server_ = 0;
  pid_t wm_ = 0;
};

class OneButton : public platform::Form {
 public:
  explicit OneButton(platform::FormRegistry& forms) : Form(forms, "OneButton") {
    SetCaption("Remote Control Mode");
    Move(0, 0, 12600, 9000);
    Command1.SetCaption("Exit");
    Command1.Move(5600, 7680, 1335, 615);
  }
  platform::CommandButton Command1{*this, "Command1"};
};

int Colours(const QImage& shot) {
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
  return static_cast<int>(colours.size());
}

class WindowManagerBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new Display;
    why_not_ = display_->Start();
    if (!why_not_.empty()) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "wm_boxes_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete QApplication::instance();
    delete display_;
  }
  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << why_not_;
  }

  static inline Display* display_ = nullptr;
  static inline std::string why_not_;
};

TEST_F(WindowManagerBoxes, ABoxRaisedFromAWindowIsPainted) {
  auto loop = platform::EventLoop::CreateReal();
  loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
  gui::QtMessageBoxes boxes(*loop);
  platform::FormRegistry forms(*loop, boxes);
  gui::FormsView view(forms);
  OneButton& form = forms.Get<OneButton>();
  QImage seen;
  int answer = 0;
  form.Show();
  QWidget* window = view.WindowOf(form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));

  QTimer poll;
  int rounds = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    if (++rounds < 20) return;
    const QRect r = box->geometry();
    seen = QGuiApplication::primaryScreen()
               ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
               .toImage();
    seen.save(QString(GUI_TEST_OUTPUT_DIR) + "/wm_box.png");  // for a look
    box->button(QMessageBox::Cancel)->click();
  });
  poll.start(50);
  bool answered = false;
  form.Command1.OnClick = [&] {
    answer = form.registry().MsgBox("Terminate the 'Remote Controller' ?",
                                    platform::kMbOkCancel | platform::kMbQuestion, "confirmation");
    answered = true;
  };
  QTest::mouseClick(view.WidgetOf(form.Command1), Qt::LeftButton);
  loop->WaitUntil([&] { return answered; }, 10000);
  poll.stop();
  EXPECT_EQ(answer, platform::kIdCancel);
  ASSERT_FALSE(seen.isNull());
  EXPECT_GT(Colours(seen), 8);
}

}  // namespace
