// Qt's keys as the program's forms see them.
#pragma once

#include <QKeyEvent>
#include <vector>

namespace gui {

// The shift argument of the model's key and mouse events.
int ShiftState(Qt::KeyboardModifiers m);

// The key codes the program compares: letters and digits as their upper-case
// characters, the rest as the original keyboard codes (F1 0x70, Page Up 33,
// End 35, ...); 0 for a key that has none.
int KeyCode(const QKeyEvent& key);

// The characters a key types, as the program's KeyPress sees them: Return
// 13, Escape 27, Backspace 8, else the key's text. Tab and Delete type
// nothing.
std::vector<int> KeyAscii(const QKeyEvent& key);

}  // namespace gui
