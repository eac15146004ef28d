// The host-file dialog's smaller handlers: the load-area options, the file
// name box's tooltip, the tree node of a copy's target area, and a client's
// copy of a host file to a device full path.
#include <filesystem>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"

namespace hostfile {

void File::optLoadArea_Click(int index) { state_.Ctrl_Area = index != 0; }

// A long path can be read in full.
void File::Text1_Change() { Text1.SetToolTipText(Text1.Text()); }

void File::Select_Target_Node() {
  params::TreeAccess& tree = app_.remote().tree();
  if (state_.Ctrl_Area) {
    if (tree.Count() >= 1) tree.Select(1);
    return;
  }
  const std::string module = common::Trim(app_.remote().C_module.Caption());
  for (int i = 1; i <= tree.Count(); ++i) {
    if (tree.Text(i) != module) continue;
    tree.Select(i);
    return;
  }
}

void File::com_file_copy(const std::string& host_path, const std::string& device_path) {
  // A control character would end the command line early and start another.
  if (device_path.size() < 3 || common::Has_Control(device_path)) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  const std::size_t last = device_path.rfind('\\');
  if (last == std::string::npos || last == 0) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  // ":\" itself names the root.
  const std::string folder = device_path.substr(0, last == 1 ? 2 : last);
  if (!engines_.Full_Path_Check(folder)) return;

  if (host_path.size() <= 1) {
    state_.Com_Err_Msg = common::msg::kFileNotFound;
    return;
  }
  if (!common::Ascii_Check(After_Last_Slash(host_path))) {
    state_.Com_Err_Msg = common::msg::kDoubleByteName;
    return;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host_path, ec)) {
    state_.Com_Err_Msg = common::msg::kFileNotFound;
    return;
  }
  if (!engines_.UC20_Exec(host_path, device_path)) state_.Com_Err_Msg = "File Download Error";
}

}  // namespace hostfile
