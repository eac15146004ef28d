// The download engines against the simulated programmer: files made by
// objcopy go down through each engine that takes them and land byte for
// byte in the programmer's buffer RAM, file area or control module; and the
// failures mid-transfer end in the engines' reports.
#include "devfunc/transfers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfunc/dev_func.h"
#include "devfunc/tests/transfer_bench.h"
#include "devsim/devfunc_cmd.h"

namespace {

using transferbench::Format;
using transferbench::RandomBytes;
using transferbench::TransferBench;

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text and binary object-file engines, each as a synchronous call and as a start that finishes
// through FUNC41_EXECUTE_END.
enum class ObjEngine { kProSend, kProSendStart, kProBin, kProBinStart };

const char* EngineName(ObjEngine e) {
  switch (e) {
    case ObjEngine::kProSend:
      return "Pro_Send";
    case ObjEngine::kProSendStart:
      return "Pro_Send_start";
    case ObjEngine::kProBin:
      return "Pro_bin_Send";
    case ObjEngine::kProBinStart:
      return "Pro_bin_Send_start";
  }
  return "";
}

class ObjectData : public TransferBench {
 protected:
  // Runs the engine as its callers do: the synchronous ones for the
  // automation method file_download, the starts for the window.
  void Download(ObjEngine e, const std::string& path, int mode) {
    // The starts run as the operator's window with Async_Id set to their engine's value; each must
    // return 1 and then reach its completion within the wait. A failed ASSERT here returns only
    // from this helper, so the calling test goes on to its own checks.
    devfunc::Transfers& t = *engines;
    switch (e) {
      case ObjEngine::kProSend:
        Client(common::op::file_download);
        t.Pro_Send(path);
        break;
      case ObjEngine::kProBin:
        Client(common::op::file_download);
        t.Pro_bin_Send(path, mode);
        break;
      case ObjEngine::kProSendStart:
        Operator();
        app->state().Async_Id = devfunc::kAsyncProText;
        ASSERT_EQ(t.Pro_Send_start(path), 1);
        ASSERT_TRUE(WaitFor(ends41));
        break;
      case ObjEngine::kProBinStart:
        Operator();
        app->state().Async_Id = devfunc::kAsyncProBin;
        ASSERT_EQ(t.Pro_bin_Send_start(path, mode), 1);
        ASSERT_TRUE(WaitFor(ends41));
        break;
    }
  }
};

// Each case starts a fresh device and sends random data seeded by its address, so the cases' bytes
// differ. Serial runs send 700 bytes, TCP runs 5000.
TEST_F(ObjectData, HexAndSRecordFilesLandInTheBufferByEveryEngine) {
  struct Case {
    Format format;
    std::uint32_t address;
    ObjEngine engine;
    bool serial;
  } cases[] = {
      {Format::kIntelHex, 0x12000, ObjEngine::kProSend, false},
      {Format::kSrec, 0x1000, ObjEngine::kProSend, false},
      {Format::kSrec, 0x12000, ObjEngine::kProSendStart, false},
      {Format::kSrec3, 0x40000, ObjEngine::kProBin, false},
      {Format::kIntelHex, 0x3000, ObjEngine::kProBinStart, false},
      {Format::kSrec3, 0x200, ObjEngine::kProSendStart, false},
      {Format::kIntelHex, 0x70000, ObjEngine::kProSendStart, false},
      {Format::kSrec, 0x5000, ObjEngine::kProBin, false},
      {Format::kIntelHex, 0x100, ObjEngine::kProSend, true},
      {Format::kSrec3, 0x60000, ObjEngine::kProSend, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EngineName(c.engine)) + " " + transferbench::FormatName(c.format) +
                 (c.serial ? " serial" : " tcp"));
    Started({}, c.serial);
    const std::vector<std::uint8_t> data = RandomBytes(c.serial ? 700 : 5000, c.address);
    const std::string path = DataFile(data, c.format, c.address);
    Download(c.engine, path, 1);
    EXPECT_EQ(app->state().Com_Err_Msg, "");
    EXPECT_TRUE(BufferHolds(c.address, data));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    // The progress reports must begin at 0 and end at 100.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
    // The text goes unchanged: the device got the file after the command.
    const std::string sent = HostBytes();
    const auto file = transferbench::ReadFile(path);
    EXPECT_TRUE(Contains(sent, std::string(file.begin(), file.end())));
    // U41 is the text engines' command and U48 the binary engines'.
    EXPECT_TRUE(
        Contains(sent, c.engine == ObjEngine::kProSend || c.engine == ObjEngine::kProSendStart
                           ? "U41\rU\r"
                           : "U48\rU\r"));
    // Only the starts finish through FUNC41_EXECUTE_END, once each; the bool compares as 0 or 1.
    EXPECT_EQ(ends41, c.engine == ObjEngine::kProSendStart || c.engine == ObjEngine::kProBinStart);
  }
}

