// The status header read against the simulated programmer, and against a
// scripted peer for headers the simulator never sends, on the virtual clock.
#include "params/header.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/hexname.h"
#include "tests/support/link_bench.h"

namespace params {
namespace {

using devsim::Config;
using testsupport::LinkBench;

// Each byte becomes two upper-case hex digits, so "CM1" gives "434D31".
std::string HexOf(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// resize both pads and truncates, so the result is always n characters long.
std::string Padded(std::string text, std::size_t n, char fill) {
  text.resize(n, fill);
  return text;
}

// The name fills the 20-byte name field exactly, and the path is longer than 32 characters, so
// only the long-name modes show it whole.
Config Identity(char level) {
  Config c;
  c.level = level;
  c.firmware_ver = "0215";
  c.module_ver = "0430";
  c.module_name = "EXACTLY_TWENTY_CHARS";
  c.module_path = "QIM\\GROUP_ONE\\A_MODULE_NAME_LONGER_THAN_32";
  c.flash_first = 0x10000;
  c.flash_last = 0x1FFFF;
  c.buffer_first = 0x100;
  c.buffer_last = 0x1FF;
  return c;
}

class HeaderRead : public ::testing::Test {
 protected:
  // mark records the host bytes sent during the reset, so Sent() returns only what the header read
  // sends.
  void Open(Config config, bool serial = false) {
    b = std::make_unique<LinkBench>(std::move(config));
    if (serial)
      b->OpenSerial();
    else
      b->OpenEthernet();
    ASSERT_EQ(b->link.Reset_ESC(), 1);
    mark = b->HostBytes().size();
  }
  // Each window setter stores its text in `shown` under the control's name, for the tests to
  // compare.
  HeaderView View() {
    HeaderView v;
    for (const char* name : {"F_F5_F", "F_F5_L", "BA_F5_F", "BA_F5_L", "C_module"}) {
      auto set = [this, name](const std::string& text) { shown[name] = text; };
      if (name == std::string("F_F5_F")) v.F_F5_F = set;
      if (name == std::string("F_F5_L")) v.F_F5_L = set;
      if (name == std::string("BA_F5_F")) v.BA_F5_F = set;
      if (name == std::string("BA_F5_L")) v.BA_F5_L = set;
      if (name == std::string("C_module")) v.C_module = set;
    }
    return v;
  }
  // Conn_Start and Err_Msg are set first, so the test can see that Para_Get clears Conn_Start and
  // that a successful read empties Err_Msg.
  bool Get() {
    b->link.link_state().Conn_Start = true;
    b->state.Err_Msg = "stale";
    const bool ok = Para_Get(b->link, images, View());
    EXPECT_FALSE(b->link.link_state().Conn_Start);
    return ok;
  }
  // Running the loop lets bytes still queued reach the recorded host bytes.
  std::string Sent() {
    b->RunFor(1);
    return b->HostBytes().substr(mark);
  }

  std::unique_ptr<LinkBench> b;
  ParamImages images;
  std::map<std::string, std::string> shown;
  std::size_t mark = 0;
};

struct LevelCase {
  const char* name;
  char level;
  bool serial;
  std::string sent;  // what the host sends for the header, before the handshake
  bool long_names;
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class Levels : public HeaderRead, public ::testing::WithParamInterface<LevelCase> {};

// The window shows flash_first plus each buffer address (0x10000 + 0x100 = 0x10100, 0x10000 +
// 0x1FF = 0x101FF), while the image keeps the buffer addresses as read.
TEST_P(Levels, FieldsGoIntoTheRecordsAndTheWindow) {
  const LevelCase& c = GetParam();
  Open(Identity(c.level), c.serial);
  ASSERT_EQ(b->state.Ln_Mode, c.long_names);
  ASSERT_TRUE(Get());
  EXPECT_EQ(b->state.Err_Msg, "");
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, c.sent.size()), c.sent);
  EXPECT_EQ(sent.substr(c.sent.size(), 1), "\x1b") << "the handshake closes the read";

  const std::string path = b->device.config().module_path;
  EXPECT_EQ(images.Prm_Blk1.Get(blk1::Rom_First), "00010000");
  EXPECT_EQ(images.Addr_Min, "00010000");
  EXPECT_EQ(images.Addr_Max, "0001FFFF");
  EXPECT_EQ(images.Mod_Info.Get(info::Pramble_Ver), "0215");
  EXPECT_EQ(images.Mod_Info.Get(info::Module_Ver), "0430");
  EXPECT_EQ(images.Mod_Info.Get(info::Dev_Kind), "43");
  EXPECT_EQ(images.Prm_Blk1.Get(blk1::Cm_Name), HexOf("EXACTLY_TWENTY_CHARS"));
  EXPECT_EQ(images.Prm_Blk1.Get(blk1::F_F5_F), "00000100");
  EXPECT_EQ(images.Prm_Blk1.Get(blk1::F_F5_L), "000001FF");
  EXPECT_EQ(shown["F_F5_F"], "00010100");
  EXPECT_EQ(shown["F_F5_L"], "000101FF");
  EXPECT_EQ(shown["BA_F5_F"], "00010100");
  EXPECT_EQ(shown["BA_F5_L"], "000101FF");
  if (c.long_names) {
    // Long names keep the whole path hex, filled with '0' to 512 characters; short names keep 32
    // characters, filled with spaces.
    EXPECT_EQ(images.Mod_Info.Get(info::Mod_Path), Padded(HexOf(path), 512, '0'));
    EXPECT_EQ(shown["C_module"], path);
  } else {
    EXPECT_EQ(images.Mod_Info.Get(info::Mod_Path), Padded(HexOf(path.substr(0, 32)), 512, ' '));
    EXPECT_EQ(shown["C_module"], path.substr(0, 32));
  }
  EXPECT_TRUE(images.ModInfo_Valid);
  EXPECT_EQ(images.Dev_Gen, 2);
  EXPECT_TRUE(b->device.protocol_errors().empty());
}

// The acknowledged level sends Ctrl-Z and two NUL bytes; the length 3 is needed because a literal
// stops at its first NUL.
INSTANTIATE_TEST_SUITE_P(Modes, Levels,
                         ::testing::Values(LevelCase{"plain", '-', false, "\x1a", false},
                                           LevelCase{"long names", '1', false, "\x1a", true},
                                           LevelCase{"acknowledged", '2', false,
                                                     std::string("\x1a\0\0", 3), true},
                                           LevelCase{"acknowledged serial", '2', true,
                                                     std::string("\x1a\0\0", 3), true}),
                         [](const auto& info) {
                           std::string n;
                           // Spaces are replaced with underscores, because test names may hold
                           // only letters, digits and underscores.
                           for (char ch : std::string(info.param.name)) n += ch == ' ' ? '_' : ch;
                           return n;
                         });

// The kind letter is stored as hex: 'P' 50, 'D' 44, 'C' 43. An unknown letter keeps the stored
// kind, and the generation then follows that kept kind.
TEST_F(HeaderRead, GenerationMarkAndKind) {
  struct Case {
    const char* name;
    char kind;
    int generation;
    bool module_info;
    std::string kind_before;
    std::string kind_after;
    bool valid;
    std::int16_t dev_gen;
  } cases[] = {
      {"flat, module information", 'P', 0, true, "00", "50", true, 0},
      {"one level, block 2", 'D', 1, true, "00", "44", true, 1},
      {"folder tree", 'C', 2, true, "00", "43", true, 2},
      {"no module information", 'P', 0, false, "43", "50", false, 0},
      {"unknown kind keeps the last", 'X', 0, true, "44", "44", true, 0},
      {"unknown kind after a folder tree", 'X', 0, true, "43", "43", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = Identity('-');
    config.kind = c.kind;
    config.generation = c.generation;
    config.module_info = c.module_info;
    Open(config);
    images.Mod_Info.Set(info::Dev_Kind, c.kind_before);
    // ModInfo_Valid and Dev_Gen start opposite to the expected values, so a pass shows that the
    // read set them.
    images.ModInfo_Valid = !c.valid;
    images.Dev_Gen = 1 - c.dev_gen % 2;
    ASSERT_TRUE(Get());
    EXPECT_EQ(images.Mod_Info.Get(info::Dev_Kind), c.kind_after);
    EXPECT_EQ(images.ModInfo_Valid, c.valid);
    EXPECT_EQ(images.Dev_Gen, c.dev_gen);
  }
}

TEST_F(HeaderRead, ShortNamesEndAtTheirNul) {
  Config config = Identity('-');
  config.module_name = "CM1";
  config.module_path = "A\\B\\M";
  Open(config);
  // Mod_Info is first filled with 'E', so the zeros and spaces checked below must come from the
  // read.
  images.Mod_Info.AssignAll(std::string(1600, 'E'));
  ASSERT_TRUE(Get());
  EXPECT_EQ(images.Prm_Blk1.Get(blk1::Cm_Name), Padded(HexOf("CM1"), 40, '0'));
  // The path's hex ends at its NUL and is filled with '0' to 64 digits (32 bytes), then with
  // spaces to 512.
  EXPECT_EQ(images.Mod_Info.Get(info::Mod_Path),
            Padded(Padded(HexOf("A\\B\\M"), 64, '0'), 512, ' '));
  EXPECT_EQ(shown["C_module"], "A\\B\\M");
}

// 0xFFFF0000 + 0x00020000 = 0x100010000, kept to 32 bits as 0x00010000; 0xFFFF0000 + 0xFFFF =
// 0xFFFFFFFF.
TEST_F(HeaderRead, AddressSumsWrapAt32Bits) {
  Config config = Identity('-');
  config.flash_first = 0xFFFF0000;
  config.flash_last = 0xFFFFFFFF;
  config.buffer_first = 0x00020000;
  config.buffer_last = 0x0000FFFF;
  Open(config);
  ASSERT_TRUE(Get());
  EXPECT_EQ(shown["F_F5_F"], "00010000");
  EXPECT_EQ(shown["F_F5_L"], "FFFFFFFF");
}

TEST_F(HeaderRead, NoHandshakeWhenTheSiFlagAllowsIt) {
  Open(Identity('-'));
  // With SI_Flag "1" the closing ESC is not sent, so Ctrl-Z is the only byte of the read.
  b->state.SI_Flag = "1";
  ASSERT_TRUE(Get());
  EXPECT_EQ(Sent(), "\x1a");
}

TEST_F(HeaderRead, ClosingHandshake) {
  struct Case {
    const char* name;
    bool silent;  // no answer to ESC at all; else ESC is refused (device error)
    bool ok;
  } cases[] = {
      {"device error counts as success", false, true},
      {"no answer fails the read", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The images are reset for each case, so the Addr_Max check reflects this case's read alone.
    images = ParamImages();
    Open(Identity('-'));
    if (c.silent) {
      for (int i = 0; i < 50; ++i)
        b->device.Inject(devsim::ReplyFault{"\x1b", 0, devsim::ReplyFault::Action::kStop});
    } else {
      b->device.Inject(devsim::Refusal{"\x1b", "E1:No", -1, 1});
    }
    EXPECT_EQ(Get(), c.ok);
    EXPECT_EQ(images.Addr_Max, "0001FFFF") << "fields stored before the handshake stay";
  }
}

struct DeliveryCase {
  const char* name;
  std::size_t at;  // answer byte where the header is cut
  devsim::ReplyFault::Action action;
  bool ok;
  friend void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }
};

class Delivery : public HeaderRead, public ::testing::WithParamInterface<DeliveryCase> {};

// The Ctrl-Z answer is cut at byte `at`; split answers must be joined into a full read, while a
// stopped answer must fail only after at least 5000 units of the virtual clock, with Err_Msg empty
// and Addr_Max left at "00000000".
TEST_P(Delivery, PiecesAreJoinedAndSilenceTimesOut) {
  const DeliveryCase& c = GetParam();
  Open(Identity('-'));
  b->device.Inject(devsim::ReplyFault{"\x1a", c.at, c.action, 300});
  const auto t0 = b->loop->Now();
  EXPECT_EQ(Get(), c.ok);
  if (c.ok) {
    EXPECT_EQ(images.Addr_Max, "0001FFFF");
    EXPECT_EQ(images.Prm_Blk1.Get(blk1::F_F5_L), "000001FF");
  } else {
    EXPECT_EQ(b->state.Err_Msg, "");
    EXPECT_GE(b->loop->Now() - t0, 5000);
    EXPECT_EQ(images.Addr_Max, "00000000");
  }
}

using Action = devsim::ReplyFault::Action;
INSTANTIATE_TEST_SUITE_P(
    Cuts, Delivery,
    ::testing::Values(DeliveryCase{"split_in_length", 3, Action::kSplit, true},
                      DeliveryCase{"split_after_length", 8, Action::kSplit, true},
                      DeliveryCase{"split_in_fields", 60, Action::kSplit, true},
                      DeliveryCase{"nothing_after_the_echo", 0, Action::kStop, false},
                      DeliveryCase{"length_cut", 5, Action::kStop, false},
                      DeliveryCase{"fields_cut", 60, Action::kStop, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderRead, MissingEchoTimesOut) {
  Open(Identity('-'));
  b->device.Inject(devsim::EchoFault{0x1a, 0, -1});
  EXPECT_FALSE(Get());
}

// A peer that answers Ctrl-Z with a scripted header, for headers the
// simulator never sends.
class ScriptedHeader : public HeaderRead {
 protected:
  // SI_Flag "1" drops the closing handshake, and the peer echoes Ctrl-Z followed by the scripted
  // answer whenever data holding Ctrl-Z arrives; port 0 lets the listener take any free port.
  void Serve(std::string answer) {
    b = std::make_unique<LinkBench>();
    b->state.SI_Flag = "1";
    listener = std::make_unique<platform::TcpListener>(*b->loop);
    peer = std::make_unique<platform::TcpConnection>(*b->loop);
    listener->OnConnectionRequest = [this](int id) { listener->Accept(id, *peer); };
    peer->OnDataArrival = [this, answer](std::size_t) {
      std::string got;
      peer->GetData(got);
      if (got.find('\x1a') != std::string::npos) peer->SendData("\x1a" + answer);
    };
    ASSERT_TRUE(listener->Listen(0, "127.0.0.1"));
    b->OpenEthernetTo(static_cast<std::uint16_t>(listener->LocalPort()));
  }
  ~ScriptedHeader() override {
    // The link's socket is cleared before the peer and listener are destroyed, since they are
    // destroyed before the bench that holds the link.
    if (b) b->link.SetWinsock1(nullptr);
  }
  std::unique_ptr<platform::TcpListener> listener;
  std::unique_ptr<platform::TcpConnection> peer;
};

// The fields total 8+8+4+4+2+20+32+8+8 = 94 characters, 0x5E; the kind letter 'D' reads back as
// Dev_Kind "44".
const std::string kFields =
    "00010000"
    "0001FFFF"
    "0215"
    "0430"
    "D#" +
    Padded("NAME", 20, '\0') + Padded("PATH", 32, '\0') +
    "00000100"
    "000001FF";

// A length below the fields' size still succeeds when the whole field text is present, and extra
// text after the fields is accepted (0x62 = 94 + 4); a short, oversized or non-hex length leaves
// the images untouched.
TEST_F(ScriptedHeader, HeadersThatDoNotHoldTheirFields) {
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
  } cases[] = {
      {"length shorter than the fields", "0000000A" + kFields.substr(0, 10), false},
      {"length beyond 16 bits", "00008000" + kFields, false},
      {"length not hex", "00G0005E" + kFields, false},
      {"small length, whole header held", "00000005" + kFields, true},
      {"characters after the fields", "00000062" + kFields + "TAIL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    images = ParamImages();
    Serve(c.answer);
    EXPECT_EQ(Get(), c.ok);
    EXPECT_EQ(images.Addr_Max, c.ok ? "0001FFFF" : "00000000") << "nothing read past the text";
    EXPECT_EQ(images.Mod_Info.Get(info::Dev_Kind), c.ok ? "44" : "00");
  }
}

}  // namespace
}  // namespace params
