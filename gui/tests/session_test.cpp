// Starting Qt for a run with windows: when a display is there, and what a
// session changes in the loop.
#include "gui/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "gui/qt_msgbox.h"
#include "gui/tests/offscreen_app.h"
#include "platform/loop.h"

namespace {

// These are the variables DisplayAvailable is tested against. Each case clears all three first, so
// only the case's own variable decides.
constexpr std::array<const char*, 3> kDisplayVars = {"DISPLAY", "WAYLAND_DISPLAY",
                                                     "QT_QPA_PLATFORM"};

// Restores the display variables it found.
class SavedDisplayEnv {
 public:
  // Only variables that are present are recorded. An absent one stays empty, so the destructor
  // unsets it rather than setting it to an empty string.
  SavedDisplayEnv() {
    for (std::size_t i = 0; i < kDisplayVars.size(); ++i)
      if (const char* v = getenv(kDisplayVars[i])) saved_[i] = v;
  }
  ~SavedDisplayEnv() {
    for (std::size_t i = 0; i < kDisplayVars.size(); ++i)
      if (saved_[i])
        setenv(kDisplayVars[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kDisplayVars[i]);
  }

 private:
  // Indexed like kDisplayVars.
  std::array<std::optional<std::string>, kDisplayVars.size()> saved_;
};

TEST(DisplayAvailableTest, AnX11OrWaylandDisplayOrANamedQtPlatform) {
  SavedDisplayEnv saved;
  struct Case {
    const char* var;
    const char* value;
    bool available;
  };
  // The case with an empty DISPLAY expects no display, so a variable that is set but empty does
  // not count.
  const Case cases[] = {
      {nullptr, nullptr, false},
      {"DISPLAY", ":0", true},
      {"DISPLAY", "", false},
      {"WAYLAND_DISPLAY", "wayland-0", true},
      {"QT_QPA_PLATFORM", "offscreen", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var ? std::string(c.var) + "=" + c.value : "none");
    for (const char* v : kDisplayVars) unsetenv(v);
    if (c.var) setenv(c.var, c.value, 1);
    EXPECT_EQ(gui::DisplayAvailable(), c.available);
  }
}

TEST(ViewSessionTest, ServesQtInTheLoopsWaitsUntilItEnds) {
  guitest::StartOffscreenApp();
  auto loop = platform::EventLoop::CreateVirtual();
  int argc = 1;
  char name[] = "session_test";
  char* argv[] = {name, nullptr};
  bool fired = false;
  {
    gui::ViewSession session(argc, argv, *loop);  // joins the running application
    EXPECT_NE(dynamic_cast<gui::QtMessageBoxes*>(&session.boxes()), nullptr);
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(loop->WaitUntil([&] { return fired; }, 1000));
  }
  // Back on poll: Qt's events wait for whoever serves them next.
  fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  // Once the session is gone, this wait no longer runs Qt's events, so the zero-delay timer stays
  // pending and the wait ends false after 1000.
  EXPECT_FALSE(loop->WaitUntil([&] { return fired; }, 1000));
  // Serving Qt directly runs the pending timer and sets fired.
  QCoreApplication::processEvents();
  EXPECT_TRUE(fired);
}

}  // namespace
