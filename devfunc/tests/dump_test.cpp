// The device-to-PC dump against the simulated programmer on the virtual
// clock, over loopback TCP and a pty: the file holds exactly the records the
// device model sent, and every failure leaves the user's earlier file as it
// was, with no temporary file behind.
#include "devfunc/dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devsim/dump_cmd.h"
#include "devsim/trace.h"
#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/file_bytes.h"
#include "tests/support/object_files.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kIntelDump = 0x0050;
constexpr unsigned kMotorolaDump = 0x0060;
const std::string kDump = "U42\rU\r";
const std::string kEarlier = "the user's earlier file\r\n";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DumpTest : public appbench::AppBench {
 protected:
  ~DumpTest() override {
    if (device) device->SetTrace(nullptr);
  }

  // A programmer whose buffer area is first .. last (absolute; the flash
  // area starts at 0) and whose dumps take the given form, its buffer
  // filled with a pattern; the application started against it.
  void Run(unsigned format, std::uint32_t first, std::uint32_t last, bool serial = false,
           devsim::Config config = {}) {
    config.buffer_first = first;
    config.buffer_last = last;
    serial ? ServeSerial(std::move(config)) : Serve(std::move(config));
    auto& b1 = device->state().table.block1;
    b1[0x182] = static_cast<std::uint8_t>(format >> 8);
    b1[0x183] = static_cast<std::uint8_t>(format);
    auto& image = device->state().memory.buffer_image();
    for (std::size_t i = 0; i < image.size(); ++i)
      image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    mainwin::Application& a = Start();
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    boxes.shown.clear();
    a.link().services().ProgressBar1 = [this](int p) { progress.push_back(p); };
    device->SetTrace(&trace);
  }
  std::string Records(std::uint32_t first, std::uint32_t last) const {
    return devsim::DumpRecords(device->state().memory, first, last, devsim::DumpsIntel(*device));
  }
  std::string Dump() { return devfunc::Command_Send5(*app, kDump, target); }
  std::string Sent() const {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }
  // Everything in the target's folder: the earlier file and nothing else.
  void ExpectEarlierFileAlone() {
    EXPECT_EQ(ReadFile(target), kEarlier);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target.parent_path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{target.filename().string()});
  }
  void WriteEarlier() { std::ofstream(target, std::ios::binary) << kEarlier; }

  fs::path folder = [this] {
    fs::create_directories(dir.path() / "out");
    return dir.path() / "out";
  }();
  fs::path target = folder / "BUFFER.HEX";
  std::vector<int> progress;
  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

struct FormCase {
  const char* name;
  unsigned format;
  bool serial;
  std::uint32_t first, last;
};

class DumpForms : public DumpTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DumpForms, FileHoldsTheDevicesRecordsAndItsBuffer) {
  const FormCase& c = GetParam();
  Run(c.format, c.first, c.last, c.serial);
  WriteEarlier();
  app->state().Func_Name = "FUNC 42";

