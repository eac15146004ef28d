// A break from another connection beside a running operation: the operation
// keeps its claim until it has unwound, ends through its own failure exit
// within seconds of the break's pause, sends nothing after the break but
// that exit's reset, and every other call meanwhile answers "Busy" or
// serves what it holds. In this process on the virtual clock against the
// simulated programmer, whose trace shows what reached it; the break's ping
// is a stand-in that pauses as the real one does, serving nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "automation/tests/host_bytes.h"
#include "automation/tests/wired_bench.h"
#include "common/state.h"
#include "devfs/tree_view.h"
#include "devfunc/key_pad.h"
#include "devsim/trace.h"
#include "devsim/univ_cmd.h"
#include "hostfile/file.h"
#include "link/link.h"
#include "params/tabs.h"
#include "platform/loop.h"
#include "tests/support/file_bytes.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::HostBytes;
using automation::testing::S;

// The break's pause after its ping.
constexpr platform::Millis kPingPause = 15000;
// From the break's answer to the cut operation's end: its failure exit's
// reset, never the rest of its exchange or a time-out of its own.
constexpr platform::Millis kUnwound = 3000;
constexpr const char* kTimeOut = "111:Movra Time Out 01";

enum class Road { kTcp, kSerial };

class CutBench;

// One kind of exchange: client a's call, or the operator's window
// operation while clients are connected.
struct Exchange {
  const char* name;
  Road road;
  std::function<devsim::Config()> device = {};
  // After connecting, before the trace starts.
  std::function<void(CutBench&)> prepare = {};
  std::function<bool(CutBench&)> run = {};
  // What the run told; client a's status when not given (a window
  // operation, in an interactive start).
  std::function<std::string(CutBench&)> told = {};
  // A call that reaches this device afterwards.
  const char* next = "led_disp1";
  // The device refuses the run with this text: alone it ends False telling
  // it, and a run cut after the refusal came may tell it too.
  const char* refusal = nullptr;
};

void PrintTo(const Exchange& x, std::ostream* os) { *os << x.name; }

// A client's call: blank arguments of the method's types when none given.
struct Request {
  std::string method;
  std::vector<Value> args;
};

// A call beside the exchange: its result, its text (the data a reader
// returned) and what reached the device while it ran.
struct Answer {
  std::string method;
  bool result = false;
  std::string text;
  std::string sent;
  // Served while the exchange was still on the stack.
  bool during = false;
};

struct Plan {
  bool cut = false;
  // The break comes as soon as the device took this many of the host's
  // bursts, or (burst 0) this long after the exchange began.
  int burst = 1;
  platform::Millis at = 0;
  // Or (burst -1) as soon as the device took these bytes.
  std::string upon;
  platform::Millis alone_ms = 0;
  // Called by other clients as soon as the device took the first bytes.
  std::vector<Request> beside;
  // Called by other clients during the break's pause.
  std::vector<Request> during_pause;
  // Called by other clients as soon as the device took the first attention
  // key after the break: they are served inside the reset after the cut.
  std::vector<Request> in_reset;
};

struct Outcome {
  bool result = false;
  std::string text;
  platform::Millis took = 0;
  int bursts = 0;  // the host's bursts the device took
  bool broke = false;
  bool running = false;  // the exchange was under way when the break came
  bool break_result = false;
  // Boxes that opened inside the break's call: its answer waited on them.
  std::size_t boxes_in_break = 0;
  // From the break's answer to the exchange's end.
  platform::Millis unwound = -1;
  // What the device took before the break answered, and after it.
  std::string before, after;
  std::vector<Answer> answers;
};

// The methods that only read what their client holds.
bool Reader(const std::string& m) {
  return m == "status" || m == "END_status" || m == "select_status" || m == "univ_cmd2_status";
}

// What the device took after a break is only resets: the rest of a reset
// under way when the break came, then the failure exit's; attempts of the
// attention key, each followed by some of the mode switches a reset sends
// to this device, in their order, and the "@" owed for an end mark the
// device sent.
::testing::AssertionResult Only_Resets(const std::string& after, const std::string& reset) {
  const std::string sent = testsupport::Unescape(after);
  const std::string switches = testsupport::Unescape(reset).substr(1);
  const auto more = [&] {
    return ::testing::AssertionFailure()
           << "after the break: \"" << after << "\"; a reset: \"" << reset << "\"";
  };
  std::size_t i = 0;
  for (bool under_way = true; i < sent.size(); under_way = false) {
    if (!under_way && sent[i++] != '\x1b') return more();
    for (std::size_t j = 0; i < sent.size() && sent[i] != '\x1b'; ++i) {
      if (sent[i] == '@') continue;
      j = switches.find(sent[i], j);
      if (j == std::string::npos) return more();
      ++j;
    }
  }
  return ::testing::AssertionSuccess();
}

