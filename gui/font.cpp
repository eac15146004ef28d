/*
 * Builds the pinned 12-pixel sans-serif font that form windows and message boxes set.
 */
#include "gui/font.h"

namespace gui {

QFont ProgramFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  return font;
}

}  // namespace gui
