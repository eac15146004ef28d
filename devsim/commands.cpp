// The commands every simulated programmer answers. Later command sets
// register themselves from RegisterStandardCommands as well.
#include "devsim/buffer_cmd.h"
#include "devsim/clock_cmd.h"
#include "devsim/devfile_cmd.h"
#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "devsim/device_settings_cmd.h"
#include "devsim/download_cmd.h"
#include "devsim/dump_cmd.h"
#include "devsim/edit_cmd.h"
#include "devsim/file_xfer_cmd.h"
#include "devsim/folder_cmd.h"
#include "devsim/list_cmd.h"
#include "devsim/log_cmd.h"
#include "devsim/module_cmd.h"
#include "devsim/qim_cmd.h"
#include "devsim/qmn_cmd.h"
#include "devsim/qsv_cmd.h"
#include "devsim/settings_cmd.h"
#include "devsim/univ_cmd.h"
#include "devsim/upload_cmd.h"

namespace devsim {
namespace {

// "UCA6" CR "U" CR, then SET once more to confirm: erases every log file.
void RegisterLogPurge(Device& device) {
  // Any arguments typed after the word are refused with "<" and end the command.
  device.Register('U', "CA6", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    // Only the next key decides: CR purges, and any other key refuses and ends the command with
    // the log untouched.
    d.Capture([&d](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      // Names and contents are cleared together, so no log data remains without a listed file.
      d.state().log_files.clear();
      d.state().log_data.clear();
      d.Complete();
    });
  });
}

}  // namespace

// Each call adds entries to the device's command table, keyed by letter and word. The
// Device::Register family overwrites an existing key, so if two sets registered the same letter
// and word, the later call here would win.
void RegisterStandardCommands(Device& device) {
  RegisterLogPurge(device);
  RegisterTableCommands(device);
  RegisterSettingsChange(device);
  RegisterParamUpload(device);
  RegisterBufferCommands(device);
  RegisterDeviceFunctions(device);
  RegisterDumpCommands(device);
  RegisterByteEditor(device);
  RegisterFolderCommands(device);
  RegisterDownloads(device);
  RegisterQimCommands(device);
  RegisterLogCommands(device);
  RegisterFileTransfers(device);
  RegisterKeyPadFiles(device);
  RegisterModuleCommands(device);
  RegisterListCommands(device);
  RegisterUnivCommands(device);
  RegisterQmnCommands(device);
  RegisterQsvCommands(device);
  RegisterDeviceSettings(device);
  RegisterClockCommands(device);
}

}  // namespace devsim
