// Receptions that count the device's bytes, refused by the device part way,
// through the operator's dialogs and through a client's methods of the
// program as it wires itself, on the virtual clock. Each ends within seconds
// with the device's text, its "%" acknowledged and the host's file as it
// was; bytes that only look like a refusal and go on are the file's, and a
// device that only pauses is waited for up to the operator's time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/tests/wired_bench.h"
#include "devsim/file_xfer_cmd.h"
#include "devsim/qim_cmd.h"
#include "hostfile/file.h"
#include "hostfile/host_file.h"
#include "hostfile/movra_file.h"
#include "hostfile/receive.h"
#include "link/link.h"
#include "tests/support/file_bytes.h"

// Named, so that its names stay its own in a unity batch.
namespace refused_receptions {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::S;
using testsupport::Listing;
using testsupport::ReadAll;
using testsupport::WriteAll;

const char kRefusal[] = "337:File Read Error";
const char kTimeOut[] = "111:Movra Time Out 01";
const char kUsersFile[] = "the user's file";
// The function time-out is minutes; a refusal ends within a few seconds.
constexpr platform::Millis kQuickly = 30000;

std::string Bytes(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return out;
}

std::vector<std::uint8_t> Vec(const std::string& s) { return {s.begin(), s.end()}; }

// Where the device stops: in place of its answer, or after this many bytes
// of the file.
struct Point {
  const char* what;
  long long after;  // -1: in place of the answer
  const char* expect;
};
const Point kPoints[] = {
    {"in place of the answer", -1, kRefusal}, {"right after the header", 0, kRefusal},
    {"after a block", 1024, kRefusal},        {"after two blocks", 2048, kRefusal},
    {"inside a block", 1500, kRefusal},
};

enum class Faults { kFileRead, kFolderSave };

class RefusedReceptions : public automation::testing::WiredBench {
 public:
  // One reception: the device it runs on, the file put there, how the
  // device refuses it, and the two roads to it.
  struct Reception {
    const char* what;
    devsim::Config config;
    const char* key;  // the command word, for a refusal in place of its answer
    Faults faults;
    std::function<void()> put;  // puts the device's file and the user's file
    fs::path kept;              // the user's file, which must stay as it was
    const char* method;         // the client's method ("" none)
    std::function<std::vector<Value>()> args;
    std::function<void()> window;  // the operator's save
  };

  static devsim::Config Device(char kind, int generation) {
    return Saving_Device(kind, generation);
  }

  std::vector<Reception> Receptions() {
    const fs::path f = folder / "F.BIN";
    auto area_file = [this, f](bool control) {
      return [this, f, control] {
        Put_Area_File("F.BIN", bytes, control);
        WriteAll(f, kUsersFile);
      };
    };
    auto file_args = [f] { return std::vector<Value>{S(f.string())}; };
    const fs::path qim = folder / "A.QIM";
    const fs::path log = folder / "LOG0001.TXT";
    auto put_log = [this, log] {
      Put_Only_Log("LOG0001.TXT", bytes);
      WriteAll(log, kUsersFile);
    };
    return {
        {"a flat device's file", Device('P', 0), "U4A", Faults::kFileRead, area_file(false), f,
         "dosfile_upload", file_args, [this] { Dialog("FUNC 44", "F.BIN"); }},
        {"a module file of the one-level kind", Device('D', 1), "U4A", Faults::kFileRead,
         area_file(false), f, "dosfile_upload", file_args, [this] { Dialog("FUNC 44", "F.BIN"); }},
        {"a control-area file", Device('D', 1), "U4D3", Faults::kFileRead, area_file(true), f,
         "ctrl_dosfile_upload", file_args, [this] { Dialog("FUNC 44", "F.BIN", true); }},
        {"the control module", Device('P', 0), "U4C", Faults::kFileRead,
         [this] {
           device->state().area.control_module = Vec(bytes);
           WriteAll(folder / "MOD.CM", kUsersFile);
         },
         folder / "MOD.CM", "", nullptr, [this] { Module_Dialog("MOD"); }},
        {"a log file", Device('P', 0), "UCA4", Faults::kFileRead, put_log, log, "logfile_upload",
         [log] { return std::vector<Value>{S(log.string())}; },
         [this] { Dialog("FUNC CA4", "LOG0001.TXT"); }},
        {"a file at a full device path", Device('C', 2), "UC21", Faults::kFileRead,
         [this, f] {
           Put_Tree_File({"Q", "G", "M"}, "F.BIN", bytes);
           WriteAll(f, kUsersFile);
         },
         f, "file_fullpath_upload",
         [f] {
           return std::vector<Value>{S(f.string()), S(":\\Q\\G\\M\\F.BIN")};
         },
         [this] {
           // The program was wired after its start: the operator's check
           // reads the device's folders into the tree anew.
           st().Full_Refresh = true;
           app->remote().Comm_Test_Click();
           for (platform::TreeNode& n : tree->window().TreeView1.AllNodes())
             if (n.Text() == "F.BIN") n.SetSelected(true);
           Dialog("FUNC C21", "F.BIN");
         }},
        {"a QIM folder", Device('C', 2), "UB8", Faults::kFolderSave,
         [this, qim] {
           Put_Qim_File("A.QIM", "F.BIN", bytes);
           fs::create_directories(qim);
           WriteAll(qim / "F.BIN", kUsersFile);
         },
         qim / "F.BIN", "QIM_folder_save",
         [this] {
           return std::vector<Value>{S("A.QIM"), S(folder.string())};
         },
         [this] { Dialog("FUNC B8", "A.QIM"); }},
        {"every log file", Device('P', 0), "UB8", Faults::kFolderSave, put_log, log,
         "logfile_allupload", [this] { return std::vector<Value>{S(folder.string())}; },
         [this] { Dialog("SAVE ALL LOG", ""); }},
    };
  }

