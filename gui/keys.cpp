/*
 * Translates Qt key events into the model's key codes, shift mask and typed characters, for the
 * key preview filter to hand to forms and controls.
 */
#include "gui/keys.h"

#include <QString>

namespace gui {

// Each modifier adds one bit: Shift 1, Ctrl 2, Alt 4. For example, Ctrl+Shift gives 3.
int ShiftState(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
         (m & Qt::AltModifier ? 4 : 0);
}

int KeyCode(const QKeyEvent& key) {
  const int k = key.key();
  // Qt numbers these keys by their upper-case character, so Qt::Key_A returns 'A' whatever the
  // shift state.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  // F keys count up from 0x70: F5 gives 0x70 + 4 = 0x74.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

// Return, Escape and Backspace type fixed values whatever text Qt attaches; Tab, Backtab and
// Delete type nothing.
std::vector<int> KeyAscii(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return {13};
    case Qt::Key_Escape:
      return {27};
    case Qt::Key_Backspace:
      return {8};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return {};
    default:
      break;
  }
  std::vector<int> typed;
  // toUcs4 yields one value per code point, so a character outside the BMP is passed as one value
  // rather than two surrogates.
  for (char32_t c : key.text().toUcs4())
    if (c != 127) typed.push_back(static_cast<int>(c));
  return typed;
}

}  // namespace gui
