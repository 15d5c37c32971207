#pragma once

// The options a wizard page has no room for. The Text, Position and Options pages each have a
// place for one "More…" button; the button is made only when the settings schema puts stored
// values in its page's "More…", and opens one dialog that shows exactly those: an on/off value as
// a check box its schema row describes, any other through a line of its page's table here.

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "settings/settings_schema.h"
#include "stamp/stamp_settings.h"

namespace marquelle::ui {

// The texts of the page tables, here and in wizard_pages.h, as the user reads them: translated in
// the one context that each of them names for lupdate.
inline QString PageText(const char* text) { return QCoreApplication::translate("WizardPages", text); }

// One of the places a dialog offers, at its row and column of the dialog's grid.
struct PlaceChoice {
  const char* name;  // the radio button's object name
  const char* caption;
  StampPosition place;
  int row;
  int column;
};

// The control of an option that is no on/off value, and the type of the member it shows:
enum class ExtraControl {
  // int: a size in percent of the photo, or 0 for none: "The font's size in points", or a spin
  // box of 1 to 100 "% of the photo".
  Size,
  // StampPosition: a radio button for each of the option's `places`, in their grid; none is
  // ticked while the value is none of them (the custom place).
  Places,
  // PictureLength: a spin box and its unit, "pixels" or "% of the photo"; it rests while the
  // dialog's places have none ticked, as a custom place has no edges to keep it from.
  Length,
  // TextOutline, TextShadow: a group box that is ticked while the effect is on, with its colour
  // button, its opacity and its lengths in pixels at the font's height ("auto" in the first spin
  // box for the lengths that follow the character height).
  Outline,
  Shadow,
  // std::string: a picture file, its name shown, chosen with a "Logo…" button (the open dialog)
  // and taken away with "None".
  Picture,
  // int: a spin box of 0 to 100 "%".
  Opacity,
};

// The control of a stored value that a page's "More…" shows and that is no on/off value (those
// are check boxes made from their schema rows). It stands in a group box titled with the caption.
struct ExtraOption {
  const char* name;  // the object name of the group box; its parts add "Value" (the spin box),
                     // "Unit", "Font" and "Photo" to it
  const char* caption;
  ExtraControl control;
  const char* setting;  // the stored value's name
  std::span<const PlaceChoice> places = {};
  const char* zero = nullptr;  // a length's words for 0, when 0 means more than none
};

// A page's "More…" button and the dialog it opens.
struct PageExtras {
  const char* button = nullptr;  // the button's object name; none: the page has no room for one
  int x = 0;                     // the 75 x 25 button's place in the page's panel
  int y = 0;
  const char* dialog = nullptr;  // the dialog's object name and title
  const char* title = nullptr;
  // The dialog shows every stored value the settings schema puts here, in the schema's order;
  // none: the page has no "More…".
  std::optional<SettingPlace> place;
  std::span<const ExtraOption> options;  // the controls of those that are no on/off values
};

// One control of a "More…" dialog, for one stored value: an on/off value's check box, named
// "Chk" and the value's name, or the control its page's table gives.
struct MoreControl {
  const SettingRow* row;
  QString name;                         // the object name of the check box or the group box
  const char* caption;                  // untranslated
  const ExtraOption* option = nullptr;  // none: a check box
};

// The controls of a page's "More…", in the dialog's order; none for a page without one. Raises
// std::logic_error for a value the page's table has no control for.
std::vector<MoreControl> MoreControls(const PageExtras& page);

// The Text page's extra options beside its check boxes: the size of the text, its outline and its
// shadow, and a logo beside it.
inline constexpr ExtraOption kTextPageExtras[] = {
    {"GrpSize", QT_TRANSLATE_NOOP("WizardPages", "Text Size"), ExtraControl::Size, "SizePct"},
    {"GrpOutline", QT_TRANSLATE_NOOP("WizardPages", "Outline"), ExtraControl::Outline, "Outline"},
    {"GrpShadow", QT_TRANSLATE_NOOP("WizardPages", "Shadow"), ExtraControl::Shadow, "Shadow"},
    {"GrpLogo", QT_TRANSLATE_NOOP("WizardPages", "Logo"), ExtraControl::Picture, "Logo"},
    {"GrpLogoOpacity", QT_TRANSLATE_NOOP("WizardPages", "Logo Opacity"), ExtraControl::Opacity, "OpacLogo"},
    {"GrpLogoSize",
     QT_TRANSLATE_NOOP("WizardPages", "Logo Height"),
     ExtraControl::Length,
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
    {"GrpPlace", QT_TRANSLATE_NOOP("WizardPages", "Text Position"), ExtraControl::Places, "Place", kPlaces},
    {"GrpMargin", QT_TRANSLATE_NOOP("WizardPages", "Margin"), ExtraControl::Length, "Margin"},
};

}  // namespace marquelle::ui
