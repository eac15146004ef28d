// What the host-file dialog drives below it: the download engines, the
// buffer dump, and the neighbouring dialogs some modes hand over to. The
// owner wires each member at start-up; every stand-in fails as a missing
// function does, so nothing is ever sent by one.
#pragma once

#include <functional>
#include <string>

namespace hostfile {

struct TransferEngines {
  // Object data into the buffer RAM: hex text ("U41"), binary ("U47" mode
  // 0, "U48" otherwise); the _start forms end in the completion.
  std::function<void(const std::string& path)> Pro_Send;
  std::function<int(const std::string& path)> Pro_Send_start;
  std::function<void(const std::string& path, int mode)> Pro_bin_Send;
  std::function<int(const std::string& path, int mode)> Pro_bin_Send_start;
  // A host file into the file area, hex text or binary.
  std::function<void(const std::string& path)> File_Send;
  std::function<void(const std::string& path)> File_bin_Send;
  std::function<int(const std::string& path)> File_bin_Send_start;
  // A control module, hex text or binary.
  std::function<void(const std::string& path)> Cm_Send;
  std::function<void(const std::string& path)> Cm_Bin_Send;
  // The dump of a command's record stream into a host file.
  std::function<std::string(const std::string& command, const std::string& path)> Command_Send5;

  // The device-to-host dialog's OK handler (control-module save).
  std::function<void()> MovraFile_File_RW_Click;
  // The copy into a folder and the image-folder load.
  std::function<int()> FUNCC20_EXECUTE;
  std::function<int()> FUNCB7_EXECUTE;
  // Of the folder tree: the full-path check of a device folder (it reports
  // its own failure), and the copy of a host file to a device full path.
  std::function<bool(const std::string& path)> Full_Path_Check;
  std::function<bool(const std::string& host_path, const std::string& device_path)> UC20_Exec;
};

// Every unset member becomes a stand-in that reports "900:This function is
// not support." as the failure of the run.
void Fill_Stand_Ins(TransferEngines& engines, std::function<void(const std::string&)> fail);

}  // namespace hostfile
