// "U7" CR "U" CR tells the programmer to use the host line settings that its
// parameter table 1 now holds (uploaded before with "U61"). It confirms with
// "[C]" at the settings it had and switches afterwards, so the host reads
// the answer first and then reopens its port. The line settings live in the
// table itself; a pty or socket carries any rate, so nothing else changes.
#include "devsim/settings_cmd.h"

#include "devsim/device.h"

namespace devsim {

void RegisterSettingsChange(Device& device) {
  device.Register('U', "7", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    d.Complete();
  });
}

}  // namespace devsim
