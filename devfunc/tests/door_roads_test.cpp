// The key pad and the buffer windows type through the link's door: a
// command the device only accepted ("[D]") ends first, nothing is typed once
// that wait failed, and nothing goes out once the program is ending or the
// operation was cut.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devfunc/buffer_editor.h"
#include "devfunc/key_pad.h"
#include "devfunc/tests/buffer_bench.h"
#include "tests/support/halt.h"
#include "tests/support/trace_trigger.h"

namespace {

using bufferbench::BufferBench;

enum Keys { kFunc = 16, kSet = 5, kOne = 1, kNine = 13 };

using testsupport::Halt;
using testsupport::Name;

class DoorRoads : public BufferBench {
 public:
  ~DoorRoads() override {
    if (device) device->SetTrace(nullptr);
  }
  void Begin() {
    Serve();
    Started();
    device->SetTrace(&watch.trace());
  }
  devfunc::KEY10& Pad() { return Dialog<devfunc::KEY10>(); }
  void Press(std::initializer_list<int> keys) {
    for (int k : keys) Pad().Key(k).UserClick();
  }
  // One key as the view hands it over: key-down on the control with the
  // focus, then the character the key types, if any.
  void Keyboard(int code, int ascii = 0) {
    platform::CommandButton& on = Pad().Key(0);
    on.UserKeyDown(code, 0);
    if (ascii != 0) on.UserKeyPress(ascii);
  }
  // The program's end with a command the device only accepted (and never
  // ends), or a break's cut, as either leaves the state.
  void Halt_Now(Halt how) {
    common::ProgramState& s = app->state();
    testsupport::Halt_Now(s, how);
    if (how == Halt::kEnding) s.D_Pending = true;
  }
  void Resume() {
    common::ProgramState& s = app->state();
    s.Ending = false;
    s.D_Pending = false;
    s.Op_Cut = false;
  }
  // FUNCTION 91 (a beep) from the key pad, which the device accepts with
  // "[D]" and ends as end does, after 3 seconds.
  void Accepted_Beep(std::function<void(devsim::Device&)> end) {
    device->Register('U', "91", [end](devsim::Device& d, const devsim::Command&) {
      d.Accept();
      d.After(3000, [&d, end] { end(d); });
    });
    Press({kFunc, kNine, kOne, kSet, kFunc, kSet});
  }

  testsupport::TraceTrigger watch{*loop};
};

// Every road of the key pad, once the program is ending (a command answered
// "[D]" pending) and once the operation was cut. A key, a shortcut or a
// character under a cut was already held back by the link's sender; those
// rows guard the door's refusal, the others wait or reset without it.
TEST_F(DoorRoads, KeyPadTypesNothingOnceEndingOrCut) {
  struct Road {
    const char* what;
    std::function<void(DoorRoads&)> type;
  };
  const Road roads[] = {
      {"a key", [](DoorRoads& t) { t.Press({kOne}); }},
      {"RESET", [](DoorRoads& t) { t.Press({devfunc::KEY10::kReset}); }},
      {"a shortcut", [](DoorRoads& t) { t.Keyboard(devfunc::kKeyF1); }},
      {"a typed character", [](DoorRoads& t) { t.Keyboard('5', '5'); }},
  };
  Begin();
  int rows = 0;
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                for (const Road& r : roads) {
                  for (Halt how : {Halt::kEnding, Halt::kCut}) {
                    SCOPED_TRACE(std::string(r.what) + ", " + Name(how));
                    const std::size_t from = watch.Host().size();
                    Halt_Now(how);
                    const platform::Millis t0 = loop->Now();
                    r.type(*this);
                    EXPECT_LT(loop->Now() - t0, 1000);
                    loop->WaitUntil([] { return false; }, 1000);
                    EXPECT_EQ(watch.Host().substr(from), "");
                    Resume();
                    ++rows;
                  }
                }
                Pad().Command1_Click();
              });
  app->remote().Command1_Click();
  EXPECT_EQ(rows, 8);
}

// A key typed on the keyboard while a command the device only accepted
// runs goes once that command has ended, not into it.
TEST_F(DoorRoads, KeyboardWaitsForTheAcceptedCommandsEnd) {
  Begin();
  platform::Millis accepted = 0, typed = 0;
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                Accepted_Beep([](devsim::Device& d) { d.Complete(); });
                ASSERT_TRUE(app->state().D_Pending);
                accepted = loop->Now();
                watch.When_Sent("U", [&] { typed = loop->Now(); });
                Keyboard(devfunc::kKeyF1);
                Pad().Command1_Click();
              });
  app->remote().Command1_Click();
  ASSERT_TRUE(watch.Fired());
  EXPECT_GE(typed - accepted, 2500);
  EXPECT_FALSE(app->state().D_Pending);
  EXPECT_TRUE(device->protocol_errors().empty())
      << ::testing::PrintToString(device->protocol_errors());
}

// A key clicked while a command the device only accepted runs: when that
// command ends in a refusal, or does not end in time, the key is not typed
// and the display says why.
TEST_F(DoorRoads, KeyClickAfterAFailedWaitTypesNothing) {
  struct Case {
    const char* what;
    std::function<void(devsim::Device&)> end;
    const char* shown;
  } cases[] = {
      {"refused", [](devsim::Device& d) { d.Fail("399:Tone Busy"); },
       "(Previous Command)399:Tone Busy"},
      {"never ended", [](devsim::Device&) {}, "111:Movra Time Out 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    std::string after_click, shown;
    script.When([&] { return script.Modal("KEY10"); },
                [&] {
                  Accepted_Beep(c.end);
                  ASSERT_TRUE(app->state().D_Pending);
                  const std::size_t from = watch.Host().size();
                  Press({kOne});
                  after_click = watch.Host().substr(from);
                  shown = Pad().Display.Text();
                  Pad().Command1_Click();
                });
    app->remote().Command1_Click();
    EXPECT_EQ(after_click.find('1'), std::string::npos) << after_click;
    EXPECT_EQ(shown, c.shown);
  }
}

// The windows' roads that pass the door before their exchange: once the
// program is ending they do not wait for a command the device only
// accepted, and send nothing.
TEST_F(DoorRoads, WindowRoadsRefuseAtOnceOnceEnding) {
  struct Road {
    const char* what;
    std::function<void(DoorRoads&)> run;
  };
  const Road roads[] = {
      {"the key pad's opening", [](DoorRoads& t) { t.app->remote().Command1_Click(); }},
      {"the buffer editor's widening",
       [](DoorRoads& t) {
         devfunc::BufferEditor editor(*t.app);
         editor.EDIT_DOWN_Click();
       }},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.what);
    Begin();
    const std::size_t from = watch.Host().size();
    Halt_Now(Halt::kEnding);
    const platform::Millis t0 = loop->Now();
    r.run(*this);
    EXPECT_LT(loop->Now() - t0, 1000);
    EXPECT_EQ(watch.Host().substr(from), "");
    EXPECT_FALSE(Pad().IsLoaded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "110:Can not Connected to Movra. 01");
    Resume();
  }
}

}  // namespace