  void Refuse(const Reception& r, const Point& p) {
    if (r.faults == Faults::kFileRead) {
      if (p.after < 0) {
        device->Inject(devsim::Refusal{r.key, kRefusal});
      } else {
        device->config().sends.refuse_after = p.after;
        device->config().sends.refuse_text = kRefusal;
      }
      return;
    }
    devsim::QimFaults& q = device->config().qim;
    q.refuse_text = kRefusal;
    if (p.after < 0) {
      q.refuse_entry = 1;
    } else {
      q.refuse_in_entry = 1;
      q.refuse_after = p.after;
    }
  }

  // The operator's save in the device-to-host dialog into the host folder.
  void Dialog(const std::string& func, const std::string& name, bool control = false) {
    st().Exec_Code = common::op::Window;
    st().Func_Name = func;
    st().Ctrl_Area = control;
    hostfile::MovraFile& d = host->movra_file();
    d.Show();
    d.Dir1.SetPath(folder.string());
    d.Text1.SetText(name);
    d.File_RW.UserClick();
    // The operator has the window back.
    if (d.IsLoaded()) {
      EXPECT_TRUE(d.File_RW.Enabled());
      d.Unload();
    }
    st().Exec_Code = 0;
    st().Ctrl_Area = false;
  }
  // The control module is named in the host-file dialog, which hands over.
  void Module_Dialog(const std::string& name) {
    st().Exec_Code = common::op::Window;
    st().Func_Name = "FUNC 4B";
    hostfile::File& d = host->file();
    d.Show();
    d.Dir1.SetPath(folder.string());
    d.Text1.SetText(name);
    d.File_RW.UserClick();
    st().Exec_Code = 0;
  }

  // What the save reported: the client's text, or the operator's last box.
  std::string Run(const Reception& r, std::uint64_t id, bool window) {
    if (window) {
      boxes.shown.clear();
      r.window();
      return boxes.shown.empty() ? std::string() : boxes.shown.back().text;
    }
    EXPECT_FALSE(Call(id, r.method, r.args()));
    return Status(id);
  }

  // An empty host folder, the device connected with the reception's file
  // and the user's file in place.
  std::uint64_t Fresh(const Reception& r) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::uint64_t id = Connected(r.config, true);
    r.put();
    return id;
  }

  fs::path folder = dir.path() / "host";
  std::string bytes = Bytes(3000);
};

