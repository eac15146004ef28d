// The settings change "U7": the programmer takes up the host line settings
// of its parameter table 1.
#pragma once

namespace devsim {

class Device;

void RegisterSettingsChange(Device& device);

}  // namespace devsim
