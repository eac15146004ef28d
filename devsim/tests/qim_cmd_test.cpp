// The QIM folder and log commands of the device model, fed bytes directly on
// the virtual clock: entry lines as the format fixes them, folders taken in
// and sent back entry by entry, the log list and files, and the faults.
#include "devsim/qim_cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"
#include "devsim/log_cmd.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

// Copies a string's characters into the byte vector that stored entries compare against.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(QimLine, FixedVectors) {
  struct Case {
    const char* kind_and_name;
    const char* stamp;
    long long size;
    const char* line;
  };
  const Case cases[] = {
      {"01\\SYSTEM", "", -1, "30315C53595354454D 3138\r\n"},
      {"00\\A.HEX", "2010/01/02 03:04:05", 1234,
       "30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637\r\n"},
      {"00\\E", "2024/12/31 23:59:59", 0,
       "30305C45 323032342F31322F33312032333A35393A3539 30 4331\r\n"},
  };
  for (const Case& c : cases) {
    // ParseQimLine takes the line without its CR LF and returns "" on success. The name comes back
    // without its two-digit kind, so the kind is rebuilt from the folder flag to compare.
    EXPECT_EQ(QimLine(c.kind_and_name, c.stamp, c.size), c.line) << c.kind_and_name;
    QimLineFields f;
    const std::string line(c.line);
    ASSERT_EQ(ParseQimLine(line.substr(0, line.size() - 2), f), "") << c.kind_and_name;
    EXPECT_EQ(f.folder, c.size < 0);
    EXPECT_EQ("0"s + (f.folder ? "1" : "0") + f.name, c.kind_and_name);
    // A folder line carries no stamp or size, so those fields are checked only for files.
    if (c.size >= 0) {
      EXPECT_EQ(f.stamp, c.stamp);
      EXPECT_EQ(f.size, static_cast<std::uint64_t>(c.size));
    }
  }
}

TEST(QimLine, MalformedLinesAreRefused) {
  const char* bad[] = {
      "30315C53595354454D 3139",         // check off by one
      "30315C53595354454D",              // no check
      "30325C53595354454D 3137",         // kind "02"
      "30315C53595354454D 30 3038",      // a folder with one more field
      "30305C412E484558 31323334 4637",  // a file without its date
      "30305C412E48455 323031302F30312F30322030333A30343A3035 31323334 4637",  // odd digits
      "30305C412E484558 323031302F30312F3032 31323334 4637",                   // date without time
      "30305C412E484558 323031302F30312F30322030333A30343A3035 3132333X 4637",
  };
  // Each line only has to be refused with some non-empty text; the exact message is not checked.
  for (const char* line : bad) {
    QimLineFields f;
    EXPECT_NE(ParseQimLine(line, f), "") << line;
  }
}

