// The OK handler of MovraFile: one device file copied to a host folder, as
// raw bytes after a header record over Ethernet or as checked hex-text
// records over either link. The reply is collected in a receive file first;
// the host file is written only from complete, checked data, and replaces
// an existing one whole.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "hostfile/qim.h"
#include "hostfile/receive.h"
#include "hostfile/receive_files.h"
#include "link/link.h"
#include "params/fields.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;
namespace msg = common::msg;

// Pieces from the link are written to the receive file in batches of this many; whatever is left
// is written once the reply ends.
constexpr int kPiecesPerWrite = 5;

// Closes the FILE when its FilePtr is reset or goes out of scope. Callers reset it before the file
// is reopened or removed.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A root folder, which Target_Folder makes "", gives "/name".
std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// The folder without its trailing "/" (the root becomes "").
std::string Target_Folder(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

// Gives -1 when either character is no hex digit. It reads text[at + 1], so callers check the
// length first.
int Pair(std::string_view text, std::size_t at) {
  const int hi = common::HexDigitValue(text[at]);
  const int lo = common::HexDigitValue(text[at + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Upper-case hex without leading zeros: 26 gives "1A".
std::string Count_Hex(std::uint64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(n));
  return buf;
}

}  // namespace

void MovraFile::Enable_Buttons(bool on) {
  File_RW.SetEnabled(on);
  CANCEL.SetEnabled(on);
}

// Every save ends here. The receive file is removed if it is still named, the pointer is restored
// and the form is unloaded.
void MovraFile::Save_End(Save& s) {
  if (!s.temp.empty()) std::remove(s.temp.c_str());
  s.temp.clear();
  SetMousePointer(platform::kPointerDefault);
  Unload();
}

// A failure before the request went out (started false) is shown as no connection, with kTimeOut01
// kept as the error text. A later failure shows its own text, or kFileUploadError.
void MovraFile::Save_Failure(Save& s) {
  if (s.started) {
    if (state_.Err_Msg.empty()) state_.Err_Msg = msg::kFileUploadError;
    Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  } else {
    if (state_.Err_Msg.empty()) state_.Err_Msg = msg::kTimeOut01;
    Report(msg::kNotConnected01, platform::kMbExclamation, "Movra ERROR");
  }
  Save_End(s);
}

// Returns 1 when the host file is written. It returns 0 when the operator declines to overwrite:
// the receive file is removed, the buttons are enabled again and the form stays open. It returns
// -1 on failure, with kFileUploadError set. Bytes held in memory are installed directly; otherwise
// the receive file is taken with its length.
int MovraFile::Save_Host_File(Save& s, const std::string& header_name, const std::string* bytes,
                              std::uint64_t length) {
  // A client's path is the host file, exactly as given; the operator's
  // folder gets the name the device reports.
  const std::string name = s.mode == "FUNC 4B" || Automation() ? s.given : header_name;
  const std::string path = Join(s.folder, name);
  // A name the header gave may name no plain file.
  if (!Host_Target_Ok(path)) {
    state_.Err_Msg = msg::kFileUploadError;
    return -1;
  }
  std::error_code ec;
  // The question names the file that is really written.
  if (!Automation() && !(s.asked && name == s.given) && fs::exists(path, ec)) {
    SetMousePointer(platform::kPointerDefault);
    if (app_.boxes().Show(path + "\rOver Write ?", platform::kMbOkCancel | platform::kMbExclamation,
                          "File Save") != platform::kIdOk) {
      std::remove(s.temp.c_str());
      s.temp.clear();
      Enable_Buttons(true);
      return 0;
    }
    SetMousePointer(platform::kPointerHourglass);
  }
  const bool ok =
      bytes ? Install_Host_Bytes(*bytes, path) : Take_Receive_File(s.temp, length, path);
  if (ok) return 1;
  state_.Err_Msg = msg::kFileUploadError;
  return -1;
}

// Raw-byte transfer needs valid module info, Ethernet, and either Module_Ver (read from its hex
// text) at 0x100 or more, or Dev_Gen 1.
bool MovraFile::Binary_Save() const {
  const params::ParamImages& images = app_.images();
  const long module_ver =
      static_cast<long>(common::HexToDbl(images.Mod_Info.Get(params::info::Module_Ver)));
  return images.ModInfo_Valid && state_.Comm_Type == devlink::kEthernet &&
         (module_ver >= 0x100 || images.Dev_Gen == 1);
}

// SAVE ALL LOG needs only Ethernet; every other mode follows Binary_Save.
bool MovraFile::Logs_Travel() const {
  if (state_.Func_Name == "SAVE ALL LOG") return state_.Comm_Type == devlink::kEthernet;
  return Binary_Save();
}

// FUNC B8 and SAVE ALL LOG go to their own handlers. For the rest, the target folder and name are
// found and a bad target is refused. The operator is asked about overwriting, and the command word
// is chosen before the binary or hex-text receive.
void MovraFile::File_RW_Click() {
  Save s;
  s.mode = state_.Func_Name;
  if (s.mode == "FUNC B8") {
    QIM_Save_OK(*this);
    return;
  }
  if (s.mode == "SAVE ALL LOG") {
    bool result = false;
    Save_AllLogFiles(*this, result);
    return;
  }
  // A failure reports this save's own text, never an earlier operation's.
  state_.Err_Msg.clear();
  SetMousePointer(platform::kPointerHourglass);
  std::string refusal;
  if (!app_.link().Door(refusal)) {
    state_.Err_Msg = refusal;
    Report(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    Save_End(s);
    return;
  }

  // FUNC 4B takes its folder and name from the File form; the other modes use this form's own
  // controls.
  File* host_dialog = s.mode == "FUNC 4B" ? &app_.forms().Get<File>() : nullptr;
  platform::DirListBox& dir = host_dialog ? host_dialog->Dir1 : Dir1;
  platform::TextBox& name_box = host_dialog ? host_dialog->Text1 : Text1;
  if (!Automation()) {
    const std::string folder = dir.Path();
    if (s.mode == "FUNC 44") state_.Dir_Func44 = folder;
    if (s.mode == "FUNC 4B") state_.Dir_Func4B = folder;
    if (s.mode == "FUNC CA4") state_.Dir_FuncCA4 = folder;
    s.folder = Target_Folder(folder);
    // A name that names a folder leaves given empty, which later raises the "File Name ?" box.
    if (host_dialog && params::Names_Folder(name_box.Text())) {
      s.given.clear();
    } else if (host_dialog) {
      if (!common::Upper(name_box.Text()).ends_with(".CM"))
        name_box.SetText(name_box.Text() + ".CM");
      // A path typed with folders in it names the target folder too.
      const std::string path = params::Join_Host_Path(folder, name_box.Text());
      const std::size_t slash = path.rfind('/');
      s.folder = Target_Folder(path.substr(0, slash));
      s.given = path.substr(slash + 1);
    } else {
      s.given = name_box.Text();
    }
  }
  Enable_Buttons(false);

  params::ParamImages& images = app_.images();
  const std::string kind = images.Mod_Info.Get(params::info::Dev_Kind);
  // "44": the character code of the one-level kind "D".
  if (images.Dev_Gen == 1 && kind == "44" && app_.remote().C_module.Caption().empty() &&
      !state_.Ctrl_Area && s.mode != "FUNC CA4") {
    SetMousePointer(platform::kPointerDefault);
    // A client gets the message code and the form stays; the operator gets a box and the form is
    // unloaded.
    if (Automation()) {
      state_.Com_Err_Msg = msg::kCurrentModuleUndefinedClient;
      Enable_Buttons(true);
      return;
    }
    app_.boxes().Show(msg::kCurrentModuleUndefined, platform::kMbCritical, "ERROR");
    Unload();
    return;
  }

  // A path that names no plain file is refused before the device is asked
  // for anything, and before the question.
  auto target_refused = [&] {
    if (Host_Target_Ok(Join(s.folder, s.given))) return false;
    state_.Err_Msg = msg::kFileUploadError;
    Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    return true;
  };
  if (!Automation()) {
    if (s.given.empty()) {
      SetMousePointer(platform::kPointerDefault);
      app_.boxes().Show("File Name ?", platform::kMbCritical, "File Save");
      Enable_Buttons(true);
      return;
    }
    if (target_refused()) {
      SetMousePointer(platform::kPointerDefault);
      Enable_Buttons(true);
      return;
    }
    std::error_code ec;
    // Asked before anything is sent, so a Cancel costs the device nothing; a
    // header naming another file is asked about when it comes.
    if (fs::exists(Join(s.folder, s.given), ec)) {
      if (app_.boxes().Show(Join(s.folder, s.given) + "\rOver Write ?",
                            platform::kMbOkCancel | platform::kMbExclamation,
                            "File Save") != platform::kIdOk) {
        SetMousePointer(platform::kPointerDefault);
        Enable_Buttons(true);
        return;
      }
      // Marks the name as answered, so Save_Host_File does not ask again for the same file.
      s.asked = true;
    }
  } else {
    const std::string& path = state_.Com_Path;
    const std::size_t slash = path.rfind('/');
    // A client path must contain '/'. "/x" gives the root, stored as folder "", and the name "x".
    if (slash == std::string::npos) {
      Save_Failure(s);
      return;
    }
    try {
      // A folder the box cannot take throws ControlError and fails the save before anything is
      // sent.
      dir.SetPath(slash == 0 ? "/" : path.substr(0, slash));
    } catch (const platform::ControlError&) {
      Save_Failure(s);
      return;
    }
    s.folder = Target_Folder(path.substr(0, slash));
    s.given = path.substr(slash + 1);
    name_box.SetText(s.given);
    if (target_refused()) {
      Save_End(s);
      return;
    }
  }

  // FUNC C21 runs only for Dev_Gen 2, and every outcome unloads the form.
  if (s.mode == "FUNC C21") {
    if (images.Dev_Gen == 2) {
      Func_C21_Exec(Join(s.folder, s.given));
    } else {
      state_.Err_Msg = msg::kNotSupport;
      Report(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    }
    SetMousePointer(platform::kPointerDefault);
    Unload();
    return;
  }

  // The name goes into the command line: a control character would end it
  // and type on at the device.
  if (common::Has_Control(s.given)) {
    state_.Err_Msg = msg::kFileNameError;
    Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    Save_End(s);
    return;
  }
  const bool binary = Binary_Save();
  const char* word = nullptr;
  // The word depends on the mode, on binary and on Ctrl_Area. FUNC CA4 has a word only for binary.
  if (s.mode == "FUNC 44")
    word = binary ? (state_.Ctrl_Area ? "U4D3" : "U4A") : (state_.Ctrl_Area ? "U4D1" : "U44");
  else if (s.mode == "FUNC 4B")
    word = binary ? "U4C" : "U4B";
  else if (s.mode == "FUNC CA4" && binary)
    word = "UCA4";
  if (!word) {
    // A log file travels only in raw bytes: nothing to send on this link.
    state_.Err_Msg = msg::kNotSupport;
    Report(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    Save_End(s);
    return;
  }
  // A client's name is the host file's; the device knows it in upper case.
  s.line = std::string(word) + (Automation() ? common::Upper(s.given) : s.given) + "\rU\r";
  if (binary)
    Binary_Receive(s);
  else
    Text_Receive(s);
}

void MovraFile::Binary_Receive(Save& s) {
  devlink::Link& link = app_.link();
  const int type = state_.Comm_Type;
  if (link.Reset_ESC() == 0) {
    Save_Failure(s);
    return;
  }
  // The receive file is made before anything is sent.
  s.temp = tmp_file_open();
  if (s.temp.empty()) {
    state_.Err_Msg = msg::kFileUploadError;
    // Marked as started so the failure reads as an upload error and not as no connection.
    s.started = true;
    Save_Failure(s);
    return;
  }
  devlink::MinuteWait wait(link, state_.Func_TimeOut);
  const bool queued = link.Write(devlink::kEthernet, s.line);
  // What the device sends from now on is the file's.
  std::optional<FileAsked> asked;
  if (queued) asked.emplace(link);
  while (queued && !wait.Over() && !state_.Snd_Done) app_.loop().WaitEvents();
  link.Timer1.SetEnabled(false);
  if (!queued || state_.Op_TimeUp) {
    if (queued) state_.Err_Msg = msg::kTimeOut00;
    Save_Failure(s);
    return;
  }
  s.started = true;
  FilePtr out(Receive_File_Open(s.temp));
  if (!out) {
    Save_Failure(s);
    return;
  }
  BinaryReply reply(out.get(), BinaryReply::Names::kBareName);
  using Step = BinaryReply::Step;
  const Step step = Receive_Binary(app_, reply);
  // The flush result is taken before closing but checked only after the reply's marks are taken.
  const bool flushed = std::fflush(out.get()) == 0;
  out.reset();
  switch (step) {
    case Step::kRefused:
      // In At_Mode a refusal is acknowledged with "@" before the link is reset.
      if (state_.At_Mode) link.Comm_Send(type, "@");
      state_.Err_Msg = reply.refusal();
      Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
      std::remove(s.temp.c_str());
      link.Reset_ESC();
      Save_End(s);
      return;
    case Step::kFormatError:
    case Step::kBadName:
      link.Reset_ESC();
      state_.Err_Msg = msg::kFormatError;
      Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
      Save_End(s);
      return;
    case Step::kWriteError:
      state_.Err_Msg = msg::kFileUploadError;
      Save_Failure(s);
      return;
    // The reply stopped before its end, which is reported as a timeout.
    case Step::kMore:
      state_.Err_Msg = msg::kTimeOut01;
      Save_Failure(s);
      return;
    case Step::kComplete:
      break;
  }
  link.Take_Marks(reply.end_marks(), devlink::Link::Ack::kAtMode, true);
  if (!flushed) {
    state_.Err_Msg = msg::kFileUploadError;
    Save_Failure(s);
    return;
  }
  const int written = Save_Host_File(s, reply.header().name, nullptr, reply.size());
  // 0 means the operator declined; the form stays open, so Save_End is not called.
  if (written == 0) return;
  if (written < 0) {
    Save_Failure(s);
    return;
  }
  Save_End(s);
}

void MovraFile::Text_Receive(Save& s) {
  devlink::Link& link = app_.link();
  const int type = state_.Comm_Type;
  state_.Serial_Err = false;
  // Old input is cleared, so only this command's reply is collected.
  link.Comm_Clear(type);
  s.temp = tmp_file_open();
  if (s.temp.empty()) {
    state_.Err_Msg = msg::kFileUploadError;
    s.started = true;
    Save_Failure(s);
    return;
  }
  // From here on a failure is reported as an upload error.
  s.started = true;
  FilePtr out(Receive_File_Open(s.temp));
  // Whatever follows the echo, a refusal too, is the reply's.
  if (!out || link.Command_Send2_Answer(s.line) != 0) {
    out.reset();
    Save_Failure(s);
    return;
  }
  devlink::MinuteWait wait(link, state_.Func_TimeOut);
  // Characters that came after the echo are the reply's first piece.
  std::string pending = std::exchange(link.link_state().Echo_Rest, std::string());
  // A refusal part way ends what arrived, maybe right after a record it cut.
  ReceivedTail arrived;
  arrived.Add(pending);
  std::string tail;  // the last characters seen, for marks split over reads
  int pieces = 0;
  bool ended = false, refused = false;
  // Looks for '%' (refusal) or ']' (end) across the last 3 characters of earlier pieces plus the
  // new one, so a mark split over reads is still found. A '%' wins over a ']' in the same text.
  auto look = [&](const std::string& piece) {
    const std::string seen = tail + piece;
    if (seen.find('%') != std::string::npos) {
      refused = true;
    } else if (seen.find(']') != std::string::npos) {
      ended = true;
    }
    tail = seen.size() > 3 ? seen.substr(seen.size() - 3) : seen;
  };
  look(pending);
  while (!ended && !refused) {
    std::string r;
    if (type == devlink::kEthernet) {
      platform::TcpConnection* ws = link.Winsock1();
      if (ws && ws->BytesReceived() > 0) ws->GetData(r);
    } else if (platform::SerialPort* port = link.PDQComm1();
               port && port->IsOpen() && port->InBufferCount() > 0) {
      r = port->Input();
    }
    if (!r.empty()) {
      link.Timer1.SetEnabled(false);
      arrived.Add(r);
      pending += r;
      if (++pieces >= kPiecesPerWrite) {
        if (std::fwrite(pending.data(), 1, pending.size(), out.get()) != pending.size()) {
          out.reset();
          Save_Failure(s);
          return;
        }
        pending.clear();
        pieces = 0;
      }
      look(r);
      // Each piece rearms the wait, so the timeout runs from the last piece and not from the
      // start.
      wait.Rearm();
    }
    if (type != devlink::kEthernet && state_.Serial_Err) {
      out.reset();
      link.Timer1.SetEnabled(false);
      Report(state_.Serial_Err_Text, platform::kMbCritical | platform::kMbSystemModal, "Movra ERR");
      link.Reset_ESC();
      Save_End(s);
      return;
    }
    if (ended || refused) break;
    if (wait.Over()) {
      link.Timer1.SetEnabled(false);
      out.reset();
      state_.Err_Msg = msg::kTimeOut01;
      Save_Failure(s);
      return;
    }
    // Waits for events only when nothing came, so a busy link is drained without pausing.
    if (r.empty()) app_.loop().WaitEvents();
  }
  link.Timer1.SetEnabled(false);
  const bool ack = state_.At_Mode && type == devlink::kEthernet;
  if (refused) {
    // Record lines are hex: a "%" is the device's refusal. Its text is what
    // reads as one at the end; a text of another shape is all of its line.
    std::string_view seen = arrived.view();
    // Keeps everything up to and including the first '%'.
    seen = seen.substr(0, seen.find('%') + 1);
    std::string said;
    if (std::optional<std::string> text = Refusal_At_End(seen, CutShort::kRecordPairs)) {
      said = *text;
    } else {
      // Otherwise the refusal is the rest of the last line before the '%': "...\nNO FILE%" gives
      // "NO FILE".
      said = std::string(seen.substr(0, seen.size() - 1));
      const std::size_t lf = said.rfind('\n');
      if (lf != std::string::npos) said = said.substr(lf + 1);
    }
    out.reset();
    if (ack) link.Comm_Send(type, "@");
    state_.Err_Msg = said;
    Report(said, platform::kMbExclamation, "Movra ERROR");
    link.Reset_ESC();
    Save_End(s);
    return;
  }
  // Records are hex: the marks are the reply's end.
  link.Take_Marks(arrived.view(), devlink::Link::Ack::kEthernet, true);
  // The last batch, which is smaller than kPiecesPerWrite pieces, is written before the records
  // are read back.
  if (std::fwrite(pending.data(), 1, pending.size(), out.get()) != pending.size() ||
      std::fflush(out.get()) != 0) {
    out.reset();
    Save_Failure(s);
    return;
  }
  out.reset();

  // The records, from the start of the receive file.
  FilePtr in(std::fopen(s.temp.c_str(), "rb"));
  if (!in) {
    Save_Failure(s);
    return;
  }
  auto format_error = [&] {
    state_.Err_Msg = msg::kFormatError;
    Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    Save_End(s);
  };
  std::string data, header_name;
  bool have_header = false;
  std::uint64_t records = 0;
  std::string line;
  // Reads line by line, dropping '\r' and skipping blank lines; a last line without '\n' is still
  // taken at EOF.
  for (int ch = std::fgetc(in.get());; ch = std::fgetc(in.get())) {
    if (ch != EOF && ch != '\n') {
      if (ch != '\r') line += static_cast<char>(ch);
      continue;
    }
    if (ch == EOF && line.empty()) break;
    const std::string rec = std::exchange(line, std::string());
    if (rec.empty()) continue;
    // A line that does not start with a hex count fails the whole save, not as a format error.
    if (rec.size() < 2 || Pair(rec, 0) < 0) {
      in.reset();
      Save_Failure(s);
      return;
    }
    const int ll = Pair(rec, 0);
    // ll counts type, data and checksum bytes, so a line has 2 * ll + 2 characters. Example:
    // "030241BC" has ll 3, type 02, data 41 and checksum BC.
    if (rec.size() != static_cast<std::size_t>(2 * ll + 2) || ll < 2) {
      in.reset();
      format_error();
      return;
    }
    const int tt = Pair(rec, 2);
    // The sum covers the type and data bytes but not the count, and the checksum is its ones'
    // complement. In "030241BC", 0x02 + 0x41 = 0x43, and (~0x43) & 0xFF = 0xBC.
    unsigned sum = tt < 0 ? 0 : static_cast<unsigned>(tt);
    std::string bytes;
    for (int i = 1; i <= ll - 2; ++i) {
      const int b = Pair(rec, static_cast<std::size_t>(2 * i + 2));
      if (b < 0 || tt < 0) {
        in.reset();
        Save_Failure(s);
        return;
      }
      sum += static_cast<unsigned>(b);
      bytes += static_cast<char>(b);
    }
    const int ck = Pair(rec, static_cast<std::size_t>(2 * ll));
    if (ck < 0) {
      in.reset();
      Save_Failure(s);
      return;
    }
    if (static_cast<unsigned>(ck) != ((~sum) & 0xFFu)) {
      in.reset();
      format_error();
      return;
    }
    // A header holds the bare name up to the first blank, and each header restarts the data and
    // the record count.
    if (tt == 1) {
      const std::size_t blank = bytes.find(' ');
      if (blank == std::string::npos || !Bare_Name_Ok(bytes.substr(0, blank))) {
        in.reset();
        format_error();
        return;
      }
      header_name = bytes.substr(0, blank);
      have_header = true;
      records = 0;
      data.clear();
    } else if (tt == 2) {
      // Data before any header fails the save.
      if (!have_header) {
        in.reset();
        Save_Failure(s);
        return;
      }
      ++records;
      data += bytes;
    } else if (tt == 3) {
      // Each trailer byte must match the record count's hex text at its place; after 26 data
      // records that text is "1A".
      const std::string count = Count_Hex(records);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i >= count.size() || bytes[i] != count[i]) {
          in.reset();
          format_error();
          return;
        }
      }
      if (!have_header) {
        in.reset();
        Save_Failure(s);
        return;
      }
      in.reset();
      // The trailer ends the reply, and the data gathered in memory becomes the host file.
      const int written = Save_Host_File(s, header_name, &data, data.size());
      if (written == 0) return;
      if (written < 0) {
        Save_Failure(s);
        return;
      }
      Save_End(s);
      return;
    }
    // Input that runs out without a trailer falls through to the failure below.
    if (ch == EOF) break;
  }
  in.reset();
  Save_Failure(s);
}

}  // namespace hostfile
