// Mode "FUNC C20" of the host-file dialog: a host file copied into the
// folder selected in the folder tree of a storage-model-2 programmer, the
// node tables following.
#pragma once

namespace hostfile {

class File;
struct MovraFileServices;

// 1 after a successful copy (the dialog unloaded), 0 otherwise.
int FUNCC20_EXECUTE(File& dlg, MovraFileServices& tree);

}  // namespace hostfile
