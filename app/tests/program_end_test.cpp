// The program's end in the middle of a client's save: another client
// releases its object while the device pauses inside the file. The end
// runs where the save waits and never returns to it, so what the save has
// made on disk must be gone by the end alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "automation/tests/wired_bench.h"
#include "tests/support/file_bytes.h"

// Named, so that its names stay its own in a unity batch.
namespace program_end {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::S;
using testsupport::ReadAll;
using testsupport::TreeListing;
using testsupport::WriteAll;

const char kUsersFile[] = "the user's file";
// Well inside the silence a reception bears.
constexpr platform::Millis kPause = 3000;

class ProgramEnd : public automation::testing::WiredBench {
 public:
  struct Save {
    const char* what;
    devsim::Config config;
    const char* key;  // the command whose answer pauses
    std::function<void()> put;
    fs::path kept;  // the user's file the save would replace
    const char* method;
    std::function<std::vector<Value>()> args;
  };

  static devsim::Config Device(char kind, int generation, const char* module_ver = nullptr) {
    devsim::Config c = Saving_Device(kind, generation);
    if (module_ver) c.module_ver = module_ver;
    return c;
  }

  std::vector<Save> Saves() {
    const fs::path f = folder / "F.BIN";
    auto module_file = [this, f] {
      Put_Area_File("F.BIN", bytes);
      WriteAll(f, kUsersFile);
    };
    auto file_args = [f] { return std::vector<Value>{S(f.string())}; };
    auto folder_args = [this] { return std::vector<Value>{S(folder.string())}; };
    const fs::path qim = folder / "A.QIM";
    const fs::path log = folder / "LOG0001.TXT";
    return {
        {"a module file, raw bytes", Device('D', 1), "U4A", module_file, f, "dosfile_upload",
         file_args},
        {"a module file, text records", Device('P', 0, "0099"), "U44", module_file, f,
         "dosfile_upload", file_args},
        {"a file at a full device path", Device('C', 2), "UC21",
         [this, f] {
           Put_Tree_File({"Q", "G", "M"}, "F.BIN", bytes);
           WriteAll(f, kUsersFile);
         },
         f, "file_fullpath_upload",
         [f] {
           return std::vector<Value>{S(f.string()), S(":\\Q\\G\\M\\F.BIN")};
         }},
        {"a QIM folder", Device('C', 2), "UB8",
         [this, qim] {
           Put_Qim_File("A.QIM", "F.BIN", bytes);
           fs::create_directories(qim);
           WriteAll(qim / "F.BIN", kUsersFile);
         },
         qim / "F.BIN", "QIM_folder_save",
         [this] {
           return std::vector<Value>{S("A.QIM"), S(folder.string())};
         }},
        {"every log file", Device('P', 0), "UB8",
         [this, log] {
           Put_Only_Log("LOG0001.TXT", bytes);
           WriteAll(log, kUsersFile);
         },
         log, "logfile_allupload", folder_args},
    };
  }

  fs::path folder = dir.path() / "host";
  std::string bytes = std::string(3000, 'x');
};

TEST_F(ProgramEnd, LeavesNoTemporaryFileOfASaveUnderWay) {
  for (const Save& s : Saves()) {
    SCOPED_TRACE(s.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::uint64_t id = Connected(s.config);
    const std::uint64_t other = Make(11);
    s.put();
    const fs::path user_dir = app->paths().user_dir;
    const std::vector<std::string> user_before = TreeListing(user_dir);
    const std::vector<std::string> host_before = TreeListing(folder);

    struct AtEnd {
      std::vector<std::string> user, host;
      std::string kept;
    };
    std::optional<AtEnd> at_end;
    wiring::Set_Program_End(*app, [&] {
      at_end = AtEnd{TreeListing(user_dir), TreeListing(folder), ReadAll(s.kept)};
    });
    // The other client lets go once the save has made its first file.
    platform::Timer watch(*loop, 100);
    bool released = false;
    watch.OnTick = [&] {
      if (released || (TreeListing(user_dir) == user_before && TreeListing(folder) == host_before))
        return;
      released = true;
      watch.SetEnabled(false);
      objects->Release(other);
    };
    watch.SetEnabled(true);
    device->Inject(devsim::ReplyFault{s.key, 1500, devsim::ReplyFault::Action::kSplit, kPause});
    Call(id, s.method, s.args());
    watch.SetEnabled(false);

    ASSERT_TRUE(released) << "the save made no file to watch";
    ASSERT_TRUE(at_end.has_value());
    EXPECT_EQ(at_end->user, user_before);
    EXPECT_EQ(at_end->host, host_before);
    EXPECT_EQ(at_end->kept, kUsersFile);
  }
}

}  // namespace program_end
