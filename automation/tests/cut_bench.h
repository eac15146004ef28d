// The bench on which a break from another connection cuts a running
// operation: a program wired as remote is, client a running the exchange, b
// breaking it with the program's own break (its ping answered at once by an
// in-process network, its pause on the virtual clock), c calling beside it,
// and the simulated programmer, whose trace shows what reached it.
#pragma once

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
#include "tests/support/echo_net.h"
#include "tests/support/file_bytes.h"
#include "tests/support/trace_bytes.h"

namespace cutbench {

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

inline void PrintTo(const Exchange& x, std::ostream* os) { *os << x.name; }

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

// A call served beside the cut operation: refused "Busy", nothing sent.
inline void Expect_Busy_Beside(const Answer& an) {
  EXPECT_FALSE(an.result) << an.method;
  EXPECT_EQ(an.text, "Busy") << an.method;
  EXPECT_EQ(an.sent, "") << an.method;
}

struct Plan {
  bool cut = false;
  // The break comes as soon as the device took this many of the host's
  // bursts, or (burst 0) this long after the exchange began.
  int burst = 1;
  platform::Millis at = 0;
  // Or (burst -1) as soon as the device took these bytes, or this long after.
  std::string upon;
  platform::Millis upon_after = 0;
  platform::Millis alone_ms = 0;
  // Called by other clients as soon as the device took the first bytes.
  std::vector<Request> beside;
  // Called by other clients during the break's pause.
  std::vector<Request> during_pause;
  // Called by other clients as soon as the device took the first attention
  // key after the break: they are served inside the reset after the cut.
  std::vector<Request> in_reset;
  // Delivered with the break: its ping serves them (a comm_break among them
  // is client d's).
  std::vector<Request> with_break;
  // Called by other clients while a box that opened after the break's
  // answer stands open.
  std::vector<Request> in_box;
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
  std::vector<Answer> with_break, in_box;
};

// The methods that only read what their client holds.
inline bool Reader(const std::string& m) {
  return m == "status" || m == "END_status" || m == "select_status" || m == "univ_cmd2_status";
}

// What the device took after a break is only resets: the rest of a reset
// under way when the break came, then the failure exit's; attempts of the
// attention key, each followed by some of the mode switches a reset sends
// to this device, in their order, and the "@" owed for an end mark the
// device sent.
inline ::testing::AssertionResult Only_Resets(const std::string& after, const std::string& reset) {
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

// How often a reset went out whole in what Only_Resets accepts: an
// attention key the device answered, so that mode switches followed it
// (every attention, for a device a reset sends no switch to). A cut's end
// resets the device once; a second reset would only repeat it.
inline std::size_t Whole_Resets(const std::string& after, const std::string& reset) {
  const std::string sent = testsupport::Unescape(after);
  const bool switches = testsupport::Unescape(reset).size() > 1;
  std::size_t n = 0;
  for (std::size_t at = sent.find('\x1b'); at != std::string::npos;
       at = sent.find('\x1b', at + 1)) {
    const std::size_t next = sent.find_first_not_of('@', at + 1);
    if (!switches || (next != std::string::npos && sent[next] != '\x1b')) ++n;
  }
  return n;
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
    d = objects->Create("remote_class11", ":1.14");
    EXPECT_FALSE(Call(r, "qsv_exec", {S(""), S("1")}));
    r_text = Status(r);
    // The program's own break: its ping waits on the loop for the echo,
    // then it pauses serving nothing.
    net = std::make_unique<testsupport::EchoNet>(*loop);
    app->Use_Icmp_Opener(net->Opener());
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
      const std::uint64_t who = Reader(m) ? r : m == "comm_break" ? d : c;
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
      if (!p.with_break.empty()) loop->Post([&] { Calls(p.with_break, o.with_break); });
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
    platform::Timer later(*loop);
    later.OnTick = [&] {
      later.SetEnabled(false);
      loop->Post(the_break);
    };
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
        if (p.upon_after > 0) {
          later.SetInterval(p.upon_after);
          later.SetEnabled(true);
        } else {
          loop->Post(the_break);
        }
      }
    };
    boxes.while_open = [&](const platform::ShownBox&) {
      if (answered) Calls(p.in_box, o.in_box);
    };
    if (p.cut && p.burst == 0) {
      later.SetInterval(p.at);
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
    boxes.while_open = nullptr;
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

  std::uint64_t a = 0, b = 0, c = 0, r = 0, d = 0;
  std::string r_text;
  platform::Millis break_end = 0;
  bool under_way = false;
  HostBytes bytes;
  std::unique_ptr<std::ostream> out;
  std::unique_ptr<devsim::Trace> trace;
  std::unique_ptr<testsupport::EchoNet> net;
};

inline std::string Bulk(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 23);
  return s;
}

