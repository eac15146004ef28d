// A HEX file from the host into the programmer and back, through the windows
// of `remote` as an operator clicks them: `remote` on a virtual X display
// against `movra-sim` over loopback TCP, each its own process, the clicks
// made by xdotool. The test waits in poll on the simulator's trace, which
// it reads through a FIFO while the simulator writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || name_of(x) == name_of(*e);
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A child process with stdout and stderr on one pipe.
class Child {
 public:
  Child(const std::string& path, std::vector<std::string> args,
        const std::vector<std::string>& extra_env = {}) {
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment(extra_env);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    if (posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Wait();
    if (fd_ >= 0) close(fd_);
  }
  bool Started() const { return pid_ > 0; }

  // Reads until text arrived, the output ended, or limit_ms passed.
  bool Read(const std::string& text, int limit_ms = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads one piece of output; false when none came within limit_ms.
  bool Read_Some(int limit_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, limit_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    output.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Reads to the end of the output and reaps the process.
  int Finish() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<std::size_t>(n));
    }
    return Wait();
  }
  int Wait() {
    if (pid_ <= 0) return status_;
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

bool On_Path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((fs::path(d) / name).c_str(), X_OK) == 0) return true;
  return false;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The simulator's trace, read from a FIFO as it is written.
class TraceFifo {
 public:
  explicit TraceFifo(const fs::path& path) {
    mkfifo(path.c_str(), 0600);
    // Open before the writer, or the writer's open would wait for ever.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~TraceFifo() {
    if (fd_ >= 0) close(fd_);
  }
  // The bytes one way ("H>D" or "D>H") from position `from` on, joined and
  // still escaped: the link sends and echoes some lines a character at a
  // time.
  std::string Joined(const std::string& way, std::size_t from = 0) const {
    std::string out;
    std::istringstream lines(text.substr(std::min(from, text.size())));
    const std::string tag = " " + way + " \"";
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(tag);
      if (at == std::string::npos || line.size() < at + tag.size() + 1) continue;
      out += line.substr(at + tag.size(), line.size() - at - tag.size() - 1);
    }
    return out;
  }
  // Reads until done() holds, or limit_ms.
  bool Wait_Until(const std::function<bool()>& done, int limit_ms = 60000) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Reads what is there now.
  void Drain() {
    char buf[65536];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
  }

  std::string text;

 private:
  int fd_ = -1;
};

class Display {
 public:
  explicit Display(const std::string& name) : name_(name) {}
  // Runs xdotool with args; its output.
  std::string Do(std::vector<std::string> args) const {
    Child x("xdotool", std::move(args), {"DISPLAY=" + name_});
    x.Finish();
    return x.output;
  }
  // The window whose title matches, or "" when none is on the screen.
  std::string Window(const std::string& title) const {
    std::string out = Do({"search", "--onlyvisible", "--name", title});
    return out.substr(0, out.find('\n'));
  }
  std::pair<int, int> Origin(const std::string& window) const {
    std::map<std::string, int> v;
    std::stringstream lines(Do({"getwindowgeometry", "--shell", window}));
    for (std::string l; std::getline(lines, l);) {
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos) v[l.substr(0, eq)] = std::atoi(l.c_str() + eq + 1);
    }
    return {v["X"], v["Y"]};
  }
  void Click(int x, int y) const {
    Do({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The buffer bytes an Intel HEX text gives, by address (types 00, 02, 04).
std::map<std::uint32_t, std::uint8_t> Hex_Bytes(const std::string& text) {
  std::map<std::uint32_t, std::uint8_t> out;
  std::uint32_t base = 0;
  std::stringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.size() < 11 || l[0] != ':') continue;
    auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(std::stoul(l.substr(1 + 2 * i, 2), nullptr, 16));
    };
    const std::uint32_t n = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
    if (type == 0)
      for (std::uint32_t i = 0; i < n; ++i)
        out[base + address + i] = static_cast<std::uint8_t>(byte(4 + i));
    else if (type == 2)
      base = (byte(4) << 8 | byte(5)) << 4;
    else if (type == 4)
      base = (byte(4) << 8 | byte(5)) << 16;
  }
  return out;
}

// Points on the main window and the dialog, in pixels from their top left
// corner, as the view lays them out on this display (the model's twips / 15
// inside the tab page).
constexpr int kFileTransferTab[] = {775, 21};
constexpr int kLoadObjectData[] = {98, 210};
constexpr int kSaveObjectData[] = {224, 210};
constexpr int kDialogFirstFile[] = {40, 62};
constexpr int kDialogName[] = {200, 35};
constexpr int kDialogOk[] = {263, 272};

