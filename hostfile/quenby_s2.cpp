/*
 * Runs the checker library over a data file before it is sent and turns a nonzero result into a
 * numbered message. Data_Form_Chk reads the OUT setting and skips ".BIN" names. Otherwise it loads
 * the library's entry once through Entry, reserves exclusive temporary output names from a time
 * stamp and port tag, and calls the entry. Every failure goes through Fail, which stores the
 * message in the shared program state and deletes both outputs. Chk_Message, Chk_Tag and Chk_Flag
 * stand apart from the class.
 */
#include "hostfile/quenby_s2.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/messages.h"
#include "common/text.h"
#include "mainwin/registry.h"
#include "platform/userdir.h"

namespace hostfile {

using common::Upper;

namespace {

namespace fs = std::filesystem;

// Zero-pads the uppercase hex of aux and keeps its last digits places: 0x1A3 with 4 digits gives
// "01A3", with 2 gives "A3"; a negative aux is taken as unsigned, so -1 with 2 gives "FF".
std::string Hex_Tail(std::int32_t aux, std::size_t digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<std::uint32_t>(aux));
  std::string s = std::string(digits, '0') + buf;
  return s.substr(s.size() - digits);
}

}  // namespace

// Unlisted codes still get a number, "ERR UNKNOWN" after it.
std::string Chk_Message(std::int32_t r, std::int32_t line, std::int32_t pos, std::int32_t aux) {
  const std::string at =
      "The " + std::to_string(pos) + " character of the " + std::to_string(line) + " line.]";
  std::string text;
  switch (r) {
    case 1:
    case 2:
    case 3:
      text = "FILE OPEN ERR";
      break;
    case 4:
    case 5:
    case 6:
      text = "FILE CLOSE ERR";
      break;
    case 7:
    case 8:
    case 9:
      text = "FILE ACCESS ERR";
      break;
    case 21:
      text = "S FORMAT ERR [S did not check. " + at;
      break;
    case 22:
      text = "S FORMAT ERR [Record type is field bad. " + at;
      break;
    case 23:
      text = "S FORMAT ERR [Data size field is bad. " + at;
      break;
    case 24:
      text = "S FORMAT ERR [Address field is bad. " + at;
      break;
    case 25:
      text = "S FORMAT ERR [S5 count field(=" + Hex_Tail(aux, 4) + ") mismatch. " + at;
      break;
    case 26:
      text = "S FORMAT ERR [SUM field(=" + Hex_Tail(aux, 2) + ") mismatch. " + at;
      break;
    case 41:
      text = "HEX FORMAT ERR [: did not check. " + at;
      break;
    case 42:
    case 43:
      text = "HEX FORMAT ERR [Record type field is bad. " + at;
      break;
    case 44:
      text = "HEX FORMAT ERR [Address field is bad. " + at;
      break;
    case 45:
      text = "HEX FORMAT ERR [SUM field(=" + Hex_Tail(aux, 2) + ") mismatch. " + at;
      break;
    case 46:
      text = "HEX FORMAT ERR [Data size field is bad. " + at;
      break;
    case 61:
      text = "FORMAT ERR [Data is bad. " + at;
      break;
    case 62:
      text = "FORMAT ERR [Crlf is bad. " + at;
      break;
    case 63:
      text = "FORMAT ERR [Ctl-Z is bad. " + at;
      break;
    case 64:
      text = "FORMAT ERR [" + at;
      break;
    default:
      text = "ERR UNKNOWN";
      break;
  }
  // The prefix is the result plus 200: r = 45 gives "245:HEX FORMAT ERR [SUM field(=...".
  return std::to_string(r + 200) + ":" + text;
}

// Each of the first four hex pairs becomes three decimal digits: "C0A80001" gives "192168000001".
std::string Chk_Tag(const std::string& port_label, const std::string& dev_ip_hex) {
  if (port_label == "TCP/IP") {
    std::string tag;
    for (std::size_t i = 0; i < 4; ++i) {
      unsigned value = 0;
      // A missing or unparsable pair counts as 0, so a short or empty address still yields twelve
      // digits.
      if (dev_ip_hex.size() >= 2 * i + 2) {
        try {
          value = static_cast<unsigned>(std::stoul(dev_ip_hex.substr(2 * i, 2), nullptr, 16));
        } catch (const std::exception&) {
        }
      }
      char buf[8];
      std::snprintf(buf, sizeof buf, "%03u", value & 0xFF);
      tag += buf;
    }
    return tag;
  }
  // A serial device path ("/dev/ttyUSB0") would otherwise name a folder.
  std::string tag;
  for (char c : port_label) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    tag += ok ? c : '_';
  }
  return tag;
}

bool Chk_Flag(platform::SettingsStore& settings) {
  const bool on =
      mainwin::Reg_Bool(settings.GetSetting("Quenby_S2", "Flag", "False")).value_or(false);
  // Writing back normalises the stored value; anything unreadable becomes "False".
  settings.SaveSetting("Quenby_S2", "Flag", on ? "True" : "False");
  return on;
}

QuenbyS2::QuenbyS2(common::ProgramState& state, platform::SettingsStore& settings,
                   platform::EventLoop& loop, Where where)
    : state_(state), settings_(settings), loop_(loop), where_(std::move(where)) {}

