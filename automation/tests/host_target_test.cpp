// Every road that writes a host file from the device's data, on the program
// as it wires itself, through the operator's window and a client's method,
// pointed at a path that names no plain file. A link is written through:
// the file lands where the link ends, as it would at a plain path, and the
// link stays a link. A FIFO, socket, device or folder is refused with the
// road's own text before the road sends the device anything, and stays as
// it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/tests/wired_bench.h"
#include "hostfile/file.h"
#include "hostfile/host_file.h"
#include "hostfile/movra_file.h"
#include "scripts/tests/srec_parts.h"
#include "scripts/univ_cmd.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_nodes.h"

// Named, so that its names stay its own in a unity batch.
namespace host_targets {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::S;
using testsupport::HostNode;
using testsupport::Listing;
using testsupport::NodeKind;
using testsupport::ReadAll;
using testsupport::WriteAll;

const std::string kUploadError = "117:File Upload Error";
const std::string kAccessError = "101:File access error.";

std::string Not_Accessible(const fs::path& p) { return p.string() + "\r\n is not accessible."; }

// The operator's save in a host-file dialog of the program's, under func,
// into folder (as name where it is given); its OK button runs inside click.
template <class Dialog>
void Save_In_Dialog(automation::testing::WiredBench& b, Dialog& d, const std::string& func,
                    const fs::path& folder, const std::string& name,
                    const std::function<void(std::function<void()>)>& click) {
  b.st().Exec_Code = common::op::Window;
  b.st().Func_Name = func;
  d.Show();
  d.Dir1.SetPath(folder.string());
  if (!name.empty()) d.Text1.SetText(name);
  click([&] { d.File_RW.UserClick(); });
  if (d.IsLoaded()) d.Unload();
  b.st().Exec_Code = 0;
}

class HostTargets : public automation::testing::WiredBench,
                    public ::testing::WithParamInterface<HostNode> {
 public:
  // One road: the device it runs on and what it holds, the host file (or
  // folder) it writes, and its two starts with the texts of a refusal.
  struct Road {
    const char* what;
    devsim::Config config;
    std::function<void()> put;
    const char* name;
    bool folder = false;  // it writes a folder of files
    const char* method;
    std::function<std::vector<Value>(const fs::path& target)> args;
    std::string client_text;
    // The operator's road into a host folder; the part from the OK button
    // on runs inside traced.
    std::function<void(const fs::path& folder, const std::function<void(std::function<void()>)>&)>
        window;
    std::function<std::string(const fs::path& target)> window_text;
    // The window's failure report ends with the link's attention, as every
    // failure of this road does.
    bool attention = false;
  };

  std::vector<Road> Roads() {
    const std::string bytes = Bytes();
    auto same = [](const std::string& text) { return [text](const fs::path&) { return text; }; };
    devsim::Config univ_device;
    univ_device.firmware_ver = "1300";
    return {
        {"a file at a full device path", Saving_Device('C', 2),
         [this, bytes] {
           Put_Tree_File({"Q", "G", "M"}, "F.BIN", bytes);
         },
         "F.BIN", false, "file_fullpath_upload",
         [](const fs::path& t) {
           return std::vector<Value>{S(t.string()), S(":\\Q\\G\\M\\F.BIN")};
         },
         kUploadError,
         [this](const fs::path& folder, const auto& traced) {
           // The program was wired after its start: the operator's check
           // reads the device's folders into the tree anew.
           st().Full_Refresh = true;
           app->remote().Comm_Test_Click();
           for (platform::TreeNode& n : tree->window().TreeView1.AllNodes())
             if (n.Text() == "F.BIN") n.SetSelected(true);
           Movra_Dialog("FUNC C21", folder, "F.BIN", traced);
         },
         same(kUploadError)},
        {"a file of the device's file area", Saving_Device('P', 0),
         [this, bytes] { Put_Area_File("F.BIN", bytes); }, "F.BIN", false, "dosfile_upload",
         [](const fs::path& t) { return std::vector<Value>{S(t.string())}; }, kUploadError,
         [this](const fs::path& folder, const auto& traced) {
           Movra_Dialog("FUNC 44", folder, "F.BIN", traced);
         },
         same(kUploadError)},
        {"a log file", Saving_Device('P', 0), [this, bytes] { Put_Only_Log("LOG0001.TXT", bytes); },
         "LOG0001.TXT", false, "logfile_upload",
         [](const fs::path& t) { return std::vector<Value>{S(t.string())}; }, kUploadError,
         [this](const fs::path& folder, const auto& traced) {
           Movra_Dialog("FUNC CA4", folder, "LOG0001.TXT", traced);
         },
         same(kUploadError)},
        {"the buffer dump", Saving_Device('P', 0), nullptr, "UP.HEX", false, "file_upload",
         [](const fs::path& t) { return std::vector<Value>{S(t.string())}; }, kAccessError,
         [this](const fs::path& folder, const auto& traced) {
           File_Dialog("FUNC 42", folder, "UP.HEX", traced);
         },
         Not_Accessible},
        {"the parameter file", Saving_Device('P', 0), nullptr, "T.PRM", false, "parameter_upload",
         [](const fs::path& t) { return std::vector<Value>{S(t.string())}; }, kAccessError,
         [this](const fs::path& folder, const auto& traced) {
           File_Dialog("FUNC 62", folder, "T.PRM", traced);
         },
         Not_Accessible},
        {"a QIM folder", Saving_Device('C', 2),
         [this, bytes] { Put_Qim_File("A.QIM", "F.BIN", bytes); }, "A.QIM", true, "QIM_folder_save",
         [](const fs::path& t) {
           return std::vector<Value>{S("A.QIM"), S(t.parent_path().string())};
         },
         "124:QIM Folder Name Error",
         [this](const fs::path& folder, const auto& traced) {
           Movra_Dialog("FUNC B8", folder, "A.QIM", traced);
         },
         same("124:QIM Folder Name Error")},
        {"a universal command's log", univ_device, [this] { Put_Parts(); }, "U.LOG", false,
         "new_univ_cmd",
         [this](const fs::path& t) {
           return std::vector<Value>{S((parts / "CMD").string()), S(t.string())};
         },
         "802:LOG FILE ERROR ",
         [this](const fs::path& folder, const auto& traced) {
           Univ_Dialog(folder / "U.LOG", traced);
         },
         same("802:LOG FILE ERROR "), true},
    };
  }

  static std::string Bytes() {
    std::string out(3000, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return out;
  }

  void Put_Parts() {
    using namespace srecparts;
    fs::create_directories(parts);
    Write(parts / "CMD.QU0", Lines({Rec("0021"), Rec("0004", "01"), Rec("00FF")}));
  }

  // The operator's save in the device-to-host dialog.
  void Movra_Dialog(const std::string& func, const fs::path& folder, const std::string& name,
                    const std::function<void(std::function<void()>)>& traced) {
    Save_In_Dialog(*this, host->movra_file(), func, folder, name, traced);
  }
  // The operator's save in the host-file dialog.
  void File_Dialog(const std::string& func, const fs::path& folder, const std::string& name,
                   const std::function<void(std::function<void()>)>& traced) {
    Save_In_Dialog(*this, host->file(), func, folder, name, traced);
  }
  // The operator's run of the command with a new log, from its dialog.
  void Univ_Dialog(const fs::path& log, const std::function<void(std::function<void()>)>& traced) {
    traced([&] {
      loop->Post([this, log] {
        scripts::univ_cmd& d = app->forms().Get<scripts::univ_cmd>();
        d.Text1.SetText((parts / "CMD").string());
        d.Text2.SetText(log.string());
        if (d.chkNewCmd.Value() != platform::kChecked) d.chkNewCmd.UserClick();
        d.exec.UserClick();
      });
      app->remote().Command11_Click();
    });
  }

  // Runs the road into folder; what the operator saw last, or the client's
  // status, and what the host sent meanwhile.
  struct Outcome {
    bool ok;
    std::string said;
    std::string sent;
  };
  Outcome Run(const Road& r, std::uint64_t id, bool window, const fs::path& folder) {
    const fs::path target = folder / r.name;
    Outcome o{false, "", ""};
    auto traced = [this, &o](const std::function<void()>& work) {
      boxes.shown.clear();
      o.sent += Sent_During(work);
    };
    if (window) {
      r.window(folder, traced);
      o.said = boxes.shown.empty() ? std::string() : boxes.shown.back().text;
      o.ok = o.said.empty() || o.said.ends_with("Over Write ?");
    } else {
      traced([&] { o.ok = Call(id, r.method, r.args(target)); });
      o.said = Status(id);
    }
    RunEnds();
    return o;
  }

  // A fresh program connected to a device holding the road's data.
  std::uint64_t Fresh(const Road& r) {
    fs::remove_all(work);
    for (const fs::path& f : {work / "ref", work / "host", work / "real"})
      fs::create_directories(f);
    const std::uint64_t id = Connected(r.config, true);
    if (r.put) r.put();
    return id;
  }

  // What the road wrote at p: the file, or the device's file in the folder.
  static std::string Written(const Road& r, const fs::path& p) {
    return ReadAll(r.folder ? p / "F.BIN" : p);
  }

  fs::path work = dir.path() / "work";
  fs::path parts = dir.path() / "parts";
};

TEST_P(HostTargets, ALinkIsWrittenThroughAndAnyOtherNodeIsRefusedBeforeAnyTraffic) {
  const HostNode node = GetParam();
  for (const Road& r : Roads()) {
    for (bool window : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (window ? ", window" : ", client"));
      const fs::path host_folder = work / "host", p = host_folder / r.name;
      const fs::path end = work / "real" / r.name;
      std::string reference;
      if (testsupport::IsLink(node)) {
        // What the road writes at a plain path, to compare with.
        const std::uint64_t id = Fresh(r);
        const Outcome plain = Run(r, id, window, work / "ref");
        ASSERT_TRUE(plain.ok) << plain.said;
        reference = Written(r, work / "ref" / r.name);
        ASSERT_FALSE(reference.empty());
      }
      const std::uint64_t id = Fresh(r);
      if (node == HostNode::kLinkToFile) {
        // Where the link ends the user's file (or folder of files) is.
        if (r.folder) {
          fs::create_directories(end);
          WriteAll(end / "OLD.TXT", "the user's");
        } else {
          WriteAll(end, "the user's older file");
        }
      }
      // What names no place for the road's folder is a plain file.
      const bool made = r.folder && node == HostNode::kFolder
                            ? (WriteAll(p, "the user's file"), true)
                            : testsupport::MakeHostNode(node, p, end);
      if (!made) GTEST_SKIP() << "this process may not make a " << testsupport::HostNodeName(node);
      const std::string kind = NodeKind(p);
      const std::vector<std::string> listing = Listing(host_folder);

      const Outcome o = Run(r, id, window, host_folder);

      EXPECT_EQ(NodeKind(p), kind);
      EXPECT_EQ(Listing(host_folder), listing);
      EXPECT_EQ(st().Exec_Code, 0);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
      if (testsupport::IsLink(node)) {
        EXPECT_TRUE(o.ok) << o.said;
        EXPECT_TRUE(Written(r, end) == reference) << Written(r, end).size() << " bytes";
        if (node == HostNode::kLinkToFile && r.folder) {
          EXPECT_EQ(ReadAll(end / "OLD.TXT"), "the user's");
        }
        continue;
      }
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.said, window ? r.window_text(p) : r.client_text);
      // Not a byte of the road; at most the attention its report ends with.
      std::string attention;
      if (window && r.attention) {
        attention = Sent_During([this] { app->link().Reset_ESC(); });
        ASSERT_FALSE(attention.empty());
      }
      EXPECT_EQ(o.sent, attention);
      if (node == HostNode::kFolder && !r.folder) {
        EXPECT_EQ(Listing(p), std::vector<std::string>{"kept"});
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, HostTargets, ::testing::ValuesIn(testsupport::kHostNodes),
                         [](const ::testing::TestParamInfo<HostNode>& i) {
                           return testsupport::HostNodeName(i.param);
                         });

// The files of a QIM folder and the log files take the names the device
// sends as it goes. A name whose place holds a FIFO fails the save with the
// road's text and the FIFO stays: a QIM folder replaces nothing (its files
// take their places only once all have come); the operator's save of every
// log refuses before the device is asked, as the window's list names them.
class DeviceNamedFiles : public automation::testing::WiredBench {};

TEST_F(DeviceNamedFiles, ANodeInTheWayFailsTheSaveAndIsLeftAsItWas) {
  const fs::path folder = dir.path() / "host";
  for (bool window : {true, false}) {
    SCOPED_TRACE(window ? "window" : "client");
    // A QIM folder: the user's older file beside the FIFO is not replaced.
    fs::remove_all(folder);
    fs::create_directories(folder / "A.QIM");
    std::uint64_t id = Connected(Saving_Device('C', 2), true);
    devsim::StoreQimFolder(*device,
                           devsim::QimFolder{"A.QIM",
                                             {{"\\F.BIN", false, Stored_Bytes("f"), kStamp},
                                              {"\\G.BIN", false, Stored_Bytes("g"), kStamp}}});
    WriteAll(folder / "A.QIM" / "F.BIN", "the user's");
    ASSERT_TRUE(testsupport::MakeHostNode(HostNode::kFifo, folder / "A.QIM" / "G.BIN"));
    boxes.shown.clear();
    if (window) {
      Save_In_Dialog(*this, host->movra_file(), "FUNC B8", folder, "A.QIM",
                     [](const std::function<void()>& ok) { ok(); });
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown.back().text, "125:QIM Folder Save Error.");
    } else {
      EXPECT_FALSE(Call(id, "QIM_folder_save", {S("A.QIM"), S(folder.string())}));
      EXPECT_EQ(Status(id), "125:QIM Folder Save Error.");
    }
    EXPECT_EQ(ReadAll(folder / "A.QIM" / "F.BIN"), "the user's");
    EXPECT_EQ(NodeKind(folder / "A.QIM" / "G.BIN"), "fifo");
    EXPECT_EQ(Listing(folder / "A.QIM"), (std::vector<std::string>{"F.BIN", "G.BIN"}));
    EXPECT_TRUE(device->protocol_errors().empty());

    // Every log file.
    fs::remove_all(folder);
    fs::create_directories(folder);
    id = Connected(Saving_Device('P', 0), true);
    device->state().log_files = {"LOG0001.TXT", "LOG0002.TXT"};
    for (const std::string& name : device->state().log_files)
      device->state().log_data[name] = devsim::StoredFile{Stored_Bytes(name), kStamp};
    ASSERT_TRUE(testsupport::MakeHostNode(HostNode::kFifo, folder / "LOG0002.TXT"));
    if (window) {
      std::string sent;
      Save_In_Dialog(*this, host->movra_file(), "SAVE ALL LOG", folder, "",
                     [&](const std::function<void()>& ok) {
                       boxes.shown.clear();
                       sent = Sent_During(ok);
                     });
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown.back().text, "126:Log file access error.");
      // The window lists the logs first: the save is refused before it starts.
      EXPECT_EQ(sent, "");
      EXPECT_EQ(Listing(folder), std::vector<std::string>{"LOG0002.TXT"});
    } else {
      EXPECT_FALSE(Call(id, "logfile_allupload", {S(folder.string())}));
      EXPECT_EQ(Status(id), "126:Log file access error.");
    }
    EXPECT_EQ(NodeKind(folder / "LOG0002.TXT"), "fifo");
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

}  // namespace host_targets
