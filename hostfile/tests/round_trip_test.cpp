// Files through the host-file dialog and the real download engines into the
// simulated programmer in this process, over loopback TCP and a pty: files
// made by GNU objcopy land in the programmer's buffer RAM, the progress bar
// reaches 100, and the programmer is told the file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "common/hexname.h"
#include "devfunc/transfers.h"
#include "devsim/trace.h"
#include "hostfile/tests/dialog_bench.h"
#include "tests/support/object_files.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;

// Deterministic test data from a seed: each byte is the low 8 bits of one Mersenne Twister draw,
// so the same seed always yields the same bytes and a failing case can be replayed.
std::vector<std::uint8_t> Random_Bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

class RoundTripTest : public dialogbench::DialogBench {
 public:
  // The host-file object is dropped before the trace is detached; the device may not exist when no
  // case ever started the engines.
  ~RoundTripTest() override {
    host.reset();
    if (device) device->SetTrace(nullptr);
  }

  // The client's method on an automation object, with a host path.
  bool Client_Call(const char* method, const fs::path& path) {
    // A fresh client is built on each call and passes the path as its single string argument; the
    // result is what the method call returned.
    automation::testing::Client client(*app);
    return client.Call(method, {automation::testing::S(path.string())});
  }

  // The application with the real engines behind the dialog.
  void Engines(devsim::Config config, bool serial = false) {
    // The host-file object is dropped before the bench restarts and again afterwards, so the one
    // built below is tied to the application as it stands after the restart.
    host.reset();
    if (serial)
      BeginSerial(std::move(config));
    else
      Begin(std::move(config));
    host.reset();
    host = std::make_unique<hostfile::HostFile>(*app);
    // The transfers object is handed to the host-file object, which owns it; the raw pointer kept
    // here stays usable only while host lives.
    auto owned = std::make_unique<devfunc::Transfers>(*app);
    transfers = owned.get();
    host->Use_Transfers(std::move(owned));
    // No folder tree here: the list reload after a copy is only counted
    // (devfs' download test runs the real one).
    reloads = 0;
    // The list reload hook is replaced by a counter that always reports success; the tests compare
    // reloads with 0 or 1 per case.
    transfers->services().func_97 = [this] {
      ++reloads;
      return true;
    };
    // Cleared on every restart, so Joined_Host_Text covers only the traffic of the current case.
    trace_text.str("");
    device->SetTrace(&trace);
    devlink::LinkServices& ls = app->link().services();
    // The dialog's progress callback is copied before it is replaced; the wrapper captures that
    // copy by value, records each percent in bar, then forwards it so the dialog still moves its
    // bar.
    std::function<void(int)> to_dialog = ls.ProgressBar1;
    ls.ProgressBar1 = [this, to_dialog](int percent) {
      bar.push_back(percent);
      to_dialog(percent);
    };
    bar.clear();
  }

  // data as a file of the objcopy format ("binary", "ihex", "srec", or
  // "srec3"), its first byte at address.
  fs::path Data_File(const std::vector<std::uint8_t>& data, const std::string& format,
                     std::uint32_t address, const std::string& name) {
    // The raw bytes are always written first; for "binary" that file itself is the result and
    // address is not used.
    const fs::path raw = folder / (name + ".BIN");
    dialogbench::WriteAll(raw, std::string(data.begin(), data.end()));
    if (format == "binary") return raw;
    const fs::path out = folder / name;
    std::ostringstream cmd;
    // For format "srec3" and address 0x1200 this builds: objcopy -I binary -O srec --srec-forceS3
    // --change-addresses 0x1200 'folder/OBJ.DAT.BIN' 'folder/OBJ.DAT'.
    cmd << "objcopy -I binary -O " << (format == "ihex" ? "ihex" : "srec")
        << (format == "srec3" ? " --srec-forceS3" : "") << " --change-addresses 0x" << std::hex
        << address << " '" << raw.string() << "' '" << out.string() << "'";
    // EXPECT rather than ASSERT, so a failing objcopy is reported with its command line while the
    // case still runs on.
    EXPECT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
    // The intermediate raw file is removed so the folder holds only the object file.
    fs::remove(raw);
    return out;
  }