// With buffer_first at 0x100, a raw file sent in mode 0 must land from that address, since a raw
// file names none.
TEST_F(ObjectData, ARawBinaryFileFillsTheBufferAreaInBlocks) {
  // Sizes around the block: one block, one byte more, an empty file.
  for (std::size_t size :
       {std::size_t{1024}, std::size_t{1025}, std::size_t{0}, std::size_t{70000}}) {
    for (ObjEngine e : {ObjEngine::kProBin, ObjEngine::kProBinStart}) {
      SCOPED_TRACE(std::string(EngineName(e)) + " " + std::to_string(size));
      devsim::Config config;
      config.buffer_first = 0x100;
      Started(config);
      // The size doubles as the seed.
      const std::vector<std::uint8_t> data = RandomBytes(size, static_cast<unsigned>(size));
      Download(e, DataFile(data, Format::kRaw, 0), 0);
      EXPECT_EQ(app->state().Com_Err_Msg, "");
      EXPECT_TRUE(BufferHolds(0x100, data));
      const std::string sent = HostBytes();
      ASSERT_TRUE(Contains(sent, "U47\rU\r"));
      // The header, then exactly the file's bytes.
      const std::size_t body = sent.find("\r\n", sent.find("U47\rU\r") + 6) + 2;
      // The file's bytes must follow the header's CR LF unchanged; the header itself starts six
      // characters past the command (U47, CR, U, CR).
      EXPECT_EQ(sent.compare(body, data.size(), std::string(data.begin(), data.end())), 0);
      EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
    }
  }
}

// A three-byte abc.txt sent by the binary engine in mode 0.
TEST_F(ObjectData, TheHeaderLeadsTheBlocks) {
  Started();
  const std::string path = (dir.path() / "abc.txt").string();
  transferbench::WriteFile(path, {'a', 'b', 'c'});
  Client(common::op::file_download);
  engines->Pro_bin_Send(path, 0);
  const std::string sent = HostBytes();
  const std::size_t at = sent.find("U47\rU\r");
  ASSERT_NE(at, std::string::npos);
  // Over-64M mode on: a 16-digit size.
  EXPECT_EQ(sent.substr(at + 6, 4), "2E01");
  const std::size_t end = sent.find("\r\n", at + 6);
  // The 44 header characters are the 7-character name, a space, 10 of date, a space, 8 of time, a
  // space and the 16-digit size. Before CR LF that makes 4 + 88 + 2 hex characters.
  EXPECT_EQ(end - (at + 6), 4 + 2 * 44 + 2u);
  // The file's raw bytes follow the header record directly.
  EXPECT_EQ(sent.substr(end, 5), "\r\nabc");
}

// The program method answers with a 16-bit sum over the device function area. For an area of N
// bytes holding these 3000, the total is their sum plus 0xFF × (N − 3000), and only its low 16
// bits come back.
TEST_F(ObjectData, ProgramAfterADownloadSumsTheDownloadedBytes) {
  Started();
  devfunc::Wire_Dev_Func(*app);
  std::uint32_t first = 0, last = 0;
  ASSERT_TRUE(devsim::FunctionArea(*device, first, last));
  const std::uint32_t address = first + 0x100;
  const std::vector<std::uint8_t> data = RandomBytes(3000, 14);
  Download(ObjEngine::kProBin, DataFile(data, Format::kSrec3, address), 1);
  ASSERT_EQ(app->state().Com_Err_Msg, "");
  app->state().Exec_Code = common::op::Idle;  // the download's method returned
  // The buffer was erased before: the rest of the area sums as 0xFF bytes.
  std::uint32_t sum = 0;
  // a is 64-bit, so the loop ends even when last is the highest 32-bit address.
  for (std::uint64_t a = first; a <= last; ++a)
    sum += a >= address && a < address + data.size() ? data[a - address] : 0xFF;
  automation::testing::Client client(*app);
  // returned[0] starts at -1, which no low-16-bit sum equals, so an unset answer cannot pass.
  std::vector<automation::Value> returned = {automation::testing::L(-1)};
  EXPECT_TRUE(client.Call("program", returned));
  EXPECT_EQ(client.Status(), "");
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_EQ(returned[0].i, static_cast<std::int32_t>(sum & 0xFFFF));
}

