// The name patterns that filter the flat and one-level trees:
//   "*" any run of characters, also none;  "?" one character;
//   "#" one digit;  "[list]" one character of the list;  "[!list]" one
//   character outside it; a list holds characters and ranges "first-last";
//   any other character stands for itself, compared by code (case counts).
#pragma once

#include <string_view>

namespace devfs {

// True when the whole text matches. A pattern that is not well formed (a
// "[" without its "]", a range running backwards) matches every text, so a
// typing slip shows everything instead of nothing.
bool Name_Like(std::string_view text, std::string_view pattern);

}  // namespace devfs