class QimCommands : public ::testing::Test {
 protected:
  // Each call replaces the device but keeps the same link. The device is kind D generation 1 and
  // holds the folder OLD.QIM. The ESC must be answered with ESC, CR LF and the level before the
  // test goes on.
  void Make(Config config = {}, LinkKind kind = LinkKind::kSerial) {
    config.kind = 'D';
    config.generation = 1;
    config.module_folders = {"OLD.QIM"};
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, kind);
    ASSERT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);
    // The host's handshake switches the "@" acknowledgement on over Ethernet.
    if (kind == LinkKind::kEthernet) {
      ASSERT_EQ(Send("\x7f"), "\x7f");
    }
  }
  // Returns only what the device produces without the clock moving; output that comes later needs
  // RunFor first.
  std::string Send(std::string_view bytes) {
    device->Feed(bytes);
    return link.Take();
  }
  // Advances the virtual clock by ms, since the predicate never becomes true.
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }
  static std::string File(const std::string& name, const std::string& bytes) {
    // One file entry: its line, stamped at a fixed time with the byte count as size, then the
    // bytes themselves.
    return QimLine("00\\" + name, "2024/05/06 07:08:09", static_cast<long long>(bytes.size())) +
           bytes;
  }
  // A whole folder as the host sends it after the command line.
  static std::vector<std::string> Folder() {
    // Seven entries: three root files, then the SYSTEM folder and its three files. EMPTY.BIN has
    // no bytes. BIG.BIN is 1025 ESC bytes, so it spans two 1024-byte blocks and shows ESC bytes
    // inside data being stored, not taken as the attention key.
    return {File("A.HEX", "x"),
            File("EMPTY.BIN", ""),
            File("BIG.BIN", std::string(1025, '\x1b')),
            QimLine("01\\SYSTEM", "", -1),
            File("SYSTEM\\BUF.SYS", "buf"),
            File("SYSTEM\\CM.SYS", "cm"),
            File("SYSTEM\\MOD.SYS", "mod")};
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(QimCommands, LoadStoresTheFolderEntryByEntry) {
  Make();
  // The command line is echoed and then answered with CR LF. Each entry then gets CR LF, and
  // "[END]" gets "]".
  ASSERT_EQ(Send("UB7NEW.QIM\rU\r"), "UB7NEW.QIM\r\nU\r\n\r\n");
  for (const std::string& entry : Folder()) EXPECT_EQ(Send(entry), "\r\n");
  EXPECT_EQ(Send("[END]"), "]");
  // The lookup is given the name in lower case, yet finds NEW.QIM. Stored names begin with a
  // backslash.
  const QimFolder* f = FindQimFolder(device->state(), "new.qim");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->entries.size(), 7u);
  EXPECT_EQ(f->entries[0].name, "\\A.HEX");
  EXPECT_EQ(f->entries[0].bytes, Bytes("x"));
  EXPECT_EQ(f->entries[0].stamp, "2024/05/06 07:08:09");
  EXPECT_TRUE(f->entries[1].bytes.empty());
  EXPECT_EQ(f->entries[2].bytes.size(), 1025u);
  EXPECT_TRUE(f->entries[3].folder);
  EXPECT_EQ(f->entries[6].name, "\\SYSTEM\\MOD.SYS");
  // The lists and the root listing show it.
  EXPECT_EQ(device->config().module_folders, (std::vector<std::string>{"OLD.QIM", "NEW.QIM"}));
  FsNode* node = FileSystem::Child(device->state().files.root(), "NEW.QIM");
  ASSERT_NE(node, nullptr);
  ASSERT_NE(FileSystem::Child(*node, "SYSTEM"), nullptr);
  EXPECT_NE(FileSystem::Child(*FileSystem::Child(*node, "SYSTEM"), "CM.SYS"), nullptr);
  EXPECT_TRUE(device->protocol_errors().empty());

  // Loaded again with fewer files, it replaces the first.
  ASSERT_EQ(Send("UB7NEW.QIM\rU\r"), "UB7NEW.QIM\r\nU\r\n\r\n");
  std::vector<std::string> again = Folder();
  again.erase(again.begin(), again.begin() + 2);
  for (const std::string& entry : again) EXPECT_EQ(Send(entry), "\r\n");
  EXPECT_EQ(Send("[END]"), "]");
  EXPECT_EQ(FindQimFolder(device->state(), "NEW.QIM")->entries.size(), 5u);
  EXPECT_EQ(device->state().qim_folders.size(), 1u);
}

TEST_F(QimCommands, LoadFaultsRefuseAndDropUntilTheAttentionKey) {
  struct Case {
    const char* what;
    QimFaults faults;
    std::string folder_name;
    std::vector<std::string> entries;  // empty: Folder()
    std::size_t answered;              // entries answered before the refusal
    const char* refusal;
  };
  // A -1 leaves that fault off.
  auto faults = [](int entry, int block) {
    QimFaults f;
    f.refuse_entry = entry;
    f.refuse_block = block;
    return f;
  };
  const std::vector<std::string> no_system = {File("A.HEX", "x"), QimLine("01\\SYSTEM", "", -1),
                                              File("SYSTEM\\BUF.SYS", "b")};
  const std::vector<std::string> hostile = {QimLine("00\\..\\X", "2024/05/06 07:08:09", 1) + "x"};
  const std::vector<std::string> system_first = {File("SYSTEM\\CM.SYS", "c")};
  const std::vector<std::string> broken = {"3030 4637\r\n"};
  // The answered count is the number of CR LFs before the refusal. Refusing entry 2 answers 1.
  // Refusing block 3 stops inside BIG.BIN after two entries. Refusing entry 8 of a 7-entry folder
  // answers all 7 and refuses at "[END]". Bad entries are refused at once, with nothing answered.
  const Case cases[] = {
      {"the second entry", faults(2, -1), "NEW.QIM", {}, 1, "321:QIM Load Refused%"},
      {"the last block of BIG.BIN", faults(-1, 3), "NEW.QIM", {}, 2, "321:QIM Load Refused%"},
      {"the end", faults(8, -1), "NEW.QIM", {}, 7, "321:QIM Load Refused%"},
      {"a name with a path", {}, "NEW.QIM", hostile, 0, "320:QIM Entry Error%"},
      {"a SYSTEM file before its folder", {}, "NEW.QIM", system_first, 0, "320:QIM Entry Error%"},
      {"a broken line", {}, "NEW.QIM", broken, 0, "320:QIM Entry Error%"},
  };
  for (const Case& c : cases) {
    Config config;
    config.qim = c.faults;
    Make(config);
    ASSERT_EQ(Send("UB7" + c.folder_name + "\rU\r"), "UB7" + c.folder_name + "\r\nU\r\n\r\n");
    const std::vector<std::string> entries = c.entries.empty() ? Folder() : c.entries;
    std::string answers;
    for (const std::string& e : entries) answers += Send(e);
    answers += Send("[END]");
    std::string expected;
    for (std::size_t i = 0; i < c.answered; ++i) expected += "\r\n";
    EXPECT_EQ(answers, expected + c.refusal) << c.what;
    // The host's "@" and ESC: dropped, then the ESC is taken after its quiet.
    EXPECT_EQ(Send("@\x1b"), "") << c.what;
    RunFor(100);
    EXPECT_EQ(link.Take(), "\x1b\r\n"s + device->config().level) << c.what;
    EXPECT_EQ(FindQimFolder(device->state(), c.folder_name), nullptr) << c.what;
    EXPECT_TRUE(device->protocol_errors().empty()) << c.what;
  }
  // A folder without its SYSTEM files is refused at the end.
  Make();
  Send("UB7NEW.QIM\rU\r");
  for (const std::string& e : no_system) Send(e);
  EXPECT_EQ(Send("[END]"), "324:QIM SYSTEM Missing%");
  EXPECT_EQ(FindQimFolder(device->state(), "NEW.QIM"), nullptr);
  // Names the device does not take as QIM folders.
  for (const char* name : {"NEW", "A\\B.QIM", ".QIM"}) {
    Make();
    EXPECT_EQ(Send("UB7"s + name + "\rU\r"), "UB7"s + name + "\r\nU\r\n322:QIM Folder Name Error%")
        << name;
  }
}

