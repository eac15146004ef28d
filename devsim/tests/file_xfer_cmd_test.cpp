// The device's file sends and the "UC20" store, fed bytes directly on the
// virtual clock and checked against fixed record lines.
#include "devsim/file_xfer_cmd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

class SinkLink final : public Link {
 public:
  void Write(std::string_view bytes) override { out += bytes; }
  void Close() override { closed = true; }
  std::string Take() { return std::exchange(out, ""); }
  std::string out;
  bool closed = false;
};

// F.BIN, 2 bytes 01 02, stamped 2024/01/02 03:04:05.
const std::string kHeader =
    "2401462E42494E20323032342F30312F30322030333A30343A303520303030303030303246\r\n";

class FileXfer : public ::testing::Test {
 protected:
  void Make(Config config = {}) {
    config.kind = 'P';
    config.generation = 0;
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, LinkKind::kSerial);
    ASSERT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);
    device->state().area.module["F.BIN"] = StoredFile{{1, 2}, "2024/01/02 03:04:05"};
  }
  std::string Send(std::string_view bytes) {
    device->Feed(bytes);
    return link.Take();
  }
  static std::string Pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7);
    return out;
  }
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  SinkLink link;
  std::unique_ptr<Device> device;
  // B.BIN of 2500 bytes, in both forms.
  const std::string bytes = Pattern(2500);
  const std::string stamp = "2024/01/02 03:04:05";
  const std::vector<std::uint8_t> vec{bytes.begin(), bytes.end()};
  const std::string header = FileHeaderRecord("B.BIN", stamp, bytes.size(), false);
  const std::string records = FileRecords("B.BIN", stamp, vec, false);
};

TEST_F(FileXfer, SendsTheFileInBothForms) {
  Make();
  EXPECT_EQ(Send("U44F.BIN\rU\r"),
            "U44F.BIN\r\nU\r\n" + kHeader + "04020102FA\r\n" + "030331CB\r\n" + "[C]\r\n");
  EXPECT_EQ(Send("U4AF.BIN\rU\r"), "U4AF.BIN\r\nU\r\n" + kHeader + "\x01\x02[C]"s);
  EXPECT_EQ(Send("U4ANONE\rU\r"), "U4ANONE\r\nU\r\n330:File not found%");
}

// A read that fails part way sends what it read, whole 1024-byte blocks
// and then the rest on the raw-byte path, the reply's characters cut where
// they end on the record path, and then its text; the command is over.
TEST_F(FileXfer, ReadsThatStopPartWay) {
  struct Case {
    const char* command;
    long long after;
    std::string reply;
  } cases[] = {
      {"U4A", 0, header},
      {"U4A", 1024, header + bytes.substr(0, 1024)},
      {"U4A", 1500, header + bytes.substr(0, 1500)},
      {"U4A", 9999, header + bytes},
      {"U44", 0, ""},
      {"U44", 1024, records.substr(0, 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.after));
    Config config;
    config.sends.refuse_after = c.after;
    config.sends.refuse_text = "338:Card Error";
    Make(config);
    device->state().area.module["B.BIN"] = StoredFile{vec, stamp};
    const std::string line = std::string(c.command) + "B.BIN";
    EXPECT_TRUE(Send(line + "\rU\r") == line + "\r\nU\r\n" + c.reply + "338:Card Error%");
    EXPECT_FALSE(device->Running());
  }
}

// A device that pauses inside a file: nothing more comes for the pause, then
// the rest of the reply, on both paths.
TEST_F(FileXfer, PausesInsideAFile) {
  const std::string raw = header + bytes + "[C]";
  const std::string whole = records + "[C]\r\n";
  struct Case {
    const char* command;
    ReadPause pause;
    std::string reply;
    std::size_t before;  // of the reply, before the pause
  } cases[] = {
      {"U4A", {8000, 1, false}, raw, header.size() + 1024},
      {"U4A", {8000, 0, false}, raw, header.size()},
      {"U4A", {90000, -1, true}, raw, header.size() + bytes.size()},
      // Beyond the file's blocks: no pause.
      {"U4A", {8000, 9, false}, raw, raw.size()},
      {"U44", {8000, 2, false}, whole, 2048},
      {"U44", {8000, -1, true}, whole, records.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.pause.after_block));
    Config config;
    config.read_pause = c.pause;
    Make(config);
    device->state().area.module["B.BIN"] = StoredFile{vec, stamp};
    const std::string line = std::string(c.command) + "B.BIN";
    EXPECT_TRUE(Send(line + "\rU\r") == line + "\r\nU\r\n" + c.reply.substr(0, c.before));
    if (c.before == c.reply.size()) continue;
    const platform::Millis start = loop->Now();
    EXPECT_FALSE(loop->WaitUntil([&] { return !link.out.empty(); }, c.pause.ms - 1));
    EXPECT_TRUE(
        loop->WaitUntil([&] { return link.out.find("[C]") != std::string::npos; }, c.pause.ms + 1));
    EXPECT_TRUE(c.reply.substr(c.before) == link.Take());
    EXPECT_GE(loop->Now() - start, c.pause.ms);
  }
}

TEST_F(FileXfer, StoresWhatTheHeaderNames) {
  Config c;
  c.kind = 'C';
  c.generation = 2;
  device = std::make_unique<Device>(*loop, c);
  device->Connect(&link, LinkKind::kSerial);
  Send("\x1b");
  struct Case {
    const char* what;
    std::string header;
    std::string answer;
  } cases[] = {
      {"stored",
       "2B013A5C555345525C4E2E42494E20323032342F30312F30322030333A30343A30352030303030303030330C\r"
       "\n",
       "[C]\r\n"},
      {"other separators",
       "2B013A5C555345525C4E2E42494E20323032342E30312E30322030332E30342E303520303030303030303326"
       "\r\n",
       "[C]\r\n"},
      {"check byte wrong",
       "2B013A5C555345525C4E2E42494E20323032342F30312F30322030333A30343A30352030303030303030330D\r"
       "\n",
       "332:Header Error%"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Send("UC20\rU\r"), "UC20\r\nU\r\n");
    EXPECT_EQ(Send(k.header + "abc"), k.answer);
    if (k.answer.back() == '%') Send("\x1b");
    loop->WaitUntil([] { return false; }, 100);
    link.Take();
  }
  FsNode* user = device->state().files.Folder({"USER"});
  ASSERT_NE(user, nullptr);
  FsNode* f = FileSystem::Child(*user, "N.BIN");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->bytes.begin(), f->bytes.end()), "abc");
  EXPECT_EQ(f->stamp, "2024/01/02 03:04:05");
  // And reads back by its full path, which its header names as the store's
  // did, spelt as the device keeps the names; or by the name alone.
  EXPECT_EQ(Send("UC21:\\user\\n.bin\rU\r"),
            "UC21:\\user\\n.bin\r\nU\r\n" + cases[0].header + "abc[C]");
  device->config().sends.bare_path_name = true;
  EXPECT_EQ(Send("UC21:\\USER\\N.BIN\rU\r"),
            "UC21:\\USER\\N.BIN\r\nU\r\n"
            "24014E2E42494E20323032342F30312F30322030333A30343A30352030303030303030333D\r\nabc[C]");
}

}  // namespace
}  // namespace devsim
