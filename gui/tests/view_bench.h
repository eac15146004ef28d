// A forms model on a virtual loop that Qt serves, with its offscreen view and
// the errors the view reported.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/tests/offscreen_app.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace guitest {

class ViewBench : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApp(); }
  void SetUp() override {
    view.OnError = [this](const std::string& m) { errors.push_back(m); };
  }

  // Serves what input and the view queued: queued operator input, held list
  // changes, window activation.
  void Settle() {
    for (int i = 0; i < 10 && loop->DoEvents(); ++i) {
    }
    view.Flush();
  }

  std::unique_ptr<platform::EventLoop> loop = [] {
    auto l = platform::EventLoop::CreateVirtual();
    l->SetBackend(std::make_unique<gui::QtLoopBackend>());
    return l;
  }();
  platform::ScriptedMessageBoxes boxes;
  platform::FormRegistry forms{*loop, boxes};
  gui::FormsView view{forms};
  std::vector<std::string> errors;
};

}  // namespace guitest
