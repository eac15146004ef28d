// Mode "FUNC 41": an object-data file from the host into the programmer's
// buffer RAM, by the hex-text or a binary engine, synchronously or ended by
// the asynchronous completion.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "link/link.h"
#include "params/fields.h"
#include "platform/userdir.h"

namespace hostfile {

using common::Has;
using common::Upper;

namespace {

namespace fs = std::filesystem;

// The two characters at p read as a hexadecimal byte; nullopt when they are
// no hex digits.
std::optional<int> Hex_Pair(const char* buf, std::size_t p) {
  // Reads buf[p] and buf[p + 1], so callers check that both lie within the bytes read. Example:
  // "1F" gives 1 * 16 + 15 = 31.
  const int hi = common::HexDigitValue(buf[p]);
  const int lo = common::HexDigitValue(buf[p + 1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return hi * 16 + lo;
}

// The 11-character form of an 8.3 name: the base blank-padded to 8, then the
// extension, blank-padded to 11 in all.
std::string Name_11(const std::string& name) {
  // Only the first dot splits the name, and a longer base or extension is kept whole, so only 8.3
  // names come out at exactly 11. Example: "AB.HEX" gives "AB" plus six blanks plus "HEX".
  const std::size_t dot = name.find('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(std::max<std::size_t>(base.size(), 8), ' ');
  std::string out = base + ext;
  out.resize(std::max<std::size_t>(out.size(), 11), ' ');
  return out;
}

}  // namespace

// Judges the file by its first record within the first 1024 bytes. A leading ':' marks Intel HEX
// and 'S' or 's' marks Motorola S, and the record's count and checksum must agree. Anything else,
// an empty file included, is kFormat_Other. nullopt means the file could not be opened, read or
// sized.
std::optional<int> First_Record_Format(const std::string& path) {
  char buf[1024] = {};
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.read(buf, sizeof buf);
  if (in.bad()) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  // A short file leaves the rest of buf zero, and n bounds every pair read below.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(size, sizeof buf));
  if (n == 0) return kFormat_Other;

  bool hex = false;
  if (buf[0] == ':')
    hex = true;
  else if (buf[0] != 'S' && buf[0] != 's')
    return kFormat_Other;
  // An S record's count follows its type digit; an Intel record's count follows the colon.
  std::size_t p = hex ? 1 : 2;
  if (p + 2 > n) return kFormat_Other;
  const std::optional<int> count = Hex_Pair(buf, p);
  if (!count) return kFormat_Other;
  p += 2;
  int sum = *count;
  // Intel's count covers data only, so the 2 address bytes and the type byte are added. S's count
  // already includes address, data and checksum. Examples: ":00000001FF" sums to 1, and (~(1-1)) &
  // 0xFF = 0xFF. "S9030000FC" sums to 3, and (~3) & 0xFF = 0xFC.
  const int length = hex ? *count + 4 : *count;
  // An S count of 0 skips this bound: the loop runs no times and the checksum is the next pair.
  if (length > 0 && p + 2 * static_cast<std::size_t>(length - 1) > n) return kFormat_Other;
  for (int i = 0; i < length - 1; ++i) {
    const std::optional<int> b = Hex_Pair(buf, p);
    if (!b) return kFormat_Other;
    sum += *b;
    p += 2;
  }
  if (p + 2 > n) return kFormat_Other;
  const int expected = hex ? (~(sum - 1)) & 0xFF : (~sum) & 0xFF;
  const std::optional<int> got = Hex_Pair(buf, p);
  if (!got || *got != expected) return kFormat_Other;
  p += 2;
  // At least one character, such as the line end, must follow the checksum; a record that ends the
  // file exactly is kFormat_Other.
  if (p + 1 > n) return kFormat_Other;
  return hex ? kFormat_Hex : kFormat_S;
}

// Keeps at most 8 characters before the first dot and 3 after it. Example: "PROGRAMFILE.HEXA"
// gives "PROGRAMF.HEX".
std::string Cut_8_3(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name.substr(0, 8);
  return name.substr(0, std::min<std::size_t>(dot, 8)) + "." + name.substr(dot + 1, 3);
}

// Only an unreadable file is reported. It returns kFormat_Unread, and FUNC41_EXECUTE then ends
// without sending.
std::int16_t File::Check_File_Format(const std::string& path) {
  const std::optional<int> format = First_Record_Format(path);
  if (format) return static_cast<std::int16_t>(*format);
  // A client's run is never held up by a box nobody may see.
  if (Automation())
    state_.Com_Err_Msg = common::msg::kFileAccessError;
  else
    Box(params::Join_Host_Path(File1.Path(), Text1.Text()) + "\r\nis access error !!",
        platform::kMbCritical, "Error Message");
  return kFormat_Unread;
}

// Decides whether an S or Intel file goes through the binary engine (mode 1) instead of the
// hex-text one.
bool File::Binary_Way() const {
  const int gen = app_.images().Dev_Gen;
  return Ethernet() && Pramble_Ver() >= 0x1185 && (gen == 1 || gen == 2);
}

// Decides whether a file of neither format may still go as raw bytes, through the binary engine in
// mode 0.
bool File::Raw_Binary_Allowed() const {
  const int gen = app_.images().Dev_Gen;
  return app_.images().ModInfo_Valid && Ethernet() &&
         (Module_Ver() >= 0x100 || gen == 1 || gen == 2);
}

// Decides whether the device is told the sent file's name after a successful send.
bool File::Name_Reported() const {
  return app_.images().ModInfo_Valid && (Module_Ver() >= 0x100 || app_.images().Dev_Gen == 1);
}

void File::Set_Current_File(const std::string& name) {
  params::ParamTabs& tabs = app_.remote();
  tabs.C_file.SetCaption(name);
  tabs.C_file.SetToolTipText(name);
  app_.images().Prm_Blk1.Set(params::blk1::Cur_File, common::MojiToByte(name, 40));
  app_.images().Prm_Blk2.Set(params::blk2::Cur_Path, common::MojiToByte(name, 520));
}

// Returns false only when Reset_ESC fails before the name command. After a binary send the name is
// only shown and stored in Prm_Blk2, with no command sent. An answer holding neither "[C]" nor
// "[D]" changes nothing and still returns true.
bool File::Name_Report(const std::string& path, bool binary) {
  params::ParamImages& images = app_.images();
  params::ParamTabs& tabs = app_.remote();
  std::string name = Upper(After_Last_Slash(path));
  if (binary) {
    tabs.C_file.SetCaption(name);
    tabs.C_file.SetToolTipText(name);
    images.Prm_Blk2.Set(params::blk2::Cur_Path, common::MojiToByte(name, 520));
    return true;
  }
  // Dev_Gen 0 takes names cut to 8.3, and stores them in Prm_Blk1 in the blank-padded 11-character
  // form.
  if (images.Dev_Gen == 0) name = Cut_8_3(name);
  if (app_.link().Reset_ESC() == 0) {
    if (Automation())
      state_.Com_Err_Msg = state_.Err_Msg;
    else
      Box(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    return false;
  }
  const std::string answer = app_.link().Command_Send("UF6" + name + "\rU\r");
  if (Has(answer, "[C]") || Has(answer, "[D]")) {
    tabs.C_file.SetCaption(name);
    tabs.C_file.SetToolTipText(name);
    if (images.Dev_Gen == 0)
      images.Prm_Blk1.Set(params::blk1::Cur_File, common::MojiToByte(Name_11(name), 40));
    else
      images.Prm_Blk2.Set(params::blk2::Cur_Path, common::MojiToByte(name, 520));
  } else if (answer.empty() && state_.Com_Err_Msg.empty()) {
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
    if (Automation())
      state_.Com_Err_Msg = state_.Err_Msg;
    else
      Box(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  }
  return true;
}

// Puts the operator's chosen file back into path, so the name reported is theirs and not the
// checker's output. On success both checker files are deleted; on failure each one is kept or
// deleted by its own flag.
void File::Checker_Files_After(bool success, const std::string& chosen, std::string& path) {
  path = chosen;
  if (success) {
    QuenbyS2::Delete_Output(chk_.Chk_Out_Path);
    QuenbyS2::Delete_Output(chk_.Chk_Rest_Path);
    return;
  }
  // A kept output is the operator's to read, past the program's end.
  if (chk_.Chk_Keep_Out)
    platform::LetGoFile(chk_.Chk_Out_Path);
  else
    QuenbyS2::Delete_Output(chk_.Chk_Out_Path);
  if (chk_.Chk_Keep_Rest)
    platform::LetGoFile(chk_.Chk_Rest_Path);
  else
    QuenbyS2::Delete_Output(chk_.Chk_Rest_Path);
}

// Returns 1 once the file is sent or an asynchronous send has started, and 0 otherwise. An
// asynchronous start returns at once without end(): the form stays loaded, and FUNC41_EXECUTE_END
// finishes the work from the Send_Path and Orig_Path stored here.
int File::FUNC41_EXECUTE() {
  const bool chk_on = Chk_Flag(app_.settings());
  Send_Path.clear();
  std::string path;
  std::string chosen;  // the operator's file when the checker's copy is sent
  bool checked = false;
  int result = 0;
  bool binary = false;

  // Each finished path comes through here. It settles the checker files, reports the name after a
  // clean success, and turns an Async_Id of 21 or 22 into 255 before unloading the form. After a
  // binary send, it returns before that Async_Id step.
  auto end = [&](int r) {
    result = r;
    if (chk_on && checked)
      Checker_Files_After(result == 1 && state_.Com_Err_Msg.empty(), chosen, path);
    if (app_.images().ModInfo_Valid && result == 1 && state_.Com_Err_Msg.empty() &&
        Name_Reported()) {
      if (!Name_Report(path, binary)) {
        Unload();
        return 0;
      }
      if (binary) {
        Unload();
        return result;
      }
    }
    if (state_.Async_Id == 21 || state_.Async_Id == 22) state_.Async_Id = 255;
    Unload();
    return result;
  };

  if (Automation()) {
    path = state_.Com_Path;
    // A client path that has folders shows only its last part in the name box, and that name must
    // be ASCII.
    if (path.find('/') != std::string::npos) Text1.SetText(After_Last_Slash(path));
    const std::string name = Text1.Text();
    if (!common::Ascii_Check(name)) {
      state_.Com_Err_Msg = common::msg::kDoubleByteName;
      return end(0);
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      state_.Com_Err_Msg = common::msg::kFileNotFound;
      return end(0);
    }
  } else {
    const std::string name = common::Trim(Text1.Text());
    if (name.empty()) {
      Box("File Name ?", platform::kMbCritical, "File Send");
      // Returns without end(), so the form stays open for the operator to type a name.
      return 0;
    }
    path = Host_Path(name);
    if (!Send_File_Checks(path, name)) return end(0);
  }

  state_.Com_Err_Msg.clear();
  if (!Handshake_Before(platform::kMbExclamation)) return end(0);

  if (chk_on) {
    chk_.Chk_In_Path = path;
    if (!chk_.Data_Form_Chk()) {
      if (!Automation()) Box(state_.Com_Err_Msg, platform::kMbCritical, "File Send");
      return end(0);
    }
    // When the checker ran, its output file is sent instead, and chosen keeps the operator's file
    // for the name report and the clean-up.
    if (chk_.Chk_Ran) {
      checked = true;
      chosen = path;
      path = chk_.Chk_Out_Path;
    }
  }
  Orig_Path = chosen;
  Send_Path = path;
  const int format = Check_File_Format(path);
  // A file that cannot be read is not sent.
  if (format == kFormat_Unread) return end(0);

  // Only the file_download code sends synchronously. Otherwise an asynchronous send starts, with
  // Async_Id 21 for the binary engine or 22 for hex text.
  const bool sync = state_.Exec_Code == common::op::file_download;
  if (format != kFormat_Other) {
    binary = Binary_Way();
    if (binary) {
      if (sync) {
        engines_.Pro_bin_Send(path, 1);
        state_.Func_Name.clear();
        return end(1);
      }
      state_.Async_Id = 21;
      if (engines_.Pro_bin_Send_start(path, 1) == 1) return 1;
      return end(0);
    }
    // Hex text off Ethernet is always sent synchronously, whatever the code.
    if (!sync && Ethernet()) {
      state_.Async_Id = 22;
      if (engines_.Pro_Send_start(path) == 1) return 1;
      return end(0);
    }
    engines_.Pro_Send(path);
    state_.Func_Name.clear();
    return end(1);
  }

  if (!Raw_Binary_Allowed()) {
    if (Automation())
      state_.Com_Err_Msg = common::msg::kFileFormatError;
    else
      Box("This file is NOT Motorola S recode file or Intel HEX file.\r\r" + path,
          platform::kMbCritical, "File Send");
    return end(0);
  }
  if (sync) {
    engines_.Pro_bin_Send(path, 0);
    state_.Func_Name.clear();
    return end(1);
  }
  state_.Async_Id = 21;
  if (engines_.Pro_bin_Send_start(path, 0) == 1) return 1;
  return end(0);
}

// Finishes an asynchronous send once it completes, and treats a Com_Err_Msg left by the engine as
// failure. As in end(), it settles the checker files and reports the name, choosing the binary way
// again from the file itself. An exception in these steps is reported with the timeout text, and
// the form still closes.
void File::FUNC41_EXECUTE_END() {
  const bool chk_on = Chk_Flag(app_.settings());
  std::string path = Send_Path;
  state_.Func_Name.clear();
  bool handshake_ok = true;
  try {
    if (chk_on && chk_.Chk_Ran && !Orig_Path.empty())
      Checker_Files_After(state_.Com_Err_Msg.empty(), Orig_Path, path);
    if (state_.Com_Err_Msg.empty() && Name_Reported()) {
      const bool binary = Check_File_Format(path) != kFormat_Other && Binary_Way();
      handshake_ok = Name_Report(path, binary);
    }
  } catch (const std::exception&) {
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
    if (Automation())
      state_.Com_Err_Msg = state_.Err_Msg;
    else
      Box(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  }
  Clear_Edit_Display();
  // Without name reporting, the current-file display and its stored copies are cleared.
  if (!Name_Reported()) Set_Current_File("");
  if (handshake_ok) {
    state_.Func_Name.clear();
    state_.Para_Edit = 0;
  }
  // Under automation, 21 or 22 becomes 255 as in end(); the operator's run always returns Async_Id
  // to 0.
  if (Automation()) {
    if (state_.Async_Id == 21 || state_.Async_Id == 22) state_.Async_Id = 255;
  } else {
    state_.Async_Id = 0;
  }
  Send_Path.clear();
  Orig_Path.clear();
  File_RW_FUNC_4x_end();
  Unload();
}

}  // namespace hostfile