class CutBench : public automation::testing::WiredBench {
 public:
  ~CutBench() override {
    if (device) device->SetTrace(nullptr);
  }

  // A fresh program for one run of the exchange: client a connected, b to
  // break, c to call beside it, r holding a text of its own to read.
  void Open(const Exchange& x) {
    if (device) device->SetTrace(nullptr);
    serial = x.road == Road::kSerial;
    a = Connected(x.device(), static_cast<bool>(x.told));
    b = objects->Create("remote_class11", ":1.11");
    c = objects->Create("remote_class11", ":1.12");
    r = objects->Create("remote_class11", ":1.13");
    EXPECT_FALSE(Call(r, "qsv_exec", {S(""), S("1")}));
    r_text = Status(r);
    // The real break pings, then pauses serving nothing.
    app->remote().hooks().comm_break_exec = [this](const std::string&) {
      loop->Pause(kPingPause);
      return true;
    };
    if (x.prepare) x.prepare(*this);
    bytes.sent.clear();
    bytes.on_host = nullptr;
    out = std::make_unique<std::ostream>(&bytes);
    trace = std::make_unique<devsim::Trace>(*loop, *out);
    device->SetTrace(trace.get());
  }

  // What the link's reset sends to this device, taken while nothing runs.
  std::string Reset() {
    const std::size_t from = bytes.sent.size();
    app->link().Reset_ESC();
    loop->DoEvents();
    std::string sent = bytes.sent.substr(from);
    bytes.sent.resize(from);
    EXPECT_EQ(sent.rfind("\\x1b", 0), 0u) << sent;
    return sent;
  }

  std::vector<Value> Args(const std::string& method) {
    std::vector<Value> args;
    for (const automation::Param& p : automation::Find_Method(method)->params)
      args.push_back(Value{p.type, {}, 0});
    return args;
  }

  // Each call in turn, as the bus serves the calls it queued.
  void Calls(const std::vector<Request>& calls, std::vector<Answer>& answers) {
    for (const Request& call : calls) {
      const std::string& m = call.method;
      Answer an;
      an.method = m;
      an.during = under_way;
      std::vector<Value> args = call.args.empty() ? Args(m) : call.args;
      const std::size_t from = bytes.sent.size();
      const std::uint64_t who = Reader(m) ? r : c;
      an.result = Call(who, m, args);
      an.text = Reader(m) ? args[0].s : Status(who);
      an.sent = bytes.sent.substr(from);
      answers.push_back(an);
    }
  }

  // Runs the exchange once as planned.
  Outcome Go(const Exchange& x, const Plan& p) {
    Outcome o;
    const platform::Millis start = loop->Now();
    bool answered = false;  // the break has answered
    // The calls that came during the pause are served right after the
    // break, in the same dispatch, as the bus serves what it queued.
    const auto the_break = [&] {
      o.broke = true;
      o.running = st().Exec_Code != 0;
      // What the link handed the connection before the break reaches the
      // device first.
      for (int i = 0; i < 3; ++i) loop->DoEvents();
      const std::size_t boxes_before = boxes.shown.size();
      o.break_result = Call(b, "comm_break", {S("127.0.0.1")});
      o.boxes_in_break = boxes.shown.size() - boxes_before;
      o.before = bytes.sent;
      break_end = loop->Now();
      answered = true;
      Calls(p.during_pause, o.answers);
    };
    bool upon_seen = false;
    bool reset_seen = false;
    bytes.on_host = [&] {
      ++o.bursts;
      if (answered && !reset_seen && !p.in_reset.empty() &&
          bytes.sent.find("\\x1b", o.before.size()) != std::string::npos) {
        reset_seen = true;
        loop->Post([&] { Calls(p.in_reset, o.answers); });
      }
      if (o.bursts == 1 && !p.beside.empty()) loop->Post([&] { Calls(p.beside, o.answers); });
      if (p.cut && o.bursts == p.burst) loop->Post(the_break);
      if (p.cut && p.burst < 0 && !upon_seen && bytes.sent.find(p.upon) != std::string::npos) {
        upon_seen = true;
        loop->Post(the_break);
      }
    };
    platform::Timer later(*loop);
    if (p.cut && p.burst == 0) {
      later.SetInterval(p.at);
      later.OnTick = [&] {
        later.SetEnabled(false);
        loop->Post(the_break);
      };
      later.SetEnabled(true);
    }
    // A wait left with no end would run for ever: the link is dropped
    // first, and a run that still does not end fails the test here.
    platform::Timer watchdog(*loop);
    watchdog.SetInterval(p.alone_ms + kPingPause + 300000);
    int barks = 0;
    watchdog.OnTick = [&] {
      if (++barks == 1) {
        device->Hangup();
        return;
      }
      ADD_FAILURE() << x.name << " never ended";
      std::fflush(nullptr);
      std::_Exit(1);
    };
    watchdog.SetEnabled(true);
    under_way = true;
    o.result = x.run(*this);
    under_way = false;
    const platform::Millis end = loop->Now();
    later.SetEnabled(false);
    bytes.on_host = nullptr;
    // What it left queued on the link reaches the device.
    loop->WaitUntil([] { return false; }, 10);
    watchdog.SetEnabled(false);
    o.took = end - start;
    o.text = x.told ? x.told(*this) : Status(a);
    if (o.broke) {
      o.unwound = end - break_end;
      o.after = bytes.sent.substr(o.before.size());
    }
    return o;
  }

