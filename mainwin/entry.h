// The program's start: the start flags, the Folder / File List window and
// the main window loaded (automation) or shown with the wait window standing
// in front during the load (interactive).
#pragma once

#include <string>

#include "mainwin/application.h"

namespace mainwin {

// Returns once the main window is loaded (automation start: nothing shown,
// clients refused as busy until then) or shown in front of the folder tree
// (interactive start).
void Main(Application& app, bool automation);

// The program version as the window writes it: a sign place (blank for a
// positive major), the major, ".", the minor as two digits.
std::string Version_Text(int major, int minor);

}  // namespace mainwin
