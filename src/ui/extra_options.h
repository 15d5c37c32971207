#pragma once

// The options a wizard page has no room for. The Text, Position and Options pages each have a
// place for one "More…" button; the button is made only when its page has extra options, and
// opens one dialog that shows exactly those.

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "stamp/stamp_settings.h"

namespace marquelle::ui {

// The texts of the page tables, here and in wizard_pages.h, as the user reads them: translated in
// the one context that each of them names for lupdate.
inline QString PageText(const char* text) { return QCoreApplication::translate("WizardPages", text); }

// An opacity in percent, 0 (clear) to 100; a type of its own so that its control is a percentage
// of opacity rather than a size.
struct OpacityPercent {
  int value = 100;
  constexpr OpacityPercent() = default;
  constexpr explicit OpacityPercent(std::int32_t percent) : value(percent) {}
  constexpr explicit operator std::int32_t() const { return value; }
  friend bool operator==(const OpacityPercent&, const OpacityPercent&) = default;
};

// The values of every page's extra options.
struct MoreOptions {
  int sizePercent = 0;         // the text's height in percent of the photo's shorter side; 0: the font's own
  bool smooth = false;         // anti-aliased text edges
  bool fillFields = false;     // {Field} names in the text filled from each photo
  TextOutline outline;         // a line around the glyphs
  TextShadow shadow;           // a shadow under the text
  std::string logo;            // a picture stamped at the left of the text; empty: none
  OpacityPercent logoOpacity;  // the logo's, over its own alpha
  PictureLength logoSize;      // the logo's height; 0: the text's line height
  // The stamp's place. The Position page's four buttons show the first four places; this is the
  // place while none of them is ticked, and what the dialog starts from and chooses.
  StampPosition place = StampPosition::BottomRight;
  PictureLength margin;            // between the text and the edges of its place
  bool stripExtras = false;        // drop what follows the picture and the MPF index into it
  bool keepThumbnail = false;      // leave the photo's thumbnails unstamped
  bool ignoreOrientation = false;  // stamp the picture as stored, whatever its EXIF orientation
  bool lossless = false;           // re-encode only the blocks the stamp touches
  bool askInPlace = true;          // ask before a run replaces the originals

