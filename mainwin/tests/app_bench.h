// An application object started against the simulated programmer in this
// process, on the virtual clock: the shipped ini files in a program folder,
// a fresh user folder, the listener on a loopback port held for the test.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/layout.h"
#include "devsim/tables.h"
#include "devsim/transport.h"
#include "mainwin/application.h"
#include "params/records.h"
#include "platform/ini.h"
#include "tests/support/free_port.h"
#include "tests/support/link_bench.h"

namespace appbench {

inline const std::filesystem::path kResources =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";

using testsupport::FreePort;

inline std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

inline devsim::Config DeviceOf(char kind, int generation) {
  devsim::Config c;
  c.kind = kind;
  c.generation = generation;
  return c;
}

// A function area ending at 0x1FF, and a buffer unlike the blank flash, so
// a program run has work to do and its verify stops.
inline void SetUpRunWithMismatch(devsim::Device& device) {
  const devsim::layout::Field last = devsim::layout::blk1::Func_Area_Last;
  for (std::size_t i = 0; i < last.width; ++i)
    device.state().table.block1[last.offset + i] =
        static_cast<std::uint8_t>(0x1FF >> (8 * (last.width - 1 - i)));
  auto& buffer = device.state().memory.buffer_image();
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 5 + 1);
}

// The images hold the table the device sent, byte for byte.
inline void ExpectImagesHold(const params::ParamImages& images, const devsim::ParamTable& t,
                             int generation, const std::string& what) {
  using params::AssembleImage;
  using params::kBlockLines;
  EXPECT_EQ(AssembleImage(images.Rcv_Lines1.text(), kBlockLines),
            Hex(t.block1.data(), t.block1.size()))
      << what;
  EXPECT_EQ(images.Mod_Info.Slice(0, 2 * params::info::kLineBytes),
            Hex(t.info.data(), t.info.size()))
      << what;
  if (generation != 0) {
    EXPECT_EQ(AssembleImage(images.Rcv_Lines2.text(), kBlockLines),
              Hex(t.block2.data(), t.block2.size()))
        << what;
  }
}

class AppBench : public ::testing::Test {
 public:
  AppBench() {
    std::filesystem::copy(kResources / "Remote.ini", program / "Remote.ini");
    std::filesystem::copy(kResources / "remote2.ini", program / "remote2.ini");
    std::filesystem::create_directories(user);
    std::filesystem::copy(kResources / "Remote.ini", user / "Remote.ini");
  }

  // A simulated programmer on a loopback port, named in Remote.ini.
  void Serve(devsim::Config config = {}) {
    Unplug();
    device = std::make_unique<devsim::Device>(*loop, std::move(config));
    server = std::make_unique<devsim::TcpServer>(*loop, *device, 0);
    PointAt(server->port());
  }
  // The simulated programmer on a pty, as serial port 1.
  void ServeSerial(devsim::Config config = {}) {
    Unplug();
    device = std::make_unique<devsim::Device>(*loop, std::move(config));
    pty = std::make_unique<devsim::PtyTransport>(*loop, *device);
    SerialOn(pty->slave_path());
  }
  // Both transports hold the device they serve: they go before it is replaced,
  // else a connection closing later reaches a freed device.
  void Unplug() {
    app.reset();
    server.reset();
    pty.reset();
  }
  void SerialOn(const std::string& device_path) {
    serial_path = device_path;
    Ini("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "2");
    Ini("HOST_PORT", "HOST_PORT_DEF", "0");
  }
  // A device that is off: a port held for the test that nothing listens on,
  // so the connection is refused however busy the machine is.
  void PointAtNothing() { PointAt(refusing.port()); }
  void PointAt(std::uint16_t port) {
    Ini("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "1");
    Ini("TARGET_ADDRESS", "TARGET_ADDRESS_PORT", testsupport::HexPort(port));
  }
  void Ini(const char* section, const char* key, const std::string& value) {
    platform::WriteIniString(section, key, value, user / "Remote.ini");
  }
  std::string Ini(const char* section, const char* key) {
    return platform::ReadIniString(section, key, "", user / "Remote.ini");
  }

  // Builds the application and runs the main window's load: an interactive
  // start (reading the whole table) or an automation start.
  mainwin::Application& Start(bool automation = false) {
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    if (!serial_path.empty()) app->settings().SaveSetting("Ports", "1", serial_path);
    app->state().Auto_Start = automation;
    app->state().Full_Refresh = !automation;
    app->remote().Load();
    return *app;
  }

  devsim::ParamTable DeviceTable() const {
    return devsim::CurrentTable(device->state().table, device->config());
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  testsupport::LinkTempDir dir;
  std::filesystem::path program = dir.path();
  std::filesystem::path user = dir.path() / "user";
  // Held from choice to use, so no other process takes them meanwhile.
  testsupport::HeldPort listening;
  testsupport::HeldPort refusing;
  std::uint16_t listen_port = listening.port();
  std::string serial_path;
  std::unique_ptr<devsim::Device> device;
  std::unique_ptr<devsim::TcpServer> server;
  std::unique_ptr<devsim::PtyTransport> pty;
  std::unique_ptr<mainwin::Application> app;
};

}  // namespace appbench