  ::testing::AssertionResult Buffer_Holds(std::uint32_t address,
                                          const std::vector<std::uint8_t>& data) {
    // Contains is checked first so buffer() is never read outside the simulated memory; the first
    // mismatching offset is reported.
    const devsim::Memory& m = device->state().memory;
    if (!m.Contains(address, data.size())) return ::testing::AssertionFailure() << "outside";
    for (std::size_t i = 0; i < data.size(); ++i)
      if (m.buffer(address + static_cast<std::uint32_t>(i)) != data[i])
        return ::testing::AssertionFailure() << "first difference at byte " << i;
    return ::testing::AssertionSuccess();
  }

  // The operator's load: the file picked, OK, and the wait until the
  // dialog has closed (at the completion on Ethernet).
  void Window_Load(const fs::path& file) {
    common::ProgramState& s = app->state();
    // Sets the dialog's starting folder to the file's own folder, so Pick finds the file by its
    // bare name.
    s.Dir_Func41 = file.parent_path().string();
    hostfile::File& d = Open("FUNC 41");
    // The "*.*" filter lets the list show the file whatever its extension.
    d.Text2.SetText("*.*");
    Pick(d, file.filename().string());
    d.File_RW.UserClick();
    // Waits up to 60 * 60'000 = 3,600,000 ticks of the loop for the dialog to unload.
    ASSERT_TRUE(loop->WaitUntil([&] { return !d.IsLoaded(); }, 60 * 60'000));
    // The operation code is returned to 0 so the next case does not start inside a window
    // operation.
    s.Exec_Code = 0;
  }

  // What the host sent since the engines were wired, joined (escaped).
  std::string Joined_Host_Text() const { return testsupport::HostToDevice(trace_text.str()); }

  devfunc::Transfers* transfers = nullptr;
  int reloads = 0;
  std::vector<int> bar;
  std::ostringstream trace_text;
  // Built from trace_text, which is declared just above it; that declaration order is what makes
  // the stream exist before the trace.
  devsim::Trace trace{*loop, trace_text};
};

// Each case picks a device kind, firmware, transport, file format and route (window or client
// method), then checks the buffer, the progress bar and that no box was shown.
TEST_F(RoundTripTest, ObjcopyFilesLandInTheBufferThroughTheDialog) {
  struct Case {
    const char* what;
    const char* kind_gen;  // "P0", "D1", "C2"
    const char* firmware;
    bool serial;
    const char* format;
    const char* method;  // nullptr the window, else the client's method
  };
  const Case cases[] = {
      {"ihex, text, window, tcp", "P0", "0300", false, "ihex", nullptr},
      {"srec, text, window, tcp", "P0", "0300", false, "srec", nullptr},
      {"srec3, text, file_download", "P0", "0300", false, "srec3", "file_download"},
      {"ihex, binary way, window", "C2", "1185", false, "ihex", nullptr},
      {"srec, binary way, file_download", "C2", "1185", false, "srec", "file_download"},
      {"raw binary, window", "C2", "0300", false, "binary", nullptr},
      {"raw binary, START_file_download", "C2", "0300", false, "binary", "START_file_download"},
      {"ihex, serial", "P0", "1185", true, "ihex", nullptr},
      {"srec3, serial, file_download", "C2", "1185", true, "srec3", "file_download"},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // kind_gen gives the kind letter and a digit; subtracting '0' turns "C2" into ('C', 2).
    devsim::Config config = appbench::DeviceOf(c.kind_gen[0], c.kind_gen[1] - '0');
    config.firmware_ver = c.firmware;
    Engines(config, c.serial);
    // A raw binary file carries no address, so its data is expected at 0; the record formats are
    // placed at 0x1200.
    const std::uint32_t address = std::string(c.format) == "binary" ? 0 : 0x1200;
    // seed++ gives each case different bytes, so a stale buffer from an earlier case cannot pass
    // the check.
    const std::vector<std::uint8_t> data = Random_Bytes(3000, seed++);
    const fs::path file = Data_File(data, c.format, address, "OBJ.DAT");
    common::ProgramState& s = app->state();
    if (!c.method) {
      Window_Load(file);
    } else {
      EXPECT_TRUE(Client_Call(c.method, file)) << s.Com_Err_Msg;
      if (std::string(c.method) == "START_file_download") {
        // The START_ variant returns before the copy ends; Async_Id reaching 255 is taken as its
        // completion, after which Exec_Code must be back at 0.
        ASSERT_TRUE(loop->WaitUntil([&] { return s.Async_Id == 255; }, 60 * 60'000));
        EXPECT_EQ(s.Exec_Code, 0);
      }
    }
    EXPECT_EQ(s.Com_Err_Msg, "");
    EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Titles());
    EXPECT_TRUE(Buffer_Holds(address, data));
    // The name report after it starts the bar again.
    EXPECT_NE(std::find(bar.begin(), bar.end(), 100), bar.end());
    // Whatever the route, the dialog must be closed by the end of the case.
    EXPECT_FALSE(dlg().IsLoaded());
  }
}

// A long name is cut to 8.3 before it is reported: "LONGFILENAME.HEX" shows as "LONGFILE.HEX".
TEST_F(RoundTripTest, ProgrammerIsToldTheNameOfTheLoadedFile) {
  devsim::Config config = appbench::DeviceOf('P', 0);
  config.module_ver = "0100";
  Engines(config);
  const fs::path file = Data_File(Random_Bytes(100, 9), "ihex", 0, "LONGFILENAME.HEX");
  Window_Load(file);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  // A model-0 programmer takes 8.3 names.
  EXPECT_EQ(app->remote().C_file.Caption(), "LONGFILE.HEX");
  // The parameter block holds the name without its dot, "LONGFILEHEX", as the first 28 bytes of
  // its 40-byte form.
  EXPECT_EQ(app->images().Prm_Blk1.Get(params::blk1::Cur_File),
            common::MojiToByte("LONGFILEHEX", 40).substr(0, 28));
}

TEST_F(RoundTripTest, CheckedFileGoesDownAsTheCheckersCopy) {
  Engines(appbench::DeviceOf('P', 0));
  // These two settings make the load go through the checker's copy rather than the picked file.
  app->settings().SaveSetting("Quenby_S2", "Flag", "True");
  app->settings().SaveSetting("Quenby_S2", "OUT", "1");
  const std::vector<std::uint8_t> data = Random_Bytes(600, 5);
  const fs::path made = Data_File(data, "ihex", 0x40, "CHK.HEX");
  // Whatever follows the end record stays behind.
  dialogbench::WriteAll(made, dialogbench::ReadAll(made) + "\x1a" + "trailer");
  Window_Load(made);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  EXPECT_TRUE(Buffer_Holds(0x40, data));
  int temps = 0;
  // Counts .tmp files in the per-user folder; a successful checked load must leave none.
  for (const auto& e : fs::directory_iterator(user)) temps += e.path().extension() == ".tmp";
  EXPECT_EQ(temps, 0);
}

// The programmer refuses the third record of the download; the client call must fail with a
// message.
TEST_F(RoundTripTest, RefusedDownloadIsReportedAndKeepsTheCheckersFiles) {
  devsim::Config config = appbench::DeviceOf('P', 0);
  config.download.refuse_at = 3;
  Engines(config);
  app->settings().SaveSetting("Quenby_S2", "Flag", "True");
  app->settings().SaveSetting("Quenby_S2", "OUT", "1");
  const fs::path file = Data_File(Random_Bytes(640, 3), "ihex", 0, "REF.HEX");
  common::ProgramState& s = app->state();
  EXPECT_FALSE(Client_Call("file_download", file));
  EXPECT_NE(s.Com_Err_Msg, "");
  int temps = 0;
  for (const auto& e : fs::directory_iterator(user)) temps += e.path().extension() == ".tmp";
  // After a refused download both .tmp files the checker made are still in the per-user folder.
  EXPECT_EQ(temps, 2);
}

}  // namespace

namespace {

// The programmer's dumps take the form of its table: 0x50 Intel HEX, 0x60
// Motorola S-records; the window's list follows it.
void Dump_Form(devsim::Device& device, mainwin::Remote& r, bool intel) {
  auto& b1 = device.state().table.block1;
  // The byte before the format code is zeroed, so the two table bytes read as exactly 0x50 or
  // 0x60.
  b1[0x182] = 0x00;
  b1[0x183] = intel ? 0x50 : 0x60;
  // List index 0 is Intel HEX and 1 is S-records, matching the table byte set above.
  r.oFormat.SetListIndex(intel ? 0 : 1);
}

// Each case downloads in one format and dumps in the same or the other one, over TCP or the pty,
// then compares the dumped file with the programmer's whole buffer.
TEST_F(RoundTripTest, FileGoesDownAndComesBackInBothForms) {
  struct Case {
    const char* what;
    bool serial;
    const char* format;  // of the file sent
    bool intel_back;     // the form of the dump
  };
  const Case cases[] = {
      {"ihex down, ihex back, tcp", false, "ihex", true},
      {"srec down, srec back, tcp", false, "srec", false},
      {"srec3 down, ihex back, pty", true, "srec3", true},
      {"ihex down, srec back, pty", true, "ihex", false},
  };
  unsigned seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf('P', 0);
    // Buffer 0..0x1FFF is 0x2000 bytes; the 3000 bytes loaded at 0x200 end at 0xDB7, well inside
    // it.
    config.buffer_first = 0;
    config.buffer_last = 0x1FFF;
    Engines(config, c.serial);
    Dump_Form(*device, app->remote(), c.intel_back);
    const std::vector<std::uint8_t> data = Random_Bytes(3000, seed++);
    Window_Load(Data_File(data, c.format, 0x200, "IN.DAT"));
    ASSERT_TRUE(Buffer_Holds(0x200, data));

    // Cleared so that the 100 looked for below comes from the dump and not from the load.
    bar.clear();
    // Both possible outputs are removed so that no "Over Write ?" box is asked and the file read
    // back is this case's.
    fs::remove(folder / "BACK.HEX");
    fs::remove(folder / "BACK.S");
    app->state().Dir_Func42 = folder.string();
    hostfile::File& d = Open("FUNC 42");
    d.Text1.SetText("BACK");
    d.File_RW.UserClick();
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Titles());
    EXPECT_NE(std::find(bar.begin(), bar.end(), 100), bar.end());
    const fs::path back = folder / (c.intel_back ? "BACK.HEX" : "BACK.S");
    const std::optional<std::string> bytes = testsupport::ObjectFileBytes(back, c.intel_back);
    ASSERT_TRUE(bytes.has_value());
    // The whole buffer area, byte for byte as the programmer holds it.
    const devsim::Memory& m = device->state().memory;
    // The parsed dump must cover exactly the buffer range set above, 0x2000 bytes.
    ASSERT_EQ(bytes->size(), 0x2000u);
    for (std::uint32_t a = 0; a < 0x2000; ++a)
      ASSERT_EQ(static_cast<std::uint8_t>((*bytes)[a]), m.buffer(a)) << a;
    EXPECT_EQ(bytes->substr(0x200, data.size()), std::string(data.begin(), data.end()));
    app->state().Exec_Code = 0;
  }
}

TEST_F(RoundTripTest, EarlierFileSurvivesAFailedDump) {
  devsim::Config config = appbench::DeviceOf('P', 0);
  config.buffer_first = 0;
  config.buffer_last = 0x1FFF;
  // The programmer fails the dump at its fifth record with the text below.
  config.dump.refuse_record = 5;
  config.dump.refuse_text = "0123:BUFFER READ ERROR";
  Engines(config);
  const fs::path earlier = Put("KEEP.HEX", "the operator's earlier file\r\n");
  app->state().Dir_Func42 = folder.string();
  hostfile::File& d = Open("FUNC 42");
  d.Text1.SetText("KEEP.HEX");
  // One OK answers the overwrite prompt, so the dump actually starts and then fails.
  boxes.answers = {platform::kIdOk};  // "Over Write ?"
  d.File_RW.UserClick();
  ASSERT_GE(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, earlier.string() + "\rOver Write ?");
  // A model-0 programmer's error number has two digits.
  EXPECT_EQ(boxes.shown[1].text, "23:BUFFER READ ERROR");
  EXPECT_EQ(boxes.shown[1].title, "Movra ERROR");
  EXPECT_EQ(dialogbench::ReadAll(earlier), "the operator's earlier file\r\n");
  // Nothing else was left in the folder.
  int files = 0;
  // Counts regular files in the folder; 1 means no partial dump or temporary file was left next to
  // KEEP.HEX.
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // A client's save over the same file fails the same way.
  common::ProgramState& s = app->state();
  // Cleared after the window operation so the client's call is not seen as running inside it.
  s.Exec_Code = 0;
  EXPECT_FALSE(Client_Call("file_upload", earlier));
  EXPECT_EQ(s.Com_Err_Msg, "23:BUFFER READ ERROR");
  EXPECT_EQ(dialogbench::ReadAll(earlier), "the operator's earlier file\r\n");
}

}  // namespace

