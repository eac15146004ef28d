// Store block, the modified-byte search, the buffer sums and the QSM check
// against the simulated programmer, from the window and from a client.
#include "devfunc/buffer_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devfunc/tests/buffer_bench.h"
#include "devsim/buffer_cmd.h"

namespace {

using automation::testing::L;
using bufferbench::BufferBench;

// Each test starts with a started window on Ethernet. ExpectFilled checks a stored range and the
// bytes on either side of it.
class StoreBlock : public BufferBench {
 protected:
  void SetUp() override {
    Serve();
    Started();
  }
  // The buffer holds data exactly from first to last.
  void ExpectFilled(std::uint32_t first, std::uint32_t last, std::uint8_t data) {
    devsim::Memory& m = Memory();
    // The loop stops at the first wrong byte, so a bad fill of the whole buffer gives one failure,
    // not hundreds of thousands.
    for (std::uint32_t a = first; a <= last; ++a)
      if (m.buffer(a) != data) {
        ADD_FAILURE() << "address " << a;
        return;
      }
    // Skipped when first is 0, so first - 1 never wraps around.
    if (first > 0) {
      EXPECT_EQ(m.buffer(first - 1), 0xFF);
    }
    // m.first() + m.size() is one past the last address, so the byte after the range is checked
    // only when it exists.
    if (last + 1 < m.first() + m.size()) {
      EXPECT_EQ(m.buffer(last + 1), 0xFF);
    }
  }
  // A store from a client. Fields no Long argument can spell (not hex, a
  // line end) still meet the dialog's own guard under block_store's code.
  template <class Case>
  bool StoreFromAClient(const Case& c) {
    std::vector<automation::Value> args;
    // Cases whose fields all spell hex go through the real block_store call.
    if (AsArguments(c, args)) return Method("block_store", args);
    // The fallback plays block_store by hand: Exec_Code set to block_store and an empty
    // Com_Err_Msg make the dialog report through the message, not a box. Success is a message
    // still empty afterwards.
    common::ProgramState& s = app->state();
    s.Exec_Code = common::op::block_store;
    s.Com_Err_Msg.clear();
    devfunc::Block& b = Dialog<devfunc::Block>();
    b.Load();
    b.FUNC1_FAD.SetText(c.first);
    b.FUNC1_LAD.SetText(c.last);
    b.FUNC1_DT.SetText(c.data);
    b.OK_Click();
    s.Exec_Code = 0;
    return s.Com_Err_Msg.empty();
  }
};

// The script reads the presets and then types into the modal dialog. Lower-case "2ff" and "a5" are
// sent upper case, and "1F0" is padded to 000001F0.
TEST_F(StoreBlock, TheWindowStoresTheRangeTypedIntoTheDialog) {
  mainwin::Remote& r = app->remote();
  std::string preset_first, preset_last;
  script.When([&] { return script.Modal("Block"); },
              [&] {
                devfunc::Block& b = Dialog<devfunc::Block>();
                preset_first = b.FUNC1_FAD.Text();
                preset_last = b.FUNC1_LAD.Text();
                EXPECT_EQ(b.FUNC1_DT.Text(), "00");
                b.FUNC1_FAD.SetText("1F0");
                b.FUNC1_LAD.SetText("2ff");
                b.FUNC1_DT.SetText("a5");
                b.OK.UserClick();
              });
  r.FUNC_1_Click();
  // The presets cover the whole buffer, 0 to 0x7FFFF, with data 00.
  EXPECT_EQ(preset_first, "00000000");
  EXPECT_EQ(preset_last, "0007FFFF");
  EXPECT_TRUE(Sent("U1000001F0 000002FF A5\rU\r"));
  ExpectFilled(0x1F0, 0x2FF, 0xA5);
  EXPECT_FALSE(Dialog<devfunc::Block>().IsLoaded());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_EQ(r.MousePointer(), platform::kPointerDefault);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(StoreBlock, TheWholeBufferFromAClient) {
  // The full range as Long arguments, 0x3C into every byte from 0 to 0x7FFFF.
  EXPECT_TRUE(Method("block_store", {L(0), L(0x7FFFF), L(0x3C)}));
  EXPECT_EQ(client->Status(), "");
  EXPECT_EQ(app->state().Exec_Code, 0);
  ExpectFilled(0, 0x7FFFF, 0x3C);
  EXPECT_TRUE(boxes.shown.empty());
}

// Leaving a box pads it. "1F" becomes 0000001F, "123456789" keeps its last 8 digits as 23456789,
// and the data "5" becomes 05.
TEST_F(StoreBlock, LeavingABoxPadsIt) {
  devfunc::Block& b = Dialog<devfunc::Block>();
  b.Show();
  b.FUNC1_FAD.SetFocus();
  b.FUNC1_FAD.SetText("1F");
  b.FUNC1_LAD.SetFocus();
  EXPECT_EQ(b.FUNC1_FAD.Text(), "0000001F");
  b.FUNC1_LAD.SetText("123456789");
  b.FUNC1_DT.SetFocus();
  EXPECT_EQ(b.FUNC1_LAD.Text(), "23456789");
  b.FUNC1_DT.SetText("5");
  b.OK.SetFocus();
  EXPECT_EQ(b.FUNC1_DT.Text(), "05");
  b.Unload();
}

struct DataErrorCase {
  const char* what;
  const char* first;
  const char* last;
  const char* data;
};

// The block_store arguments of a case: only hex fields can come from a
// client's Long arguments.
bool AsArguments(const DataErrorCase& c, std::vector<automation::Value>& args) {
  // One empty or non-hex field makes the whole case unfit for arguments. The others are parsed in
  // base 16 and cast to int32.
  args.clear();
  for (const char* field : {c.first, c.last, c.data}) {
    const std::string text = field;
    if (text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
      return false;
    args.push_back(L(static_cast<std::int32_t>(std::stoul(text, nullptr, 16))));
  }
  return true;
}

// 0x80000 is one past the buffer's last address 0x7FFFF. The last case hides CR "U" CR "U2" CR
// inside the address, which must never reach the device.
const DataErrorCase kDataErrors[] = {
    {"last one above the buffer", "00000000", "00080000", "00"},
    {"first above the buffer", "00080000", "00080000", "00"},
    {"reversed", "00000200", "000001FF", "00"},
    {"not hex", "0000001G", "000001FF", "00"},
    {"data not hex", "00000000", "000000FF", "-1"},
    {"a line end in the address", "0\rU\rU2\r", "000000FF", "00"},
};

// Each case is tried from the window, then from a client, and neither may send a store.
TEST_F(StoreBlock, DataErrorsSendNothingAndKeepTheDialog) {
  for (const DataErrorCase& c : kDataErrors) {
    SCOPED_TRACE(c.what);
    devfunc::Block& b = Dialog<devfunc::Block>();
    boxes.shown.clear();
    // The window: the box, and the dialog stays for another try.
    script.When([&] { return script.Modal("Block"); },
                [&] {
                  b.FUNC1_FAD.SetText(c.first);
                  b.FUNC1_LAD.SetText(c.last);
                  b.FUNC1_DT.SetText(c.data);
                  b.OK.UserClick();
                  // After the Data Error box the dialog is still modal, OK is enabled and the
                  // address box editable, ready for another try.
                  EXPECT_TRUE(b.IsModal());
                  EXPECT_TRUE(b.OK.Enabled());
                  EXPECT_FALSE(b.FUNC1_FAD.Locked());
                  // Cancel closes the dialog, which lets FUNC_1_Click return.
                  b.CANCEL.UserClick();
                });
    app->remote().FUNC_1_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Data Error");
    EXPECT_EQ(boxes.shown[0].title, "Clear Buffer");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);

    // A client: the numbered text, no box.
    boxes.shown.clear();
    EXPECT_FALSE(StoreFromAClient(c));
    EXPECT_EQ(app->state().Com_Err_Msg, "112:Invalid data.");
    EXPECT_EQ(app->state().Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty());
    b.Unload();
  }
  // No "U1" anywhere in the trace covers every case above from both paths.
  EXPECT_FALSE(Sent("U1"));
}

TEST_F(StoreBlock, AnAnnouncedThreeLevelDeviceSkipsTheRangeTestButNeverTheDigits) {
  // With Auto_Start, the announcement received and Dev_Gen 2, the client path leaves the range to
  // the programmer but still checks the digits.
  app->state().Auto_Start = true;
  app->announcer().Announce_Rcvd = true;
  ASSERT_EQ(app->images().Dev_Gen, 2);
  devfunc::Block& b = Dialog<devfunc::Block>();
  // Out of range: the programmer judges it.
  EXPECT_FALSE(Method("block_store", {L(0x80000), L(0x80010), L(0x11)}));
  // The out-of-range store is sent and refused by the device, not by the dialog.
  EXPECT_TRUE(Sent("U100080000 00080010 11\rU\r"));
  EXPECT_EQ(client->Status(), "301:Address Error");
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_FALSE(b.IsLoaded());
  // Only the non-hex and line-end cases are kept, picked by their labels; the range cases would
  // now be sent.
  for (const DataErrorCase& c : kDataErrors) {
    if (std::string(c.what).find("hex") == std::string::npos &&
        std::string(c.what).find("line end") == std::string::npos)
      continue;
    SCOPED_TRACE(c.what);
    const std::string before = Traced();
    EXPECT_FALSE(StoreFromAClient(c));
    EXPECT_EQ(app->state().Com_Err_Msg, "112:Invalid data.");
    EXPECT_EQ(Traced(), before);
    b.Unload();
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StoreBlock, ARefusedStoreStillClosesAndRefreshesAnOpenEditor) {
  device->Inject(devsim::Refusal{"U1", "399:Buffer Busy"});
  // A refusal plus a split reply on U1. The hooks below record the editor's refresh instead of
  // sending it.
  device->Inject(devsim::ReplyFault{"U1", 0, devsim::ReplyFault::Action::kSplit, 20});
  mainwin::Remote& r = app->remote();
  r.EDIT_List.AddItem("00000000 FF FF FF");
  std::vector<std::string> editor;
  mainwin::RemoteHooks& h = r.hooks();
  // Each call is recorded in order and reports success.
  h.FUNC_F5_SEND = [&](const std::string& first, const std::string& last) {
    editor.push_back("F5 " + first + "-" + last);
    return true;
  };
  h.EDIT_DISP_ONLY = [&] { editor.push_back("dump"); };
  // The saved area is the whole buffer, and the editor's window is 0x100 to 0x1FF.
  r.F5_First_Sv = "00000000";
  r.F5_Last_Sv = "0007FFFF";
  r.F5_First = "00000100";
  r.F5_Last = "000001FF";
  script.When([&] { return script.Modal("Block"); },
              [&] {
                devfunc::Block& b = Dialog<devfunc::Block>();
                b.FUNC1_LAD.SetText("000000FF");
                b.OK.UserClick();
              });
  r.FUNC_1_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "399:Buffer Busy");
  EXPECT_FALSE(Dialog<devfunc::Block>().IsLoaded());
  // Even after the refusal, the editor is moved to its window, dumped and moved back to the saved
  // area.
  EXPECT_EQ(editor,
            (std::vector<std::string>{"F5 00000100-000001FF", "dump", "F5 00000000-0007FFFF"}));
}

class ModBit : public BufferBench {
 protected:
  void SetUp() override {
    Serve();
    Started();
    // 0x100 differs in the buffer and 0x200 in flash. Shown gives the address, then the buffer
    // byte and the flash byte, such as "00000100 12FF".
    Memory().buffer(0x000100) = 0x12;
    Memory().flash(0x000200) = 0x00;
  }
  std::string Shown() {
    devfunc::Mod_Bit& m = Dialog<devfunc::Mod_Bit>();
    return m.Mod_adr.Caption() + " " + m.Mod_AF.Caption() + m.Mod_ROM.Caption();
  }
};

TEST_F(ModBit, StepsDownAndUpUntilTheSearchEnds) {
  std::vector<std::string> seen;
  // Next, back, then back again past the first entry, which ends the search and closes the dialog.
  script.When([&] { return script.Modal("Mod_Bit"); },
              [&] {
                devfunc::Mod_Bit& m = Dialog<devfunc::Mod_Bit>();
                seen.push_back(Shown());
                m.MOD_NEXT.UserClick();
                seen.push_back(Shown());
                m.MOD_PREV.UserClick();
                seen.push_back(Shown());
                EXPECT_TRUE(m.MOD_NEXT.Enabled());
                m.MOD_PREV.UserClick();  // nothing before the first: over
              });
  mainwin::Remote& r = app->remote();
  r.FUNC_3_Click();
  EXPECT_EQ(seen, (std::vector<std::string>{"00000100 12FF", "00000200 FF00", "00000100 12FF"}));
  EXPECT_FALSE(Dialog<devfunc::Mod_Bit>().IsLoaded());
  EXPECT_TRUE(Sent("U3\rU\r/ "));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(r.FUNC_3.Enabled());
  EXPECT_TRUE(r.SSTab1.Enabled());
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(ModBit, CancelWakesTheProgrammerOutOfTheSearch) {
  // The first run ends by stepping past the last entry, the second by OK. Both must leave the
  // device out of its search.
  script.When([&] { return script.Modal("Mod_Bit"); },
              [&] {
                devfunc::Mod_Bit& m = Dialog<devfunc::Mod_Bit>();
                m.MOD_NEXT.UserClick();
                m.MOD_NEXT.UserClick();  // past the last: over
              });
  app->remote().FUNC_3_Click();
  EXPECT_FALSE(Dialog<devfunc::Mod_Bit>().IsLoaded());
  EXPECT_FALSE(device->Running());

  script.When([&] { return script.Modal("Mod_Bit"); },
              [&] { Dialog<devfunc::Mod_Bit>().MOD_OK.UserClick(); });
  const std::size_t before = Traced().size();
  app->remote().FUNC_3_Click();
  EXPECT_FALSE(Dialog<devfunc::Mod_Bit>().IsLoaded());
  // The search opened with OK is ended by an ESC byte, found only after the command's six bytes.
  EXPECT_NE(Traced().find('\x1b', before + 6), std::string::npos);  // after "U3" CR "U" CR
  EXPECT_FALSE(device->Running());
}

// A step answer with an end but no location is reported and leaves the
// dialog usable: both step buttons come back and the pointer is normal.
TEST_F(ModBit, AStepAnswerWithoutALocationIsReportedAndTheDialogStays) {
  bool stayed = false;
  std::vector<std::string> shown;
  script.When([&] { return script.Modal("Mod_Bit"); },
              [&] {
                devfunc::Mod_Bit& m = Dialog<devfunc::Mod_Bit>();
                // Capture takes the device's reply to the next step key: it echoes the key and
                // answers a line without a location.
                device->Capture([this](char c) {
                  device->Echo(c);
                  device->Answer("000200 FF00]\r\n");
                });
                m.MOD_NEXT.UserClick();
                stayed = m.IsLoaded() && m.MOD_NEXT.Enabled() && m.MOD_PREV.Enabled() &&
                         m.MousePointer() == platform::kPointerDefault;
                // Boxes are gathered while the dialog is still up, so the report can be checked.
                for (const auto& b : boxes.shown) shown.push_back(b.text);
                m.MOD_OK.UserClick();
              });
  app->remote().FUNC_3_Click();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(shown, (std::vector<std::string>{"112:Invalid data."}));
  EXPECT_FALSE(Dialog<devfunc::Mod_Bit>().IsLoaded());
  EXPECT_EQ(app->state().Exec_Code, 0);
}

TEST_F(ModBit, NoModifiedByteOpensNoDialog) {
  // Both differences are undone, so the search finds nothing and the dialog never opens.
  Memory().buffer(0x000100) = 0xFF;
  Memory().flash(0x000200) = 0xFF;
  app->remote().FUNC_3_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Non DATA");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
  EXPECT_EQ(boxes.shown[0].title, "Modified Bit Search");
  EXPECT_FALSE(Dialog<devfunc::Mod_Bit>().IsLoaded());
}

class Sums : public BufferBench {
 protected:
  void SetUp() override {
    Serve();
    Started();
    // Changing the first and last ends of the buffer makes both limits count in the sum.
    Memory().buffer(0x10) = 0x00;
    Memory().buffer(0x7FFFF) = 0x12;
  }
  std::string Hex(std::uint32_t v, int digits) {
    char buf[16];
    // Upper-case hex padded to digits; 16 chars leave room for 8 digits and the terminator.
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
  }
};

TEST_F(Sums, BothWidthsShowInTheDialogAndReachAClient) {
  // Mode 0 in block1 at this index gives 2-digit sums and mode 1 gives 4, as the assert below
  // checks against the computed sums.
  constexpr std::size_t kSumMode = 0x087;
  for (std::uint8_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    device->state().table.block1[kSumMode] = mode;
    const devsim::BufferSums sums = devsim::ComputeBufferSums(*device);
    ASSERT_EQ(sums.digits, mode == 0 ? 2 : 4);
    std::string shown3, shown4;
    script.When(
        [&] {
          // The step waits until Label3 has text, so the captions are read only after the sums
          // arrive.
          return script.Modal("Check_Sum") &&
                 !Dialog<devfunc::Check_Sum>().Label3.Caption().empty();
        },
        [&] {
          devfunc::Check_Sum& c = Dialog<devfunc::Check_Sum>();
          shown3 = c.Label3.Caption();
          shown4 = c.Label4.Caption();
          c.Command1.UserClick();
        });
    app->remote().FUNC_93_Click();
    EXPECT_EQ(shown3, Hex(sums.function_area, sums.digits));
    EXPECT_EQ(shown4, Hex(sums.buffer_area, sums.digits));
    EXPECT_FALSE(Dialog<devfunc::Check_Sum>().IsLoaded());
    EXPECT_EQ(app->state().Exec_Code, 0);

    // Both sums side by side, the device-function sum in the high half.
    std::vector<automation::Value> sum = {L(0)};
    // sum is passed in and out; the call writes the packed result into it.
    EXPECT_TRUE(client->Call("request_sum", sum));
    EXPECT_EQ(client->Status(), "");
    EXPECT_EQ(app->state().Exec_Code, 0);
    // The function sum is shifted up by 4 bits per digit. With 2 digits, 0x12 and 0x34 pack as
    // 0x1234.
    EXPECT_EQ(static_cast<std::uint32_t>(sum[0].i),
              (sums.function_area << (4 * sums.digits)) | sums.buffer_area);
    EXPECT_EQ(app->state().Dev_Sum, sum[0].i);
    devfunc::Check_Sum& c = Dialog<devfunc::Check_Sum>();
    EXPECT_EQ(c.Label3.Caption(), "");  // no windows for this client
    c.Unload();
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(Sums, ASilentProgrammerIsATimeOut) {
  device->Inject(devsim::ReplyFault{"U93", 0, devsim::ReplyFault::Action::kStop});
  devfunc::Check_Sum& c = Dialog<devfunc::Check_Sum>();
  // Seeded with 77, so a changed value proves the call wrote to it.
  std::vector<automation::Value> sum = {L(77)};
  EXPECT_FALSE(client->Call("request_sum", sum));
  EXPECT_EQ(client->Status(), "111:Movra Time Out 01");
  EXPECT_EQ(app->state().Exec_Code, 0);
  // Even on the time-out the dialog ran and stored Dev_Sum into the argument.
  EXPECT_EQ(sum[0].i, app->state().Dev_Sum);  // the dialog ran
  EXPECT_FALSE(c.IsLoaded());
  EXPECT_TRUE(boxes.shown.empty());
}

class Qsm : public BufferBench {
 protected:
  void SetUp() override {
    Serve();
    Started();
  }
};

TEST_F(Qsm, AnAcceptedCheckIsLeftToFinishWithoutAHandshake) {
  // check_qsm returns once the check is accepted. No ESC follows U98, and D_Pending remains set.
  EXPECT_TRUE(Method("check_qsm"));
  EXPECT_EQ(client->Status(), "");
  const std::string sent = Traced();
  const std::size_t at = sent.find("U98\rU\r");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sent.find('\x1b', at), std::string::npos);
  EXPECT_TRUE(app->state().D_Pending);
  EXPECT_EQ(device->state().qsm_checks, 1);
  // The next command waits for the check's end first.
  EXPECT_TRUE(devfunc::FUNCE0_Set(*app));
  EXPECT_FALSE(app->state().D_Pending);
  EXPECT_EQ(device->state().e0_runs, 1);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(Qsm, ARefusalReachesTheClient) {
  device->Inject(devsim::Refusal{"U98", "120:Device function error."});
  // The split reply delivers the refusal in pieces; the client must still get the whole text.
  device->Inject(devsim::ReplyFault{"U98", 0, devsim::ReplyFault::Action::kSplit, 20});
  EXPECT_FALSE(Method("check_qsm"));
  EXPECT_EQ(client->Status(), "120:Device function error.");
  EXPECT_EQ(app->state().Exec_Code, 0);
  // A refused UE0 makes FUNCE0_Set return false.
  device->Inject(devsim::Refusal{"UE0", "121:Command Not Support "});
  EXPECT_FALSE(devfunc::FUNCE0_Set(*app));
}

}  // namespace
