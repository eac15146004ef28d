// The main window's Clear Buffer, Tone Control and Beep against the
// simulated programmer: the synchronous and asynchronous clear from the
// window and from clients, and the guards in front of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devfunc/buffer_editor.h"
#include "devfunc/tests/buffer_bench.h"
#include "params/fields.h"

namespace {

using bufferbench::BufferBench;

// The index in the simulated device's block1 table that Loaded marks with 'A' and ExpectCleared
// expects back at 0, so a clear must reach the device's record of the current file.
constexpr std::size_t kCurFile = 0x110;

// Loaded plants one non-blank buffer byte and a current-file name in the device, in the window's
// caption and in both parameter images. The Expect helpers then tell whether an operation reached
// each of these, none of them, or left the window busy.
class ClearBuffer : public BufferBench {
 protected:
  // The device holds a loaded file; the window shows its name.
  void Loaded() {
    // Buffer byte 0x40 is set away from 0xFF so that a clear, which must leave 0xFF there, shows
    // up.
    Memory().buffer(0x40) = 0x00;
    device->state().table.block1[kCurFile] = 'A';
    app->remote().C_file.SetCaption("A.HEX");
    // The two parameter fields get the same hex text. After a clear, ExpectCleared checks each
    // whole field as '0' characters.
    app->images().Prm_Blk1.Set(params::blk1::Cur_File, "412E484558");
    app->images().Prm_Blk2.Set(params::blk2::Cur_Path, "412E484558");
  }
  // A clear has to reach both ends: the device's byte and file entry, and the window's caption and
  // both images, whose fields must read as 28 and 520 '0' characters.
  void ExpectCleared() {
    EXPECT_EQ(Memory().buffer(0x40), 0xFF);
    EXPECT_EQ(device->state().table.block1[kCurFile], 0);
    EXPECT_EQ(app->remote().C_file.Caption(), "");
    EXPECT_EQ(app->images().Prm_Blk1.Get(params::blk1::Cur_File), std::string(28, '0'));
    EXPECT_EQ(app->images().Prm_Blk2.Get(params::blk2::Cur_Path), std::string(520, '0'));
  }
  // Only the byte and the caption are checked. A refused or cancelled clear must leave them
  // exactly as Loaded set them.
  void ExpectUnchanged() {
    EXPECT_EQ(Memory().buffer(0x40), 0x00);
    EXPECT_EQ(app->remote().C_file.Caption(), "A.HEX");
  }
  // The idle state every operation must return to: no operation code, button and tab enabled
  // again, default pointer.
  void ExpectIdle() {
    mainwin::Remote& r = app->remote();
    EXPECT_EQ(app->state().Exec_Code, 0);
    EXPECT_TRUE(r.FUNC_2.Enabled());
    EXPECT_TRUE(r.SSTab1.Enabled());
    EXPECT_EQ(r.MousePointer(), platform::kPointerDefault);
  }
};

// Over serial the click does not return until the answer arrives, so every check right after it
// sees the finished clear.
TEST_F(ClearBuffer, OverSerialTheWindowWaitsForTheAnswer) {
  ServeSerial();
  Started();
  Loaded();
  // No answer is queued in boxes.answers, and the test then expects the clear to have run. So the
  // confirmation goes ahead, and it is the only box shown.
  app->remote().Command3_Click();  // the File Transfer tab's button
  ASSERT_GE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Clear Buffer ?");
  EXPECT_EQ(boxes.shown[0].title, "Function");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbQuestion | platform::kMbOkCancel);
  EXPECT_EQ(boxes.shown.size(), 1u);
  // Sent searches every byte traced since the start; "U2" CR "U" CR is the clear as the device
  // received it.
  EXPECT_TRUE(Sent("U2\rU\r"));
  ExpectCleared();
  ExpectIdle();
  EXPECT_EQ(app->state().Async_Id, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(ClearBuffer, OverEthernetTheWindowStaysLockedUntilTheAnswer) {
  Serve();
  Started();
  Loaded();
  // The fault on the U2 reply holds the answer back, so the checks below still see the window
  // waiting for it.
  device->Inject(devsim::ReplyFault{"U2", 0, devsim::ReplyFault::Action::kSplit, 3000});
  mainwin::Remote& r = app->remote();
  r.FUNC_2_Click();
  // Over Ethernet the click returns before the answer. Exec_Code holds Window, Async_Id holds 41,
  // and the button and tab stay disabled until the run ends.
  EXPECT_EQ(app->state().Exec_Code, common::op::Window);
  EXPECT_EQ(app->state().Async_Id, 41);
  EXPECT_FALSE(r.FUNC_2.Enabled());
  EXPECT_FALSE(r.SSTab1.Enabled());
  // Another operation meanwhile is refused.
  r.FUNC_93_Click();
  // Two boxes: the confirmation, then the busy refusal of Buffer SUM while the clear is pending.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "Other command executing.\r\nMovra is busy.");
  // WaitUntil turns the loop on the virtual clock for up to 10'000; if the run never ends, the
  // assertion fails instead of hanging.
  ASSERT_TRUE(loop->WaitUntil([&] { return app->state().Exec_Code == 0; }, 10'000));
  ExpectCleared();
  ExpectIdle();
  EXPECT_EQ(app->state().Async_Id, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

// The same clear through both client forms. buffer_clear returns only at the end; START_ returns
// at once and reports later through End.
TEST_F(ClearBuffer, ClientsClearSynchronouslyOrAsynchronously) {
  Serve();
  Started();
  Loaded();
  // buffer_clear runs to its end even over Ethernet.
  EXPECT_TRUE(Method("buffer_clear"));
  EXPECT_EQ(client->Status(), "");
  ExpectCleared();
  ExpectIdle();

  // Loaded again, because the first call cleared everything it planted.
  Loaded();
  EXPECT_TRUE(Method("START_buffer_clear"));
  EXPECT_EQ(app->state().Exec_Code, common::op::START_buffer_clear);
  EXPECT_EQ(app->state().Async_Id, 41);
  // End gives (finished, error text); while the run is pending it is false with no text.
  EXPECT_EQ(client->End(), std::make_pair(false, std::string()));
  ASSERT_TRUE(loop->WaitUntil([&] { return app->state().Exec_Code == 0; }, 10'000));
  EXPECT_EQ(app->state().Async_Id, 255);  // finished, for END_status
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  // Once the run is over, End reports it finished with empty error text.
  EXPECT_EQ(client->End(), std::make_pair(true, std::string()));
  ExpectCleared();
  // Neither client form shows a box, not even the confirmation the window asks for.
  EXPECT_TRUE(boxes.shown.empty());
}

// Three failures in turn on one started window. After each one, the planted file must be untouched
// and the window idle.
TEST_F(ClearBuffer, FailuresAndRefusals) {
  Serve();
  Started();
  Loaded();
  // The programmer refuses: reported once by the sender, nothing forgotten.
  device->Inject(devsim::Refusal{"U2", "399:Buffer Busy"});
  // The refusal text reaches the client's status word for word, and the method returns false.
  EXPECT_FALSE(Method("buffer_clear"));
  EXPECT_EQ(client->Status(), "399:Buffer Busy");
  ExpectUnchanged();
  ExpectIdle();

  // Silent: the minute timer ends the asynchronous run with a time-out.
  device->Inject(devsim::ReplyFault{"U2", 0, devsim::ReplyFault::Action::kStop});
  // START_ returns true because the request was accepted; the time-out comes later through End.
  EXPECT_TRUE(Method("START_buffer_clear"));
  // Ten minutes of virtual time, well past the minute timer, so the wait ends only if the timer is
  // missing.
  ASSERT_TRUE(loop->WaitUntil([&] { return app->state().Exec_Code == 0; }, 10 * 60'000));
  EXPECT_EQ(app->state().Com_Err_Msg, "111:Movra Time Out 01");
  // A timed-out run ends like a finished one: Async_Id 255, with the time-out text kept for End.
  EXPECT_EQ(app->state().Async_Id, 255);
  EXPECT_EQ(client->End(), std::make_pair(true, std::string("111:Movra Time Out 01")));
  ExpectUnchanged();
  ExpectIdle();
  EXPECT_TRUE(boxes.shown.empty());

  // Cancel in the confirmation: nothing at all.
  boxes.answers = {platform::kIdCancel};
  // A snapshot of the trace; equality afterwards proves the cancelled click sent not one byte.
  const std::string before = Traced();
  app->remote().FUNC_2_Click();
  EXPECT_EQ(Traced(), before);
  ExpectUnchanged();
  ExpectIdle();
}

// Each case forces Exec_Code and Para_Edit directly and then clicks the button or calls a method.
// The trace must not grow over all the cases, so no guard lets a command through.
TEST_F(ClearBuffer, GuardsForTheWindowAndForClients) {
  Serve();
  Started();
  Loaded();
  common::ProgramState& s = app->state();
  // running is the Exec_Code forced in beforehand. para is Para_Edit (1 unsent edits, 2 the
  // loading case). client is 0 for the button, otherwise the op code of the method to call.
  // com_err is the expected status, and box is the title of the one expected box.
  struct Case {
    const char* what;
    std::int16_t running;  // Exec_Code before
    std::int16_t para;
    std::int16_t client;  // 0: the window's button
    bool client_ok;
    const char* com_err;
    const char* box;  // "" none
  } cases[] = {
      {"window, busy", common::op::Window, 0, 0, false, "", "Movra ERROR"},
      {"window, unsent edits", 0, 1, 0, false, "", "Parameter set"},
      {"window, loading", 0, 2, 0, false, "", "Parameter set"},
      {"buffer_clear while the window works", common::op::Window, 0, common::op::buffer_clear,
       false, "Busy", ""},
      {"buffer_clear, unsent edits", 0, 1, common::op::buffer_clear, false,
       "208:Parameters are not set into Movra.", ""},
      {"START_buffer_clear, unsent edits", 0, 1, common::op::START_buffer_clear, false,
       "208:Parameters are not set into Movra.", ""},
  };
  const std::string before = Traced();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    // The state is set by hand, not by starting a real operation.
    s.Exec_Code = c.running;
    s.Para_Edit = c.para;
    if (c.client == 0) {
      app->remote().FUNC_2_Click();
      EXPECT_EQ(s.Exec_Code, c.running);
    } else {
      // The op code in the case picks which method name the client calls.
      EXPECT_EQ(Method(c.client == common::op::START_buffer_clear ? "START_buffer_clear"
                                                                  : "buffer_clear"),
                c.client_ok);
      EXPECT_EQ(client->Status(), c.com_err);
      // Nothing keeps the program busy after a refused client.
      EXPECT_EQ(s.Exec_Code, c.running);
    }
    // An empty box title means no box may appear.
    if (*c.box == '\0') {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, c.box);
    }
    // Reset, so the next case starts from idle.
    s.Exec_Code = 0;
    s.Para_Edit = 0;
  }
  // One comparison covers every case in the table.
  EXPECT_EQ(Traced(), before);
  ExpectUnchanged();
}

// Every buffer button refuses while another operation runs; only Store
// Block (and Clear Buffer, above) also refuse unsent parameter edits.
TEST_F(ClearBuffer, EachButtonsGuards) {
  // The trace starts empty here, so each case compares against the bytes sent before it.
  Serve();
  Started();
  mainwin::Remote& r = app->remote();
  common::ProgramState& s = app->state();
  // refuses_unsent marks the buttons that stop with the Parameter set box when Para_Edit is 1.
  // sends is the command the other buttons put out even with unsent edits.
  struct Case {
    const char* what;
    std::function<void()> click;
    bool refuses_unsent;
    const char* sends;  // its command, when it runs with unsent edits
  } cases[] = {
      {"Store Block", [&] { r.FUNC_1_Click(); }, true, ""},
      {"Store Block, transfer tab", [&] { r.Command2_Click(); }, true, ""},
      {"Search Modified Bit", [&] { r.FUNC_3_Click(); }, false, "U3\rU\r"},
      {"Buffer SUM", [&] { r.FUNC_93_Click(); }, false, "U93\rU\r"},
      {"Tone Control", [&] { r.FUNC95_Click(); }, false, "U95\rU\r"},
      {"Beep", [&] { r.FUNC91_Click(); }, false, "U91\rU\r"},
  };
  // Let a dialog that opens close again at once.
  script.When([&] { return script.Modal("Check_Sum"); },
              [&] { Dialog<devfunc::Check_Sum>().Unload(); });
  // Each button is tried three times: busy with the window's own operation (a box), busy with a
  // client's run (silent), then with unsent edits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Traced();
    boxes.shown.clear();
    // Window stands for an operation the main window started, which earns the busy box.
    s.Exec_Code = common::op::Window;
    c.click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Other command executing.\r\nMovra is busy.");
    EXPECT_EQ(s.Exec_Code, common::op::Window);
    s.Exec_Code = common::op::START_program;  // a client's run: no box
    boxes.shown.clear();
    c.click();
    EXPECT_TRUE(boxes.shown.empty());
    // Neither busy refusal may have sent anything.
    EXPECT_EQ(Traced(), before);
    s.Exec_Code = 0;

    s.Para_Edit = 1;
    c.click();
    if (c.refuses_unsent) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, "Parameter set");
      EXPECT_EQ(Traced(), before);
    } else {
      // The search starts at before.size(), so only bytes from this third click count.
      EXPECT_NE(Traced().find(c.sends, before.size()), std::string::npos);
    }
    s.Para_Edit = 0;
    // A button that ran must have finished and left Exec_Code at 0.
    EXPECT_EQ(s.Exec_Code, 0);
  }
}

// With the buffer editor open, a store and a clear show the device's new
// bytes in its list and leave the device its own buffer area.
class WithTheEditor : public BufferBench {
 protected:
  // The start dialog is modal inside EDIT_ON_Click, so the typing is posted first and runs once
  // the loop turns inside it. A typed start of 108 gives a window at 00000100.
  void SetUp() override {
    Serve();
    Started();
    // Byte 0x105 is set to 0x00: the list must show it, and a clear must return it to 0xFF.
    Memory().buffer(0x105) = 0x00;
    editor = std::make_unique<devfunc::BufferEditor>(*app);
    devfunc::Use_Buffer_Editor(*app, *editor);
    loop->Post([this] {
      devfunc::EDIT_Start& dlg = editor->Start_Dialog();
      dlg.EDIT_ST_AD.SetText("");
      dlg.EDIT_ST_AD.UserType("108");
      dlg.OK.UserClick();
    });
    editor->EDIT_ON_Click();
    mainwin::Remote& r = app->remote();
    ASSERT_EQ(r.F5_First, "00000100");
    ASSERT_GE(r.EDIT_List.ListCount(), 1);
    // Row 0 starts at 0x100. Characters 10 to 21 hold bytes 0x100 to 0x105, two hex digits each:
    // five FF then the 00 at 0x105.
    ASSERT_EQ(r.EDIT_List.List(0).substr(10, 12), "FFFFFFFFFF00");
  }
  // After each operation the device's buffer area must be 0 to 0x7FFFF again, not the editor's
  // window.
  void ExpectTheTablesArea() {
    EXPECT_EQ(device->config().buffer_first, 0u);
    EXPECT_EQ(device->config().buffer_last, 0x7FFFFu);
  }
  std::unique_ptr<devfunc::BufferEditor> editor;
};

TEST_F(WithTheEditor, AStoreShowsInTheList) {
  devfunc::Block& b = Dialog<devfunc::Block>();
  // 0x77 fills 0x100 to 0x107. Characters 10 to 41 of row 0 cover 0x100 to 0x10F: eight 77 bytes,
  // then eight FF bytes.
  EXPECT_TRUE(Method("block_store", {automation::testing::L(0x100), automation::testing::L(0x107),
                                     automation::testing::L(0x77)}));
  EXPECT_TRUE(Sent("U100000100 00000107 77\rU\r"));
  EXPECT_EQ(client->Status(), "");
  // The client's store runs the Block dialog without leaving it loaded.
  EXPECT_FALSE(b.IsLoaded());
  EXPECT_EQ(app->remote().EDIT_List.List(0).substr(10, 32),
            std::string(16, '7') + std::string(16, 'F'));
  ExpectTheTablesArea();
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(WithTheEditor, AClearRefreshesTheListThenLeavesTheEditor) {
  const std::size_t before = Traced().size();
  app->remote().FUNC_2_Click();
  ASSERT_TRUE(loop->WaitUntil([&] { return app->state().Exec_Code == 0; }, 10'000));
  // Only the bytes this click sent are kept. Each find below starts where the previous one
  // matched, so together they prove the order: clear, editor window, dump, area back.
  const std::string sent = Traced().substr(before);
  const std::size_t clear = sent.find("U2\rU\r");
  const std::size_t window = sent.find("UF500000100 000001FF\rU\r", clear);
  const std::size_t dump = sent.find("U42\rU\r", window);
  const std::size_t back = sent.find("UF500000000 0007FFFF\rU\r", dump);
  EXPECT_NE(clear, std::string::npos);
  EXPECT_NE(window, std::string::npos);
  EXPECT_NE(dump, std::string::npos);
  EXPECT_NE(back, std::string::npos);
  // The clear turned the planted 00 back to FF.
  EXPECT_EQ(Memory().buffer(0x105), 0xFF);
  ExpectTheTablesArea();
  EXPECT_EQ(app->remote().EDIT_List.ListCount(), 0);  // the tail closed the editor
  EXPECT_TRUE(device->protocol_errors().empty());
}

class ToneAndBeep : public BufferBench {
 protected:
  void SetUp() override {
    Serve();
    Started();
    // The buttons come on with a device that has them.
    app->remote().FUNC91.SetEnabled(true);
    app->remote().FUNC95.SetEnabled(true);
  }
};

TEST_F(ToneAndBeep, EachSendsItsFunction) {
  mainwin::Remote& r = app->remote();
  // Tone Control toggles, so the expected state follows from whatever it was before.
  const bool tone = device->state().tone_on;
  r.FUNC91_Click();
  r.FUNC95_Click();
  // One U91 gives exactly one beep.
  EXPECT_EQ(device->state().beeps, 1);
  EXPECT_EQ(device->state().tone_on, !tone);
  EXPECT_TRUE(Sent("U91\rU\r"));
  EXPECT_TRUE(Sent("U95\rU\r"));
  EXPECT_TRUE(r.FUNC91.Enabled());
  EXPECT_TRUE(r.FUNC95.Enabled());
  EXPECT_TRUE(r.SSTab1.Enabled());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(app->state().Exec_Code, 0);
}

// Both buttons time out. The tone button stays disabled afterwards and the beep button comes back;
// the table holds each outcome.
TEST_F(ToneAndBeep, AFailedToneStaysOffAFailedBeepComesBack) {
  mainwin::Remote& r = app->remote();
  struct Case {
    const char* key;
    platform::CommandButton* button;
    bool enabled_after;
  } cases[] = {{"U95", &r.FUNC95, false}, {"U91", &r.FUNC91, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    boxes.shown.clear();
    // With kStop the device sends no answer to that command, which leads to the time-out box.
    device->Inject(devsim::ReplyFault{c.key, 0, devsim::ReplyFault::Action::kStop});
    c.button->OnClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "111:Movra Time Out 01");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
    EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
    // The tab and Exec_Code recover in either case; only the button's enabled state differs.
    EXPECT_EQ(c.button->Enabled(), c.enabled_after);
    EXPECT_TRUE(r.SSTab1.Enabled());
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
}

}  // namespace
