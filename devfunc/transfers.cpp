// The frame every download engine shares (handshake, command line, body,
// final wait, the two reports), the hex-text engines and the file-list
// refresh after a file reached the programmer.
#include "devfunc/transfers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "common/messages.h"
#include "common/state.h"
#include "common/text.h"
#include "devfunc/file_stream.h"
#include "link/link.h"
#include "mainwin/application.h"
#include "params/display.h"
#include "params/fields.h"
#include "platform/msgbox.h"

namespace devfunc {
namespace {

// Folds only ASCII a to z by subtracting 32, so "abc" matches "ABC" while other bytes must match
// exactly; the four-iterator std::equal returns false when the lengths differ.
bool Same_Ignoring_Case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return up(x) == up(y);
  });
}

}  // namespace

// Reads leading digits with at most one point and stops at the first other character: "1.2.3"
// gives "1.2", which is 1.2, while "v1" stops at once and gives 0, as do an empty text and a lone
// ".".
double Version_Value(const std::string& text) {
  std::string number;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
  }
  if (number.empty() || number == ".") return 0;
  return std::strtod(number.c_str(), nullptr);
}

// Registers end and timeout callbacks for three async keys, each capturing this; the destructor
// unregisters the same three keys so the link keeps no callback into a destroyed object.
Transfers::Transfers(mainwin::Application& app) : app_(app) {
  devlink::Link& link = app.link();
  link.Register_Async(
      kAsyncProBin, [this] { Pro_bin_Send_End(); }, [this] { Pro_bin_Send_Timeout(); });
  link.Register_Async(
      kAsyncProText, [this] { Pro_Send_End(); }, [this] { Pro_Send_Timeout(); });
  link.Register_Async(
      kAsyncFileBin, [this] { File_bin_Send_end(); }, [this] { File_bin_Send_Timeout(); });
  services_.Comm_Test_Click = [&app] { app.remote().Comm_Test_Click(); };
  services_.Comm_Test_For_Client = [&app] { app.remote().Comm_Test_For_Client(); };
}

Transfers::~Transfers() {
  devlink::Link& link = app_.link();
  link.Unregister_Async(kAsyncProBin);
  link.Unregister_Async(kAsyncProText);
  link.Unregister_Async(kAsyncFileBin);
}

HeaderRecord Transfers::Header_Make(const std::string& data, const std::string& filename) const {
  return devfunc::Header_Make(data, filename, app_.images().Dev_Gen, app_.state().Over64M_Mode);
}

// Exec_Code below 1 selects the operator path, where errors are shown in message boxes; otherwise
// errors are only stored in Com_Err_Msg for the caller.
bool Transfers::Operator() const { return app_.state().Exec_Code < 1; }

bool Transfers::Ethernet() const { return app_.state().Comm_Type == devlink::kEthernet; }

std::string Transfers::Module_Ver() const {
  return app_.images().Mod_Info.Get(params::info::Module_Ver);
}

// The module's kind field is read as hex, with 0 when it is not hex; List_Add compares the result
// with 'D' and 'P'.
int Transfers::Dev_Kind_Letter() const {
  return params::Hex_Value(app_.images().Mod_Info.Get(params::info::Dev_Kind)).value_or(0);
}

// Adds every pause to paused_ms_, so the total time spent waiting can be read afterwards.
void Transfers::Pause(int ms) {
  app_.loop().Pause(ms);
  paused_ms_ += ms;
}

