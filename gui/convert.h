// Small conversions between the model's units and Qt's.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/forms_core.h"
#include "platform/text_encoding.h"

namespace gui {

// Every text the model hands to Qt. The model keeps the device's bytes as they
// came, since they go back to the device as they are; only what is shown is
// made UTF-8.
inline QString Q(const std::string& text) {
  return QString::fromStdString(platform::DisplayText(text));
}
inline std::string U(const QString& s) { return s.toStdString(); }

inline int Px(int twips) { return twips / platform::kTwipsPerPixel; }
inline int Twips(int px) { return px * platform::kTwipsPerPixel; }

// The model counts characters (code points); QString counts UTF-16 units.
inline int Utf16Index(const QString& s, int chars) {
  int i = 0;
  for (int n = 0; n < chars && i < s.size(); ++n)
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return i;
}
inline int CharIndex(const QString& s, int utf16) {
  int n = 0;
  for (int i = 0; i < utf16 && i < s.size(); ++n)
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return n;
}

// A caption's "&x" marks a mnemonic and "&&" is a plain "&"; for widgets that
// draw the text as it is.
inline QString WithoutMnemonics(const QString& caption) {
  QString out;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

// A stored colour: 0x00BBGGRR, or 0x800000nn for system colour nn.
inline bool IsSystemColor(std::uint32_t color) { return (color & 0x80000000u) != 0; }

inline QColor ToQColor(std::uint32_t color, const QPalette& palette) {
  if (!IsSystemColor(color)) return QColor(color & 255, (color >> 8) & 255, (color >> 16) & 255);
  switch (color & 0xFF) {
    case 5:
      return palette.color(QPalette::Base);
    case 8:
      return palette.color(QPalette::Text);
    case 13:
      return palette.color(QPalette::Highlight);
    case 14:
      return palette.color(QPalette::HighlightedText);
    case 16:
      return palette.color(QPalette::Dark);
    case 18:
      return palette.color(QPalette::ButtonText);
    case 20:
      return palette.color(QPalette::Light);
    case 24:
      return palette.color(QPalette::ToolTipBase);
    case 15:
    default:
      return palette.color(QPalette::Button);
  }
}

}  // namespace gui