TEST(HostFileProcess, HexFileGoesDownFromTheWindowsAndComesBackIdentical) {
  if (!On_Path("Xvfb") || !On_Path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "hostfile_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "host");
  fs::create_directories(dir / "back");

  // The data: made by GNU objcopy from random bytes.
  std::string raw(700, '\0');
  unsigned x = 12345;
  for (char& c : raw) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  std::ofstream(dir / "data.bin", std::ios::binary) << raw;
  const std::string objcopy = "objcopy -I binary -O ihex --change-addresses 0x100 '" +
                              (dir / "data.bin").string() + "' '" +
                              (dir / "host" / "DATA.HEX").string() + "'";
  ASSERT_EQ(std::system(objcopy.c_str()), 0);
  const std::string hex = ReadText(dir / "host" / "DATA.HEX");

  Child xvfb("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  // Xvfb names its display on the descriptor given, amid its other output.
  std::smatch number;
  const std::regex display_line("(^|\n)([0-9]+)\n");
  while (!std::regex_search(xvfb.output, number, display_line))
    ASSERT_TRUE(xvfb.Read_Some(20000)) << xvfb.output;
  const Display screen(":" + number[2].str());

  TraceFifo trace(dir / "sim.trace");
  Child sim(MOVRA_SIM_PATH,
            {"--kind", "P", "--gen", "0", "--tcp", "0", "--trace", (dir / "sim.trace").string()});
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;

  std::string ini = ReadText(SHIPPED_INI);
  auto set = [&ini](const std::string& key, const std::string& value) {
    ini = std::regex_replace(ini, std::regex(key + "=[^\r\n]*"), key + "=" + value);
  };
  char port_hex[16];
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  set("TARGET_ADDRESS_COMM", "1");
  set("TARGET_ADDRESS", "127.0.0.1");
  set("TARGET_ADDRESS_PORT", port_hex);
  std::ofstream(dir / "home" / "Remote.ini", std::ios::binary) << ini;
  // The dialog opens on the folders the operator used last.
  std::ofstream(dir / "home" / "registry.ini", std::ios::binary)
      << "[Dir]\r\nfunc41_file=" << (dir / "host").string()
      << "\r\nfunc42_file=" << (dir / "back").string() << "\r\nData_Pattern=*.hex\r\n";

  Child remote(REMOTE_PATH, {},
               {"DISPLAY=" + screen.name(), "QT_QPA_PLATFORM=xcb",
                "MOVRA_REMOTE_HOME=" + (dir / "home").string()});
  ASSERT_TRUE(remote.Started());
  // The start reads the table; the buttons come up once it is shown.
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("D>H").find("[C]") != std::string::npos;
  })) << remote.output;

  // Opens a dialog by its button on the File Transfer tab.
  auto open_dialog = [&](const int* button, const std::string& title) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      screen.Click(kFileTransferTab[0], kFileTransferTab[1]);
      screen.Click(button[0], button[1]);
      trace.Drain();
      const std::string w = screen.Window(title);
      if (!w.empty()) return w;
      poll(nullptr, 0, 250);
    }
    return std::string();
  };

  // Load Object Data: the file from the list, OK.
  const std::string load = open_dialog(kLoadObjectData, "Data Load from HD");
  ASSERT_FALSE(load.empty()) << remote.output;
  auto [lx, ly] = screen.Origin(load);
  screen.Click(lx + kDialogFirstFile[0], ly + kDialogFirstFile[1]);
  const std::size_t before_load = trace.text.size();
  screen.Click(lx + kDialogOk[0], ly + kDialogOk[1]);
  // The records went down and the programmer took the file's name.
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("D>H", before_load).find("UF6DATA.HEX\\r\\nU\\r\\n[C]") !=
           std::string::npos;
  })) << trace.text.substr(before_load);
  const std::string load_part = trace.Joined("H>D", before_load);
  EXPECT_NE(load_part.find("U41\\rU\\r"), std::string::npos) << load_part;
  // The file went out as it stands.
  std::string escaped;
  for (char c : hex)
    escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_NE(load_part.find(escaped), std::string::npos) << load_part;

  // Save Object Data: a name typed, OK; the dump comes back into a file.
  const std::string save = open_dialog(kSaveObjectData, "Data Save to HD");
  ASSERT_FALSE(save.empty()) << remote.output;
  auto [sx, sy] = screen.Origin(save);
  screen.Click(sx + kDialogName[0], sy + kDialogName[1]);
  screen.Do({"type", "BACK"});
  const std::size_t before_save = trace.text.size();
  screen.Click(sx + kDialogOk[0], sy + kDialogOk[1]);
  ASSERT_TRUE(trace.Wait_Until([&] {
    const std::string back = trace.Joined("D>H", before_save);
    const std::size_t dump = back.find("U42");
    return dump != std::string::npos && back.find("[C]", dump) != std::string::npos;
  })) << trace.text.substr(before_save);
  // The dialog closes once the file is complete.
  for (int i = 0; i < 80 && !screen.Window("Data Save to HD").empty(); ++i) {
    trace.Drain();
    poll(nullptr, 0, 250);
  }
  const fs::path back = dir / "back" / "BACK.HEX";
  ASSERT_TRUE(fs::exists(back)) << remote.output;

  // What came back holds the file's bytes where the file put them.
  const auto sent = Hex_Bytes(hex);
  const auto got = Hex_Bytes(ReadText(back));
  ASSERT_EQ(sent.size(), raw.size());
  for (const auto& [address, value] : sent) {
    auto it = got.find(address);
    ASSERT_NE(it, got.end()) << std::hex << address;
    ASSERT_EQ(it->second, value) << std::hex << address;
  }
}

}  // namespace
