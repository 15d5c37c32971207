#pragma once

// Values of the stored settings that tests walk the schema with.

#include <gtest/gtest.h>

#include "settings/settings_store.h"

namespace marquelle::testing {

// A value of `row` other than its default, inside the row's range, made from the row's kind
// alone, so a new row is covered without a test naming it. (For "Save" this is on, which a
// store has to say for anything after it to load.)
inline SettingValue NonDefaultValue(const SettingRow& row) {
  const SettingValue standard = ValueOf(StoredSettings{}, row);
  switch (row.kind) {
    case SettingKind::Text: return std::get<std::string>(standard) + "x ©";
    case SettingKind::Length: return std::string("7%");
    case SettingKind::Outline: return std::string("FFEE00@80:3");
    case SettingKind::Shadow: return std::string("102030@50:-2,4,6");
    case SettingKind::Font: {
      StampFont font = std::get<StampFont>(standard);
      font.SetFaceName("DejaVu Sans");
      font.lfWeight = font.lfWeight == 700 ? 400 : 700;
      font.lfItalic = font.lfItalic == 0 ? 1 : 0;
      font.Color = 0x00336699;
      return font;
    }
    case SettingKind::Colour: return std::get<std::int32_t>(standard) ^ 0x00A5A5A5;
    case SettingKind::Flag: return std::get<std::int32_t>(standard) == 0 ? 1 : 0;
    case SettingKind::Choice:
    case SettingKind::PagePosition:
    case SettingKind::Place: {
      const std::int32_t number = std::get<std::int32_t>(standard);
      return number == row.range.maximum ? row.range.minimum : row.range.maximum;
    }
    case SettingKind::Percent:
    case SettingKind::VerticalArrow:
    case SettingKind::HorizontalArrow: {
      const std::int32_t inside = row.range.minimum + (row.range.maximum - row.range.minimum) * 37 / 100;
      return std::get<std::int32_t>(standard) == inside ? inside + 1 : inside;
    }
  }
  return standard;
}

// The stored values as StampSettingsTarget loads them, the wizard's own with them.
inline StoredSettings LoadStored(Registry& registry) {
  StampSettingsTarget target;
  LoadSettings(registry, target);
  StoredSettings loaded = target.stored();
  static_cast<StampSettings&>(loaded) = target.settings();
  return loaded;
}

// Every row of `actual` as in `expected`; a difference names its row.
inline void ExpectSameRows(const StoredSettings& actual, const StoredSettings& expected) {
  for (const SettingRow& row : SettingsSchema()) {
    EXPECT_EQ(ValueOf(actual, row), ValueOf(expected, row)) << row.name;
  }
}

}  // namespace marquelle::testing