TEST_F(QimCommands, LoadIntoAFullDeviceIsRefusedUnlessTheFolderExists) {
  Config config;
  Make(config);
  // Together with OLD.QIM this makes 2048 folders. A new name is refused, but loading OLD.QIM
  // again adds no folder, so it is taken.
  for (int i = 1; i < 2048; ++i) device->config().module_folders.push_back(std::to_string(i));
  EXPECT_EQ(Send("UB7NEW.QIM\rU\r"), "UB7NEW.QIM\r\nU\r\n323:QIM Folder Full%");
  Send("@");
  EXPECT_EQ(Send("UB7OLD.QIM\rU\r"), "UB7OLD.QIM\r\nU\r\n\r\n");
}

TEST_F(QimCommands, ConnectionClosesWhereTheFaultSaysDuringALoad) {
  Config config;
  // The whole folder goes in one Feed. The device closes the link and disconnects part way
  // through, and stores nothing.
  config.qim.close_after = 100;
  Make(config);
  Send("UB7NEW.QIM\rU\r");
  std::string all;
  for (const std::string& e : Folder()) all += e;
  Send(all);
  EXPECT_TRUE(link.closed);
  EXPECT_FALSE(device->Connected());
  EXPECT_EQ(FindQimFolder(device->state(), "NEW.QIM"), nullptr);
}

