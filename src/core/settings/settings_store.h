#pragma once

// The stamp settings kept between runs, under one key of the current user's hive. Closing the
// wizard writes every value; starting it reads them back, group by group with fallbacks, when
// "Save settings" was on. The values go into the wizard's controls as a user's changes would,
// so each control's own reaction follows.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/registry.h"
#include "settings/settings_schema.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

inline constexpr char kSettingsKey[] = "Software\\Quorvale\\Marquelle";

// The font as 64 bytes: the LOGFONTA fields little-endian (60 bytes), then the colour.
inline constexpr std::size_t kFontBlobSize = 64;
std::array<std::uint8_t, kFontBlobSize> FontBlob(const StampFont& font);
StampFont FontFromBlob(std::span<const std::uint8_t, kFontBlobSize> blob);

// The font when none is stored: 8-point "MS Sans Serif" in the window-text colour, a system-colour
// reference that never matches a picture's pixel, so it draws no text.
inline constexpr ColorRef kWindowTextColour = 0x80000008;
StampFont DefaultRegistryFont();

void SaveFontToRegistry(Registry& registry, const std::string& name, const StampFont& font);
// The stored font when the value is binary and exactly 64 bytes; the default font when it is
// missing, of another type or shorter. Longer: RegistryError "Invalid data type for '<name>'".
StampFont LoadFontFromRegistry(const Registry& registry, const std::string& name);

// Writes every value of the schema in its order, whatever "Save" says, with one replacement of
// the hive file. When it cannot be written, RegistryError "Failed to set data for '<name>'"
// names the first value, and none is saved.
void SaveSettings(Registry& registry, const StoredSettings& settings);

// Where LoadSettings puts the values, row by row in the schema's order.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  // Takes the value of `row`, as the user's change of its control would.
  virtual void SetValue(const SettingRow& row, const SettingValue& value) = 0;
  // Whether "Save settings" is on; the values after "Save" load only while it is.
  virtual bool Save() const = 0;
};

// Reads the stored values into `target`. A missing key loads nothing; a missing "Save" or one
// that is 0 loads nothing more. Within the opacity, position, box and border groups a missing or
// wrongly typed value falls back (position: bottom left; box and border: none) and loading goes
// on; other failures ("Save", "Text", "Append" of the wrong type, "Copy" missing or wrongly
// typed, an over-long "Font") raise RegistryError and end the load there. "Pos" gives one of the
// four places of the Position page and "Place" after it, when present, the place of the nine in
// that column. "StripExtras" missing or wrongly typed falls back to keeping the data after the
// picture. (The schema's kinds, groups and fallbacks say all this row by row.)
void LoadSettings(Registry& registry, SettingsTarget& target);

// A StampSettings record filled as the wizard's controls would show the stored values: opacities
// clamped to 0..100, and a stored arrow position that differs from the control's and lies in
// 0..100 moves the custom percentage with it (CustomTop = 100 - PosUD, CustomLeft = PosLR).
class StampSettingsTarget : public SettingsTarget {
 public:
  // The custom percentages count only for the custom position, as the wizard reads them.
  StampSettings settings() const;

  void SetValue(const SettingRow& row, const SettingValue& value) override;
  bool Save() const override { return stored_.Save; }
  // Every value loaded, those only the wizard reads among them.
  const StoredSettings& stored() const { return stored_; }

 private:
  StoredSettings stored_;
};

}  // namespace marquelle