  friend bool operator==(const MoreOptions&, const MoreOptions&) = default;
};

// One of the places a dialog offers, at its row and column of the dialog's grid.
struct PlaceChoice {
  const char* name;  // the radio button's object name
  const char* caption;
  StampPosition place;
  int row;
  int column;
};

// What an extra option holds decides the control that shows it:
// - bool: a check box with the caption;
// - StampPosition: a radio button for each of the option's `places`, in their grid; none is
//   ticked while the value is none of them (the custom place);
// - PictureLength: a spin box and its unit, "pixels" or "% of the photo"; it rests while the
//   dialog's places have none ticked, as a custom place has no edges to keep it from;
// - int: a size in percent of the photo, or 0 for none: "The font's size in points", or a spin box of
//   1 to 100 "% of the photo".
// - TextOutline, TextShadow: a group box that is ticked while the effect is on, with its colour
//   button, its opacity and its lengths in pixels at the font's height ("auto" in the first spin
//   box for the lengths that follow the character height).
// - std::string: a picture file, its name shown, chosen with a "Logo…" button (the open dialog)
//   and taken away with "None";
// - OpacityPercent: a spin box of 0 to 100 "%".
// Every kind but the check box stands in a group box titled with the caption.
using ExtraValue = std::variant<bool MoreOptions::*, StampPosition MoreOptions::*, PictureLength MoreOptions::*,
                                int MoreOptions::*, TextOutline MoreOptions::*, TextShadow MoreOptions::*,
                                std::string MoreOptions::*, OpacityPercent MoreOptions::*>;

// One extra option, showing a stored value whose row in the settings schema names that page's
// "More…" as its place (or the page itself, when the dialog offers more of a page's value).
struct ExtraOption {
  const char* name;     // the object name of the check box or the group box; a group's parts
                        // add "Value" (the spin box), "Unit", "Font" and "Photo" to it
  const char* caption;  // none: the stored value's (an on/off value's caption is its schema row's)
  ExtraValue value;
  const char* setting = nullptr;  // the stored value's name
  std::span<const PlaceChoice> places = {};
  const char* zero = nullptr;  // a length's words for 0, when 0 means more than none
};

// The caption an extra option shows, untranslated: its own, or its stored value's.
const char* CaptionOf(const ExtraOption& option);

// A page's "More…" button and the dialog it opens.
struct PageExtras {
  const char* button = nullptr;  // the button's object name; none: the page has no room for one
  int x = 0;                     // the 75 x 25 button's place in the page's panel
  int y = 0;
  const char* dialog = nullptr;  // the dialog's object name and title
  const char* title = nullptr;
  std::span<const ExtraOption> options;  // none: no button
};

// The Text page's extra options: the size of the text, its edges, its outline and its shadow,
// and a logo beside it.
inline constexpr ExtraOption kTextPageExtras[] = {
    {"GrpSize", QT_TRANSLATE_NOOP("WizardPages", "Text Size"), &MoreOptions::sizePercent, "SizePct"},
    {"ChkSmooth", nullptr, &MoreOptions::smooth, "Smooth"},
    {"ChkFields", nullptr, &MoreOptions::fillFields, "Fields"},
    {"GrpOutline", QT_TRANSLATE_NOOP("WizardPages", "Outline"), &MoreOptions::outline, "Outline"},
    {"GrpShadow", QT_TRANSLATE_NOOP("WizardPages", "Shadow"), &MoreOptions::shadow, "Shadow"},
    {"GrpLogo", QT_TRANSLATE_NOOP("WizardPages", "Logo"), &MoreOptions::logo, "Logo"},
    {"GrpLogoOpacity", QT_TRANSLATE_NOOP("WizardPages", "Logo Opacity"), &MoreOptions::logoOpacity, "OpacLogo"},
    {"GrpLogoSize",
     QT_TRANSLATE_NOOP("WizardPages", "Logo Height"),
     &MoreOptions::logoSize,
     "LogoSize",
     {},
     QT_TRANSLATE_NOOP("WizardPages", "as tall as the text")},
};

// The nine places, as the picture shows them; the bottom row holds the page's three.
// clang-format off
inline constexpr PlaceChoice kPlaces[] = {
    {"RdoTopLeft",  QT_TRANSLATE_NOOP("WizardPages", "Top Left"),      StampPosition::TopLeft,      0, 0},
    {"RdoTopCen",   QT_TRANSLATE_NOOP("WizardPages", "Top Centre"),    StampPosition::TopCentre,    0, 1},
    {"RdoTopRight", QT_TRANSLATE_NOOP("WizardPages", "Top Right"),     StampPosition::TopRight,     0, 2},
    {"RdoMidLeft",  QT_TRANSLATE_NOOP("WizardPages", "Middle Left"),   StampPosition::MiddleLeft,   1, 0},
    {"RdoMidCen",   QT_TRANSLATE_NOOP("WizardPages", "Middle Centre"), StampPosition::MiddleCentre, 1, 1},
    {"RdoMidRight", QT_TRANSLATE_NOOP("WizardPages", "Middle Right"),  StampPosition::MiddleRight,  1, 2},
    {"RdoBotLeft",  QT_TRANSLATE_NOOP("WizardPages", "Bottom Left"),   StampPosition::BottomLeft,   2, 0},
    {"RdoBotCen",   QT_TRANSLATE_NOOP("WizardPages", "Bottom Centre"), StampPosition::BottomCentre, 2, 1},
    {"RdoBotRight", QT_TRANSLATE_NOOP("WizardPages", "Bottom Right"),  StampPosition::BottomRight,  2, 2},
};
// clang-format on

// The Position page's extra options: every place, kept in step with the page's buttons, and the
// margin.
inline constexpr ExtraOption kPositionPageExtras[] = {
    {"GrpPlace", QT_TRANSLATE_NOOP("WizardPages", "Text Position"), &MoreOptions::place, "Place", kPlaces},
    {"GrpMargin", QT_TRANSLATE_NOOP("WizardPages", "Margin"), &MoreOptions::margin, "Margin"},
};

// The Options page's extra options: what the written file keeps, and which way the picture is
// stamped.
inline constexpr ExtraOption kOptionsPageExtras[] = {
    {"ChkStripExtras", nullptr, &MoreOptions::stripExtras, "StripExtras"},
    {"ChkKeepThumbnail", nullptr, &MoreOptions::keepThumbnail, "KeepThumbnail"},
    {"ChkIgnoreOrientation", nullptr, &MoreOptions::ignoreOrientation, "IgnoreOrientation"},
    {"ChkLossless", nullptr, &MoreOptions::lossless, "Lossless"},
    {"ChkAskInPlace", nullptr, &MoreOptions::askInPlace, "AskInPlace"},
};

}  // namespace marquelle::ui