TEST_F(QimCommands, SaveSendsEachEntryAfterTheHostsCr) {
  // Over Ethernet the handshake in Make has switched the "@" acknowledgement on.
  Make({}, LinkKind::kEthernet);
  QimFolder f{"A.QIM",
              {{"\\A.HEX", false, Bytes("abc"), "2024/05/06 07:08:09"},
               {"\\Z.BIN", false, {}, "2024/05/06 07:08:09"},
               {"\\SYSTEM", true, {}, ""},
               {"\\SYSTEM\\CM.SYS", false, Bytes("cm"), "2024/05/06 07:08:09"}}};
  StoreQimFolder(*device, f);
  // The command's answer already carries the first entry. Each later CR brings the next one, and
  // the folder entry has a line but no bytes. After the last entry, a CR gets "[C]", and the
  // host's "@" is answered with nothing.
  EXPECT_EQ(Send("UB8A.QIM\rU\r"),
            "UB8A.QIM\r\nU\r\n" + QimLine("00\\A.HEX", "2024/05/06 07:08:09", 3) + "abc");
  EXPECT_EQ(Send("\r"), QimLine("00\\Z.BIN", "2024/05/06 07:08:09", 0));
  EXPECT_EQ(Send("\r"), QimLine("01\\SYSTEM", "", -1));
  EXPECT_EQ(Send("\r"), QimLine("00\\SYSTEM\\CM.SYS", "2024/05/06 07:08:09", 2) + "cm");
  EXPECT_EQ(Send("\r"), "[C]\r\n");
  EXPECT_EQ(Send("@"), "");
  EXPECT_EQ(Send("UB8NONE.QIM\rU\r"), "UB8NONE.QIM\r\nU\r\n325:QIM Folder not found%");
  Send("@");
  // A formatted card holds no QIM folder any more.
  EXPECT_EQ(Send("UFA\rU\r\r"), "UFA\r\nU\r\n\r\n[C]\r\n");
  Send("@");
  EXPECT_EQ(Send("UB8A.QIM\rU\r"), "UB8A.QIM\r\nU\r\n325:QIM Folder not found%");
  Send("@");
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimCommands, SaveFaults) {
  struct Case {
    const char* what;
    // A pointer to the QimFaults field under test, so one loop can set each fault in turn to entry
    // 2.
    int QimFaults::*field;
    std::string second;  // what follows the first CR
  };
  const std::string a = QimLine("00\\A.HEX", "2024/05/06 07:08:09", 3) + "abc";
  std::string bad_check = QimLine("00\\B.HEX", "2024/05/06 07:08:09", 1);
  // Flips the lowest bit of the last check digit, just before CR LF, so the check no longer
  // matches the line.
  bad_check[bad_check.size() - 3] ^= 1;
  const Case cases[] = {
      {"refused", &QimFaults::refuse_entry, "321:QIM Load Refused%"},
      {"one byte too many", &QimFaults::surplus_entry,
       QimLine("00\\B.HEX", "2024/05/06 07:08:09", 1) + "bX"},
      {"a wrong check", &QimFaults::bad_check_entry, bad_check + "b"},
  };
  for (const Case& c : cases) {
    Config config;
    config.qim.*c.field = 2;
    Make(config);
    StoreQimFolder(*device, QimFolder{"A.QIM",
                                      {{"\\A.HEX", false, Bytes("abc"), "2024/05/06 07:08:09"},
                                       {"\\B.HEX", false, Bytes("b"), "2024/05/06 07:08:09"}}});
    EXPECT_EQ(Send("UB8A.QIM\rU\r"), "UB8A.QIM\r\nU\r\n" + a) << c.what;
    EXPECT_EQ(Send("\r"), c.second) << c.what;
  }
}

