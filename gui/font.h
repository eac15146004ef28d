// The one font of the program's windows and boxes.
#pragma once

#include <QFont>

namespace gui {

// Pinned rather than taken from the desktop, so that a caption measured to
// fit its control fits on every machine. The layouts' twips were drawn for
// a small sans-serif font of about this size.
QFont ProgramFont();

}  // namespace gui
