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

// What the wizard's controls hold, as it is stored.
struct StoredSettings {
  bool Save = false;
  std::string Text;
  StampFont Font = DefaultStampFont();
  int OpacText = 100;
  int Pos = static_cast<int>(StampPosition::BottomRight);
  std::int16_t PosUD = 100;
  std::int16_t PosLR = 1;
  int Back = 0;
  ColorRef BackCol = 0;
  int OpacBack = 100;
  int Bor = 0;
  ColorRef BorCol = 0;
  int OpacBor = 100;
  bool Copy = false;
  std::string Append;
  bool StripExtras = false;  // a store without this value keeps what follows the picture
};

// What is stored of a settings record (the custom percentages follow from the arrow positions).
StoredSettings ToStored(const StampSettings& settings, bool save);

// Writes all sixteen values in their fixed order ("StripExtras" after "Append"), whatever
// "Save" says, with one replacement of the hive file. When it cannot be written, RegistryError
// "Failed to set data for '<name>'" names the first value, and none is saved.
void SaveSettings(Registry& registry, const StoredSettings& settings);

// Where LoadSettings puts the values: each setter acts as the user's change of that control.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  virtual void SetSave(bool save) = 0;
  virtual bool Save() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetFont(const StampFont& font) = 0;
  virtual void SetOpacText(int percent) = 0;
  virtual void SetPosition(StampPosition position) = 0;
  virtual void SetPosUD(std::int16_t position) = 0;
  virtual void SetPosLR(std::int16_t position) = 0;
  virtual void SetBack(bool box) = 0;
  virtual void SetBackCol(ColorRef colour) = 0;
  virtual void SetOpacBack(int percent) = 0;
  virtual void SetBor(bool border) = 0;
  virtual void SetBorCol(ColorRef colour) = 0;
  virtual void SetOpacBor(int percent) = 0;
  virtual void SetCopy(bool copy) = 0;
  virtual void SetAppend(const std::string& text) = 0;
  virtual void SetStripExtras(bool strip) = 0;
};

// Reads the stored values into `target`. A missing key loads nothing; a missing "Save" or one
// that is 0 loads nothing more. Within the opacity, position, box and border groups a missing or
// wrongly typed value falls back (position: bottom left; box and border: none) and loading goes
// on; other failures ("Save", "Text", "Append" of the wrong type, "Copy" missing or wrongly
// typed, an over-long "Font") raise RegistryError and end the load there. "StripExtras" comes
// last; missing or wrongly typed, it falls back to keeping the data after the picture.
void LoadSettings(Registry& registry, SettingsTarget& target);

// A StampSettings record filled as the wizard's controls would show the stored values: opacities
// clamped to 0..100, and a stored arrow position that differs from the control's and lies in
// 0..100 moves the custom percentage with it (CustomTop = 100 - PosUD, CustomLeft = PosLR).
class StampSettingsTarget : public SettingsTarget {
 public:
  // The custom percentages count only for the custom position, as the wizard reads them.
  StampSettings settings() const;

  void SetSave(bool save) override { save_ = save; }
  bool Save() const override { return save_; }
  void SetText(const std::string& text) override { settings_.Text = text; }
  void SetFont(const StampFont& font) override { settings_.Font = font; }
  void SetOpacText(int percent) override;
  void SetPosition(StampPosition position) override { settings_.Pos = position; }
  void SetPosUD(std::int16_t position) override;
  void SetPosLR(std::int16_t position) override;
  void SetBack(bool box) override { settings_.Back = box ? 1 : 0; }
  void SetBackCol(ColorRef colour) override { settings_.BackCol = colour; }
  void SetOpacBack(int percent) override;
  void SetBor(bool border) override { settings_.Bor = border ? 1 : 0; }
  void SetBorCol(ColorRef colour) override { settings_.BorCol = colour; }
  void SetOpacBor(int percent) override;
  void SetCopy(bool copy) override { settings_.Copy = copy; }
  void SetAppend(const std::string& text) override { settings_.Append = text; }
  void SetStripExtras(bool strip) override { settings_.StripExtras = strip; }

 private:
  StampSettings settings_;
  bool save_ = false;
};

// The track bars' and arrow controls' range.
int ClampPercent(int percent);

}  // namespace marquelle
