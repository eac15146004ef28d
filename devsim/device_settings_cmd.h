// The three settings the programmer exchanges as one raw value byte: the
// log function ("UCA0", 0 to 2), the probe selection ("UCD0", 0 to 2) and
// the digital-input filter in milliseconds ("UCD1", 0 to 255).
//
// The host types the command word alone; the device echoes it and sends the
// setting's value as one byte. The host then sends one byte (the value to
// keep or the new one), CR, "U", CR, every byte echoed as it is (a CR as
// CR LF), and the device answers "[C]", or refuses a value out of its range.
#pragma once

namespace devsim {

class Device;

struct DeviceSettings {
  int log_function = 1;
  int probe = 0;
  int dio_filter = 10;
  int writes = 0;  // exchanges that ended with "[C]"
};

void RegisterDeviceSettings(Device& device);

}  // namespace devsim
