// The buffer editor against the simulated programmer on the virtual clock,
// over loopback TCP and a pty: the list shows the device model's buffer,
// bytes read and written there, steps, widening and closing; afterwards the
// model's buffer changed exactly where edited and its buffer area is the
// table's own again.
#include "devfunc/buffer_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devsim/dump_cmd.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace {

constexpr unsigned kIntel = 0x0050;
constexpr unsigned kMotorola = 0x0060;

std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

std::string Hex2(unsigned v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 255);
  return buf;
}

struct Link {
  const char* name;
  unsigned format;
  bool serial;
};

class EditorTest : public appbench::AppBench {
 protected:
  ~EditorTest() override {
    if (device) device->SetTrace(nullptr);
  }

  // A programmer with a 128 KiB flash area at 0x10000 whose buffer area is
  // the whole of it, its buffer and ROM filled with patterns.
  void Run(unsigned format = kIntel, bool serial = false) {
    devsim::Config config;
    config.flash_first = 0x00010000;
    config.flash_last = 0x0002FFFF;
    config.buffer_first = 0;
    config.buffer_last = 0x1FFFF;
    serial ? ServeSerial(config) : Serve(config);
    auto& b1 = device->state().table.block1;
    b1[0x182] = static_cast<std::uint8_t>(format >> 8);
    b1[0x183] = static_cast<std::uint8_t>(format);
    devsim::Memory& m = device->state().memory;
    for (std::size_t i = 0; i < m.size(); ++i) {
      m.buffer_image()[i] = static_cast<std::uint8_t>(i * 29 + (i >> 8));
      m.flash_image()[i] = static_cast<std::uint8_t>(~i);
    }
    initial = m.buffer_image();
    mainwin::Application& a = Start();
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    ASSERT_EQ(a.images().Addr_Max, "0002FFFF");
    boxes.shown.clear();
    editor = std::make_unique<devfunc::BufferEditor>(a);
    device->SetTrace(&trace);
  }

  mainwin::Remote& R() { return app->remote(); }
  std::uint8_t Buffer(std::uint32_t a) { return device->state().memory.buffer(a); }

  // The list line the device model's buffer gives for the 16 bytes at a.
  std::string Line(std::uint32_t a) {
    std::string line = Hex8(a) + "  ";
    for (std::uint32_t i = 0; i < 16; ++i) line += Hex2(Buffer(a + i));
    return line;
  }
  std::vector<std::string> Lines(std::uint32_t first, std::uint32_t last) {
    std::vector<std::string> out;
    for (std::uint32_t a = first; a < last; a += 16) out.push_back(Line(a));
    return out;
  }
  std::vector<std::string> ListLines() {
    std::vector<std::string> out;
    for (int i = 0; i < R().EDIT_List.ListCount(); ++i) out.push_back(R().EDIT_List.List(i));
    return out;
  }

  // "EDIT", the start typed into the dialog, then OK (or Cancel).
  void Open(const std::string& typed, bool ok = true) {
    loop->Post([this, typed, ok] {
      devfunc::EDIT_Start& dlg = editor->Start_Dialog();
      ASSERT_TRUE(dlg.IsModal());
      dlg.EDIT_ST_AD.SetText("");
      dlg.EDIT_ST_AD.UserType(typed);
      (ok ? dlg.OK : dlg.CANCEL).UserClick();
    });
    editor->EDIT_ON_Click();
  }

  // The operator types an address into the box and leaves it.
  void Go_To(const std::string& address) {
    editor->EDIT_Addr_GotFocus();
    R().EDIT_Addr.SetText(address);
    editor->EDIT_Addr_LostFocus();
  }

  std::string Sent() {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }
  // The buffer area commands sent since the trace started, in order.
  std::vector<std::string> Areas() {
    std::vector<std::string> out;
    const std::string sent = Sent();
    for (std::size_t at = sent.find("UF5"); at != std::string::npos; at = sent.find("UF5", at + 1))
      out.push_back(sent.substr(at + 3, 17));
    return out;
  }
  void Expect_Device_Area_Is_The_Tables() {
    EXPECT_EQ(device->config().buffer_first, 0u);
    EXPECT_EQ(device->config().buffer_last, 0x1FFFFu);
  }

