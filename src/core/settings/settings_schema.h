#pragma once

// The stored settings as one table: a row for every value the store keeps, in the order the
// values are written and read. Saving, loading and the command line's --saved walk these rows,
// and the wizard binds a control to each (ui/stamp_controls.cpp). An on/off value of a page's
// "More…" is its StampSettings member (which holds its default) and one row here, which gives
// its check box's caption and its command-line flag and help: the page's dialog shows it as a
// check box, the wizard keeps it in its record of the dialogs' choices and binds it through the
// row's member, and the command line makes its flag from the row. A "More…" value of another
// kind has, besides, a line of its page's table (ui/extra_options.h) that chooses its control.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "stamp/stamp_settings.h"

namespace marquelle {

// What the wizard's controls hold, as it is stored: the stamp settings and "Save settings". The
// custom percentages are not stored; they follow from the arrow positions.
struct StoredSettings : StampSettings {
  bool Save = false;
  bool AskInPlace = true;  // the wizard asks before a run that replaces the originals

  friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// What a value is: its type in the store and how a loaded number is taken.
enum class SettingKind {
  Flag,             // DWORD 1 or 0; any number other than 0 loads as 1
  Choice,           // DWORD, one of the range's numbers; any other number loads as no change
  PagePosition,     // a Choice of the Position page's four places; the others are written as the
                    // bottom place of their column (BottomPlaceOf), the nearest a reader of the
                    // four knows
  Place,            // DWORD, any place: which place of the column of the "Pos" just read it is.
                    // It loads only when it lies in that column, so "Pos" has the last word
                    // (Custom stays Custom); missing, of another type or elsewhere: no change
  Percent,          // DWORD, a track bar's value, which the control clamps to the range
  VerticalArrow,    // DWORD, an arrow control's 16-bit position, clamped to the range; its
                    // percentage box, the custom top, shows the range's top minus the position
  HorizontalArrow,  // likewise; its percentage box, the custom left, shows the position
  Colour,           // DWORD, a 32-bit colour value
  Text,             // SZ, UTF-8; a missing one loads as the empty string
  Font,             // BINARY, the 64-byte font blob (LoadFontFromRegistry)
  Length,           // SZ, a length on the picture as the command line writes it: "12" pixels or
                    // "2%" of the shorter side; any other text loads as no change
  Outline,          // SZ, as the command line writes it: "000000@100:2", "" for none; any
  Shadow,           // other text loads as no change
};

// What a failed read of a value (missing, or stored with another type) does to the load.
enum class SettingGroup {
  Switch,    // read only when present; the values after it load only while "Save settings" is on
  Required,  // the RegistryError ends the load there
  Alone,     // a group of its own: the row takes its fallback, if any, and the load goes on
  Position,  // a group of several rows: its later rows are not read, each of its rows with a
  Box,       // fallback takes it, and the load goes on; what the group read before stays
  Border,
};

// Where the wizard shows a value.
enum class SettingPlace {
  OptionsWindow,  // the Options window of the menu
  TextPage,
  PositionPage,
  BorderPage,
  OptionsPage,
  TextMore,  // the "More…" dialogs of the pages
  PositionMore,
  OptionsMore,
};

struct SettingRange {
  std::int32_t minimum;
  std::int32_t maximum;
};

// A value on its way between the store and a target: the DWORD kinds as a number, Text as its
// UTF-8 bytes, Length, Outline and Shadow as their text, Font as the font.
using SettingValue = std::variant<std::int32_t, std::string, StampFont>;

// The member of the record that holds a row's value.
using SettingMember =
    std::variant<bool StoredSettings::*, int StoredSettings::*, std::int16_t StoredSettings::*,
                 ColorRef StoredSettings::*, StampPosition StoredSettings::*, std::string StoredSettings::*,
                 StampFont StoredSettings::*, PictureLength StoredSettings::*, TextOutline StoredSettings::*,
                 TextShadow StoredSettings::*>;

struct SettingRow {
  const char* name;  // the value's name in the store
  SettingKind kind;
  SettingRange range;
  SettingGroup group;
  std::optional<std::int32_t> fallback;  // what the row takes when a read of its group fails
  SettingMember member;
  SettingPlace place;
  // An on/off value of a page's "More…" (a Flag there) is a check box with this caption, in
  // English as the wizard translates it; and where the command line has it, the flag of the
  // same name (marquelle-cli stamp) with its help. None: the value has its own control, or no
  // flag of this kind.
  const char* caption = nullptr;
  const char* flag = nullptr;
  const char* help = nullptr;
};

// Every row, in the order the values are written and read.
std::span<const SettingRow> SettingsSchema();

// The row of the value named `name`, or nullptr.
const SettingRow* FindSettingRow(std::string_view name);

// A member's value as it travels, and back: numbers, enumerations and flags as 32-bit numbers
// (a colour keeps its bits), text and font as they are, a length, an outline and a shadow as
// their text (a text that is none of them comes back as none).
template <typename T>
SettingValue ToSettingValue(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, StampFont>) {
    return value;
  } else if constexpr (std::is_same_v<T, PictureLength>) {
    return PictureLengthText(value);
  } else if constexpr (std::is_base_of_v<TextEffect, T>) {
    return TextEffectText(value);
  } else {
    return static_cast<std::int32_t>(value);
  }
}

template <typename T>
T FromSettingValue(const SettingValue& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, StampFont>) {
    return std::get<T>(value);
  } else if constexpr (std::is_same_v<T, PictureLength>) {
    return ParsePictureLength(std::get<std::string>(value)).value_or(PictureLength{});
  } else if constexpr (std::is_same_v<T, TextOutline>) {
    return ParseOutline(std::get<std::string>(value)).value_or(TextOutline{});
  } else if constexpr (std::is_same_v<T, TextShadow>) {
    return ParseShadow(std::get<std::string>(value)).value_or(TextShadow{});
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::get<std::int32_t>(value) != 0;
  } else {
    return static_cast<T>(std::get<std::int32_t>(value));
  }
}

// The value `settings` holds for `row`, and putting one there.
SettingValue ValueOf(const StoredSettings& settings, const SettingRow& row);
void PutValue(StoredSettings& settings, const SettingRow& row, const SettingValue& value);

}  // namespace marquelle
