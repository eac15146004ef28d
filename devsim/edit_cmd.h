// The key pad's byte access to the buffer RAM, outside any command line.
#pragma once

namespace devsim {

class Device;

// Hex digits typed and SET (CR): more than two digits select the byte at
// that address (the last eight digits count); one or two digits, with a
// byte selected, write it there and move on to the next byte. UP (" ") and
// DOWN ("/") step to the next and the previous byte. Each shows the byte as
// "[" six address digits (blank-padded) ":" buffer byte, ROM byte "]".
// SET with no digits typed does nothing. Addresses outside the flash area
// are refused.
void RegisterByteEditor(Device& device);

}  // namespace devsim
