// The module functions of the flat device kinds: "UB0" select, "UB1"
// create, "UB2" delete and "UB3" copy the current module, each followed by
// the module's name and SET "U" SET SET. The names are those of the module
// list ("FOLD-LIST"); ".QIM" behind a name is the same module.
#pragma once

namespace devsim {

class Device;

void RegisterModuleCommands(Device& device);

}  // namespace devsim