// Clamps and then truncates: 100.7 shows 100, 55.9 shows 55, and a negative value shows 0.
void Transfers::Progress(double percent) {
  app_.link().services().ProgressBar1(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
}

// Uses the text before the '%'. The operator gets a beep and a box, and Com_Err_Msg is set only
// when text_to_operator is true; in automation it is always set. The optional pause runs before
// Reset_ESC, which is called in every case.
void Transfers::Device_Error(const std::string& reply, bool text_to_operator,
                             int pause_before_reset) {
  common::ProgramState& state = app_.state();
  const std::string text = devlink::Before_Percent(reply);
  if (Operator()) {
    app_.remote().Beep();
    app_.boxes().Show(text, platform::kMbOk | platform::kMbCritical, "Movra ERR");
    if (text_to_operator) state.Com_Err_Msg = text;
  } else {
    state.Com_Err_Msg = text;
  }
  if (pause_before_reset > 0) Pause(pause_before_reset);
  app_.link().Reset_ESC();
}

// Falls back to the timeout message when no error text was set. In automation, a pending list-full
// message is taken once and emptied by the exchange, and it wins over Err_Msg only when
// how.list_full is set.
void Transfers::Failure(const Reporting& how) {
  common::ProgramState& state = app_.state();
  if (state.Err_Msg.empty()) state.Err_Msg = common::msg::kTimeOut01;
  if (Operator()) {
    app_.boxes().Show(state.Err_Msg, platform::kMbOk | platform::kMbExclamation, "Movra ERROR");
    if (how.failure_text_to_operator) state.Com_Err_Msg = state.Err_Msg;
    return;
  }
  std::string& list_full = app_.lists().List_Full_Msg;
  if (how.list_full && !list_full.empty())
    state.Com_Err_Msg = std::exchange(list_full, std::string());
  else
    state.Com_Err_Msg = state.Err_Msg;
}

// Polls with a zero wait and appends what arrived, so the '%' test runs over the whole accumulated
// reply; once a '%' has arrived, every later call also returns true.
bool Transfers::Guard(std::string& reply) {
  std::string arrived;
  app_.link().Comm_Receive(app_.state().Comm_Type, 0, arrived);
  reply += arrived;
  return common::Has(reply, "%");
}

void Transfers::Take_Marks(const std::string& reply, bool completion) {
  using Ack = devlink::Link::Ack;
  // A download ends on a "]" of its own; a completion acknowledges on
  // either link.
  app_.link().Take_Marks(reply, completion ? Ack::kAtMode : Ack::kEthernet, true);
}

bool Transfers::Send(const std::string& piece) {
  return app_.link().Comm_Send(app_.state().Comm_Type, piece);
}

// Collects into reply until "]" or "%" arrives or Func_TimeOut passes; Op_TimeUp tells the two
// apart.
bool Transfers::Final_Wait(std::string& reply) {
  common::ProgramState& state = app_.state();
  devlink::Link& link = app_.link();
  devlink::AnswerCollector collector(reply, {"]", "%"});
  link.Wait_Answer(collector, state.Func_TimeOut);
  return !state.Op_TimeUp;
}

// Data already waiting on the TCP connection is moved into Echo_Rest before arming, so the async
// handler can include it in the answer.
void Transfers::Arm_Async() {
  devlink::Link& link = app_.link();
  std::string early;
  if (platform::TcpConnection* ws = link.Winsock1()) ws->GetData(early);
  link.link_state().Echo_Rest = std::move(early);
  link.Async_Arm(app_.state().Func_TimeOut, true);
}

// ---- Object data as text ("U41") ----

void Transfers::Pro_Send(const std::string& data) {
  // Sends the file in pieces of 950 bytes on Ethernet and 40 on the serial link, then waits
  // synchronously for the closing mark.
  common::ProgramState& state = app_.state();
  const Reporting how{true, true, false};
  state.Err_Msg.clear();
  std::string reply;
  if (!Text_Download(data, Ethernet() ? 950 : 40, false, how, reply)) return;
  const bool in_time = Final_Wait(reply);
  Take_Marks(reply, false);
  if (!Answer_In_Time(reply, in_time, how)) return;
  if (common::Has(reply, "%")) Device_Error(reply, true);
}

// Returns 1 once the body is sent and the async wait is armed, and 0 on any failure; the result
// arrives later through Pro_Send_End or Pro_Send_Timeout.
int Transfers::Pro_Send_start(const std::string& data) {
  const Reporting how{true, true, false};
  app_.state().Err_Msg.clear();
  std::string reply;
  if (!Text_Download(data, 950, true, how, reply)) return 0;
  Arm_Async();
  return 1;
}

bool Transfers::Text_Download(const std::string& data, std::size_t piece_size, bool at_alone,
                              const Reporting& how, std::string& reply) {
  common::ProgramState& state = app_.state();
  devlink::Link& link = app_.link();
  // A non-zero result from Command_Send2 is a failure, and the link is reset before it is
  // reported.
  if (link.Command_Send2("U41\rU\r") != 0) {
    link.Reset_ESC();
    Failure(how);
    return false;
  }
  if (!Ethernet()) Pause(75);
  Progress(0);
  reply.clear();

  // Only a regular file is opened; a directory or a missing path gives a file-access error.
  // st_size sets the 100 % mark for the progress bar.
  struct stat st {};
  FileStream file(::stat(data.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                      ? std::fopen(data.c_str(), "rb")
                      : nullptr);
  if (!file) {
    state.Err_Msg = common::msg::kFileAccessError;
    Failure(how);
    return false;
  }
  const double size = static_cast<double>(st.st_size);
  double sent = 0, last_shown = 0;
  std::string piece(piece_size, '\0');
  for (;;) {
    const std::size_t n = std::fread(piece.data(), 1, piece_size, file.get());
    // A zero read means either end of file or an error, and ferror tells the two apart, so a read
    // error is never taken as a finished file.
    if (n == 0) {
      if (!std::ferror(file.get())) break;
      file.reset();
      state.Err_Msg = common::msg::kFileAccessError;
      Failure(how);
      return false;
    }
    // The reply is checked before every piece, so a device error stops the body early. In AT mode
    // an "@" is sent first when at_alone is set or the link is Ethernet.
    if (Guard(reply)) {
      file.reset();
      if (state.At_Mode && (at_alone || Ethernet())) Send("@");
      Device_Error(reply, true);
      return false;
    }
    if (!Send(std::string(piece.data(), n))) {
      file.reset();
      Failure(how);
      return false;
    }
    sent += static_cast<double>(n);
    // The bar is updated whenever more than one byte has been sent since the last update, which in
    // practice means after every piece.
    if (sent > last_shown + 1) {
      Progress(sent / size * 100);
      last_shown = sent;
    }
  }
  return true;
}

void Transfers::Pro_Send_End() {
  common::ProgramState& state = app_.state();
  // Takes and empties Async_Buf before handling it, so a later answer starts from an empty buffer.
  const std::string reply = std::exchange(state.Async_Buf, std::string());
  Take_Marks(reply, true);
  if (common::Has(reply, "%")) Device_Error(reply, true);
  services_.FUNC41_EXECUTE_END();
}

// Unlike Failure, this always copies the timeout text into Com_Err_Msg, also for the operator, and
// clears Async_Buf only after FUNC41_EXECUTE_END.
void Transfers::Pro_Send_Timeout() {
  common::ProgramState& state = app_.state();
  app_.link().Timer1.SetEnabled(false);
  state.Err_Msg = common::msg::kTimeOut01;
  if (Operator())
    app_.boxes().Show(state.Err_Msg, platform::kMbOk | platform::kMbExclamation, "Movra ERROR");
  state.Com_Err_Msg = state.Err_Msg;
  services_.FUNC41_EXECUTE_END();
  state.Async_Buf.clear();
}

bool Transfers::Answer_In_Time(const std::string& reply, bool in_time, const Reporting& how) {
  common::ProgramState& state = app_.state();
  if (in_time) return true;
  state.Err_Msg = common::msg::kTimeOut01;
  Failure(how);
  return false;
}

// ---- Hex-text records ("U43", "U4D0", "U45") ----

bool Transfers::Download_Open(const std::string& data, const char* command, bool reset,
                              const Reporting& how, HeaderRecord& header) {
  // Steps run in order: optional reset, header, then command. Here Reset_ESC returning 0 is the
  // failure, while for Command_Send2 a non-zero result is the failure.
  common::ProgramState& state = app_.state();
  devlink::Link& link = app_.link();
  state.Err_Msg.clear();
  if (reset && link.Reset_ESC() == 0) {
    Failure(how);
    return false;
  }
  header = Header_Make(data);
  if (!header.ok) {
    state.Err_Msg = header.error;
    Failure(how);
    return false;
  }
  if (link.Command_Send2(command) != 0) {
    link.Reset_ESC();
    Failure(how);
    return false;
  }
  return true;
}

bool Transfers::Record_Download(const std::string& data, const char* command, int rs232c_pause,
                                const Reporting& how, std::string& name) {
  common::ProgramState& state = app_.state();
  HeaderRecord header;
  const bool opened = Download_Open(data, command, true, how, header);
  // The name is filled whenever the header is valid, even if sending the command then fails.
  if (header.ok) name = header.filename;
  if (!opened) return false;
  if (!Ethernet()) Pause(rs232c_pause);
  Progress(0);
  std::string reply;

  // The hex text doubles each byte and records add overhead, so 1.08 allows for that: a 1000-byte
  // file gives a reference of 2160. Values above 100 are clamped by Progress.
  const double reference = static_cast<double>(header.size) * 2 * 1.08;
  double sent = static_cast<double>(header.record.size());
  double last_shown = 0;
  if (!Send(header.record)) {
    Failure(how);
    return false;
  }
  FileStream file(std::fopen(data.c_str(), "rb"));
  if (!file) {
    state.Err_Msg = common::msg::kFileAccessError;
    Failure(how);
    return false;
  }
  // One record through both guards; false when the run has ended.
  auto send_record = [&](const std::string& record) {
    if (Guard(reply)) {
      file.reset();
      Device_Error(reply, false);
      return false;
    }
    if (!Send(record)) {
      file.reset();
      Failure(how);
      return false;
    }
    return true;
  };

  // Reads never go past header.size, so bytes added to the file after the header was made are not
  // sent.
  std::uint64_t remaining = header.size;
  std::uint64_t records = 0;
  std::string bytes;
  bytes.reserve(kRecordData);
  char block[1024];
  while (remaining > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(1024, remaining));
    const std::size_t n = std::fread(block, 1, want, file.get());
    if (n == 0) {
      // The header promised the length: a file cut short meanwhile is a
      // failure, never a shorter file ended as if it were whole.
      file.reset();
      state.Err_Msg = common::msg::kFileAccessError;
      Failure(how);
      return false;
    }
    remaining -= n;
    for (std::size_t i = 0; i < n; ++i) {
      bytes += block[i];
      // Bytes are gathered into full kRecordData records; a partial last record is sent after the
      // loop.
      if (bytes.size() < kRecordData) continue;
      const std::string record = Hex_Text_Record(kDataRecord, bytes);
      ++records;
      if (!send_record(record)) return false;
      sent += static_cast<double>(record.size());
      const double value = sent / reference * 100;
      if (value != last_shown) {
        Progress(value);
        last_shown = value;
      }
      bytes.clear();
    }
  }
  if (!bytes.empty()) {
    ++records;
    if (!send_record(Hex_Text_Record(kDataRecord, bytes))) return false;
  }
  file.reset();
  // The end record carries the count of data records, including the partial last one, and the file
  // is already closed before it is sent.
  if (!send_record(End_Record(records))) return false;
  Progress(100);

  const bool in_time = Final_Wait(reply);
  // A file the device only accepted ("[D]") is waited for by the next
  // command; the records' own marks are owed no "@".
  app_.link().Take_Marks(reply, devlink::Link::Ack::kNone);
  if (!in_time) {
    state.Err_Msg = common::msg::kTimeOut01;
    Failure(how);
    return false;
  }
  if (common::Has(reply, "%")) {
    Device_Error(reply, false);
    return false;
  }
  return true;
}

void Transfers::File_Send(const std::string& data) {
  common::ProgramState& state = app_.state();
  const Reporting how{false, false, true};
  std::string name;
  // Ctrl_Area chooses the "U4D0" command over "U43", and the serial link pauses 200 ms before the
  // body.
  const char* command = services_.Ctrl_Area() ? "U4D0\rU\r" : "U43\rU\r";
  if (!Record_Download(data, command, 200, how, name)) return;
  // A reload is requested only when module info is valid, either the module version reads at least
  // 0x100 (so "0FF" = 255 fails) or Dev_Gen is 1, and the operation is not a dosfile download.
  const bool reload =
      app_.images().ModInfo_Valid &&
      (params::Hex_Value(Module_Ver()).value_or(0) >= 0x100 || app_.images().Dev_Gen == 1) &&
      state.Exec_Code != common::op::dosfile_download &&
      state.Exec_Code != common::op::START_dosfile_download;
  List_Refresh(name, reload, true, how);
}

void Transfers::Cm_Send(const std::string& data) {
  const Reporting how{false, false, false};
  std::string name;
  if (!Record_Download(data, "U45\rU\r", 75, how, name)) return;
  // Waits 10 s after the body before the closing check.
  Pause(10000);
  Closing_Check();
}

void Transfers::Closing_Check() {
  common::ProgramState& state = app_.state();
  // An automation method keeps its code through the check, so no other
  // operation slips in before the method has returned.
  if (state.Exec_Code >= 1) {
    services_.Comm_Test_For_Client();
    return;
  }
  // Values below 1, including negative ones, are reset to 0 before the interactive test.
  state.Exec_Code = 0;
  services_.Comm_Test_Click();
}

// ---- File-list refresh ----

void Transfers::List_Refresh(const std::string& name, bool reload, bool ignore_case,
                             const Reporting& how) {
  if (!reload) {
    List_Add(name, ignore_case);
    return;
  }
  // A missing func_97 reports "not supported". A func_97 that returns false reports whatever
  // Err_Msg holds, or the timeout text if it is empty.
  if (!services_.func_97) app_.state().Err_Msg = common::msg::kNotSupport;
  if (!services_.func_97 || !services_.func_97()) Failure(how);
}

void Transfers::List_Add(const std::string& name, bool ignore_case) {
  mainwin::Remote& remote = app_.remote();
  // A name already in PC_file leaves every list and the tree unchanged.
  for (int i = 0; i < remote.PC_file.ListCount(); ++i) {
    const std::string listed = remote.PC_file.List(i);
    if (ignore_case ? Same_Ignoring_Case(listed, name) : listed == name) return;
  }
  remote.PC_file.AddItem(name);
  const int gen = app_.images().Dev_Gen;
  const int kind = Dev_Kind_Letter();
  // Generation 1 devices of kind other than 'D' also list the file in R_list.
  if (gen == 1 && kind != 'D') remote.R_list.AddItem(name);
  if (gen == 1 && kind != 'P' && app_.state().Disp_Mode) {
    // The tree node is looked up from the module caption, but it is used only when Ctrl_Area is
    // off; otherwise node 1 is used, as in the else branch.
    const int index = services_.Tree_Select_Text(remote.C_module.Caption());
    services_.Tree_File_Add(services_.Ctrl_Area() ? 1 : index, 0, name);
  } else {
    services_.Tree_File_Add(1, 0, name);
  }
}

}  // namespace devfunc
