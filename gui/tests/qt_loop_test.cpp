/*
 * Checks that a real event loop with the Qt backend serves three sources during WaitUntil: data on
 * a watched socket descriptor, Qt's own timers, and the loop's timers. The fixture creates one
 * offscreen QApplication per suite, or keeps the one already running. Each test builds a fresh
 * loop and expects its predicate to become true within the 2000 wait.
 */
#include "gui/qt_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

namespace {

class QtLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_loop_test";
    static char* argv[] = {name, nullptr};
    // The platform variable is set before the application is constructed, because the platform
    // plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static inline QApplication* app_ = nullptr;

  std::unique_ptr<platform::EventLoop> loop = [] {
    auto l = platform::EventLoop::CreateReal();
    l->SetBackend(std::make_unique<gui::QtLoopBackend>());
    return l;
  }();
};

TEST_F(QtLoopTest, WaitEndsOnDataFromAWatchedDescriptor) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string got;
  platform::FdWatch watch(*loop, sv[0]);
  // Each call appends whatever one read returns, up to 16 bytes, so "hi" may arrive over more than
  // one call.
  watch.OnReady = [&](short) {
    char buf[16];
    ssize_t n = read(sv[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  };
  ASSERT_EQ(write(sv[1], "hi", 2), 2);
  EXPECT_TRUE(loop->WaitUntil([&] { return got == "hi"; }, 2000));
  close(sv[0]);
  close(sv[1]);
}

TEST_F(QtLoopTest, QtEventsAreServedInsideAWait) {
  bool qt_fired = false;
  QTimer::singleShot(1, [&] { qt_fired = true; });
  EXPECT_TRUE(loop->WaitUntil([&] { return qt_fired; }, 2000));
}

TEST_F(QtLoopTest, LoopTimersFireWhileBlockedInQt) {
  platform::Timer t(*loop, 2);
  bool ticked = false;
  t.OnTick = [&] { ticked = true; };
  t.SetEnabled(true);
  EXPECT_TRUE(loop->WaitUntil([&] { return ticked; }, 2000));
}

}  // namespace