// ---- host files into the file area ----

enum class FileEngine { kFileSend, kFileBin, kFileBinStart };

class FileArea : public TransferBench {
 protected:
  // A negative code runs as the operator, any other as that automation method. The binary start
  // clears its counter and then waits on FUNC43_EXECUTE_END.
  void Copy(FileEngine e, const std::string& path, std::int16_t code) {
    if (code < 0)
      Operator();
    else
      Client(code);
    switch (e) {
      case FileEngine::kFileSend:
        engines->File_Send(path);
        break;
      case FileEngine::kFileBin:
        engines->File_bin_Send(path);
        break;
      case FileEngine::kFileBinStart:
        ends43 = 0;
        app->state().Async_Id = devfunc::kAsyncFileBin;
        ASSERT_EQ(engines->File_bin_Send_start(path), 1);
        ASSERT_TRUE(WaitFor(ends43));
        break;
    }
  }
};

// Each row gives the engine, the area (chosen through the Ctrl_Area hook), the method code and the
// command the device must have received. U43 and U49 go into the module file area, U4D0 and U4D2
// into the control area.
TEST_F(FileArea, FilesLandInTheAreaTheyWereSentTo) {
  struct Case {
    FileEngine engine;
    bool control;
    std::int16_t code;
    const char* command;
    bool serial = false;
  } cases[] = {
      {FileEngine::kFileSend, false, common::op::dosfile_download, "U43\rU\r"},
      {FileEngine::kFileSend, false, common::op::dosfile_download, "U43\rU\r", true},
      {FileEngine::kFileSend, true, common::op::ctrl_dosfile_download, "U4D0\rU\r", true},
      {FileEngine::kFileSend, true, common::op::ctrl_dosfile_download, "U4D0\rU\r"},
      {FileEngine::kFileBin, false, common::op::dosfile_download, "U49\rU\r"},
      {FileEngine::kFileBin, true, common::op::ctrl_dosfile_download, "U4D2\rU\r"},
      {FileEngine::kFileBinStart, false, common::op::Window, "U49\rU\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.serial ? " serial" : " tcp"));
    // Each row gets a fresh kind D, generation 1 device.
    Started(appbench::DeviceOf('D', 1), c.serial);
    ctrl_area = c.control;
    // 506 bytes: two full records and no short one.
    for (std::size_t size : {std::size_t{506}, std::size_t{3000}}) {
      const std::vector<std::uint8_t> data = RandomBytes(size, static_cast<unsigned>(size));
      const std::string path = (dir.path() / ("File" + std::to_string(size) + ".dat")).string();
      transferbench::WriteFile(path, data);
      Copy(c.engine, path, c.code);
      EXPECT_EQ(app->state().Com_Err_Msg, "");
      // Each area maps a file name to the stored file.
      const auto& area = c.control ? device->state().area.control : device->state().area.module;
      const std::string name = "FILE" + std::to_string(size) + ".DAT";
      ASSERT_EQ(area.count(name), 1u);
      EXPECT_EQ(area.at(name).bytes, data);
      EXPECT_TRUE(Contains(HostBytes(), c.command));
    }
    EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
  }
}

// A file that got shorter after its header was made fails the copy as a file
// access error in every engine: the device never gets it as a whole file.
TEST_F(FileArea, AFileCutShortAfterItsHeaderFailsTheCopy) {
  struct Case {
    FileEngine engine;
    bool serial;
  } cases[] = {
      {FileEngine::kFileSend, false},
      {FileEngine::kFileSend, true},
      {FileEngine::kFileBin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine == FileEngine::kFileSend ? "records" : "blocks") +
                 (c.serial ? " serial" : " tcp"));
    Started(appbench::DeviceOf('D', 1), c.serial);
    const std::string path = (dir.path() / "cut.dat").string();
    transferbench::WriteFile(path, RandomBytes(3000, 7));
    // The first progress report shrinks the file from 3000 bytes to 700, and only once.
    bool cut = false;
    app->link().services().ProgressBar1 = [&](int) {
      if (!cut) std::filesystem::resize_file(path, 700);
      cut = true;
    };
    Copy(c.engine, path, common::op::dosfile_download);
    EXPECT_TRUE(cut);
    EXPECT_EQ(app->state().Com_Err_Msg, "101:File access error.");
    // No CUT.DAT may remain in the module area.
    EXPECT_EQ(device->state().area.module.count("CUT.DAT"), 0u);
  }
}