// A file of the folder that the device cannot read to its end: its line,
// what it read, then the text; the save is over.
TEST_F(QimCommands, SaveStopsInsideAFile) {
  const std::string big(3000, 'b');
  // 0 fails before any byte of B.HEX, 1024 after one full block, and 1500 part way through the
  // second block. Each time the line still declares all 3000 bytes.
  for (long long after : {0LL, 1024LL, 1500LL}) {
    SCOPED_TRACE(after);
    Config config;
    config.qim.refuse_in_entry = 2;
    config.qim.refuse_after = after;
    config.qim.refuse_text = "338:Card Error";
    Make(config, LinkKind::kEthernet);
    StoreQimFolder(*device, QimFolder{"A.QIM",
                                      {{"\\A.HEX", false, Bytes("abc"), "2024/05/06 07:08:09"},
                                       {"\\B.HEX", false, Bytes(big), "2024/05/06 07:08:09"}}});
    EXPECT_EQ(Send("UB8A.QIM\rU\r"),
              "UB8A.QIM\r\nU\r\n" + QimLine("00\\A.HEX", "2024/05/06 07:08:09", 3) + "abc");
    EXPECT_EQ(Send("\r"), QimLine("00\\B.HEX", "2024/05/06 07:08:09", 3000) +
                              big.substr(0, static_cast<std::size_t>(after)) + "338:Card Error%");
    // The refusal ends the save: the device is no longer running, and "@" is answered with
    // nothing.
    EXPECT_FALSE(device->Running());
    EXPECT_EQ(Send("@"), "");
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

// A save that pauses inside a file after a block, or before its "[C]": the
// rest follows the pause.
TEST_F(QimCommands, SavePausesInsideAFileOrBeforeItsEnd) {
  const std::string big(3000, 'b');
  const std::string line = QimLine("00\\B.HEX", "2024/05/06 07:08:09", 3000);
  Config config;
  // An 8000 ms pause after block 1, and again before the end.
  config.read_pause = {8000, 1, true};
  Make(config, LinkKind::kEthernet);
  StoreQimFolder(*device,
                 QimFolder{"A.QIM", {{"\\B.HEX", false, Bytes(big), "2024/05/06 07:08:09"}}});
  EXPECT_EQ(Send("UB8A.QIM\rU\r"), "UB8A.QIM\r\nU\r\n" + line + big.substr(0, 1024));
  // 7990 ms shows the silence still holds; another 20 ms passes the 8000 mark, and the remaining
  // 1976 bytes arrive.
  RunFor(7990);
  EXPECT_EQ(link.Take(), "");
  RunFor(20);
  EXPECT_EQ(link.Take(), big.substr(1024));
  // The CR that asks for more starts the pause before "[C]", so nothing comes back at once.
  EXPECT_EQ(Send("\r"), "");
  RunFor(7990);
  EXPECT_EQ(link.Take(), "");
  RunFor(20);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  EXPECT_EQ(Send("@"), "");
  EXPECT_FALSE(device->Running());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimCommands, LogFilesListedSentDeletedAndSavedAsAFolder) {
  Make({}, LinkKind::kEthernet);
  State& s = device->state();
  // LOG0002.TXT has no stored data; LogFile later shows the text the device generates for it.
  s.log_files = {"LOG0001.TXT", "LOG0002.TXT", "EMPTY.LOG"};
  s.log_data["LOG0001.TXT"] = StoredFile{Bytes("first log\r\n"), "2024/02/03 04:05:06"};
  s.log_data["EMPTY.LOG"] = StoredFile{{}, "2024/02/03 04:05:06"};

  const std::string list = Send("UCA3\rU\r");
  const std::string head = "UCA3\r\nU\r\n/LOG-FILE-LIST S/\r\n";
  ASSERT_EQ(list.substr(0, head.size()), head);
  const std::string records = list.substr(head.size());
  // Each record is 257 bytes: the name padded to 255, then CR LF. The third record therefore
  // starts at 514, and the end line at 771, with "[C]" following it directly.
  ASSERT_EQ(records.size(), 3 * 257 + std::string("/LOG-FILE-LIST E/[C]\r\n").size());
  EXPECT_EQ(records.substr(0, 11), "LOG0001.TXT");
  EXPECT_EQ(records.substr(11, 246), std::string(244, ' ') + "\r\n");
  EXPECT_EQ(records.substr(514, 9), "EMPTY.LOG");
  EXPECT_EQ(records.substr(771), "/LOG-FILE-LIST E/[C]\r\n");
  Send("@");

  // Header "01" LOG0001.TXT 2024/02/03 04:05:06 00000011, its check, the bytes.
  const std::string data = "\x01LOG0001.TXT 2024/02/03 04:05:06 00000011";
  std::string header = "2A";
  unsigned sum = 0;
  for (unsigned char ch : data) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", ch);
    header += buf;
    sum += ch;
  }
  char check[4];
  std::snprintf(check, sizeof check, "%02X", (sum & 0xFF) ^ 0xFF);
  // The name is looked up without regard to case.
  EXPECT_EQ(Send("UCA4log0001.txt\rU\r"),
            "UCA4log0001.txt\r\nU\r\n" + header + check + "\r\nfirst log\r\n[C]");
  Send("@");
  EXPECT_EQ(Send("UCA4NONE\rU\r"), "UCA4NONE\r\nU\r\n330:Log File not found%");
  Send("@");

  // The log folder: every log file as a root entry, generated text included.
  EXPECT_EQ(
      Send("UB8Log\rU\r"),
      "UB8Log\r\nU\r\n" + QimLine("00\\LOG0001.TXT", "2024/02/03 04:05:06", 11) + "first log\r\n");
  const StoredFile& written = LogFile(s, "LOG0002.TXT");
  EXPECT_GT(written.bytes.size(), 20u);
  EXPECT_EQ(Send("\r"), QimLine("00\\LOG0002.TXT", written.stamp,
                                static_cast<long long>(written.bytes.size())) +
                            std::string(written.bytes.begin(), written.bytes.end()));
  EXPECT_EQ(Send("\r"), QimLine("00\\EMPTY.LOG", "2024/02/03 04:05:06", 0));
  EXPECT_EQ(Send("\r"), "[C]\r\n");
  Send("@");

  // Deleting needs a confirming CR, like the format. The file leaves the list and the others keep
  // their order, so a second delete finds nothing.
  EXPECT_EQ(Send("UCA5LOG0002.TXT\rU\r\r"), "UCA5LOG0002.TXT\r\nU\r\n\r\n[C]\r\n");
  Send("@");
  EXPECT_EQ(s.log_files, (std::vector<std::string>{"LOG0001.TXT", "EMPTY.LOG"}));
  EXPECT_EQ(Send("UCA5LOG0002.TXT\rU\r\r"), "UCA5LOG0002.TXT\r\nU\r\n\r\n330:Log File not found%");
  Send("@");
  EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
}

}  // namespace
}  // namespace devsim