void QuenbyS2::Delete_Output(const std::string& path) {
  // Removal errors are swallowed in ec, so a file already gone is not an error.
  if (path.empty() || path == kNo_File) return;
  std::error_code ec;
  fs::remove(path, ec);
}

QuenbyS2::Form_Chk QuenbyS2::Entry(std::string& failure) {
  // The handle stays open after a failed dlsym, so a later call retries only the symbol lookup.
  if (entry_) return entry_;
  if (!lib_) {
    // By its full path: a library of that name elsewhere on the search path
    // must never stand in for the one shipped with the program.
    const fs::path lib = fs::absolute(where_.program_dir / kChecker_Lib);
    lib_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
      failure = common::msg::kCheckerLoadError;
      return nullptr;
    }
  }
  entry_ = reinterpret_cast<Form_Chk>(dlsym(lib_, "quenby_s2_form_chk"));
  if (!entry_) failure = common::msg::kCheckerEntryError;
  return entry_;
}

// Always returns false so callers can write "return Fail(...)".
bool QuenbyS2::Fail(const std::string& message) {
  state_.Com_Err_Msg = message;
  Delete_Output(Chk_Out_Path);
  Delete_Output(Chk_Rest_Path);
  return false;
}

// Tries base, base-1, ... base-999; each stem needs "_0.tmp" free and, when rest is set, "_1.tmp"
// too. Any error other than "exists" ends the search with false.
bool QuenbyS2::Reserve_Outputs(const std::string& base, bool rest) {
  // The time-stamped name is taken when it is free; a second check within
  // the same second gets a numbered one beside it.
  for (int n = 0; n < 1000; ++n) {
    const std::string stem = n == 0 ? base : base + "-" + std::to_string(n);
    const std::string out = stem + "_0.tmp";
    const std::string tail = stem + "_1.tmp";
    std::error_code ec;
    int fd = platform::OpenExclusive(out, ec);
    if (fd < 0) {
      if (ec == std::errc::file_exists) continue;
      return false;
    }
    platform::HoldFile(fd, out);
    close(fd);
    if (rest) {
      fd = platform::OpenExclusive(tail, ec);
      if (fd < 0) {
        // The first output is dropped so a half-reserved pair is never left behind.
        fs::remove(out, ec);
        if (ec == std::errc::file_exists) continue;
        return false;
      }
      platform::HoldFile(fd, tail);
      close(fd);
      Chk_Rest_Path = tail;
    }
    Chk_Out_Path = out;
    return true;
  }
  return false;
}

bool QuenbyS2::Data_Form_Chk() {
  Chk_Ran = false;
  Chk_Out_Path.clear();

  // WallNow is taken as milliseconds; the stamp has one-second resolution.
  const std::time_t now = static_cast<std::time_t>(loop_.WallNow() / 1000);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  const std::string base =
      (where_.temp_dir / (std::string(stamp) + "_" + Chk_Tag(Port_Label(), Dev_IP()))).string();

  // Only 0 and 1 are settings; anything else is taken as 0 rather than left
  // to whatever an earlier check set.
  const auto out = mainwin::Reg_Number(settings_.GetSetting("Quenby_S2", "OUT", "10"));
  // A missing OUT defaults to 10, so both outputs are deleted rather than kept unless OUT is
  // exactly 1.
  const bool keep = out.value_or(10) == 1;
  Chk_Rest_Path = kNo_File;
  Chk_Keep_Out = Chk_Keep_Rest = keep;

  // The ".BIN" test ignores case; such a file returns true with Chk_Ran false and no output
  // created.
  if (Chk_In_Path.size() >= 4 && Upper(Chk_In_Path.substr(Chk_In_Path.size() - 4)) == ".BIN")
    return true;

  Chk_Ran = true;
  // The checker's buffers take no longer path, and a path cut short would
  // name another file.
  if (Chk_In_Path.size() > kChecker_Path_Max || Chk_In_Path.find('\0') != std::string::npos)
    return Fail(Chk_Message(1, 0, 0, 0));
  std::string failure;
  Form_Chk form_chk = Entry(failure);
  if (!form_chk) return Fail(failure);
  std::error_code ec;
  fs::create_directories(where_.temp_dir, ec);
  // The 16 bytes leave room for the longest suffix, "-999_1.tmp", within the checker's path limit.
  if (base.size() + 16 > kChecker_Path_Max || !Reserve_Outputs(base, keep))
    return Fail(Chk_Message(2, 0, 0, 0));

  std::int32_t line = 0, pos = 0, aux = 0;
  // Chk_Rest_Path is "NULL___" when rest files are not kept; only the low 16 bits of the result
  // count, and 0 means the file passed.
  const std::int32_t r = form_chk(Chk_In_Path.c_str(), Chk_Out_Path.c_str(), Chk_Rest_Path.c_str(),
                                  &line, &pos, &aux) &
                         0xFFFF;
  if (r == 0) {
    state_.Com_Err_Msg.clear();
    return true;
  }
  return Fail(Chk_Message(r, line, pos, aux));
}

}  // namespace hostfile