// After the header come two full data records of 253 bytes, each 514 characters with CR LF, and
// then the end record. Its data here is "2", the same as the number of data records sent.
TEST_F(FileArea, RecordsOfAFileOfTwoFullRecords) {
  Started(appbench::DeviceOf('D', 1));
  const std::string path = (dir.path() / "two.dat").string();
  transferbench::WriteFile(path, RandomBytes(506, 1));
  Client(common::op::dosfile_download);
  engines->File_Send(path);
  const std::string sent = HostBytes();
  // header is the offset just past the header record's CR LF.
  const std::size_t header = sent.find("\r\n", sent.find("U43\rU\r") + 6) + 2;
  EXPECT_EQ(sent.substr(header, 4), "FF02");
  // 514 = 4 + 506 + 2 + 2.
  const std::size_t second = header + 514;
  EXPECT_EQ(sent.substr(second, 4), "FF02");
  EXPECT_EQ(sent.substr(second + 514, 10), "030332CA\r\n");
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(FileArea, TheListsFollowByTheRunningMethod) {
  // Model 1, kind D, module version 0x100: a reload unless dosfile_download.
  Started(appbench::DeviceOf('D', 1));
  const std::string path = (dir.path() / "new.dat").string();
  transferbench::WriteFile(path, RandomBytes(100, 2));

  // Under dosfile_download the reload hook is not called. The new name is appended to PC_file, and
  // the tree gets index 1, kind 0.
  Client(common::op::dosfile_download);
  engines->File_Send(path);
  EXPECT_EQ(reloads, 0);
  mainwin::Remote& r = app->remote();
  const int listed = r.PC_file.ListCount();
  ASSERT_GE(listed, 1);
  EXPECT_EQ(r.PC_file.List(listed - 1), "NEW.DAT");
  // Kind D keeps the control list; hidden windows add under the first node.
  EXPECT_EQ(tree_adds, std::vector<std::string>{"1,0,NEW.DAT"});

  // Already listed, in another letter case: nothing more.
  r.PC_file.SetList(listed - 1, "new.dat");
  // Exec_Code is still dosfile_download from the first copy.
  engines->File_Send(path);
  EXPECT_EQ(r.PC_file.ListCount(), listed);

  // Run as the operator, the copy asks for one reload and shows no box.
  Operator();
  engines->File_Send(path);
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(boxes.shown.empty());

  // A failed reload is reported; a client gets the list-full text.
  reload_ok = false;
  // Under file_load with the reload failing, the list-full text moves into Com_Err_Msg and is
  // cleared from the lists.
  app->lists().List_Full_Msg = "206:Current Module File Full";
  Client(common::op::file_load);
  engines->File_Send(path);
  EXPECT_EQ(app->state().Com_Err_Msg, "206:Current Module File Full");
  EXPECT_EQ(app->lists().List_Full_Msg, "");
}

// The window list holds bin.dat in lower case, yet the binary copy still adds BIN.DAT, so the
// count grows by one.
TEST_F(FileArea, ABinaryCopyComparesNamesExactlyAndAddsNothingForARefusedFile) {
  Started(appbench::DeviceOf('D', 1));
  const std::string path = (dir.path() / "bin.dat").string();
  transferbench::WriteFile(path, RandomBytes(2000, 3));
  mainwin::Remote& r = app->remote();
  r.PC_file.AddItem("bin.dat");
  const int before = r.PC_file.ListCount();
  Client(common::op::dosfile_download);
  engines->File_bin_Send(path);
  EXPECT_EQ(r.PC_file.ListCount(), before + 1);

  // Refused with the final answer, after the last block: the lists and the
  // tree get nothing, under either method and either ending.
  device->config().download.refuse_at = 4;
  device->config().download.refuse_text = "401:File Write Error";
  const std::string other = (dir.path() / "other.dat").string();
  transferbench::WriteFile(other, RandomBytes(4000, 4));
  tree_adds.clear();
  // Both method codes, and then the start under START_dosfile_download, must leave the lists,
  // tree, reload count and module area as they were before this file.
  for (std::int16_t code : {common::op::dosfile_download, common::op::file_load}) {
    Client(code);
    engines->File_bin_Send(other);
    EXPECT_EQ(app->state().Com_Err_Msg, "401:File Write Error");
  }
  Client(common::op::START_dosfile_download);
  app->state().Async_Id = devfunc::kAsyncFileBin;
  ASSERT_EQ(engines->File_bin_Send_start(other), 1);
  ASSERT_TRUE(WaitFor(ends43));
  EXPECT_EQ(app->state().Com_Err_Msg, "401:File Write Error");
  EXPECT_EQ(r.PC_file.ListCount(), before + 1);
  EXPECT_TRUE(tree_adds.empty());
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(device->state().area.module.count("OTHER.DAT"), 0u);
  EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
}

// ---- failures mid-transfer ----

struct FailureCase {
  const char* what;
  // The rows set refuse_at and its text first and close_after last; -1 switches a fault off.
  devsim::DownloadFaults faults;
  const char* expected;  // Com_Err_Msg
};

class Failures : public TransferBench {};

// Each fault meets both the text and binary engines over TCP. Over serial only Pro_Send runs, and
// never against a closing peer. 20000 bytes at 0x1000 leave room for the fault to strike
// mid-transfer, so the buffer must not hold them all.
TEST_F(Failures, MidTransferFailuresEndInTheEnginesReports) {
  const FailureCase faults[] = {
      {"refusal", {2, "301:Download Refused", -1, -1}, "301:Download Refused"},
      {"silence", {-1, "", 2, -1}, "111:Movra Time Out 01"},
      {"peer closes", {-1, "", -1, 3000}, "111:Movra Time Out 01"},
  };
  for (const FailureCase& f : faults) {
    for (ObjEngine e : {ObjEngine::kProSend, ObjEngine::kProBin}) {
      for (bool serial : {false, true}) {
        if (serial && (e != ObjEngine::kProSend || f.faults.close_after >= 0)) continue;
        SCOPED_TRACE(std::string(f.what) + " " + EngineName(e) + (serial ? " serial" : " tcp"));
        devsim::Config config;
        config.download = f.faults;
        Started(config, serial);
        const std::vector<std::uint8_t> data = RandomBytes(20000, 5);
        const std::string path = DataFile(data, Format::kIntelHex, 0x1000);
        Client(common::op::file_download);
        if (e == ObjEngine::kProSend)
          engines->Pro_Send(path);
        else
          engines->Pro_bin_Send(path, 1);
        EXPECT_EQ(app->state().Com_Err_Msg, f.expected);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(BufferHolds(0x1000, data));
        // Only when the link stayed up does the test recover with Reset_ESC and send again.
        if (f.faults.close_after < 0) {
          // The programmer is still there: after the caller's handshake
          // the next download goes through.
          device->config().download = {};
          ASSERT_EQ(app->link().Reset_ESC(), 1);
          Client(common::op::file_download);
          engines->Pro_Send(path);
          EXPECT_EQ(app->state().Com_Err_Msg, "");
          EXPECT_TRUE(BufferHolds(0x1000, data));
        }
      }
    }
  }
}

// The refusal comes at 3, during the binary blocks. The start returns 0; one box titled Movra ERR
// carries the text, the same text stays in Com_Err_Msg, and one beep sounds.
TEST_F(Failures, ARefusalReachesTheOperatorByBoxAndTheDialogsEnd) {
  devsim::Config config;
  config.download = {3, "301:Download Refused", -1, -1};
  Started(config);
  const std::string path = DataFile(RandomBytes(9000, 6), Format::kSrec, 0x1000);
  Operator();
  app->state().Async_Id = devfunc::kAsyncProBin;
  // Refused during the blocks: the start fails and no completion follows.
  EXPECT_EQ(engines->Pro_bin_Send_start(path, 1), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "301:Download Refused");
  EXPECT_EQ(boxes.shown[0].title, "Movra ERR");
  EXPECT_EQ(app->state().Com_Err_Msg, "301:Download Refused");
  EXPECT_EQ(app->forms().BeepCount(), 1);
  // The programmer takes the next one.
  device->config().download = {};
  boxes.shown.clear();
  app->state().Com_Err_Msg.clear();
  app->state().Async_Id = devfunc::kAsyncProText;
  // The text start then runs to its completion with no failure text.
  ASSERT_EQ(engines->Pro_Send_start(path), 1);
  ASSERT_TRUE(WaitFor(ends41));
  EXPECT_EQ(app->state().Com_Err_Msg, "");
}

// stop_at 1 makes the simulator fall silent early. Each start must end through its completion with
// the time-out text after at least five virtual minutes, and, being a client's run, with no box.
TEST_F(Failures, AnAsynchronousDownloadTimesOutOnTheMinuteTimer) {
  devsim::Config config;
  config.download.stop_at = 1;
  Started(config);
  const std::string path = DataFile(RandomBytes(3000, 7), Format::kIntelHex, 0x1000);
  for (ObjEngine e : {ObjEngine::kProSendStart, ObjEngine::kProBinStart}) {
    SCOPED_TRACE(EngineName(e));
    ends41 = 0;
    boxes.shown.clear();
    // A handshake comes first, so each start meets a programmer that answers again.
    ASSERT_EQ(app->link().Reset_ESC(), 1);
    Client(common::op::START_file_download);
    const platform::Millis began = loop->Now();
    if (e == ObjEngine::kProSendStart) {
      app->state().Async_Id = devfunc::kAsyncProText;
      ASSERT_EQ(engines->Pro_Send_start(path), 1);
    } else {
      app->state().Async_Id = devfunc::kAsyncProBin;
      ASSERT_EQ(engines->Pro_bin_Send_start(path, 1), 1);
    }
    ASSERT_TRUE(WaitFor(ends41));
    EXPECT_EQ(app->state().Com_Err_Msg, "111:Movra Time Out 01");
    EXPECT_GE(loop->Now() - began, 5 * 60'000);
    EXPECT_TRUE(boxes.shown.empty());
  }
}

// A 230-character stem plus ".dat" makes 234 characters, more than the 224 a header record leaves
// for a name. All four engines stop with the file name text; the trace, cleared per engine, shows
// no U4 command, and the module area stays empty.
TEST_F(Failures, AHeaderTooLongForItsRecordIsRefusedBeforeAnythingIsSent) {
  Started(appbench::DeviceOf('D', 1));
  const std::string path = (dir.path() / (std::string(230, 'n') + ".dat")).string();
  transferbench::WriteFile(path, RandomBytes(10, 8));
  for (int engine = 0; engine < 4; ++engine) {
    SCOPED_TRACE(engine);
    Client(common::op::dosfile_download);
    trace_text.str("");
    switch (engine) {
      case 0:
        engines->File_Send(path);
        break;
      case 1:
        engines->File_bin_Send(path);
        break;
      case 2:
        engines->Cm_Send(path);
        break;
      case 3:
        engines->Pro_bin_Send(path, 0);
        break;
    }
    EXPECT_EQ(app->state().Com_Err_Msg, "116:File Name Error");
    EXPECT_FALSE(Contains(HostBytes(), "U4"));
  }
  EXPECT_TRUE(device->state().area.module.empty());
}

// ---- control modules ----

class ControlModule : public TransferBench {};

// A 70000-byte module carries its version in bytes 65532 and 65533, here 03 and 80, which the
// check reads back as "0380". The hook records the method code during the check and whether
// another run would be admitted.
TEST_F(ControlModule, TheModuleGoesDownAndTheCheckReadsItsVersion) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "Cm_Bin_Send" : "Cm_Send");
    Started(appbench::DeviceOf('D', 1));
    std::vector<std::uint8_t> module = RandomBytes(70000, 9);
    module[65532] = 0x03;
    module[65533] = 0x80;
    const std::string path = (dir.path() / "target.cm").string();
    transferbench::WriteFile(path, module);
    std::int16_t code_in_check = 0;
    bool other_admitted = true;
    engines->services().Comm_Test_For_Client = [&] {
      code_in_check = app->state().Exec_Code;
      // May_Start must refuse while the download's code holds the claim.
      other_admitted = common::May_Start(app->state());
      app->remote().Comm_Test_For_Client();
    };
    app->state().Func_Name = "FUNC 45";
    Client(common::op::control_module_download);
    const platform::Millis began = loop->Now();
    if (binary)
      engines->Cm_Bin_Send(path);
    else
      engines->Cm_Send(path);
    EXPECT_EQ(app->state().Com_Err_Msg, "");
    EXPECT_EQ(device->state().area.control_module, module);
    // The method's code held through the check, and still held.
    EXPECT_EQ(code_in_check, common::op::control_module_download);
    EXPECT_FALSE(other_admitted);
    EXPECT_EQ(app->state().Exec_Code, common::op::control_module_download);
    EXPECT_EQ(app->images().Mod_Info.Get(params::info::Module_Ver), "0380");
    EXPECT_TRUE(boxes.shown.empty());
    // Cm_Send pauses 10 s; on model 1 the binary engine only by system version.
    EXPECT_GE(loop->Now() - began, binary ? 2200 : 10000);
  }
}