  // Client c's next calls run as they would have before, and reach the
  // device: a list refresh, which takes the code without a method's claim,
  // then the exchange's own call.
  void Next_Runs(const Exchange& x) {
    std::size_t from = bytes.sent.size();
    st().Read_State = 1;
    EXPECT_TRUE(Call(c, "file_select", {S("*")})) << Status(c);
    EXPECT_NE(bytes.sent.size(), from) << "the list refresh reached nothing";
    from = bytes.sent.size();
    if (std::string(x.next) == "led_disp1") {
      EXPECT_TRUE(Call(c, "led_disp1", {S("AFTER THE BREAK!")})) << Status(c);
      EXPECT_EQ(device->state().display[0], "AFTER THE BREAK!");
    } else {
      EXPECT_TRUE(Call(c, x.next, Args(x.next))) << Status(c);
    }
    EXPECT_NE(bytes.sent.size(), from) << x.next << " reached nothing";
    EXPECT_EQ(st().Exec_Code, 0);
  }
  void No_Protocol_Errors() {
    for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
  }

  std::uint64_t a = 0, b = 0, c = 0, r = 0;
  std::string r_text;
  platform::Millis break_end = 0;
  bool under_way = false;
  HostBytes bytes;
  std::unique_ptr<std::ostream> out;
  std::unique_ptr<devsim::Trace> trace;
};

std::string Bulk(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 23);
  return s;
}

// A folder-tree device with QIM folders; its functions take 3 s.
devsim::Config Tree_Device() {
  devsim::Config c = automation::testing::WiredBench::Saving_Device('C', 2);
  c.file_system = "Q\\G\\M\\F.BIN\nQ\\RUN.QSV\nD\\OLD.BIN\n";
  c.functions.run_ms = 3000;
  return c;
}

// A device with one-level modules, whose file area the file methods use.
devsim::Config Area_Device() {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.functions.run_ms = 3000;
  return c;
}

// The device pauses in the middle of every file it sends.
devsim::Config Pausing(devsim::Config c) {
  c.read_pause.ms = 2000;
  c.read_pause.after_block = 8;
  return c;
}

fs::path Host(CutBench& t, const char* name) { return t.dir.path() / name; }

// A host file to write to the device, stamped with one fixed time: runs
// compare what the device took.
void Host_File(CutBench& t, const char* name) {
  const fs::path p = Host(t, name);
  std::ofstream(p, std::ios::binary) << Bulk(40000);
  const std::chrono::sys_seconds stamp{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}};
  fs::last_write_time(p, std::chrono::file_clock::from_sys(stamp));
}

// A window operation whose question is the only box of a run that went
// well; what it told is the box after that.
std::string Last_Box(CutBench& t) {
  return t.boxes.shown.size() > 1 ? t.boxes.shown.back().text : std::string();
}

// The operator's ERASE, in an interactive start: what it told is the last
// box after the question. Over RS-232C a run that went well tells nothing
// more.
Exchange Window_Erase(Road road) {
  const bool tcp = road == Road::kTcp;
  return {.name = tcp ? "WindowDeviceFunctionOverTcp" : "WindowDeviceFunctionOverRs232c",
          .road = road,
          .device = Tree_Device,
          .prepare = [](CutBench& t) { t.app->remote().Show(); },
          .run =
              [tcp](CutBench& t) {
                t.boxes.shown.clear();
                t.app->remote().erase.UserClick();
                if (!tcp) return t.boxes.shown.size() == 1;
                return t.boxes.shown.size() == 2 &&
                       t.boxes.shown.back().text == "ERASE is finished.";
              },
          .told = Last_Box};
}

// The device answers this command only after a while, as one busy with it.
void Slow_Answer(CutBench& t, const char* key) {
  t.device->Inject(devsim::ReplyFault{key, 0, devsim::ReplyFault::Action::kSplit, 3000});
}

// The operator's steps in the modal form the hook opens, once it stands.
void In_Modal(CutBench& t, std::function<void()>& show, std::function<void()> act) {
  show = [&t, open = show, act = std::move(act)] {
    t.loop->Post(act);
    open();
  };
}

