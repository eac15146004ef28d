/*
 * Grabs a shown form's window, as the view draws it, into a PNG file.
 */
#include "gui/screenshot.h"

#include <QPixmap>
#include <QWidget>

#include "gui/convert.h"
#include "gui/forms_view.h"

namespace gui {

bool SaveScreenshot(FormsView& view, const platform::Form& form, const std::string& png_path) {
  // Flush first, so pending model changes reach the window before it is grabbed.
  view.Flush();
  QWidget* window = view.WindowOf(form);
  if (!window || !window->isVisible()) return false;
  return window->grab().save(Q(png_path), "PNG");
}

}  // namespace gui
