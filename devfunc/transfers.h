// The download engines of the main window: host files go to the programmer
// as the file's own text ("U41"), as hex-text records after a header record
// ("U43", "U4D0", "U45") or as a header record and raw 1024-byte blocks over
// Ethernet ("U47", "U48", "U49", "U4D2", "U46").
//
// The engines sit on the link's primitives and report their own failures:
// an operator gets a box, an automation client the text in Com_Err_Msg. The
// callers (the host-file dialog's operations) set Exec_Code, and Async_Id for
// the asynchronous starts, whose completions the link dispatches here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devfunc/records.h"

namespace mainwin {
class Application;
}

namespace devfunc {

// Async_Id of the asynchronous downloads.
inline constexpr std::int16_t kAsyncProBin = 21;
inline constexpr std::int16_t kAsyncProText = 22;
inline constexpr std::int16_t kAsyncFileBin = 61;

// What the engines need of the windows and dialogs above them. Every member
// has a harmless stand-in until its owner sets it at start-up.
struct TransferServices {
  // The host-file dialog's endings of an asynchronous download.
  std::function<void()> FUNC41_EXECUTE_END = [] {};
  std::function<void()> FUNC43_EXECUTE_END = [] {};
  // True while a copy targets the control area instead of the current
  // module's files.
  std::function<bool()> Ctrl_Area = [] { return false; };
  // Reads the programmer's file lists again and rebuilds the main window's
  // lists and the folder tree; false when that failed (its text in Err_Msg,
  // or a list overflow in List_Full_Msg). Empty until the folder tree sets
  // it: a reload then fails as not supported.
  std::function<bool()> func_97;
  // Selects, in node order, the first node of the folder tree whose text is
  // text; the index of the node selected afterwards.
  std::function<int(const std::string& text)> Tree_Select_Text = [](const std::string&) {
    return 1;
  };
  // Inserts a file node under the node of that index.
  std::function<void(int index, int kind, const std::string& name)> Tree_File_Add =
      [](int, int, const std::string&) {};
  // The main window's connection check after a control module: for the
  // operator its button's handler; for an automation method a check that
  // keeps the method's code and reports to Com_Err_Msg. The application's
  // main window serves both unless replaced.
  std::function<void()> Comm_Test_Click;
  std::function<void()> Comm_Test_For_Client;
};

class Transfers {
 public:
  // Registers the completions of Async_Id 21, 22 and 61 with the link.
  explicit Transfers(mainwin::Application& app);
  ~Transfers();
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  TransferServices& services() { return services_; }

  // The header record of a host file for the connected programmer (its
  // storage model and over-64M mode).
  HeaderRecord Header_Make(const std::string& data, const std::string& filename = {}) const;

  // ---- hex text ----
  // Object data as the file's text after "U41". Outcome in Com_Err_Msg,
  // which the caller empties first.
  void Pro_Send(const std::string& data);
  // The same over Ethernet, the answer collected asynchronously (Async_Id 22
  // set by the caller): 1 sent and armed, 0 failed and reported.
  int Pro_Send_start(const std::string& data);
  void Pro_Send_End();
  void Pro_Send_Timeout();
  // A host file into the file area ("U43", or "U4D0" for the control area)
  // as records; the file lists follow.
  void File_Send(const std::string& data);
  // A control module as records ("U45"), then the connection check.
  void Cm_Send(const std::string& data);

  // ---- binary blocks (Ethernet) ----
  // data2 0: plain binary ("U47"); other: Intel HEX or S-record ("U48").
  void Pro_bin_Send(const std::string& data, int data2);
  int Pro_bin_Send_start(const std::string& data, int data2);
  void Pro_bin_Send_End();
  void Pro_bin_Send_Timeout();
  // A host file into the file area ("U49", or "U4D2" for the control area).
  void File_bin_Send(const std::string& data);
  int File_bin_Send_start(const std::string& data);
  void File_bin_Send_end();
  void File_bin_Send_Timeout();
  // A control module ("U46"), then the pauses and the connection check.
  void Cm_Bin_Send(const std::string& data);

  // Milliseconds of fixed pause the engines have taken since start-up (the
  // pauses between characters and after answers; the benchmark reports them).
  std::int64_t Paused_Ms() const { return paused_ms_; }

 private:
  enum class Engine { kProText, kProTextStart, kFileText, kCmText, kProBin, kFileBin, kCmBin };
  // How an engine reports, beyond the rule every engine follows.
  struct Reporting {
    bool device_text_to_operator;   // a device error also goes to Com_Err_Msg for the operator
    bool failure_text_to_operator;  // a failure also goes to Com_Err_Msg for the operator
    bool list_full;                 // a client gets a pending list-full text instead
  };

  bool Operator() const;
  bool Ethernet() const;
  // Frame steps 8 and 9: the device's text before "%", and Err_Msg.
  void Device_Error(const std::string& reply, bool text_to_operator, int pause_before_reset = 0);
  void Failure(const Reporting& how);
  // The device-error guard: yields to the event loop and takes what has
  // arrived; true when the reply now holds "%".
  bool Guard(std::string& reply);
  // Sends a piece; false when it did not go out in time.
  bool Send(const std::string& piece);
  // Hands the end marks of a download's final reply to the link; completion
  // for the handed-off runs' completions.
  void Take_Marks(const std::string& reply, bool completion);
  // Waits for "]" or "%", re-armed by every piece of answer; false on the
  // minute time-out.
  bool Final_Wait(std::string& reply);
  // Reports a final wait that ran out; false then.
  bool Answer_In_Time(const std::string& reply, bool in_time, const Reporting& how);
  void Pause(int ms);
  void Progress(double percent);
  // Answer pending on the link now becomes the start of the asynchronous
  // answer, so an answer that came before the collection was armed is not lost.
  void Arm_Async();

  // "U41" and the file's text in pieces; false when the run has ended
  // (reported).
  bool Text_Download(const std::string& data, std::size_t piece_size, bool at_alone,
                     const Reporting& how, std::string& reply);
  // The opening every download shares: the link reset (when asked), the
  // header record built before the command line so that a header that cannot
  // be sent whole leaves the programmer untouched, then the command line.
  // False when it failed (reported).
  bool Download_Open(const std::string& data, const char* command, bool reset, const Reporting& how,
                     HeaderRecord& header);
  // Hex-text records of one file: header, data, end record, final wait.
  // True when the programmer answered "]" (reply holds it).
  bool Record_Download(const std::string& data, const char* command, int rs232c_pause,
                       const Reporting& how, std::string& name);
  // Header record and 1024-byte blocks; true when every block went out.
  // An error has been reported when it returns false.
  bool Binary_Download(const std::string& data, const char* command, bool handshake,
                       const Reporting& how, std::string& reply, std::string& name);
  // Adds a downloaded file's name to the lists, or reloads them.
  void List_Refresh(const std::string& name, bool reload, bool ignore_case, const Reporting& how);
  // Updates the windows with a new name without a reload.
  void List_Add(const std::string& name, bool ignore_case);
  // The connection check after a control module.
  void Closing_Check();
  std::string Module_Ver() const;
  int Dev_Kind_Letter() const;

  mainwin::Application& app_;
  TransferServices services_;
  std::int64_t paused_ms_ = 0;
  std::string async_name_;  // the name File_bin_Send_start sent, for its end
};

// The decimal value of a version text read as leading digits with at most
// one point ("03.70" 3.7); 0 when it begins with another character.
double Version_Value(const std::string& text);

}  // namespace devfunc
