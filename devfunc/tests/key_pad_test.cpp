// The key pad against the simulated programmer: keys and typed characters
// to the wire, answers shown as they arrive or picked up by the timer, and
// the tables read again once the key pad closes.
#include "devfunc/key_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "devfunc/tests/buffer_bench.h"
#include "params/fields.h"
#include "tests/support/end_shapes.h"

namespace {

using bufferbench::BufferBench;

enum Keys { kFunc = 16, kSet = 5, kZero = 0, kFive = 7, kEight = 12, kNine = 13, kOne = 1 };

class KeyPad : public BufferBench {
 protected:
  devfunc::KEY10& Pad() { return Dialog<devfunc::KEY10>(); }
  void Press(std::initializer_list<int> keys) {
    for (int k : keys) Pad().Key(k).UserClick();
  }
  void Type(int ch) { Pad().Form_KeyPress(ch); }
  // One key as the view hands it over: key-down on the control with the
  // focus, then the character the key types, if any.
  void Keyboard(platform::Control& at, int code, int ascii = 0) {
    at.UserKeyDown(code, 0);
    if (ascii != 0) at.UserKeyPress(ascii);
  }

  // FUNCTION 8X from the key pad: byte 5 becomes 3C; the tables come back.
  void EditsAFunction8Byte() {
    common::ProgramState& s = app->state();
    s.Para_Edit = 1;  // the key pad opens all the same
    std::string display;
    int beeps = 0;
    script.When([&] { return script.Modal("KEY10"); },
                [&] {
                  Press({kFunc, kEight, kZero, kFive, kSet, kFunc, kSet});
                  EXPECT_NE(Pad().Display.Text().find("[805 00]"), std::string::npos);
                  const int before = app->forms().BeepCount();
                  Type('g');  // not a key of the programmer
                  beeps = app->forms().BeepCount() - before;
                  Type('3');
                  Type('c');
                  int space = devfunc::kKeySpace;  // SET
                  Pad().Form_KeyDown(space, 0);
                  EXPECT_EQ(space, 0);
                  display = Pad().Display.Text();
                  Pad().Command1.UserClick();  // OFF
                });
    app->remote().Command1_Click();

    EXPECT_EQ(beeps, 1);
    // Echoes of digits show; FUNC's and SET's do not, SET's CR LF does.
    EXPECT_EQ(display.substr(0, 3), "805");
    EXPECT_NE(display.find("[805 00]\r\n"), std::string::npos) << display;
    EXPECT_NE(display.find("3C"), std::string::npos) << display;
    EXPECT_NE(display.find("[C]\r\n"), std::string::npos) << display;
    EXPECT_TRUE(Sent("U805\rU\r3C\r"));
    EXPECT_EQ(device->state().table.block1[0xC0 + 5], 0x3C);
    // Read again: the image and the tab hold the device's byte.
    EXPECT_EQ(app->images().Prm_Blk1.Get(params::blk1::FUNC8_1_0).substr(10, 2), "3C");
    EXPECT_EQ(s.Para_Edit, 0);
    EXPECT_EQ(s.Exec_Code, 0);
    EXPECT_FALSE(s.D_Pending);
    EXPECT_TRUE(app->remote().Command1.Enabled());
    EXPECT_FALSE(Pad().IsLoaded());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(device->protocol_errors().empty());
  }
};

TEST_F(KeyPad, EditsAFunction8ByteOverEthernet) {
  Serve();
  Started();
  ASSERT_TRUE(app->state().At_Mode);
  EditsAFunction8Byte();
  // The end mark is acknowledged.
  EXPECT_TRUE(Sent("U805\rU\r3C\r@"));
}

TEST_F(KeyPad, EditsAFunction8ByteOverSerial) {
  ServeSerial();
  Started();
  EditsAFunction8Byte();
  EXPECT_FALSE(Sent("3C\r@"));
}

TEST_F(KeyPad, KeyboardShortcutsReachTheProgrammerBeforeTheFocusedControl) {
  using namespace devfunc;
  Serve();
  Started();
  std::string display, after_f2;
  bool preview = false;
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                preview = Pad().KeyPreview();
                platform::CommandButton& on = Pad().Key(0);  // "0" has the focus
                // FUNC 91 SET FUNC SET: the programmer beeps.
                Keyboard(on, kKeyF1);
                Keyboard(on, '9', '9');
                Keyboard(on, '1', '1');
                Keyboard(on, kKeySpace, ' ');
                Keyboard(on, kKeyF1);
                Keyboard(on, kKeySpace, ' ');
                // The byte editor: 100 SET, UP, DOWN, 5A SET.
                Keyboard(on, '1', '1');
                Keyboard(on, '0', '0');
                Keyboard(on, '0', '0');
                Keyboard(on, kKeySpace, ' ');
                Keyboard(on, kKeyPageUp);
                Keyboard(on, kKeyPageDown);
                Keyboard(on, '5', '5');
                Keyboard(on, 'A', 'a');
                Keyboard(on, kKeySpace, ' ');
                display = Pad().Display.Text();
                // DEV, left again with ESC.
                const std::size_t before = Traced().size();
                Keyboard(Pad().Display, kKeyF2);
                after_f2 = Traced().substr(before);
                Keyboard(Pad().Display, 27, 27);
                EXPECT_TRUE(Pad().Display.Text().find('\x1b') == std::string::npos);
                Keyboard(on, kKeyEnd);
              });
  app->remote().Command1_Click();

  EXPECT_TRUE(preview);
  EXPECT_EQ(device->state().beeps, 1);
  EXPECT_TRUE(Sent("U91\rU\r")) << Traced();
  EXPECT_TRUE(Sent("100\r /5A\r")) << Traced();
  EXPECT_EQ(device->state().memory.buffer(0x100), 0x5A);
  // SET shows the byte, UP the next, DOWN this one again, and SET after
  // 5A the next once more.
  EXPECT_NE(
      display.find("100[   100:FFFF]\r\n[   101:FFFF]\r\n[   100:FFFF]\r\n5A[   101:FFFF]\r\n"),
      std::string::npos)
      << testing::PrintToString(display);
  EXPECT_EQ(after_f2.substr(0, 1), "V");
  // End closed the key pad; the tables were read again.
  EXPECT_FALSE(Pad().IsLoaded());
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(KeyPad, TheTimerPicksUpLateAnswers) {
  Serve();
  Started();
  // Beep answers late; Tone Control is refused late.
  device->Inject(devsim::ReplyFault{"U91", 0, devsim::ReplyFault::Action::kSplit, 2500});
  device->Inject(devsim::Refusal{"U95", "399:Tone Busy"});
  device->Inject(devsim::ReplyFault{"U95", 0, devsim::ReplyFault::Action::kSplit, 2500});
  platform::Millis t0 = 0;
  std::string after_beep, after_refusal;
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                Press({kFunc, kNine, kOne, kSet, kFunc, kSet});
                EXPECT_EQ(Pad().Display.Text().find("[C]"), std::string::npos);
                t0 = loop->Now();
              });
  script.When([&] { return t0 != 0 && loop->Now() >= t0 + 4000; },
              [&] {
                EXPECT_EQ(device->state().beeps, 1);
                EXPECT_TRUE(Pad().Reception.empty());
                after_beep = Traced();
                t0 = 0;
                Press({kFunc, kNine, 7 /* "5" */, kSet, kFunc, kSet});
                t0 = loop->Now();
              });
  script.When([&] { return t0 != 0 && loop->Now() >= t0 + 4000 && !after_beep.empty(); },
              [&] {
                after_refusal = Pad().Display.Text();
                Pad().Command1_Click();
              });
  app->remote().Command1_Click();
  // Each late end mark was acknowledged by the timer's pick-up.
  EXPECT_NE(after_beep.find("U91\rU\r@"), std::string::npos);
  // The refusal replaces everything shown before (SET's echo still leads it).
  EXPECT_EQ(after_refusal, "\r\n399:Tone Busy");
  EXPECT_FALSE(app->state().D_Pending);
  EXPECT_TRUE(device->protocol_errors().empty());
  EXPECT_EQ(app->state().Exec_Code, 0);
}