  EXPECT_EQ(Dump(), "\r\n[C]\r\n");
  const std::string file = ReadFile(target);
  EXPECT_EQ(file, Records(c.first, c.last));
  const auto bytes = testsupport::ObjectFileBytes(target, c.format == kIntelDump);
  ASSERT_TRUE(bytes.has_value());
  const auto& image = device->state().memory.buffer_image();
  EXPECT_EQ(*bytes, std::string(image.begin() + c.first, image.begin() + c.last + 1));
  EXPECT_TRUE(boxes.shown.empty());
  // The bar starts at 0, rises in steps of more than one and ends at 100.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1] + 1);
  EXPECT_TRUE(device->protocol_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DumpForms,
    ::testing::Values(FormCase{"intel_tcp", kIntelDump, false, 0x0, 0x3FFF},
                      FormCase{"srec_tcp", kMotorolaDump, false, 0xF800, 0x107FF},
                      FormCase{"intel_segments_tcp", kIntelDump, false, 0x1FF00, 0x200FF},
                      FormCase{"one_byte_tcp", kIntelDump, false, 0x41, 0x41},
                      FormCase{"intel_pty", kIntelDump, true, 0x100, 0x1FFF},
                      FormCase{"srec_pty", kMotorolaDump, true, 0x0, 0x7FF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DumpTest, ReplacesAReadOnlyFileOfTheSameName) {
  Run(kIntelDump, 0x0, 0xFF);
  WriteEarlier();
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_EQ(Dump(), "\r\n[C]\r\n");
  EXPECT_EQ(ReadFile(target), Records(0x0, 0xFF));
}

// A new dump is the user's file, as a plain create makes it under the umask;
// a dump that replaces a file keeps that file's permission bits, never a
// set-id or sticky bit.
TEST_F(DumpTest, ANewDumpFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  using testsupport::ModeOf;
  Run(kIntelDump, 0x0, 0xFF);
  for (const testsupport::UmaskCase& c : testsupport::kUmaskCases) {
    SCOPED_TRACE(c.mask);
    testsupport::ScopedUmask mask(c.mask);
    fs::remove(target);
    EXPECT_EQ(Dump(), "\r\n[C]\r\n");
    EXPECT_EQ(ModeOf(target), c.new_mode);
    for (const testsupport::ReplacedModeCase& m : testsupport::kReplacedModeCases) {
      SCOPED_TRACE(::testing::Message() << std::oct << m.before);
      ASSERT_EQ(::chmod(target.c_str(), m.before), 0);
      EXPECT_EQ(Dump(), "\r\n[C]\r\n");
      EXPECT_EQ(ModeOf(target), m.after);
    }
    EXPECT_EQ(ReadFile(target), Records(0x0, 0xFF));
  }
}

// However the answer is cut into pieces, the end record and the mark are
// found: cut inside the end record, behind the "[" and behind "[C".
TEST_F(DumpTest, EndMarkSplitAcrossTwoPieces) {
  Run(kIntelDump, 0x0, 0x3FF);
  const std::string records = Records(0x0, 0x3FF);
  const std::size_t mark = records.size();
  for (std::size_t at : {mark - 6, mark + 1, mark + 2}) {
    SCOPED_TRACE(at);
    device->Inject(devsim::ReplyFault{"U42", at, devsim::ReplyFault::Action::kSplit, 2000});
    const std::string tail = Dump();
    EXPECT_TRUE(tail.ends_with("[C]\r\n")) << tail;
    EXPECT_EQ(ReadFile(target), records);
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(DumpTest, SilenceMidDumpTimesOutAndLeavesTheEarlierFile) {
  Run(kIntelDump, 0x0, 0x3FFF);
  WriteEarlier();
  device->Inject(devsim::ReplyFault{"U42", 40000, devsim::ReplyFault::Action::kStop, 0});
  const platform::Millis start = loop->Now();
  EXPECT_EQ(Dump(), "");
  EXPECT_EQ(app->state().Err_Msg, "111:Movra Time Out 01");
  // The minute timer counts from the last piece that came.
  EXPECT_GE(loop->Now() - start, (app->state().Func_TimeOut - 1) * 60000);
  ExpectEarlierFileAlone();
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DumpTest, PeerClosingMidDumpLeavesTheEarlierFile) {
  Run(kMotorolaDump, 0x0, 0x3FFF);
  WriteEarlier();
  // The first records come, the rest never: the connection goes a second later.
  device->Inject(devsim::ReplyFault{"U42", 20000, devsim::ReplyFault::Action::kClose, 1000});
  EXPECT_EQ(Dump(), "");
  EXPECT_EQ(app->state().Err_Msg, "111:Movra Time Out 01");
  ExpectEarlierFileAlone();
}

struct RefusalCase {
  const char* name;
  char kind;
  int generation;
  const char* device_text;
  const char* result;
};

class DumpRefusals : public DumpTest, public ::testing::WithParamInterface<RefusalCase> {};

// Refused after some Intel records, whose colons stand before the message.
TEST_P(DumpRefusals, ResultIsTheDevicesTextAndTheEarlierFileStays) {
  const RefusalCase& c = GetParam();
  devsim::Config config = appbench::DeviceOf(c.kind, c.generation);
  config.dump.refuse_record = 3;
  config.dump.refuse_text = c.device_text;
  Run(kIntelDump, 0x0, 0xFFF, false, config);
  WriteEarlier();

  EXPECT_EQ(Dump(), c.result) << app->state().Err_Msg;
  const std::string shown(c.result, std::string(c.result).size() - 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, shown);
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
  ExpectEarlierFileAlone();
  // Acknowledged, then the handshake.
  EXPECT_TRUE(Sent().substr(Sent().find(kDump) + kDump.size()).starts_with("@\x1b"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DumpRefusals,
    ::testing::Values(
        RefusalCase{"four_digits", 'C', 2, "1130:Buffer Read Error", "1130:Buffer Read Error%"},
        RefusalCase{"two_digits_model_0", 'P', 0, "30:Buffer Read Error", "30:Buffer Read Error%"},
        RefusalCase{"no_colon", 'C', 2, "Buffer Read Error", "Buffer Read Error%"},
        RefusalCase{"short_number", 'C', 2, "30:Buffer Read Error", "30:Buffer Read Error%"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DumpTest, AutomationRunGetsTheRefusalWithoutABox) {
  devsim::Config config;
  config.dump.refuse_record = 0;
  config.dump.refuse_text = "1130:Buffer Read Error";
  Run(kIntelDump, 0x0, 0xFF, false, config);
  WriteEarlier();
  // The client's save runs the dump through the host-file dialog, as the
  // program wires it; what the dump gave back is kept on the way.
  hostfile::HostFile host(*app);
  std::string result;
  host.engines().Command_Send5 = [&](const std::string& command, const std::string& path) {
    result = devfunc::Command_Send5(*app, command, path);
    return result;
  };
  // The lists are fresh: the save runs without a check before it.
  app->state().Read_State = 2;
  automation::testing::Client client(*app);
  EXPECT_FALSE(client.Call("file_upload", {automation::testing::S(target.string())}));
  EXPECT_EQ(result, "1130:Buffer Read Error%");
  EXPECT_EQ(app->state().Com_Err_Msg, "1130:Buffer Read Error");
  EXPECT_TRUE(boxes.shown.empty());
  ExpectEarlierFileAlone();
}

TEST_F(DumpTest, CommandNotAcceptedLeavesTheEarlierFile) {
  Run(kIntelDump, 0x0, 0xFF);
  WriteEarlier();
  device->Inject(devsim::Refusal{"U42", "1151:QIM PROTECTED", 2, 1});
  EXPECT_EQ(Dump(), "");
  EXPECT_EQ(app->state().Err_Msg, "1151:QIM PROTECTED");
  ExpectEarlierFileAlone();
}

TEST_F(DumpTest, PreviousCommandThatNeverEndsSendsNothing) {
  Run(kIntelDump, 0x0, 0xFF);
  WriteEarlier();
  app->state().Dev_TimeOut = 1;
  app->state().D_Pending = true;
  EXPECT_EQ(Dump(), "");
  EXPECT_EQ(app->state().Err_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(Sent().find("U42"), std::string::npos);
  ExpectEarlierFileAlone();
}

TEST_F(DumpTest, FolderThatTakesNoFileIsReportedBeforeAnythingIsSent) {
  Run(kIntelDump, 0x0, 0xFF);
  target = folder / "missing" / "BUFFER.HEX";
  EXPECT_THROW(Dump(), devfunc::DumpFileError);
  EXPECT_EQ(Sent().find("U42"), std::string::npos);
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST(DumpErrorText, CutsTheMessageLine) {
  struct Case {
    const char* answer;
    int gen;
    const char* cut;
  };
  for (const Case& c : {Case{":10000000AA\r\n1130:Buffer Error%\r\n", 2, "1130:Buffer Error%"},
                        Case{"\r\n[C]\r\n30:Buffer Error%", 0, "30:Buffer Error%"},
                        Case{"x1130:Buffer Error%", 0, "30:Buffer Error%"},
                        Case{":10000000AA\r\nBuffer Error%", 2, "Buffer Error%"},
                        Case{"Error%", 1, "Error%"}, Case{"no mark", 1, ""}}) {
    EXPECT_EQ(devfunc::Dump_Error_Text(c.answer, c.gen), c.cut) << c.answer;
  }
}

}  // namespace
