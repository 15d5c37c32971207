/*
 * Lets GoogleTest write StampFont and QString values out in full when a comparison fails. It finds
 * PrintTo by argument-dependent lookup, so each overload has to stay in its type's own namespace.
 */
#pragma once

// Readable failure messages for the values the GUI tests compare.

#include <QString>
#include <ostream>

#include "stamp/stamp_settings.h"

namespace marquelle {

// int{} makes the narrow fields print as numbers, not characters; std::dec ends the colour's hex.
inline void PrintTo(const StampFont& font, std::ostream* out) {
  *out << "{h " << font.lfHeight << ", w " << font.lfWidth << ", esc " << font.lfEscapement << ", ori "
       << font.lfOrientation << ", weight " << font.lfWeight << ", italic " << int{font.lfItalic} << ", under "
       << int{font.lfUnderline} << ", strike " << int{font.lfStrikeOut} << ", charset " << int{font.lfCharSet}
       << ", out " << int{font.lfOutPrecision} << ", clip " << int{font.lfClipPrecision} << ", quality "
       << int{font.lfQuality} << ", pitch " << int{font.lfPitchAndFamily} << ", face \"" << font.FaceName()
       << "\", colour 0x" << std::hex << font.Color << std::dec << "}";
}

}  // namespace marquelle

// Qt can be built inside a namespace of its own; these macros follow it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