  std::unique_ptr<devfunc::BufferEditor> editor;
  std::vector<std::uint8_t> initial;
  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

class EditorOnLinks : public EditorTest, public ::testing::WithParamInterface<Link> {};

TEST_P(EditorOnLinks, OpenEditStepWidenAndClose) {
  Run(GetParam().format, GetParam().serial);
  mainwin::Remote& r = R();

  // Opens at the start rounded down to 16, shows the first byte.
  Open("12345");
  EXPECT_EQ(r.Buf_Edit_On, -1);
  EXPECT_EQ(r.F5_First, "00012340");
  EXPECT_EQ(r.F5_Last, "0001243F");
  EXPECT_EQ(ListLines(), Lines(0x12340, 0x12440));
  EXPECT_EQ(r.EDIT_Addr.Text(), "00012340");
  EXPECT_EQ(r.ED_DT.Text(), Hex2(Buffer(0x12340)));
  EXPECT_EQ(r.ED_ROM.Caption(), Hex2(device->state().memory.flash(0x12340)));
  EXPECT_TRUE(r.EDIT_OFF.Enabled() && r.DT_WRITE.Enabled() && r.EDIT_List.Enabled());
  EXPECT_EQ(Areas(), (std::vector<std::string>{"00012340 0001243F", "00010000 0002FFFF"}));
  Expect_Device_Area_Is_The_Tables();
  EXPECT_TRUE(boxes.shown.empty());

  // A byte read, then written with Enter: the device's buffer, the list
  // and the boxes, which the device moves on to the next byte.
  Go_To("1234A");
  EXPECT_EQ(r.EDIT_Addr.Text(), "0001234A");
  EXPECT_EQ(r.ED_DT.Text(), Hex2(Buffer(0x1234A)));
  r.ED_DT.SetText("5");
  int enter = 13;
  editor->ED_DT_KeyPress(enter);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(Buffer(0x1234A), 0x05);
  EXPECT_EQ(r.EDIT_List.List(0).substr(10 + 2 * 0xA, 2), "05");
  EXPECT_EQ(r.EDIT_Addr.Text(), "0001234B");
  r.ED_DT.SetText("A7");
  editor->DT_WRITE_Click();
  EXPECT_EQ(Buffer(0x1234B), 0xA7);
  EXPECT_EQ(r.EDIT_Addr.Text(), "0001234C");

  // Steps up across a line and down again, and past the window's top end.
  Go_To("0001234F");
  editor->UP_Click();
  EXPECT_EQ(r.EDIT_Addr.Text(), "00012350");
  EXPECT_EQ(r.ED_DT.Text(), Hex2(Buffer(0x12350)));
  editor->DOWN_Click();
  editor->DOWN_Click();
  EXPECT_EQ(r.EDIT_Addr.Text(), "0001234E");
  Go_To("0001243F");
  editor->UP_Click();
  EXPECT_EQ(r.EDIT_Addr.Text(), "00012440");
  EXPECT_EQ(r.ED_DT.Text(), Hex2(Buffer(0x12440)));
  r.ED_DT.SetText("3C");
  editor->DT_WRITE_Click();  // outside the window: the list has no line for it
  EXPECT_EQ(Buffer(0x12440), 0x3C);
  EXPECT_EQ(r.EDIT_List.ListCount(), 16);

  // "+" widens upwards by 256 bytes and scrolls to the first new line;
  // "-" downwards.
  editor->EDIT_DOWN_Click();
  EXPECT_EQ(r.F5_Last, "0001253F");
  EXPECT_EQ(ListLines(), Lines(0x12340, 0x12540));
  EXPECT_EQ(r.EDIT_List.TopIndex(), 16);
  EXPECT_EQ(r.EDIT_Addr.Text(), "00012440");
  EXPECT_EQ(r.EDIT_List.List(16).substr(10, 2), "3C");
  editor->EDIT_UP_Click();
  EXPECT_EQ(r.F5_First, "00012240");
  EXPECT_EQ(ListLines(), Lines(0x12240, 0x12540));
  EXPECT_EQ(r.EDIT_Addr.Text(), "00012240");
  EXPECT_EQ(r.EDIT_List.TopIndex(), 0);
  editor->DOWN_Click();  // below the window's low end
  EXPECT_EQ(r.EDIT_Addr.Text(), "0001223F");
  Expect_Device_Area_Is_The_Tables();
  EXPECT_EQ(app->state().Exec_Code, 0);

  // "END" closes and gives the device its area back.
  const std::size_t areas = Areas().size();
  editor->EDIT_OFF_Click();
  EXPECT_EQ(r.Buf_Edit_On, 0);
  EXPECT_EQ(r.EDIT_List.ListCount(), 0);
  EXPECT_EQ(r.EDIT_Addr.Text(), "");
  EXPECT_FALSE(r.EDIT_OFF.Enabled() || r.DT_WRITE.Enabled() || r.EDIT_DOWN.Enabled());
  ASSERT_EQ(Areas().size(), areas + 1);
  EXPECT_EQ(Areas().back(), "00010000 0002FFFF");
  Expect_Device_Area_Is_The_Tables();

  // The buffer changed exactly where it was written.
  std::vector<std::uint8_t> expected = initial;
  expected[0x1234A - 0x10000] = 0x05;
  expected[0x1234B - 0x10000] = 0xA7;
  expected[0x12440 - 0x10000] = 0x3C;
  EXPECT_EQ(device->state().memory.buffer_image(), expected);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, EditorOnLinks,
                         ::testing::Values(Link{"intel_tcp", kIntel, false},
                                           Link{"srec_tcp", kMotorola, false},
                                           Link{"intel_pty", kIntel, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, AnotherOperationClosesTheEditorAndEndStillRestores) {
  Run();
  Open("20000");
  ASSERT_EQ(R().Buf_Edit_On, -1);
  const std::string sent = Sent();
  // What the other operations call when they end.
  R().hooks().PC_Card(0);
  EXPECT_EQ(R().Buf_Edit_On, 0);
  EXPECT_EQ(R().EDIT_List.ListCount(), 0);
  EXPECT_FALSE(R().EDIT_Addr.Enabled() || R().UP.Enabled() || R().Label13.Enabled());
  EXPECT_EQ(Sent(), sent);
  // Closed, it changes nothing.
  R().EDIT_List.AddItem("kept");
  R().PC_Card(0);
  EXPECT_EQ(R().EDIT_List.ListCount(), 1);
  editor->EDIT_OFF_Click();
  EXPECT_EQ(Areas().back(), "00010000 0002FFFF");
  EXPECT_EQ(R().Buf_Edit_On, 0);
}

TEST_F(EditorTest, WindowMeetsTheFlashAreasEnds) {
  Run();
  // 128 bytes below the top; "+" has nothing to add and sends nothing.
  Open("2FF80");
  EXPECT_EQ(R().F5_Last, "0002FFFF");
  EXPECT_EQ(ListLines(), Lines(0x2FF80, 0x30000));
  std::size_t sent = Sent().size();
  editor->EDIT_DOWN_Click();
  EXPECT_EQ(Sent().size(), sent);
  Go_To("0002FFFF");
  editor->UP_Click();
  EXPECT_EQ(R().EDIT_Addr.Text(), "0002FFFF");

  // "+" that reaches the top takes what is left.
  Open("2FE00");
  editor->EDIT_DOWN_Click();
  EXPECT_EQ(R().F5_Last, "0002FFFF");
  EXPECT_EQ(R().EDIT_Addr.Text(), "0002FF00");

  // At the bottom "-" sends nothing; the address box keeps to the area.
  Open("10000");
  sent = Sent().size();
  editor->EDIT_UP_Click();
  EXPECT_EQ(Sent().size(), sent);
  Go_To("1");
  EXPECT_EQ(R().EDIT_Addr.Text(), "00010000");
  Go_To("FFFFFFFF");
  EXPECT_EQ(R().EDIT_Addr.Text(), "0002FFFF");
  EXPECT_EQ(R().ED_DT.Text(), Hex2(Buffer(0x2FFFF)));
  EXPECT_TRUE(boxes.shown.empty());
}

// Each "+" keeps the start and adds 256 bytes: three presses give 64 lines,
// the first of the newest 16 at the top.
TEST_F(EditorTest, ThreeWideningsShowTheNewestLinesFirst) {
  Run();
  Open("12340");
  for (int i = 0; i < 3; ++i) editor->EDIT_DOWN_Click();
  EXPECT_EQ(R().F5_First, "00012340");
  EXPECT_EQ(ListLines(), Lines(0x12340, 0x12740));
  EXPECT_EQ(R().EDIT_List.TopIndex(), 48);
  // Leaving the address box unchanged sends nothing.
  const std::string sent = Sent();
  Go_To(R().EDIT_Addr.Text());
  EXPECT_EQ(Sent(), sent);
  Expect_Device_Area_Is_The_Tables();
}

// "+" and "-" hold the parameter buttons and the exit still through their
// frame: none of the four is switched itself, so each keeps its own state.
TEST_F(EditorTest, WideningHoldsTheBottomRowThroughItsFrame) {
  struct Watch : platform::FormObserver {
    std::vector<std::string> switched;
    bool row_held = true;
    mainwin::Remote* r = nullptr;
    void ControlChanged(platform::Control& c, platform::Prop what) override {
      if (what != platform::Prop::kEnabled) return;
      switched.push_back(c.Name());
      if (&c == &r->Frame1 && !c.Enabled())
        for (platform::Control* b : {&r->HD_To_Save, &r->ALL_SEND, &r->CANCEL, &r->Menu_Go})
          row_held = row_held && !b->EffectiveEnabled();
    }
  } watch;
  Run();
  Open("12340");
  mainwin::Remote& r = R();
  r.ALL_SEND.SetEnabled(false);
  r.HD_To_Save.SetEnabled(true);
  watch.r = &r;
  app->forms().AddObserver(watch);
  editor->EDIT_DOWN_Click();
  editor->EDIT_UP_Click();
  app->forms().RemoveObserver(watch);
  EXPECT_EQ(std::count(watch.switched.begin(), watch.switched.end(), "Frame1"), 4);
  for (const char* name : {"HD_To_Save", "ALL_SEND", "CANCEL", "Menu_Go"})
    EXPECT_EQ(std::count(watch.switched.begin(), watch.switched.end(), name), 0) << name;
  EXPECT_TRUE(watch.row_held);
  EXPECT_TRUE(r.Frame1.Enabled());
  EXPECT_FALSE(r.ALL_SEND.Enabled());
  EXPECT_TRUE(r.HD_To_Save.EffectiveEnabled());
}

TEST_F(EditorTest, RefusedDumpKeepsTheListAndStillRestoresTheArea) {
  Run();
  Open("12340");
  editor->EDIT_DOWN_Click();
  const std::vector<std::string> before = ListLines();
  // The refusal comes after two records, in a later read than the echo.
  device->config().dump.refuse_record = 2;
  device->config().dump.refuse_text = "1130:Buffer Read Error";
  device->Inject(devsim::ReplyFault{"U42", 10, devsim::ReplyFault::Action::kSplit, 500});
  editor->EDIT_UP_Click();
  EXPECT_EQ(ListLines(), before);
  EXPECT_EQ(R().Buf_Edit_On, -1);
  EXPECT_TRUE(R().EDIT_OFF.Enabled());
  // The sender has shown the refusal.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_TRUE(boxes.shown[0].text.ends_with("1130:Buffer Read Error"));
  EXPECT_EQ(Areas().back(), "00010000 0002FFFF");
  Expect_Device_Area_Is_The_Tables();
}

TEST_F(EditorTest, FirstByteNotShownClosesTheEditor) {
  Run();
  device->Inject(devsim::ReplyFault{"\r", 0, devsim::ReplyFault::Action::kStop, 0});
  Open("12340");
  EXPECT_EQ(R().Buf_Edit_On, 0);
  EXPECT_EQ(R().EDIT_List.ListCount(), 0);
  EXPECT_FALSE(R().EDIT_OFF.Enabled());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "111:Movra Time Out 01");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
  Expect_Device_Area_Is_The_Tables();
}

TEST_F(EditorTest, ProtectedBufferAreaIsShownAsTheDeviceSaysIt) {
  Run();
  device->Inject(devsim::Refusal{"UF5", "1151:QIM PROTECTED", 4, 1});
  Open("12340");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "1151:QIM PROTECTED");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_EQ(Sent().find("U42"), std::string::npos);
  // Marked open, its controls still off, until the next PC_Card(0).
  EXPECT_EQ(R().Buf_Edit_On, -1);
  EXPECT_FALSE(R().EDIT_OFF.Enabled());
  EXPECT_EQ(app->state().Exec_Code, 0);
  Expect_Device_Area_Is_The_Tables();
}

TEST_F(EditorTest, StartOutsideTheFlashAreaIsRefusedAndTheDialogStays) {
  Run();
  loop->Post([this] {
    devfunc::EDIT_Start& dlg = editor->Start_Dialog();
    dlg.EDIT_ST_AD.SetText("");
    dlg.EDIT_ST_AD.UserType("300000");
    dlg.OK.UserClick();
    EXPECT_TRUE(dlg.IsModal());
    EXPECT_EQ(dlg.EDIT_ST_AD.Text(), "00300000");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Data Error");
    EXPECT_EQ(boxes.shown[0].title, "Clear Buffer");
    EXPECT_TRUE(dlg.OK.Enabled());
    dlg.CANCEL.UserClick();
  });
  editor->EDIT_ON_Click();
  EXPECT_EQ(R().Buf_Edit_On, 0);
  EXPECT_EQ(Sent().find("UF5"), std::string::npos);
  EXPECT_EQ(app->state().Exec_Code, 0);
}

TEST_F(EditorTest, BusyRefusalsAndTheIgnoredStep) {
  Run();
  Open("12340");
  app->state().Exec_Code = common::op::Window;
  for (auto click : {&devfunc::BufferEditor::EDIT_OFF_Click, &devfunc::BufferEditor::DOWN_Click,
                     &devfunc::BufferEditor::EDIT_DOWN_Click}) {
    boxes.shown.clear();
    (editor.get()->*click)();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Other command executing.\r\nMovra is busy.");
  }
  app->state().Exec_Code = 0;
  // A step while another waits for its answer is ignored, without a box.
  boxes.shown.clear();
  const std::string sent = Sent();
  R().UpDown_Busy = 1;
  editor->DOWN_Click();
  EXPECT_EQ(Sent(), sent);
  EXPECT_TRUE(boxes.shown.empty());
}

// A step whose display throws gives back the step flag and the busy code, so
// the next step and the next operation are not refused for good.
TEST_F(EditorTest, AThrowingStepGivesBackItsFlags) {
  struct Thrower : platform::FormObserver {
    platform::Control* watched = nullptr;
    bool armed = false;
    void ControlChanged(platform::Control& c, platform::Prop what) override {
      if (!armed || &c != watched || what != platform::Prop::kText) return;
      armed = false;
      throw std::runtime_error("display failed");
    }
  } thrower;
  struct Case {
    const char* what;
    std::function<void(devfunc::BufferEditor&, mainwin::Remote&)> act;
  } cases[] = {
      {"step down", [](devfunc::BufferEditor& e, mainwin::Remote&) { e.DOWN_Click(); }},
      {"byte written with Return",
       [](devfunc::BufferEditor& e, mainwin::Remote& r) {
         r.ED_DT.SetText("5");
         int key = 13;
         e.ED_DT_KeyPress(key);
       }},
      {"address left",
       [](devfunc::BufferEditor& e, mainwin::Remote& r) {
         r.EDIT_Addr.SetText("00012350");
         e.EDIT_Addr_LostFocus();
       }},
  };
  Run();
  Open("12340");
  mainwin::Remote& r = R();
  thrower.watched = &r.ED_DT;
  app->forms().AddObserver(thrower);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    thrower.armed = false;
    c.act(*editor, r);  // the operator's first, unhindered
    r.ED_DT.SetText("");
    thrower.armed = true;
    EXPECT_THROW(c.act(*editor, r), std::runtime_error);
    EXPECT_EQ(r.UpDown_Busy, 0);
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
  app->forms().RemoveObserver(thrower);
}

TEST_F(EditorTest, RefillUnderAnAutomationCodeReportsWithoutABox) {
  Run();
  Open("12340");
  // A client's buffer_clear refills the open editor after the clear; only
  // the refill's dump meets the fault here. The button's end then closes
  // the editor, so the list is looked at as the refill leaves it.
  int windows = 0;
  int kept = -1;
  R().hooks().FUNC_F5_SEND = [&windows](const std::string&, const std::string&) {
    ++windows;
    return true;
  };
  R().hooks().EDIT_DISP_ONLY = [&] {
    editor->EDIT_DISP_ONLY();
    kept = R().EDIT_List.ListCount();
  };
  automation::testing::Client client(*app);
  device->Inject(devsim::EchoFault{'4', 0, -1});
  EXPECT_FALSE(client.Call("buffer_clear"));
  EXPECT_EQ(client.Status(), "111:Movra Time Out 00");
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_EQ(Buffer(0x12345), devsim::Memory::kErased);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(kept, 16);
  EXPECT_EQ(windows, 2);

  // Refilled after the buffer changed under the editor.
  // The callers set the window before and the table's area after.
  ASSERT_EQ(app->link().Reset_ESC(), 1);
  device->state().memory.buffer(0x12345) = 0x99;
  ASSERT_TRUE(editor->FUNC_F5_SEND(R().F5_First, R().F5_Last));
  editor->EDIT_DISP_ONLY();
  ASSERT_TRUE(editor->FUNC_F5_SEND(R().F5_First_Sv, R().F5_Last_Sv));
  EXPECT_EQ(ListLines(), Lines(0x12340, 0x12440));
  EXPECT_EQ(R().EDIT_List.List(0).substr(10 + 2 * 5, 2), "99");
  Expect_Device_Area_Is_The_Tables();
}

// The exchanges when the answer comes in the same read as the echo of the
// keys (the Ethernet usual case) and when it comes late.
TEST_F(EditorTest, LateByteAnswerIsStillRead) {
  Run();
  Open("12340");
  device->Inject(devsim::ReplyFault{"\r", 3, devsim::ReplyFault::Action::kSplit, 30'000});
  Go_To("00012355");
  EXPECT_EQ(R().ED_DT.Text(), Hex2(Buffer(0x12355)));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(DumpLines, RecordsBecomeListLines) {
  const std::string data = "000102030405060708090A0B0C0D0E0F";
  struct Case {
    const char* name;
    std::string reply;
    int format;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"segment 1000",
       ":020000021000EC\r\n:10000000" + data + "78\r\n:00000001FF\r\n[C]\r\n",
       0,
       {"00010000  " + data}},
      {"extended linear address",
       ":020000040012E8\r\n:10123000" + data + "00\r\n:00000001FF\r\n[C]\r\n",
       0,
       {"00121230  " + data}},
      {"end record ends the list before the last line",
       ":10000000" + data + "78\r\n:00000001FF\r\n:10001000" + data + "68\r\n",
       0,
       {"00000000  " + data}},
      {"type 01 with another check ends it too",
       ":0400000001020304F2\r\n:0000000100\r\n:10000000" + data + "78\r\n",
       0,
       {"00000000  01020304"}},
      {"S1, S2 and S3, a header skipped",
       "S00600004844521B\r\nS1130010" + data + "00\r\nS214001230" + data + "00\r\nS31512345670" +
           data + "00\r\nS9030000FC\r\n[C]\r\n",
       1,
       {"00000010  " + data, "00001230  " + data, "12345670  " + data}},
      {"no end record, a cut last line",
       "S1130010" + data + "00\r\nS1130",
       1,
       {"00000010  " + data}},
  };
  for (const Case& c : cases) EXPECT_EQ(devfunc::Dump_Lines(c.reply, c.format), c.lines) << c.name;
}

TEST_F(EditorTest, PatchGoesIntoTheLineOfTheAddress) {
  Run();
  platform::ListBox& list = R().EDIT_List;
  list.AddItem("00001220  000102030405060708090A0B0C0D0E0F");
  list.AddItem("00001230  000102030405060708090A0B0C0D0E0F");
  EXPECT_TRUE(editor->DT_DISP("EE", "0000123A"));
  EXPECT_EQ(list.List(1), "00001230  00010203040506070809EE0B0C0D0E0F");
  EXPECT_EQ(list.TopIndex(), 1);
  EXPECT_FALSE(editor->DT_DISP("EE", "00001240"));
  EXPECT_EQ(list.List(0), "00001220  000102030405060708090A0B0C0D0E0F");
}

}  // namespace
