// The download engines on an application started against the simulated
// programmer in this process (loopback TCP or a pty, virtual clock), with
// data files made by GNU objcopy and the programmer's images to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/state.h"
#include "devfunc/transfers.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace transferbench {

// kSrec3 means S-records forced to S3 lines.
enum class Format { kRaw, kIntelHex, kSrec, kSrec3 };

// The names serve both as objcopy target names and as file extensions. DataFile passes "srec" plus
// a flag for kSrec3, so "srec3" is used only as an extension.
inline const char* FormatName(Format f) {
  switch (f) {
    case Format::kRaw:
      return "binary";
    case Format::kIntelHex:
      return "ihex";
    case Format::kSrec:
      return "srec";
    case Format::kSrec3:
      return "srec3";
  }
  return "";
}

// A seeded Mersenne Twister gives the same bytes for the same seed and size, so a test can make
// the expected data again from the seed. Each byte is the low eight bits of one draw.
inline std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

class TransferBench : public appbench::AppBench {
 protected:
  // The engines go first; then the device stops writing into trace, which this bench owns and
  // destroys.
  ~TransferBench() override {
    engines.reset();
    if (device) device->SetTrace(nullptr);
  }

  // Each call starts over. Counters, progress and tree additions are cleared, and the earlier
  // application, server and pty are dropped. A fresh simulated device is then served over a pty
  // when serial is set, over TCP otherwise.
  devfunc::Transfers& Started(devsim::Config config = {}, bool serial = false) {
    engines.reset();
    if (device) device->SetTrace(nullptr);
    trace_text.str("");
    ends41 = ends43 = reloads = 0;
    progress.clear();
    tree_adds.clear();
    // The transport of an earlier start must not outlive its device.
    app.reset();
    server.reset();
    pty.reset();
    if (serial)
      ServeSerial(std::move(config));
    else
      Serve(std::move(config));
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    engines = std::make_unique<devfunc::Transfers>(a);
    devfunc::TransferServices& s = engines->services();
    // The hooks count completions and report ctrl_area and reload_ok as the test sets them. They
    // answer every tree selection with 7 and record each tree addition as "index,kind,name".
    s.FUNC41_EXECUTE_END = [this] { ++ends41; };
    s.FUNC43_EXECUTE_END = [this] { ++ends43; };
    s.Ctrl_Area = [this] { return ctrl_area; };
    s.func_97 = [this] {
      ++reloads;
      return reload_ok;
    };
    s.Tree_Select_Text = [this](const std::string& text) {
      selected_text = text;
      return 7;
    };
    s.Tree_File_Add = [this](int index, int kind, const std::string& name) {
      tree_adds.push_back(std::to_string(index) + "," + std::to_string(kind) + "," + name);
    };
    a.link().services().ProgressBar1 = [this](int percent) { progress.push_back(percent); };
    // The trace is attached only after start-up, so HostBytes holds none of the bytes exchanged
    // while the application started.
    device->SetTrace(&trace);
    boxes.shown.clear();
    return *engines;
  }

  // The data as a file of the format, its first byte at address.
  std::string DataFile(const std::vector<std::uint8_t>& data, Format format, std::uint32_t address,
                       const std::string& stem = "data") {
    // The raw file is always written. Other formats are made from it by objcopy, with the address
    // given in hex, so the data's first byte sits at address.
    const std::string raw = (dir.path() / (stem + ".bin")).string();
    WriteFile(raw, data);
    if (format == Format::kRaw) return raw;
    const std::string out = (dir.path() / (stem + "." + FormatName(format))).string();
    std::ostringstream cmd;
    cmd << "objcopy -I binary -O " << (format == Format::kIntelHex ? "ihex" : "srec")
        << (format == Format::kSrec3 ? " --srec-forceS3" : "") << " --change-addresses 0x"
        << std::hex << address << " '" << raw << "' '" << out << "'";
    EXPECT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
    return out;
  }

  // The buffer RAM from address holds data.
  ::testing::AssertionResult BufferHolds(std::uint32_t address,
                                         const std::vector<std::uint8_t>& data) {
    // Fails when the range lies outside the device's memory; otherwise it names the first byte
    // that differs.
    const devsim::Memory& m = device->state().memory;
    if (!m.Contains(address, data.size())) return ::testing::AssertionFailure() << "outside";
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (m.buffer(address + static_cast<std::uint32_t>(i)) != data[i])
        return ::testing::AssertionFailure() << "first difference at byte " << i;
    }
    return ::testing::AssertionSuccess();
  }

  // Every byte the programmer received since the engines were made.
  std::string HostBytes() const {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }

  // Starts an automation method's run with its code.
  void Client(std::int16_t code) {
    app->state().Exec_Code = code;
    app->state().Com_Err_Msg.clear();
  }
  void Operator() {
    app->state().Exec_Code = common::op::Window;
    app->state().Com_Err_Msg.clear();
  }
  // Waits on the loop until the counter, read through the reference at each look, is above zero.
  // The default limit is an hour.
  bool WaitFor(const int& counter, platform::Millis ms = 60 * 60'000) {
    return loop->WaitUntil([&] { return counter > 0; }, ms);
  }

  std::unique_ptr<devfunc::Transfers> engines;
  std::ostringstream trace_text;
  // Collects the simulator's lines in trace_text, which HostBytes and the timing tests read.
  devsim::Trace trace{*loop, trace_text};
  int ends41 = 0, ends43 = 0, reloads = 0;
  // These are what the Ctrl_Area and func_97 hooks answer.
  bool ctrl_area = false;
  bool reload_ok = true;
  std::string selected_text;
  std::vector<std::string> tree_adds;
  std::vector<int> progress;
};

}  // namespace transferbench
