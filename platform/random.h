// Random bytes from the operating system, for salts.
#pragma once

#include <cstddef>

namespace platform {

// Fills the buffer; false when the system could not supply the bytes.
bool RandomBytes(void* buffer, std::size_t size);

}  // namespace platform