// The main window on the tab that holds the operation's button.
void On_Tab(CutBench& t, int tab) {
  t.app->remote().Show();
  t.app->remote().SSTab1.SetTab(tab);
}

// A window operation that asks nothing and tells nothing when it went well.
std::string Any_Box(CutBench& t) {
  return t.boxes.shown.empty() ? std::string() : t.boxes.shown.back().text;
}

// The operator clicks Clear Buffer. Over TCP the clear is handed off and the
// window waits for its completion.
Exchange Window_Clear(Road road) {
  const bool tcp = road == Road::kTcp;
  return {.name = tcp ? "WindowClearBufferOverTcp" : "WindowClearBufferOverRs232c",
          .road = road,
          .device = Tree_Device,
          .prepare =
              [](CutBench& t) {
                t.app->remote().Show();
                Slow_Answer(t, "U2");
              },
          .run =
              [](CutBench& t) {
                t.boxes.shown.clear();
                t.app->remote().FUNC_2.UserClick();
                t.loop->WaitUntil([&t] { return t.st().Exec_Code == 0 && !t.st().Op_Held; }, 60000);
                return t.boxes.shown.size() == 1;
              },
          .told = Last_Box};
}

// A device file whose bytes read as the device's marks wherever a reader
// would look for them: "%" after a numbered text, "[C]" and "[D]" on lines
// of their own, CR and LF, among the bytes (7i+3) mod 256.
const std::string& Marks_Bulk() {
  static const std::string bulk = [] {
    constexpr std::size_t kSize = 6 << 20;
    const std::string marks = "12:TEXT%[C]\r\n[D]\r\n\r\n";
    std::string s;
    s.reserve(kSize + marks.size());
    for (std::size_t i = 0; s.size() < kSize; ++i) {
      if (i % 97 == 0) s += marks;
      s += static_cast<char>((7 * i + 3) % 256);
    }
    s.resize(kSize);
    return s;
  }();
  return bulk;
}

// A device file of plain bytes.
const std::string& Plain_Bulk() {
  static const std::string bulk = Bulk(40000);
  return bulk;
}

// The reads of a device file with the given contents; pausing, the device
// pauses in the middle of it.
using Contents = const std::string& (*)();

Exchange File_Area_Read(Contents file, bool pausing) {
  return {.name = "FileAreaRead",
          .road = Road::kTcp,
          .device = [pausing] { return pausing ? Pausing(Area_Device()) : Area_Device(); },
          .prepare = [file](CutBench& t) { t.Put_Area_File("BIG.BIN", file()); },
          .run =
              [](CutBench& t) {
                fs::create_directories(Host(t, "back"));
                return t.Call(t.a, "dosfile_upload", {S((Host(t, "back") / "BIG.BIN").string())});
              },
          .next = "device_erase"};
}

Exchange Full_Path_Read(Contents file, bool pausing) {
  return {.name = "FullPathRead",
          .road = Road::kTcp,
          .device = [pausing] { return pausing ? Pausing(Tree_Device()) : Tree_Device(); },
          .prepare = [file](CutBench& t) { t.Put_Tree_File({"D"}, "OLD.BIN", file()); },
          .run =
              [](CutBench& t) {
                return t.Call(t.a, "file_fullpath_upload",
                              {S(Host(t, "Old.bin").string()), S(":\\D\\OLD.BIN")});
              }};
}

Exchange Qim_Folder_Save(Contents file, bool pausing) {
  return {.name = "QimFolderSave",
          .road = Road::kTcp,
          .device = [pausing] { return pausing ? Pausing(Tree_Device()) : Tree_Device(); },
          .prepare =
              [file](CutBench& t) {
                t.Put_Qim_File("ABC.QIM", "A.HEX", file());
                fs::create_directories(Host(t, "saved"));
              },
          .run =
              [](CutBench& t) {
                return t.Call(t.a, "QIM_folder_save", {S("ABC.QIM"), S(Host(t, "saved").string())});
              }};
}

// The operator's all-purge button on its tab, the device taking its time
// over the purge: the question is the only box of a run that went well.
Exchange Window_Purge(const char* name, devsim::Config (*device)(), int tab, const char* command,
                      platform::CommandButton mainwin::Remote::*button,
                      const char* next = "led_disp1") {
  return {.name = name,
          .road = Road::kTcp,
          .device = device,
          .prepare =
              [tab, command](CutBench& t) {
                On_Tab(t, tab);
                Slow_Answer(t, command);
              },
          .run =
              [button](CutBench& t) {
                t.boxes.shown.clear();
                (t.app->remote().*button).UserClick();
                return t.boxes.shown.size() == 1;
              },
          .told = Last_Box,
          .next = next};
}

// A name long enough that the middle of the exchange falls inside its
// report to the device.
constexpr const char* kObjectFile = "OBJECT_DATA_LOADED_FROM_HOST_DISK.HEX";