// After the programmer's "]" the engine's fixed pauses pass, chosen by the
// system version, the storage model and both module versions, and then the
// check speaks at once: nothing waits on an answer the programmer never
// sends. Silence is measured on the link, from the "]" to the first byte
// after the acknowledgement.
TEST_F(ControlModule, AfterTheAnswerOnlyTheFixedPausesPass) {
  // Version bytes are written only into modules longer than 65533 bytes; pause is the least
  // silence expected after "]".
  struct Case {
    const char* what;
    char kind;
    int generation;
    const char* system;
    const char* module;
    std::size_t size;
    std::uint8_t major, minor;  // the new module's version bytes
    platform::Millis pause;
  } cases[] = {
      {"model 2, system 03.00, a 1 KiB module", 'C', 2, "0300", "0370", 1024, 0, 0, 12200},
      {"model 1, system 13.00, a 1 KiB module", 'D', 1, "1300", "0370", 1024, 0, 0, 0},
      {"model 1, system 12.11", 'D', 1, "1211", "0370", 1024, 0, 0, 2200},
      {"model 1, system 12.12", 'D', 1, "1212", "0370", 1024, 0, 0, 1200},
      {"model 1, system 12.50", 'D', 1, "1250", "0370", 1024, 0, 0, 1200},
      {"model 1, system 12.51", 'D', 1, "1251", "0370", 1024, 0, 0, 0},
      {"model 2, both modules 3.70 or later", 'C', 2, "1300", "0370", 70000, 0x03, 0x80, 0},
      {"model 2, new module 3.07", 'C', 2, "1300", "0370", 70000, 0x03, 0x07, 10000},
      {"model 2, current module 3.69", 'C', 2, "1300", "0369", 70000, 0x03, 0x80, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf(c.kind, c.generation);
    config.firmware_ver = c.system;
    config.module_ver = c.module;
    Started(config);
    std::vector<std::uint8_t> module = RandomBytes(c.size, 21);
    if (c.size > 65533) {
      module[65532] = c.major;
      module[65533] = c.minor;
    }
    const std::string path = (dir.path() / "timed.cm").string();
    transferbench::WriteFile(path, module);
    app->state().Func_Name = "FUNC 45";
    Client(common::op::control_module_download);
    engines->Cm_Bin_Send(path);
    ASSERT_EQ(app->state().Com_Err_Msg, "");
    ASSERT_EQ(device->state().area.control_module, module);

    // Each trace line begins with its time in seconds. answered is the time of the device's "]",
    // and next that of the first host line after it other than "@".
    double answered = -1, next = -1;
    std::istringstream lines(trace_text.str());
    for (std::string line; std::getline(lines, line) && next < 0;) {
      const double stamp = std::stod(line);
      if (answered < 0 && Contains(line, "D>H \"]\""))
        answered = stamp;
      else if (answered >= 0 && Contains(line, "H>D ") && !Contains(line, "H>D \"@\""))
        next = stamp;
    }
    ASSERT_GE(answered, 0) << trace_text.str();
    ASSERT_GE(next, 0) << trace_text.str();
    // Seconds become whole milliseconds, rounded: 12.2 s between the two lines gives 12200.
    const auto silence = static_cast<platform::Millis>((next - answered) * 1000 + 0.5);
    EXPECT_GE(silence, c.pause);
    // The check's own attention pause follows; nothing more.
    EXPECT_LE(silence, c.pause + 200);
  }
}

// Kind P, generation 0, with module 1.00 installed; the new module's bytes say 3.70.
TEST_F(ControlModule, OnStorageModelZeroTheConnectionIsRenewed) {
  devsim::Config config;
  config.kind = 'P';
  config.generation = 0;
  config.module_ver = "0100";
  Started(config);
  ASSERT_EQ(app->images().Dev_Gen, 0);
  std::vector<std::uint8_t> module = RandomBytes(66000, 13);
  module[65532] = 0x03;
  module[65533] = 0x70;
  const std::string path = (dir.path() / "zero.cm").string();
  transferbench::WriteFile(path, module);
  // The connection object's address is taken now; a different address afterwards shows the
  // connection was made anew.
  const platform::TcpConnection* before = &app->Winsock1();
  app->state().Func_Name = "FUNC 45";
  Client(common::op::control_module_download);
  const platform::Millis began = loop->Now();
  engines->Cm_Bin_Send(path);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  EXPECT_EQ(device->state().area.control_module, module);
  // The old connection went; the check made a new one and read the version.
  EXPECT_NE(&app->Winsock1(), before);
  EXPECT_EQ(app->Winsock1().State(), platform::kTcpConnected);
  EXPECT_EQ(app->state().Comm_Err, 0);
  EXPECT_EQ(app->images().Mod_Info.Get(params::info::Module_Ver), "0370");
  // 2200 ms, 500 ms, and the 10-second pause: the module before was 1.00.
  EXPECT_GE(loop->Now() - began, 12700);
}

// The check hook makes the programmer refuse ESC with 999:Gone before the real check runs, so the
// check fails.
TEST_F(ControlModule, AFailedClosingCheckGoesToTheClientWithoutABox) {
  Started(appbench::DeviceOf('C', 2));
  const std::string path = (dir.path() / "short.cm").string();
  transferbench::WriteFile(path, RandomBytes(3000, 10));
  engines->services().Comm_Test_For_Client = [&] {
    // The programmer stops answering its attention key after the download.
    device->Inject(devsim::Refusal{"\x1b", "999:Gone", -1, -1});
    app->remote().Comm_Test_For_Client();
  };
  app->state().Func_Name = "FUNC 45";
  Client(common::op::control_module_download);
  const platform::Millis began = loop->Now();
  engines->Cm_Bin_Send(path);
  EXPECT_EQ(app->state().Com_Err_Msg, "999:Gone");
  // The failure stays with the client: its code is still held and no box appears.
  EXPECT_EQ(app->state().Exec_Code, common::op::control_module_download);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  // Model 2, a short module (version 0.00): 2200 ms and the 10-second pause.
  EXPECT_GE(loop->Now() - began, 12200);
}

// Run as the operator, the check goes through Comm_Test_Click, with Exec_Code already 0 before it.
// The module must be the same 500 bytes, made again from seed 11.
TEST_F(ControlModule, TheOperatorsCheckIsTheButtons) {
  Started(appbench::DeviceOf('D', 1));
  const std::string path = (dir.path() / "op.cm").string();
  transferbench::WriteFile(path, RandomBytes(500, 11));
  std::int16_t code_before = 99;
  engines->services().Comm_Test_Click = [&] {
    code_before = app->state().Exec_Code;
    app->remote().Comm_Test_Click();
  };
  app->state().Func_Name = "FUNC 45";
  Operator();
  engines->Cm_Send(path);
  EXPECT_EQ(code_before, 0);
  EXPECT_EQ(app->state().Exec_Code, 0);
  EXPECT_EQ(device->state().area.control_module, RandomBytes(500, 11));
}

// Reading stops at the first character that is neither a digit nor the first point, so "3.70.1"
// reads 3.7 and "0A.00" reads 0.
TEST(VersionValue, ReadsLeadingDigitsAndOnePoint) {
  EXPECT_DOUBLE_EQ(devfunc::Version_Value("03.70"), 3.7);
  EXPECT_DOUBLE_EQ(devfunc::Version_Value("3.07"), 3.07);
  EXPECT_DOUBLE_EQ(devfunc::Version_Value("3.70.1"), 3.7);
  EXPECT_DOUBLE_EQ(devfunc::Version_Value("A.70"), 0);
  EXPECT_DOUBLE_EQ(devfunc::Version_Value("0A.00"), 0);
}

}  // namespace
