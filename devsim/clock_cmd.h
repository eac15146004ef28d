// The programmer's two clocks. The module information holds the system
// clock as the bytes YY MM DD hh mm ss (each two decimal digits) and the
// writer clock as an offset from it: a sign byte (80 add, 00 subtract), then
// hours and minutes. "UCA1" CR "U" CR sets the system clock and "UCA2" CR
// "U" CR the writer clock from the 19 characters "YYYY/MM/DD hh:mm:ss" that
// follow, each echoed; the device answers CR LF "[C]", or CR LF and a
// refusal for a date it cannot keep or a writer time more than 23:59 away
// from the system clock.
#pragma once

namespace devsim {

class Device;

void RegisterClockCommands(Device& device);

}  // namespace devsim
