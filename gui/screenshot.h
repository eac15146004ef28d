// A picture of a shown form's window, for tests and documentation.
#pragma once

#include <string>

#include "platform/forms_core.h"

namespace gui {

class FormsView;

// Writes the window of form, as the view shows it now, to a PNG file. False
// when the form is not shown or the file could not be written.
bool SaveScreenshot(FormsView& view, const platform::Form& form, const std::string& png_path);

}  // namespace gui
