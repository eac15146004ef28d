// The parameter upload against the simulated programmer on the virtual
// clock: what goes on the wire, what the programmer then holds, refusals
// and the inactivity time-out.
#include "params/upload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devsim/tables.h"
#include "link/opening.h"
#include "params/receive.h"
#include "params/tests/tab_form.h"
#include "tests/support/link_bench.h"
#include "tests/support/sim_process.h"
#include "tests/support/trace_bytes.h"

namespace params {
namespace {

using devsim::Config;
using testsupport::LinkBench;

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// A programmer whose table passes every check of the tabs.
Config DeviceOf(char kind, int generation) {
  Config c;
  c.kind = kind;
  c.generation = generation;
  c.module_ver = "0370";  // modes selectable, so every field decodes as shown
  devsim::ParamTable t = devsim::DefaultTable(c);
  t.block1[blk1::TVcc.offset + 1] = 33;  // 3.3 V
  c.table = t;
  return c;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

enum class Road {
  kEthernet,
  kSerial,
  // A simulator process of its own on a pty, on the real clock: what it
  // sends reaches the port while the host pauses, as on a serial line.
  kSerialProcess,
};

// The link to the simulator after the handshake, the window with the
// parameter tabs showing the table just read, and the upload between them.
class Upload : public ::testing::Test {
 protected:
  // sim_args: the process's faults (kSerialProcess only).
  void Open(Config config, Road road = Road::kEthernet, std::vector<std::string> sim_args = {}) {
    // A fresh start for each case of a table; the old parts go first.
    upload.reset();
    receiver.reset();
    opening.reset();
    forms.reset();
    b.reset();
    sim.reset();
    images = ParamImages();
    lists.Clear();
    if (road == Road::kSerialProcess) {
      b = std::make_unique<LinkBench>(std::move(config), platform::EventLoop::CreateReal());
      sim_trace = (b->home.path() / "sim.trace").string();
      sim_args.insert(sim_args.begin(), {"--pty", "--trace", sim_trace});
      sim = std::make_unique<testsupport::SimProcess>(MOVRA_SIM_EXE, std::move(sim_args));
      ASSERT_EQ(sim->first_line.rfind("pty ", 0), 0u) << sim->first_line;
      b->OpenSerialTo(sim->first_line.substr(4));
    } else {
      b = std::make_unique<LinkBench>(std::move(config));
      if (road == Road::kSerial)
        b->OpenSerial();
      else
        b->OpenEthernet();
    }
    forms = std::make_unique<platform::FormRegistry>(*b->loop, b->boxes);
    forms->SetFactory<paramtest::TabForm>(
        [this] { return std::make_unique<paramtest::TabForm>(*forms, b->state, images, lists); });
    form = &forms->Get<paramtest::TabForm>();
    form->Show();
    // As the main window wires them: the image building's handshake and
    // the long module path it brings.
    form->hooks().Reset_ESC = [this] { return b->link.Reset_ESC(); };
    form->hooks().Ln_Block = [this] { return b->link.link_state().Ln_Block; };
    opening = std::make_unique<devlink::LinkOpening>(b->link, *form, b->boxes);
    receiver = std::make_unique<TableReceiver>(b->link, images, lists, b->boxes);
    upload = std::make_unique<ParamUpload>(b->link, *opening, *form, *form, *receiver, images,
                                           lists, b->boxes);
    ASSERT_EQ(b->link.Reset_ESC(), 1);
    ASSERT_TRUE(receiver->Para_Rcv());
    form->Para_Set();
    form->CRT_Set();
    b->state.Para_Edit = 0;  // as the window's load leaves it
    b->state.Tab3_Open = 1;  // the second table's lock was given in this run
  }
  devsim::ParamTable DeviceTable() const {
    return devsim::CurrentTable(b->device.state().table, b->device.config());
  }
  // Every byte the device has received from the host so far.
  std::string HostBytes() const {
    if (!sim) return b->HostBytes();
    std::ifstream in(sim_trace, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return testsupport::HostToDevice(text.str(), testsupport::Escapes::kUndone);
  }
  // What the host sent behind the upload command, up to the next ESC.
  std::string Upload_Lines() {
    b->RunFor(1);
    const std::string sent = HostBytes();
    const std::size_t at = sent.rfind("U61\rU\r");
    if (at == std::string::npos) return "";
    const std::size_t from = at + 6;
    return sent.substr(from, sent.find('\x1b', from) - from);
  }
  std::string Lines_Of(const std::array<std::string, kBlockLines>& buf) {
    std::string out;
    for (const std::string& line : buf) out += line;
    return out;
  }

  // The device process goes after the port that has its pty open.
  std::unique_ptr<testsupport::SimProcess> sim;
  std::string sim_trace;
  std::unique_ptr<LinkBench> b;
  ParamImages images;
  DeviceLists lists;
  std::unique_ptr<platform::FormRegistry> forms;
  paramtest::TabForm* form = nullptr;
  std::unique_ptr<devlink::LinkOpening> opening;
  std::unique_ptr<TableReceiver> receiver;
  std::unique_ptr<ParamUpload> upload;
};

// Shown, decoded, encoded and uploaded unchanged, every tab gives the
// programmer back the table it had.
TEST_F(Upload, UnchangedTableComesBackAsItWas) {
  struct Case {
    char kind;
    int generation;
    bool serial;
  } cases[] = {{'P', 0, false}, {'D', 1, false}, {'C', 2, false}, {'C', 2, true}};
  for (const Case& c : cases) {
    for (int tab : {kTabBasic, kTabTarget1, kTabTarget2, kTabTransfer}) {
      SCOPED_TRACE(std::string(1, c.kind) + std::to_string(c.generation) + " tab " +
                   std::to_string(tab) + (c.serial ? " serial" : " ethernet"));
      Open(DeviceOf(c.kind, c.generation), c.serial ? Road::kSerial : Road::kEthernet);
      const devsim::ParamTable before = DeviceTable();
      form->SSTab1.SetTab(tab);
      upload->Para_Execute();
      EXPECT_TRUE(b->boxes.shown.empty());
      EXPECT_EQ(Hex(DeviceTable().block1.data(), 1024), Hex(before.block1.data(), 1024));
      EXPECT_EQ(Hex(DeviceTable().block2.data(), 1024), Hex(before.block2.data(), 1024));
      EXPECT_EQ(Count(Upload_Lines(), "\r\n"), c.generation == 0 ? 32u : 64u);
      EXPECT_TRUE(b->device.protocol_errors().empty());
    }
  }
}

TEST_F(Upload, EditedValueReachesTheProgrammerAndIsReadBack) {
  for (int gen : {0, 2}) {
    SCOPED_TRACE(gen);
    Open(DeviceOf(gen == 0 ? 'P' : 'C', gen));
    form->SSTab1.SetTab(kTabTarget1);
    form->MCU_Freq.SetText("12.5");
    ASSERT_EQ(b->state.Para_Edit, 1);
    upload->Para_Execute();

    EXPECT_TRUE(b->boxes.shown.empty());
    EXPECT_EQ(b->state.Para_Edit, 0);
    const devsim::ParamTable now = DeviceTable();
    EXPECT_EQ(Hex(&now.block1[blk1::MCU_Freq.offset], 2), "007D");
    // The lines on the wire are those of the edited images.
    std::string expected = Lines_Of(images.SendBuf1);
    if (gen != 0) expected += Lines_Of(images.SendBuf2);
    EXPECT_EQ(Upload_Lines().substr(0, expected.size()), expected);
    // The read-back fills the window's images from what the programmer holds.
    EXPECT_EQ(images.Prm_Blk1.text(), Hex(now.block1.data(), 1024));
    EXPECT_EQ(form->MCU_Freq.Text(), "12.5");
    EXPECT_TRUE(b->device.protocol_errors().empty());
  }
}

TEST_F(Upload, RefusedLineStopsTheUploadAndKeepsTheEdit) {
  Config c = DeviceOf('C', 2);
  c.upload.refuse_line = 3;
  Open(c);
  const devsim::ParamTable before = DeviceTable();
  form->SSTab1.SetTab(kTabTarget1);
  form->WDT.SetText("20");
  upload->Para_Execute();

  ASSERT_EQ(b->boxes.shown.size(), 1u);
  EXPECT_EQ(b->boxes.shown[0].text, "205:Parameter Sum Error");
  EXPECT_EQ(b->boxes.shown[0].title, "Movra ERROR");
  EXPECT_EQ(b->boxes.shown[0].style, platform::kMbOk | platform::kMbCritical);
  EXPECT_EQ(b->state.Para_Edit, 1);
  // Block 1 stopped soon after the refused line; block 2 never went.
  const std::size_t lines = Count(Upload_Lines(), "\r\n");
  EXPECT_GE(lines, 4u);
  EXPECT_LT(lines, 32u);
  EXPECT_EQ(DeviceTable(), before);
  // The handshake after the refusal left the link usable.
  EXPECT_TRUE(receiver->Para_Rcv());
  EXPECT_TRUE(b->device.protocol_errors().empty());
}

// The device's "no" to the command ends the upload at once on either link
// with its text, also where it comes a moment after the command's echo, as a
// serial device's answer does while the host pauses behind the echo: no
// time-out is waited, and no line goes out.
TEST_F(Upload, RefusedCommandSendsNoLines) {
  const char kRefusal[] = "901:Not Ready";
  const struct {
    const char* what;
    Road road;
  } cases[] = {
      {"Ethernet", Road::kEthernet},
      {"RS-232C", Road::kSerial},
      {"RS-232C, the refusal a moment after the echo", Road::kSerialProcess},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Open(DeviceOf('C', 2), k.road,
         {"--refuse", std::string("U61=") + kRefusal, "--split", "U61:0:30"});
    if (k.road != Road::kSerialProcess) b->device.Inject(devsim::Refusal{"U61", kRefusal, -1, 1});
    // A refusal missed is then a time-out of one minute, not five.
    b->state.Func_TimeOut = 1;
    SendBuf_Make(images);
    const platform::Millis start = b->loop->Now();
    EXPECT_FALSE(upload->Para_Send());
    EXPECT_LT(b->loop->Now() - start, 10'000);
    ASSERT_EQ(b->boxes.shown.size(), 1u);
    EXPECT_EQ(b->boxes.shown[0].text, kRefusal);
    EXPECT_EQ(b->boxes.shown[0].title, "Movra ERROR");
    // The "no" was taken whole: the next handshake is clean.
    EXPECT_EQ(b->link.Reset_ESC(), 1);
    // On the real clock the device's moment may come late enough for a line
    // to go out; the "no" must still end the upload.
    if (sim) continue;
    EXPECT_EQ(b->boxes.shown[0].style, platform::kMbOk | platform::kMbExclamation);
    EXPECT_EQ(Count(Upload_Lines(), "\r\n"), 0u);
    EXPECT_TRUE(b->device.protocol_errors().empty())
        << ::testing::PrintToString(b->device.protocol_errors());
  }
}

TEST_F(Upload, AutomationRunReportsIntoItsResult) {
  Config c = DeviceOf('C', 2);
  c.upload.refuse_line = 0;
  Open(c);
  b->state.Exec_Code = common::op::parameter_download;
  SendBuf_Make(images);
  EXPECT_FALSE(upload->Para_Send());
  EXPECT_TRUE(b->boxes.shown.empty());
  EXPECT_EQ(b->state.Com_Err_Msg, "205:Parameter Sum Error");
}

// Silence times out after the function time-out; a programmer that keeps
// sending is waited for however long it takes.
TEST_F(Upload, InactivityTimeOut) {
  struct Case {
    const char* label;
    platform::Millis end_delay_ms;
    platform::Millis progress_ms;
    bool ok;
  } cases[] = {{"silent", -1, 0, false}, {"busy for ten minutes", 600'000, 30'000, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Config c = DeviceOf('C', 2);
    c.upload.end_delay_ms = k.end_delay_ms;
    c.upload.progress_ms = k.progress_ms;
    Open(c);
    b->state.Func_TimeOut = 2;
    SendBuf_Make(images);
    const platform::Millis start = b->loop->Now();
    EXPECT_EQ(upload->Para_Send(), k.ok);
    const platform::Millis took = b->loop->Now() - start;
    if (k.ok) {
      EXPECT_TRUE(b->boxes.shown.empty());
      EXPECT_GE(took, 600'000);
    } else {
      ASSERT_EQ(b->boxes.shown.size(), 1u);
      EXPECT_EQ(b->boxes.shown[0].text, "111:Movra Time Out 01");
      EXPECT_EQ(b->boxes.shown[0].style, platform::kMbOk | platform::kMbExclamation);
      EXPECT_GE(took, 120'000);
      EXPECT_LT(took, 180'000);
      // No handshake follows a time-out.
      EXPECT_EQ(b->HostBytes().find('\x1b', b->HostBytes().rfind("U61")), std::string::npos);
    }
  }
}

TEST_F(Upload, FailedCheckSendsNothing) {
  Open(DeviceOf('C', 2));
  form->SSTab1.SetTab(kTabTarget1);
  form->TVcc.SetText("9");
  upload->Para_Execute();
  ASSERT_EQ(b->boxes.shown.size(), 1u);
  EXPECT_EQ(b->boxes.shown[0].title, "Irregal parameter");
  EXPECT_EQ(b->HostBytes().find("U61"), std::string::npos);
  EXPECT_EQ(b->state.Para_Edit, 1);
}

}  // namespace
}  // namespace params
