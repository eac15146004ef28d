// The folder commands of storage model 2 ("UC00" listing, "UC10" to "UC13",
// "UC22", "UC23", "UC40", "UC41", "UC70") and the purge-all commands "UF7"
// and "UF9" of every storage model.
#pragma once

namespace devsim {

class Device;

// Also loads the device's file system from the Config.
void RegisterFolderCommands(Device& device);

}  // namespace devsim