// A folder-tree device with QIM folders; its functions take 3 s.
inline devsim::Config Tree_Device() {
  devsim::Config c = automation::testing::WiredBench::Saving_Device('C', 2);
  c.file_system = "Q\\G\\M\\F.BIN\nQ\\RUN.QSV\nD\\OLD.BIN\n";
  c.functions.run_ms = 3000;
  return c;
}

// A device with one-level modules, whose file area the file methods use.
inline devsim::Config Area_Device() {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.functions.run_ms = 3000;
  return c;
}

// The device pauses in the middle of every file it sends.
inline devsim::Config Pausing(devsim::Config c) {
  c.read_pause.ms = 2000;
  c.read_pause.after_block = 8;
  return c;
}

inline fs::path Host(CutBench& t, const char* name) { return t.dir.path() / name; }

// A host file to write to the device, stamped with one fixed time: runs
// compare what the device took.
inline void Host_File(CutBench& t, const char* name) {
  const fs::path p = Host(t, name);
  std::ofstream(p, std::ios::binary) << Bulk(40000);
  const std::chrono::sys_seconds stamp{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}};
  fs::last_write_time(p, std::chrono::file_clock::from_sys(stamp));
}

// A window operation whose question is the only box of a run that went
// well; what it told is the box after that.
inline std::string Last_Box(CutBench& t) {
  return t.boxes.shown.size() > 1 ? t.boxes.shown.back().text : std::string();
}

// The operator's ERASE, in an interactive start: what it told is the last
// box after the question. Over RS-232C a run that went well tells nothing
// more.
inline Exchange Window_Erase(Road road) {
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
inline void Slow_Answer(CutBench& t, const char* key) {
  t.device->Inject(devsim::ReplyFault{key, 0, devsim::ReplyFault::Action::kSplit, 3000});
}

// The operator's steps in the modal form the hook opens, once it stands.
inline void In_Modal(CutBench& t, std::function<void()>& show, std::function<void()> act) {
  show = [&t, open = show, act = std::move(act)] {
    t.loop->Post(act);
    open();
  };
}

// The main window on the tab that holds the operation's button.
inline void On_Tab(CutBench& t, int tab) {
  t.app->remote().Show();
  t.app->remote().SSTab1.SetTab(tab);
}

// A window operation that asks nothing and tells nothing when it went well.
inline std::string Any_Box(CutBench& t) {
  return t.boxes.shown.empty() ? std::string() : t.boxes.shown.back().text;
}

// The operator clicks Clear Buffer. Over TCP the clear is handed off and the
// window waits for its completion.
inline Exchange Window_Clear(Road road) {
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
inline const std::string& Marks_Bulk() {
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
inline const std::string& Plain_Bulk() {
  static const std::string bulk = Bulk(40000);
  return bulk;
}

// The reads of a device file with the given contents; pausing, the device
// pauses in the middle of it.
using Contents = const std::string& (*)();

inline Exchange File_Area_Read(Contents file, bool pausing) {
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

inline Exchange Full_Path_Read(Contents file, bool pausing) {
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

inline Exchange Qim_Folder_Save(Contents file, bool pausing) {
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
inline Exchange Window_Purge(const char* name, devsim::Config (*device)(), int tab,
                             const char* command, platform::CommandButton mainwin::Remote::*button,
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

}  // namespace cutbench