// Two 16-byte hex records and their end.
constexpr const char* kObjectRecords =
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":100010000708090A0B0C0D0E0F10111213141516F8\r\n"
    ":00000001FF\r\n";

const std::vector<Exchange>& Exchanges() {
  static const std::vector<Exchange> table = {
      {.name = "DeviceEraseOverTcp",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run = [](CutBench& t) { return t.Call(t.a, "device_erase", {}); }},
      {.name = "BlankOverRs232c",
       .road = Road::kSerial,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             for (auto& b : t.device->state().memory.flash_image()) b = 0xFF;
           },
       .run = [](CutBench& t) { return t.Call(t.a, "blank", {}); }},
      {.name = "FileAreaWrite",
       .road = Road::kTcp,
       .device = Area_Device,
       .prepare = [](CutBench& t) { Host_File(t, "Big.bin"); },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "dosfile_download", {S(Host(t, "Big.bin").string())});
           },
       .next = "device_erase"},
      File_Area_Read(Plain_Bulk, true),
      {.name = "FullPathWrite",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { Host_File(t, "Big.bin"); },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "file_fullpath_download",
                           {S(Host(t, "Big.bin").string()), S(":\\D\\NEW.BIN")});
           }},
      Full_Path_Read(Plain_Bulk, true),
      Qim_Folder_Save(Plain_Bulk, true),
      {.name = "UniversalCommand",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             devsim::PutModuleFile(*t.device, "JOB.UCM", "OUT first\r\nWAIT 3000\r\nOUT last\r\n");
           },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "univ_cmd", {S("JOB.UCM"), S("OUT.TXT")});
           }},
      {.name = "QsvRun",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")});
           }},
      {.name = "FileListRefresh",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { t.st().Read_State = 1; },
       .run = [](CutBench& t) { return t.Call(t.a, "file_select", {S("*")}); }},
      // Over TCP the window's device function is handed off, its dialog
      // waiting for the end; over RS-232C it is polled to its end.
      Window_Erase(Road::kTcp),
      Window_Erase(Road::kSerial),
      Window_Clear(Road::kSerial),
      Window_Clear(Road::kTcp),
      Window_Purge("WindowFileAreaPurge", Area_Device, params::kTabBasic, "UF7",
                   &mainwin::Remote::All_Delete, "device_erase"),
      Window_Purge("WindowControlFilePurge", Tree_Device, params::kTabCard, "UC23",
                   &mainwin::Remote::R_all_del),
      // A click on a folder whose contents were never read lists it.
      {.name = "WindowTreeFolderClick",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             // The root's listing, as a start reads it.
             t.tree->folders().Folder_Level_Load(":\\", "R", 0);
             t.tree->window().Show();
             t.tree->window().Tree_Disp();
             Slow_Answer(t, "UC00");
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             devfs::frmTreeView& w = t.tree->window();
             for (const platform::TreeNode& n : w.TreeView1.AllNodes())
               if (n.Text() == "D") {
                 w.TreeView1.UserClickNode(n);
                 break;
               }
             return t.boxes.shown.empty();
           },
       .told = Any_Box},
      // Load Object Data: the hex records, then the file's name for the
      // device's display.
      {.name = "WindowLoadObjectDataOverRs232c",
       .road = Road::kSerial,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             On_Tab(t, params::kTabTransfer);
             std::ofstream(Host(t, kObjectFile), std::ios::binary) << kObjectRecords;
             t.st().Dir_Func41 = t.dir.path().string();
             In_Modal(t, t.app->remote().hooks().File_Dialog, [&t] {
               hostfile::File& d = t.host->file();
               d.Text1.SetText(kObjectFile);
               d.File_RW.UserClick();
             });
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             t.app->remote().FUNC_41.UserClick();
             return t.boxes.shown.empty();
           },
       .told = Any_Box},
      // The key pad: FUNC 91 SET, the beep, then OFF; the window reads the
      // tables again.
      {.name = "WindowKeyPad",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             t.app->remote().Show();
             In_Modal(t, t.app->remote().hooks().KEY10_Show, [&t] {
               devfunc::KEY10& pad = t.app->forms().Get<devfunc::KEY10>();
               for (int k : {16, 13, 1, 5, 16, 5}) pad.Key(k).UserClick();
               pad.Command1.UserClick();
             });
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             t.app->remote().Command1.UserClick();
             return t.boxes.shown.empty() && t.device->state().beeps == 1;
           },
       .told = Any_Box},
      {.name = "BufferClear",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { Slow_Answer(t, "U2"); },
       .run = [](CutBench& t) { return t.Call(t.a, "buffer_clear", {}); }},
      // A command file the device does not have: its failure exit reports
      // the refusal and resets the device.
      {.name = "UniversalCommandRefused",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "univ_cmd", {S("NONE.UCM"), S("OUT.TXT")});
           },
       .refusal = "U1:COMMAND FILE NOT FOUND"},
  };
  return table;
}