namespace {

// Each case copies a plain host file into the programmer's file area or its control area, by the
// window or a client method, and checks the stored bytes and the list reloads.
TEST_F(RoundTripTest, HostFileLandsInTheTargetArea) {
  struct Case {
    const char* what;
    bool serial;
    const char* method;  // nullptr the window, else the client's method
    bool control;        // into the control area
  };
  const Case cases[] = {
      {"window, binary, tcp", false, nullptr, false},
      {"dosfile_download", false, "dosfile_download", false},
      {"ctrl_dosfile_download", false, "ctrl_dosfile_download", true},
      {"START_ctrl_dosfile_download", false, "START_ctrl_dosfile_download", true},
      {"window, records, pty", true, nullptr, false},
  };
  unsigned seed = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engines(appbench::DeviceOf('D', 1), c.serial);
    const std::vector<std::uint8_t> data = Random_Bytes(2500, seed++);
    const fs::path file = folder / "COPY.DAT";
    dialogbench::WriteAll(file, std::string(data.begin(), data.end()));
    common::ProgramState& s = app->state();
    // Ctrl_Area chooses the target area for both routes; it is reset to false at the end of each
    // case.
    s.Ctrl_Area = c.control;
    if (!c.method) {
      s.Dir_Func43 = folder.string();
      hostfile::File& d = Open("FUNC 43");
      d.Text2.SetText("*.DAT");
      Pick(d, "COPY.DAT");
      d.File_RW.UserClick();
      ASSERT_TRUE(loop->WaitUntil([&] { return !d.IsLoaded(); }, 60 * 60'000));
      s.Exec_Code = 0;
    } else {
      EXPECT_TRUE(Client_Call(c.method, file)) << s.Com_Err_Msg;
      if (std::string(c.method) == "START_ctrl_dosfile_download") {
        ASSERT_TRUE(loop->WaitUntil([&] { return s.Async_Id == 255; }, 60 * 60'000));
        // The end of a control-area copy gives the area back.
        EXPECT_FALSE(s.Ctrl_Area);
      }
    }
    EXPECT_EQ(s.Com_Err_Msg, "");
    EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Titles());
    // The expected area follows c.control: true looks in area.control, false in area.module.
    const auto& area = c.control ? device->state().area.control : device->state().area.module;
    const auto it = area.find("COPY.DAT");
    ASSERT_NE(it, area.end());
    EXPECT_EQ(it->second.bytes, data);
    EXPECT_NE(std::find(bar.begin(), bar.end(), 100), bar.end());
    // Only a client's plain copy into the file area leaves the lists alone.
    EXPECT_EQ(reloads, c.method && std::string(c.method) == "dosfile_download" ? 0 : 1);
    s.Ctrl_Area = false;
  }
}

}  // namespace

namespace {

// A file sent as the control module must end up byte for byte in the programmer's control_module,
// by the window or by the client method.
TEST_F(RoundTripTest, ControlModuleLandsInTheProgrammer) {
  struct Case {
    const char* what;
    bool serial;
    const char* method;  // nullptr the window, else the client's method
  };
  const Case cases[] = {
      {"window, binary, tcp", false, nullptr},
      {"control_module_download", false, "control_module_download"},
      {"window, records, pty", true, nullptr},
  };
  unsigned seed = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engines(appbench::DeviceOf('D', 1), c.serial);
    const std::vector<std::uint8_t> data = Random_Bytes(1500, seed++);
    const fs::path file = folder / "NEW.CM";
    dialogbench::WriteAll(file, std::string(data.begin(), data.end()));
    common::ProgramState& s = app->state();
    if (!c.method) {
      hostfile::File& d = Open("FUNC 45");
      Pick(d, "NEW.CM");
      d.File_RW.UserClick();
      EXPECT_FALSE(d.IsLoaded());
      s.Exec_Code = 0;
    } else {
      EXPECT_TRUE(Client_Call(c.method, file)) << s.Com_Err_Msg;
    }
    EXPECT_EQ(device->state().area.control_module, data);
    // Func_Name empty shows that the operation ended and left no mode name behind.
    EXPECT_EQ(s.Func_Name, "");
  }
}

}  // namespace

namespace {

// Each case sets one failure trigger on the download and -1 on the two others, then checks that a
// box was shown, that nothing stays waiting and that no name was reported.
TEST_F(RoundTripTest, DownloadThatFailsHalfWayEndsTheOperatorsDialog) {
  struct Case {
    const char* what;
    int stop_at;
    long long close_after;
    int refuse_at;
    const char* box;  // the report's text, "" when any
  };
  const Case cases[] = {
      {"silent programmer", 3, -1, -1, "111:Movra Time Out 01"},
      {"refused record", -1, -1, 3, "301:Download Refused"},
      {"connection closed", -1, 400, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf('P', 0);
    config.download.stop_at = c.stop_at;
    config.download.close_after = c.close_after;
    config.download.refuse_at = c.refuse_at;
    Engines(config);
    const fs::path file = Data_File(Random_Bytes(2000, 11), "ihex", 0, "HALF.HEX");
    app->remote().C_file.SetCaption("EARLIER.HEX");
    Window_Load(file);
    common::ProgramState& s = app->state();
    ASSERT_FALSE(boxes.shown.empty());
    // An empty expected text, as for the closed connection, checks only that some box was shown.
    if (*c.box) {
      bool seen = false;
      for (const auto& b : boxes.shown) seen = seen || b.text.find(c.box) != std::string::npos;
      EXPECT_TRUE(seen) << testing::PrintToString(Titles());
    }
    // Nothing is left armed.
    EXPECT_TRUE(s.Async_Id == 0 || s.Async_Id == 255) << s.Async_Id;
    EXPECT_FALSE(s.Async_Wait);
    EXPECT_EQ(s.Exec_Code, 0);
    // No name is reported for a failed download.
    EXPECT_EQ(Joined_Host_Text().find("UF6"), std::string::npos);
  }
}

}  // namespace
