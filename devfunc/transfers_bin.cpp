// The binary engines: the command line, the header record, then the file's
// bytes in 1024-byte blocks written straight to the TCP connection, each
// waiting for its send-complete event before the next is read.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "common/messages.h"
#include "common/state.h"
#include "common/text.h"
#include "devfunc/file_stream.h"
#include "devfunc/transfers.h"
#include "link/blocks.h"
#include "link/link.h"
#include "mainwin/application.h"
#include "params/display.h"
#include "params/fields.h"
#include "platform/msgbox.h"

namespace devfunc {
namespace {

// Where a control module keeps its version bytes (major, minor).
constexpr long kModuleVersionAt = 65532;

}  // namespace

// Runs the Ethernet binary downloads. Binary_Download opens the download, sends the header record
// and hands the file to Send_Blocks, then turns each way the blocks can end into its own report.
// The synchronous senders then wait for the final reply, pass its end marks to the link and treat
// a "%" reply as a device error. The _start variants instead arm the asynchronous answer, and
// their end methods finish it from Async_Buf and call the host-file dialog's ending. File
// downloads then update the lists under the header's filename; a control module gets
// version-dependent pauses before the connection check.
bool Transfers::Binary_Download(const std::string& data, const char* command, bool handshake,
                                const Reporting& how, std::string& reply, std::string& name) {
  common::ProgramState& state = app_.state();
  devlink::Link& link = app_.link();
  HeaderRecord header;
  const bool opened = Download_Open(data, command, handshake, how, header);
  // name is filled whenever the header could be built, even when the opening then fails.
  if (header.ok) name = header.filename;
  if (!opened) return false;
  if (!Send(header.record)) {
    Failure(how);
    return false;
  }
  Progress(0);
  // reply is emptied so that it holds only what the device answers during the blocks; a refusal is
  // read from it.
  reply.clear();

  // The file is opened only after the command line and header have gone out; if it cannot be
  // opened, the file-access text is reported.
  FileStream file(std::fopen(data.c_str(), "rb"));
  if (!file) {
    state.Err_Msg = common::msg::kFileAccessError;
    Failure(how);
    return false;
  }
  // Send_Blocks takes the open file and the size from the header record. Each of its four endings
  // below gets its own report.
  switch (devlink::Send_Blocks(link, app_.loop(), file.get(), header.size, reply)) {
    case devlink::BlocksEnd::kSent:
      return true;
    case devlink::BlocksEnd::kReadError:
      file.reset();
      state.Err_Msg = common::msg::kFileAccessError;
      Failure(how);
      return false;
    case devlink::BlocksEnd::kRefused:
      file.reset();
      // A refusal always also goes to Com_Err_Msg for the operator, whatever how says.
      Device_Error(reply, true);
      return false;
    case devlink::BlocksEnd::kNotSent:
      file.reset();
      Failure(how);
      return false;
  }
  return false;
}

// ---- Object data ("U47", "U48") ----

void Transfers::Pro_bin_Send(const std::string& data, int data2) {
  const Reporting how{true, true, false};
  std::string reply, name;
  // The false is passed on as Download_Open's reset flag, so the object download opens without a
  // link reset.
  if (!Binary_Download(data, data2 == 0 ? "U47\rU\r" : "U48\rU\r", false, how, reply, name)) return;
  const bool in_time = Final_Wait(reply);
  // The marks are handed over before the time-out check, so they also reach the link when the wait
  // ran out.
  Take_Marks(reply, false);
  if (!Answer_In_Time(reply, in_time, how)) return;
  // A "%" answer is reported with a 500 ms pause before the reset.
  if (common::Has(reply, "%")) Device_Error(reply, true, 500);
}

int Transfers::Pro_bin_Send_start(const std::string& data, int data2) {
  const Reporting how{true, true, false};
  std::string reply, name;
  if (!Binary_Download(data, data2 == 0 ? "U47\rU\r" : "U48\rU\r", false, how, reply, name))
    return 0;
  // Returning 1 tells the caller that the rest of the answer will come asynchronously and is
  // finished in Pro_bin_Send_End.
  Arm_Async();
  return 1;
}

void Transfers::Pro_bin_Send_End() {
  common::ProgramState& state = app_.state();
  // Takes the collected answer and leaves Async_Buf empty for the next run.
  const std::string reply = std::exchange(state.Async_Buf, std::string());
  Take_Marks(reply, true);
  if (common::Has(reply, "%")) Device_Error(reply, true, 500);
  services_.FUNC41_EXECUTE_END();
}

void Transfers::Pro_bin_Send_Timeout() {
  // The same ending as the text download's.
  Pro_Send_Timeout();
}

// ---- Host files into the file area ("U49", "U4D2") ----

void Transfers::File_bin_Send(const std::string& data) {
  common::ProgramState& state = app_.state();
  const Reporting how{false, false, true};
  std::string reply, name;
  const char* command = services_.Ctrl_Area() ? "U4D2\rU\r" : "U49\rU\r";
  if (!Binary_Download(data, command, true, how, reply, name)) return;
  const bool in_time = Final_Wait(reply);
  Take_Marks(reply, false);
  if (!Answer_In_Time(reply, in_time, how)) return;
  // A refused file is not on the programmer: the lists get no name for it.
  if (common::Has(reply, "%")) {
    Device_Error(reply, false);
    return;
  }
  // The reload flag is false only for the dosfile_download operation, so only that one adds the
  // name to the lists; any other Exec_Code reloads them.
  List_Refresh(name, state.Exec_Code != common::op::dosfile_download, false, how);
}

int Transfers::File_bin_Send_start(const std::string& data) {
  // This how has no list_full, because the start never touches the lists. File_bin_Send_end builds
  // its own how for that.
  const Reporting how{false, false, false};
  std::string reply;
  const char* command = services_.Ctrl_Area() ? "U4D2\rU\r" : "U49\rU\r";
  // async_name_ receives the header's filename, so File_bin_Send_end can add it to the lists
  // later.
  if (!Binary_Download(data, command, true, how, reply, async_name_)) return 0;
  Arm_Async();
  return 1;
}

void Transfers::File_bin_Send_end() {
  common::ProgramState& state = app_.state();
  const Reporting how{false, false, true};
  const std::string reply = std::exchange(state.Async_Buf, std::string());
  Take_Marks(reply, true);
  if (common::Has(reply, "%")) {
    Device_Error(reply, false);
  } else {
    // The same rule as in File_bin_Send, here keyed on START_dosfile_download.
    List_Refresh(async_name_, state.Exec_Code != common::op::START_dosfile_download, false, how);
  }
  services_.FUNC43_EXECUTE_END();
  // Async_Buf is cleared again after the dialog's ending, which drops anything that arrived while
  // that ending ran.
  state.Async_Buf.clear();
}

void Transfers::File_bin_Send_Timeout() {
  common::ProgramState& state = app_.state();
  app_.link().Timer1.SetEnabled(false);
  state.Err_Msg = common::msg::kTimeOut01;
  // The operator sees the time-out text in a box; an automation client gets it in Com_Err_Msg.
  if (Operator())
    app_.boxes().Show(state.Err_Msg, platform::kMbOk | platform::kMbExclamation, "Movra ERROR");
  else
    state.Com_Err_Msg = state.Err_Msg;
  services_.FUNC43_EXECUTE_END();
  state.Async_Buf.clear();
}

// ---- Control module ("U46") ----

void Transfers::Cm_Bin_Send(const std::string& data) {
  const params::ParamImages& images = app_.images();
  const Reporting how{false, false, false};
  std::string reply, name;
  // The true is passed on as Download_Open's reset flag, so the control module opens with a link
  // reset.
  if (!Binary_Download(data, "U46\rU\r", true, how, reply, name)) return;

  // Bytes beyond the end of the file count 0.
  unsigned char version[16] = {};
  // Reads 16 bytes at offset 65532 of the module file; its first two bytes are the new module's
  // major and minor version. A short file or a failed seek leaves zeros, which later read as
  // "0.00".
  if (FileStream file{std::fopen(data.c_str(), "rb")};
      file && std::fseek(file.get(), kModuleVersionAt, SEEK_SET) == 0)
    static_cast<void>(std::fread(version, 1, sizeof version, file.get()));

  const bool in_time = Final_Wait(reply);
  Take_Marks(reply, false);
  // The preamble version is read as hex, with 0 when it cannot be read. Generation 0, or a value
  // up to 0x1211, gives a 2200 ms pause; up to 0x1250 gives 1200 ms; above that there is none. For
  // example "1240" is 0x1240 and gives 1200 ms. The pause comes before the time-out check, so it
  // is also taken when the wait ran out.
  const int system = params::Hex_Value(images.Mod_Info.Get(params::info::Pramble_Ver)).value_or(0);
  if (images.Dev_Gen == 0 || system <= 0x1211)
    Pause(2200);
  else if (system < 0x1251)
    Pause(1200);
  if (!Answer_In_Time(reply, in_time, how)) return;
  if (common::Has(reply, "%")) {
    Device_Error(reply, false);
    return;
  }

  // Generation 0 only: after half a second the TCP connection is closed and the event loop runs
  // once.
  if (images.Dev_Gen == 0) {
    Pause(500);
    if (platform::TcpConnection* ws = app_.link().Winsock1()) ws->Close();
    app_.loop().DoEvents();
  }
  if (images.Dev_Gen != 1) {
    const std::string current = Module_Ver();
    // For example, a Module_Ver of "0380" becomes "03.80", which Version_Value reads as 3.8. File
    // bytes 0x03 and 0x80 print as "3.80". When either side is below 3.7, there is a 10-second
    // pause.
    const std::string now_text = current.substr(0, 2) + "." + current.substr(2, 2);
    char fresh_text[16];
    std::snprintf(fresh_text, sizeof fresh_text, "%X.%02X", version[0], version[1]);
    if (!(Version_Value(now_text) >= 3.7 && Version_Value(fresh_text) >= 3.7)) Pause(10000);
  }
  Closing_Check();
}

}  // namespace devfunc