TEST_F(RefusedReceptions, EndWithinSecondsWithTheDevicesText) {
  for (const Reception& r : Receptions()) {
    for (bool window : {true, false}) {
      if (!window && !*r.method) continue;
      for (const Point& p : kPoints) {
        SCOPED_TRACE(std::string(r.what) + (window ? ", window: " : ", client: ") + p.what);
        const std::uint64_t id = Fresh(r);
        const std::vector<std::string> before = Listing(r.kept.parent_path());
        Refuse(r, p);
        const platform::Millis start = loop->Now();
        EXPECT_EQ(Run(r, id, window), p.expect);
        EXPECT_LT(loop->Now() - start, kQuickly);
        EXPECT_EQ(ReadAll(r.kept), kUsersFile);
        EXPECT_EQ(Listing(r.kept.parent_path()), before);
        EXPECT_EQ(st().Exec_Code, 0);
        // The device's "%" was acknowledged: the next handshake is clean.
        EXPECT_EQ(app->link().Reset_ESC(), 1);
        EXPECT_TRUE(device->protocol_errors().empty())
            << ::testing::PrintToString(device->protocol_errors());
      }
    }
  }
}

// The record path ("U44") refused part way: the device's text alone, also
// where it cut a record short, after a block of the reply or after a block
// of the records that follow the header's line. The file is text of digits,
// so the cut record ends in digits as the device's number starts with them.
TEST_F(RefusedReceptions, TextRecordSaveShowsTheDevicesTextAlone) {
  devsim::Config c = Device('P', 0);
  // A control module too old for the raw-byte path.
  c.module_ver = "0099";
  bytes.clear();
  for (int i = 0; bytes.size() < 3000; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%04d\r\n", i);
    bytes += line;
  }
  // Counted from the end of the header's line (its size digits as the
  // link's mode has them) rather than from the start of the reply.
  constexpr long long kHeaderLine = 1LL << 40;
  const char kFourDigits[] = "1202:The number of files is over!";
  struct Case {
    const char* what;
    long long after;  // -1: in place of the answer
    const char* text;
  } cases[] = {
      {"in place of the answer", -1, kRefusal},
      {"in place of the header", 0, kRefusal},
      {"after the header's line", kHeaderLine, kRefusal},
      {"after a block, inside a record", 1024, kRefusal},
      {"after two blocks", 2048, kRefusal},
      {"a block after the header's line, inside a record", kHeaderLine + 1024, kRefusal},
      {"two blocks after the header's line", kHeaderLine + 2048, kRefusal},
      {"a block after the header's line, a four-digit number", kHeaderLine + 1024, kFourDigits},
  };
  for (const Case& k : cases) {
    for (bool window : {true, false}) {
      SCOPED_TRACE(std::string(k.what) + (window ? ", window" : ", client"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::uint64_t id = Connected(c, true);
      device->state().area.module["F.BIN"] = devsim::StoredFile{Vec(bytes), "2024/01/02 03:04:05"};
      WriteAll(folder / "F.BIN", kUsersFile);
      if (k.after == -1) {
        device->Inject(devsim::Refusal{"U44", k.text});
      } else {
        device->config().sends.refuse_after =
            k.after < kHeaderLine
                ? k.after
                : k.after - kHeaderLine +
                      static_cast<long long>(
                          devsim::FileHeaderRecord("F.BIN", "2024/01/02 03:04:05", bytes.size(),
                                                   device->state().over64m_mode)
                              .size());
        device->config().sends.refuse_text = k.text;
      }
      std::string said;
      if (window) {
        boxes.shown.clear();
        Dialog("FUNC 44", "F.BIN");
        said = boxes.shown.empty() ? std::string() : boxes.shown.back().text;
        // The question for the user's file before anything was sent, then
        // one box with the device's text alone.
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown.front().text, (folder / "F.BIN").string() + "\rOver Write ?");
      } else {
        EXPECT_FALSE(Call(id, "dosfile_upload", {S((folder / "F.BIN").string())}));
        said = Status(id);
      }
      EXPECT_EQ(said, k.text);
      EXPECT_EQ(ReadAll(folder / "F.BIN"), kUsersFile);
      EXPECT_EQ(Listing(folder), std::vector<std::string>{"F.BIN"});
      EXPECT_EQ(app->link().Reset_ESC(), 1);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

// A refusal-like run of bytes right after a whole block that the device
// follows with more of the file, or with its end mark, a little later: the
// file arrives whole.
TEST_F(RefusedReceptions, BytesThatOnlyLookLikeARefusalAreTheFiles) {
  std::string look_alike = Bytes(1024) + kRefusal + "%";
  const std::string longer = look_alike + Bytes(900);
  // Just inside the silence a reception bears.
  const platform::Millis pause = hostfile::kRefusalSettleMs - 500;
  std::vector<Reception> all = Receptions();
  for (const Reception& r : all) {
    if (!*r.method) continue;
    for (const std::string& content : {longer, look_alike}) {
      SCOPED_TRACE(std::string(r.what) + " " + std::to_string(content.size()));
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::uint64_t id = Connected(r.config, true);
      bytes = content;
      r.put();
      // The answer pauses right behind the look-alike.
      std::size_t at = look_alike.size();
      if (r.faults == Faults::kFolderSave) {
        at += devsim::QimLine("00\\" + r.kept.filename().string(), "2024/01/02 03:04:05",
                              static_cast<long long>(content.size()))
                  .size();
      } else {
        at += devsim::FileHeaderRecord(
                  r.key == std::string("UC21") ? ":\\Q\\G\\M\\F.BIN" : r.kept.filename().string(),
                  "2024/01/02 03:04:05", content.size(), device->state().over64m_mode)
                  .size();
      }
      device->Inject(devsim::ReplyFault{r.key, at, devsim::ReplyFault::Action::kSplit, pause});
      const platform::Millis start = loop->Now();
      EXPECT_TRUE(Call(id, r.method, r.args())) << Status(id);
      EXPECT_TRUE(ReadAll(r.kept) == content);
      EXPECT_TRUE(device->protocol_errors().empty());
      // The pause fell inside the reception (a folder's file that ends
      // there is complete at once, and the device waits for the host).
      if (content.size() > look_alike.size() || r.faults == Faults::kFileRead) {
        EXPECT_GE(loop->Now() - start, pause);
      }
    }
  }
}

// A healthy device that pauses inside a file, after a whole block or before
// its end mark, for longer than any refusal takes to settle: the reception
// waits (the minute time-out is re-armed by every read) and the file arrives
// whole, through the operator's dialogs and the client's methods.
TEST_F(RefusedReceptions, PausesInsideAFileAreWaitedFor) {
  std::vector<Reception> all = Receptions();
  Reception records = all.front();
  records.what = "a flat device's file by its records";
  // A control module too old for the raw-byte path.
  records.config.module_ver = "0099";
  records.key = "U44";
  all.push_back(records);
  struct Pause {
    const char* what;
    devsim::ReadPause pause;
  } pauses[] = {
      {"8 s after a block", {8000, 1, false}},
      {"90 s after a block", {90000, 1, false}},
      {"8 s before the end mark", {8000, -1, true}},
      {"90 s before the end mark", {90000, -1, true}},
  };
  for (const Reception& r : all) {
    for (bool window : {true, false}) {
      if (!window && !*r.method) continue;
      for (const Pause& p : pauses) {
        SCOPED_TRACE(std::string(r.what) + (window ? ", window: " : ", client: ") + p.what);
        const std::uint64_t id = Fresh(r);
        device->config().read_pause = p.pause;
        const platform::Millis start = loop->Now();
        if (window) {
          boxes.shown.clear();
          r.window();
          for (const auto& box : boxes.shown) EXPECT_NE(box.text, kTimeOut);
        } else {
          EXPECT_TRUE(Call(id, r.method, r.args())) << Status(id);
        }
        const platform::Millis took = loop->Now() - start;
        EXPECT_TRUE(ReadAll(r.kept) == bytes)
            << ReadAll(r.kept).size() << " bytes after " << took << " ms";
        EXPECT_GE(took, p.pause.ms);
        EXPECT_EQ(st().Exec_Code, 0);
        EXPECT_TRUE(device->protocol_errors().empty())
            << ::testing::PrintToString(device->protocol_errors());
      }
    }
  }
}

// A device that falls silent inside a file for good: the reception ends at
// the operator's time-out (minutes, counted from the last read), not before.
TEST_F(RefusedReceptions, SilenceEndsOnlyAtTheOperatorsTimeOut) {
  for (const Reception& r : Receptions()) {
    if (!*r.method) continue;
    SCOPED_TRACE(r.what);
    const std::uint64_t id = Fresh(r);
    device->config().read_pause = {3'600'000, 1, false};
    const platform::Millis minutes = st().Func_TimeOut * 60'000LL;
    const platform::Millis start = loop->Now();
    EXPECT_FALSE(Call(id, r.method, r.args()));
    EXPECT_EQ(Status(id), kTimeOut);
    EXPECT_GE(loop->Now() - start, minutes);
    EXPECT_LT(loop->Now() - start, minutes + kQuickly);
    EXPECT_EQ(ReadAll(r.kept), kUsersFile);
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

}  // namespace refused_receptions