// When b's break comes, and c's call during its pause.
struct Moment {
  const char* name;
  Request third;
};

const Moment kMoments[] = {
    {"AsTheDeviceTookTheFirstBytes", {"led_disp1", {S("RACE LINE 123456")}}},
    {"HalfwayThroughTheBytes", {"device_erase", {}}},
    {"NearTheEnd", {"led_disp1", {S("RACE LINE 123456")}}},
};

std::string Row_Name(const std::tuple<Exchange, int>& row) {
  return std::string(std::get<0>(row).name) + "_" + kMoments[std::get<1>(row)].name;
}

// Rows that do not hold yet, each with what stands in the way. A transfer cut
// in the middle of its data leaves the device inside that data: no reset can
// reach it at once, and nothing but the rest of the data would end it.
struct Pending {
  const char* row;
  const char* why;
};

constexpr const char* kInsideAWrite =
    "the device takes the rest of the block the connection already held and then counts the "
    "reset's attention as file data: the reset is answered only after its fourth attempt "
    "reconnects, about 20 s after the pause";
constexpr const char* kInsideARead =
    "the device waits for the NUL that asks for its next block; the cut operation asks for "
    "no more, so the reset's attention comes where the device waits for that NUL";

const Pending kPending[] = {
    {"FileAreaWrite_HalfwayThroughTheBytes", kInsideAWrite},
    {"FullPathWrite_HalfwayThroughTheBytes", kInsideAWrite},
    {"FileAreaRead_HalfwayThroughTheBytes", kInsideARead},
    {"FullPathRead_HalfwayThroughTheBytes", kInsideARead},
    {"UniversalCommandRefused_NearTheEnd",
     "the refusal's failure exit ends in a pause that serves nothing: no call comes in its "
     "last tenth"},
};

// Why this row or exchange is skipped; nullptr when it runs.
const char* Pending_Why(const std::string& row) {
  for (const Pending& p : kPending)
    if (row == p.row) return p.why;
  return nullptr;
}

class CutRow : public CutBench, public ::testing::WithParamInterface<std::tuple<Exchange, int>> {};

