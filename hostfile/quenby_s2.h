// The data-file check bridge: runs the checker library on a data file before
// a data download, names the checker's temporary outputs and turns a fault
// into a numbered message.
//
// The library ships beside the program and is loaded from there by its full
// path at the first check, never through the library search path; it stays
// loaded for the rest of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/state.h"
#include "platform/loop.h"
#include "platform/settings.h"

namespace hostfile {

inline constexpr const char* kChecker_Lib = "libquenby_s2_dll.so";
inline constexpr const char* kNo_File = "NULL___";
// The checker's path buffers hold 256 bytes with the terminator.
inline constexpr std::size_t kChecker_Path_Max = 255;

// The numbered message of checker result r ("245:HEX FORMAT ERR [SUM ...").
std::string Chk_Message(std::int32_t r, std::int32_t line, std::int32_t pos, std::int32_t aux);

// The tag of the temporary names: the device's IPv4 address as twelve
// decimal digits over Ethernet ("TCP/IP" in the port label), else the port
// label made fit for a file name.
std::string Chk_Tag(const std::string& port_label, const std::string& dev_ip_hex);

// Registry REMOTE / Quenby_S2 / Flag read as a Boolean and written back
// normalised ("True" or "False").
bool Chk_Flag(platform::SettingsStore& settings);

class QuenbyS2 {
 public:
  struct Where {
    std::filesystem::path program_dir;  // the library's folder
    std::filesystem::path temp_dir;     // the per-user folder
  };
  QuenbyS2(common::ProgramState& state, platform::SettingsStore& settings,
           platform::EventLoop& loop, Where where);

  // The port label and the module information's Dev_IP, read at each check.
  std::function<std::string()> Port_Label = [] { return std::string(); };
  std::function<std::string()> Dev_IP = [] { return std::string(); };

  // True: the file may be sent (checked and good, or not checked: a ".BIN"
  // name); False: a fault, its message in Com_Err_Msg, no output left.
  bool Data_Form_Chk();

  std::string Chk_In_Path;
  std::string Chk_Out_Path;
  std::string Chk_Rest_Path;
  bool Chk_Ran = false;
  bool Chk_Keep_Out = false;
  bool Chk_Keep_Rest = false;

  // Deletes path when a file of that name exists ("NULL___" names none).
  static void Delete_Output(const std::string& path);

 private:
  using Form_Chk = std::int32_t (*)(const char*, const char*, const char*, std::int32_t*,
                                    std::int32_t*, std::int32_t*);
  // The export, loaded on first use; nullptr with a message when it failed.
  Form_Chk Entry(std::string& failure);
  bool Fail(const std::string& message);
  // Creates the outputs under names nobody else holds.
  bool Reserve_Outputs(const std::string& base, bool rest);

  common::ProgramState& state_;
  platform::SettingsStore& settings_;
  platform::EventLoop& loop_;
  Where where_;
  void* lib_ = nullptr;
  Form_Chk entry_ = nullptr;
};

}  // namespace hostfile