// The key pad hands what it read to the link: "[D]" and its "[C]" in one
// read end the command, and in "@" mode each mark has its own "@", whether
// the answer came with the key or the timer picked it up later.
// The rows with the key catch a read acknowledged once whatever it held. The
// timer's pick-up gave each kind of mark it found its "@" already before the
// link's one reading of marks, which is one "@" per mark for every shape a
// command ends in: its rows cannot fail without that reading; they guard that
// the pick-up keeps one "@" per mark and leaves nothing pending.
TEST_F(KeyPad, EveryEndMarkOfAReadHasItsAcknowledgement) {
  for (const bool late : {false, true}) {
    for (const testsupport::EndCase& c : testsupport::kEndCases) {
      SCOPED_TRACE(std::string(late ? "picked up by the timer, " : "with the key, ") + c.name);
      if (app) app->forms().RemoveObserver(script);
      if (device) device->SetTrace(nullptr);
      app.reset();
      server.reset();
      Serve(testsupport::WithShape({}, c.shape));
      Started();
      device->Register('U', "91", testsupport::AnswerIn(c.shape, 1000));
      if (late)
        device->Inject(devsim::ReplyFault{"U91", 0, devsim::ReplyFault::Action::kSplit, 2500});
      platform::Millis t0 = 0;
      std::size_t mark = 0;
      script.When([&] { return script.Modal("KEY10"); },
                  [&] {
                    mark = Traced().size();
                    Press({kFunc, kNine, kOne, kSet, kFunc, kSet});
                    t0 = loop->Now();
                  });
      script.When([&] { return t0 != 0 && loop->Now() >= t0 + 6000; },
                  [&] { Pad().Command1_Click(); });
      app->remote().Command1_Click();
      EXPECT_FALSE(app->state().D_Pending);
      const std::string sent = Traced().substr(mark);
      const std::string after = sent.substr(0, sent.find('\x1b'));
      EXPECT_EQ(std::count(after.begin(), after.end(), '@'), c.marks) << after;
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

TEST_F(KeyPad, ResetIsTheWholeHandshake) {
  Serve();
  Started();
  std::string sent;
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                const std::size_t before = Traced().size();
                device->state().at_mode = false;
                Press({devfunc::KEY10::kReset});
                sent = Traced().substr(before);
                Pad().Command1_Click();
              });
  app->remote().Command1_Click();
  // One ESC, then the handshake's own mode switches.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x1b'), 1) << sent;
  EXPECT_EQ(sent[0], '\x1b');
  EXPECT_NE(sent.find('\x7f'), std::string::npos) << sent;
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(KeyPad, BusyAndALostLink) {
  Serve();
  Started();
  common::ProgramState& s = app->state();
  s.Exec_Code = common::op::Window;
  app->remote().Command1_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
  EXPECT_FALSE(Pad().IsLoaded());
  s.Exec_Code = 0;

  // The programmer goes away while the key pad is open.
  boxes.shown.clear();
  script.When([&] { return script.Modal("KEY10"); },
              [&] {
                server.reset();
                Pad().Command1_Click();
              });
  app->remote().Command1_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_EQ(boxes.shown[0].title, "Movra ERR");
  EXPECT_EQ(s.Exec_Code, 0);
  EXPECT_TRUE(app->remote().Command1.Enabled());
  EXPECT_TRUE(app->remote().SSTab1.Enabled());
}

}  // namespace