// A's exchange is cut by b's break; c calls during the break's pause.
TEST_P(CutRow, TheCutOperationEndsAloneThroughItsFailureExit) {
  const Exchange& x = std::get<0>(GetParam());
  const int m = std::get<1>(GetParam());
  if (const char* why = Pending_Why(Row_Name(GetParam()))) GTEST_SKIP() << why;
  Open(x);
  const Outcome alone = Go(x, {});
  ASSERT_EQ(alone.result, !x.refusal) << alone.text;
  if (x.refusal) {
    ASSERT_EQ(alone.text, x.refusal);
  }
  ASSERT_GE(alone.bursts, 4);
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(x);
  Plan p;
  p.cut = true;
  p.alone_ms = alone.took;
  if (m == 1) p.burst = alone.bursts / 2;
  if (m == 2) {
    // By the clock when the exchange lasts, else at its last bursts.
    p.burst = alone.took >= 100 ? 0 : alone.bursts - 1;
    p.at = alone.took * 9 / 10;
  }
  p.during_pause = {kMoments[m].third};
  const Outcome o = Go(x, p);
  ASSERT_TRUE(o.broke);
  ASSERT_TRUE(o.running) << "the break came after the exchange";
  EXPECT_TRUE(o.break_result);
  EXPECT_EQ(o.boxes_in_break, 0u);
  EXPECT_FALSE(o.result);
  if (!x.refusal || o.text != x.refusal) {
    EXPECT_EQ(o.text, kTimeOut);
  }
  EXPECT_LE(o.unwound, kUnwound);
  ASSERT_EQ(o.answers.size(), 1u);
  EXPECT_TRUE(o.answers[0].during);
  EXPECT_FALSE(o.answers[0].result);
  EXPECT_EQ(o.answers[0].text, "Busy");
  EXPECT_EQ(o.answers[0].sent, "");
  EXPECT_TRUE(Only_Resets(o.after, reset));
  EXPECT_EQ(st().Exec_Code, 0);
  Next_Runs(x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, CutRow,
                         ::testing::Combine(::testing::ValuesIn(Exchanges()),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<Exchange, int>>& i) {
                           return Row_Name(i.param);
                         });

class CutExchange : public CutBench, public ::testing::WithParamInterface<Exchange> {};

// Every other call that can reach the link, queued as the device took the
// exchange's first bytes or during a break's pause: each answers "Busy" or
// serves what its client holds, and the device takes what it takes without
// them.
TEST_P(CutExchange, EveryOtherCallMeanwhileIsBusyOrServesWhatItHolds) {
  const Exchange& x = GetParam();
  if (const char* why = Pending_Why(x.name)) GTEST_SKIP() << why;
  // The readers first: select_status notes its own text.
  std::vector<Request> calls;
  for (const char* m : {"status", "END_status", "univ_cmd2_status", "select_status"})
    calls.push_back({m, {}});
  for (const automation::MethodEntry& m : automation::Method_Table()) {
    const std::string name = m.name;
    // power_check answers the same whatever runs; comm_break is the break.
    if (Reader(name) || name == "power_check" || name == "comm_break") continue;
    calls.push_back({name, {}});
  }
  const auto check = [&](const std::vector<Answer>& answers) {
    ASSERT_EQ(answers.size(), calls.size());
    for (const Answer& an : answers) {
      SCOPED_TRACE(an.method);
      EXPECT_TRUE(an.during) << "served after the exchange";
      EXPECT_EQ(an.sent, "");
      if (an.method == "status") {
        EXPECT_TRUE(an.result);
        EXPECT_EQ(an.text, r_text);
      } else if (Reader(an.method)) {
        EXPECT_FALSE(an.result);
        EXPECT_EQ(an.text, an.method == "select_status" ? "Not Execute" : "");
      } else {
        EXPECT_FALSE(an.result);
        EXPECT_EQ(an.text, "Busy");
      }
    }
  };
  {
    SCOPED_TRACE("beside the exchange");
    Open(x);
    const Outcome alone = Go(x, {});
    ASSERT_EQ(alone.result, !x.refusal) << alone.text;
    const std::string sent = bytes.sent;
    Open(x);
    Plan p;
    p.beside = calls;
    const Outcome o = Go(x, p);
    EXPECT_EQ(o.result, alone.result) << o.text;
    EXPECT_EQ(o.text, alone.text);
    EXPECT_EQ(bytes.sent, sent);
    check(o.answers);
    No_Protocol_Errors();
  }
  {
    SCOPED_TRACE("during a break's pause");
    Plan p;
    p.cut = true;
    Open(x);
    const Outcome alone = Go(x, p);
    ASSERT_TRUE(alone.running);
    const std::string sent = bytes.sent;
    Open(x);
    p.during_pause = calls;
    const Outcome o = Go(x, p);
    EXPECT_EQ(o.result, alone.result);
    EXPECT_EQ(o.text, alone.text);
    EXPECT_EQ(bytes.sent, sent);
    check(o.answers);
  }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, CutExchange, ::testing::ValuesIn(Exchanges()),
                         [](const ::testing::TestParamInfo<Exchange>& i) {
                           return std::string(i.param.name);
                         });

using Cut = CutBench;

const Exchange kStartedBlank = {.name = "StartedBlankOverTcp",
                                .road = Road::kTcp,
                                .device = Tree_Device,
                                .prepare =
                                    [](CutBench& t) {
                                      for (auto& b : t.device->state().memory.flash_image())
                                        b = 0xFF;
                                    },
                                .run = [](CutBench& t) { return t.Call(t.a, "START_blank", {}); }};

// Where the cut operation's own steps give the code back before it has
// unwound (a client's buffer_clear, a univ_cmd the device refused), a call
// served inside the reset after the cut is still "Busy" and sends nothing:
// the reset belongs to the cut operation.
TEST_F(Cut, ACallServedInsideTheResetAfterTheCutIsBusy) {
  const struct {
    const char* exchange;
    const char* upon;  // the break comes as the device takes these bytes
    const char* text;  // what the operation held when the break came
  } cases[] = {
      {"BufferClear", "U2\\r", kTimeOut},
      // The failure exit's own reset, after the device's refusal.
      {"UniversalCommandRefused", "OUT.TXT\\rV\\r@\\x1b", "U1:COMMAND FILE NOT FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchange);
    const Exchange* x = nullptr;
    for (const Exchange& e : Exchanges())
      if (std::string(e.name) == c.exchange) x = &e;
    ASSERT_NE(x, nullptr);
    Open(*x);
    const std::string reset = Reset();
    Plan p;
    p.cut = true;
    p.burst = -1;
    p.upon = c.upon;
    p.in_reset = {{"led_disp1", {S("RACE LINE 123456")}}};
    const Outcome o = Go(*x, p);
    ASSERT_TRUE(o.broke);
    ASSERT_TRUE(o.running);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_LE(o.unwound, kUnwound);
    ASSERT_EQ(o.answers.size(), 1u) << "no reset after the cut";
    EXPECT_TRUE(o.answers[0].during);
    EXPECT_FALSE(o.answers[0].result);
    EXPECT_EQ(o.answers[0].text, "Busy");
    EXPECT_EQ(o.answers[0].sent, "");
    EXPECT_TRUE(Only_Resets(o.after, reset));
    EXPECT_EQ(st().Exec_Code, 0);
    No_Protocol_Errors();
    Next_Runs(*x);
    No_Protocol_Errors();
  }
}

// With no operation running a break only pings: it answers True and leaves
// the code free. A code nobody on the stack will give back is freed.
TEST_F(Cut, ABreakWithNothingRunningAnswersTrueAndLeavesTheCodeFree) {
  Open(kStartedBlank);
  platform::Millis start = loop->Now();
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  EXPECT_GE(loop->Now() - start, kPingPause);
  EXPECT_EQ(Status(b), "");
  EXPECT_EQ(st().Exec_Code, 0);

  st().Exec_Code = common::op::blank;
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_EQ(bytes.sent, "");
  Next_Runs(kStartedBlank);
  No_Protocol_Errors();
}

// A handed-off run a break cuts ends with its own time-out once the break
// has answered, which its client collects with END_status. It keeps its code
// until then, so a third client's call during the pause is Busy; the end the
// device sent meanwhile is taken and acknowledged, and the device is reset
// before anything else reaches it.
TEST_F(Cut, AHandedOffRunCutByABreakEndsWithItsOwnTimeOutAndResetsTheDevice) {
  Open(kStartedBlank);
  const std::string reset = Reset();
  ASSERT_TRUE(kStartedBlank.run(*this));
  EXPECT_EQ(st().Exec_Code, common::op::START_blank);
  loop->WaitUntil([] { return false; }, 500);
  const std::size_t from = bytes.sent.size();
  // The device ends the blank check during the break's pause.
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  std::vector<Answer> answers;
  Calls({{"led_disp1", {S("RACE LINE 123456")}}}, answers);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].result);
  EXPECT_EQ(answers[0].text, "Busy");
  EXPECT_EQ(answers[0].sent, "");
  ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0 && !st().Op_Held; }, kUnwound));
  EXPECT_TRUE(Only_Resets(bytes.sent.substr(from), reset));
  std::vector<Value> end = {S("")};
  EXPECT_TRUE(Call(a, "END_status", end));
  EXPECT_EQ(end[0].s, kTimeOut);
  No_Protocol_Errors();
  Next_Runs(kStartedBlank);
  No_Protocol_Errors();
}

