/*
 * Registers one immediate command per table entry. Each one answers the setting's current value as
 * a raw byte, then captures four raw bytes from the host: the value, CR, "U" and CR. It echoes
 * each byte and stores the value only when it is within the entry's maximum.
 */
#include "devsim/device_settings_cmd.h"

#include <memory>
#include <string>

#include "devsim/device.h"

namespace devsim {
namespace {

const char kRangeError[] = "350:Setting Range Error";

struct Setting {
  const char* word;
  // A member pointer, so one exchange routine serves every setting.
  int DeviceSettings::*value;
  int max;
};

const Setting kSettings[] = {
    {"CA0", &DeviceSettings::log_function, 2},
    {"CD0", &DeviceSettings::probe, 2},
    {"CD1", &DeviceSettings::dio_filter, 255},
};

void Exchange(Device& d, const Setting& s) {
  DeviceSettings& settings = d.state().device_settings;
  d.Answer(std::string(1, static_cast<char>(settings.*s.value)));
  auto step = std::make_shared<int>(0);
  auto value = std::make_shared<int>(0);
  // Every byte is data here, ESC and "@" included: the value may have any code.
  d.Capture(
      [&d, &s, step, value](char c) {
        static const char kRest[] = "\rU\r";
        if (*step == 0) {
          *value = static_cast<unsigned char>(c);
        } else if (c != kRest[*step - 1]) {
          d.Reject();
          return;
        }
        d.Echo(c);
        if (++*step < 4) return;
        // Example: UCA0 with value byte 3 passes all four bytes, then fails here since 3 > 2.
        if (*value > s.max) {
          d.Fail(kRangeError);
          return;
        }
        DeviceSettings& now = d.state().device_settings;
        now.*s.value = *value;
        ++now.writes;
        d.Complete();
      },
      true);
}

}  // namespace

void RegisterDeviceSettings(Device& device) {
  // The lambda keeps a reference to the table entry, which lives in static storage.
  for (const Setting& s : kSettings)
    device.RegisterImmediate('U', s.word, [&s](Device& d, const Command&) { Exchange(d, s); });
}

}  // namespace devsim