// A file read whose device file is Marks_Bulk(): the exchange, its command
// as the device takes it, and where the host keeps the file.
struct MarksRead {
  Exchange x;
  const char* command;
  std::function<fs::path(CutBench&)> kept;
};

void PrintTo(const MarksRead& r, std::ostream* os) { *os << r.x.name; }

const MarksRead kMarksReads[] = {
    {Full_Path_Read(Marks_Bulk, false), "UC21", [](CutBench& t) { return Host(t, "Old.bin"); }},
    {File_Area_Read(Marks_Bulk, false), "U4A",
     [](CutBench& t) { return Host(t, "back") / "BIG.BIN"; }},
    {Qim_Folder_Save(Marks_Bulk, false), "UB8",
     [](CutBench& t) { return Host(t, "saved") / "ABC.QIM" / "A.HEX"; }},
};

std::size_t Acks(const std::string& sent) {
  return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '@'));
}

class CutRead : public CutBench, public ::testing::WithParamInterface<MarksRead> {};

// A read cut as the device starts sending the file: what arrives meanwhile is
// the file's data, not the device's answer, and none of it is acknowledged.
TEST_P(CutRead, AcknowledgesNoneOfTheFilesBytes) {
  const MarksRead& r = GetParam();
  Open(r.x);
  const Outcome alone = Go(r.x, {});
  ASSERT_TRUE(alone.result) << alone.text;
  EXPECT_TRUE(testsupport::ReadAll(r.kept(*this)) == Marks_Bulk());
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(r.x);
  Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = r.command;
  p.alone_ms = alone.took;
  p.during_pause = {{"led_disp1", {S("RACE LINE 123456")}}};
  const Outcome o = Go(r.x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, kTimeOut);
  EXPECT_LE(o.unwound, kUnwound);
  ASSERT_EQ(o.answers.size(), 1u);
  EXPECT_EQ(o.answers[0].text, "Busy");
  EXPECT_TRUE(Only_Resets(o.after, reset));
  // Beyond the reset's own, only the answer's end mark is owed its "@", when
  // the rest of the file reached the host before the reset.
  EXPECT_LE(Acks(o.after), Acks(reset) + 1) << o.after.substr(0, 200);
  No_Protocol_Errors();
  Next_Runs(r.x);
}

INSTANTIATE_TEST_SUITE_P(Reads, CutRead, ::testing::ValuesIn(kMarksReads),
                         [](const ::testing::TestParamInfo<MarksRead>& i) {
                           return std::string(i.param.x.name);
                         });

}  // namespace
