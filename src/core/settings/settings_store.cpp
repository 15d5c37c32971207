#include "settings/settings_store.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace marquelle {

namespace {

// The blob's 32-bit fields are little-endian, as the registry keeps LOGFONTA.
void PutInt32(std::span<std::uint8_t> blob, std::size_t at, std::int32_t value) {
  StoreLittleEndian(blob.subspan(at, 4), static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(std::span<const std::uint8_t> blob, std::size_t at) {
  return static_cast<std::int32_t>(LoadLittleEndian(blob.subspan(at, 4)));
}

// Runs one group of reads; any failure in it leaves what was read and runs the fallback.
template <typename Reads, typename Fallback>
void Group(Reads&& reads, Fallback&& fallback) {
  try {
    reads();
  } catch (const RegistryError&) {
    fallback();
  }
}

}  // namespace

std::array<std::uint8_t, kFontBlobSize> FontBlob(const StampFont& font) {
  std::array<std::uint8_t, kFontBlobSize> blob{};
  PutInt32(blob, 0, font.lfHeight);
  PutInt32(blob, 4, font.lfWidth);
  PutInt32(blob, 8, font.lfEscapement);
  PutInt32(blob, 12, font.lfOrientation);
  PutInt32(blob, 16, font.lfWeight);
  blob[20] = font.lfItalic;
  blob[21] = font.lfUnderline;
  blob[22] = font.lfStrikeOut;
  blob[23] = font.lfCharSet;
  blob[24] = font.lfOutPrecision;
  blob[25] = font.lfClipPrecision;
  blob[26] = font.lfQuality;
  blob[27] = font.lfPitchAndFamily;
  std::memcpy(&blob[28], font.lfFaceName.data(), font.lfFaceName.size());
  PutInt32(blob, 60, static_cast<std::int32_t>(font.Color));
  return blob;
}

StampFont FontFromBlob(std::span<const std::uint8_t, kFontBlobSize> blob) {
  StampFont font;
  font.lfHeight = GetInt32(blob, 0);
  font.lfWidth = GetInt32(blob, 4);
  font.lfEscapement = GetInt32(blob, 8);
  font.lfOrientation = GetInt32(blob, 12);
  font.lfWeight = GetInt32(blob, 16);
  font.lfItalic = blob[20];
  font.lfUnderline = blob[21];
  font.lfStrikeOut = blob[22];
  font.lfCharSet = blob[23];
  font.lfOutPrecision = blob[24];
  font.lfClipPrecision = blob[25];
  font.lfQuality = blob[26];
  font.lfPitchAndFamily = blob[27];
  std::memcpy(font.lfFaceName.data(), &blob[28], font.lfFaceName.size());
  font.Color = static_cast<ColorRef>(GetInt32(blob, 60));
  return font;
}

StampFont DefaultRegistryFont() {
  StampFont font = DefaultStampFont();
  font.Color = kWindowTextColour;
  return font;
}

void SaveFontToRegistry(Registry& registry, const std::string& name, const StampFont& font) {
  const auto blob = FontBlob(font);
  registry.WriteBinaryData(name, {blob.begin(), blob.end()});
}

StampFont LoadFontFromRegistry(const Registry& registry, const std::string& name) {
  if (registry.GetDataType(name) != RegType::Binary) return DefaultRegistryFont();
  const std::vector<std::uint8_t> data = registry.ReadBinaryData(name);
  if (data.size() > kFontBlobSize) throw RegistryError("Invalid data type for '" + name + "'");
  if (data.size() < kFontBlobSize) return DefaultRegistryFont();
  return FontFromBlob(std::span<const std::uint8_t, kFontBlobSize>(data.data(), kFontBlobSize));
}

StoredSettings ToStored(const StampSettings& settings, bool save) {
  StoredSettings stored;
  stored.Save = save;
  stored.Text = settings.Text;
  stored.Font = settings.Font;
  stored.OpacText = settings.OpacText;
  stored.Pos = static_cast<int>(settings.Pos);
  stored.PosUD = settings.PosUD;
  stored.PosLR = settings.PosLR;
  stored.Back = settings.Back;
  stored.BackCol = settings.BackCol;
  stored.OpacBack = settings.OpacBack;
  stored.Bor = settings.Bor;
  stored.BorCol = settings.BorCol;
  stored.OpacBor = settings.OpacBor;
  stored.Copy = settings.Copy;
  stored.Append = settings.Append;
  stored.StripExtras = settings.StripExtras;
  return stored;
}

namespace {

void WriteSettings(Registry& registry, const StoredSettings& settings) {
  if (!registry.OpenKey(kSettingsKey, true)) throw RegistryError("Failed to set data for 'Save'");
  registry.WriteInteger("Save", settings.Save ? 1 : 0);
  registry.WriteString("Text", settings.Text);
  SaveFontToRegistry(registry, "Font", settings.Font);
  registry.WriteInteger("OpacText", settings.OpacText);
  registry.WriteInteger("Pos", settings.Pos);
  registry.WriteInteger("PosUD", settings.PosUD);
  registry.WriteInteger("PosLR", settings.PosLR);
  registry.WriteInteger("Back", settings.Back);
  registry.WriteInteger("BackCol", static_cast<std::int32_t>(settings.BackCol));
  registry.WriteInteger("OpacBack", settings.OpacBack);
  registry.WriteInteger("Bor", settings.Bor);
  registry.WriteInteger("BorCol", static_cast<std::int32_t>(settings.BorCol));
  registry.WriteInteger("OpacBor", settings.OpacBor);
  registry.WriteInteger("Copy", settings.Copy ? 1 : 0);
  registry.WriteString("Append", settings.Append);
  registry.WriteInteger("StripExtras", settings.StripExtras ? 1 : 0);
  registry.CloseKey();
}

}  // namespace

void SaveSettings(Registry& registry, const StoredSettings& settings) {
  // One replacement of the file for the whole set: a crash or a full disk never leaves a mix of
  // old and new values, and the store is not rewritten once per value.
  registry.BeginUpdate();
  try {
    WriteSettings(registry, settings);
    registry.CommitUpdate();
  } catch (...) {
    registry.DropUpdate();
    throw;
  }
}

void LoadSettings(Registry& registry, SettingsTarget& target) {
  if (!registry.OpenKey(kSettingsKey, false)) return;
  if (registry.ValueExists("Save")) target.SetSave(registry.ReadInteger("Save") != 0);
  if (!target.Save()) {
    registry.CloseKey();
    return;
  }
  target.SetText(registry.ReadString("Text"));
  target.SetFont(LoadFontFromRegistry(registry, "Font"));
  Group([&] { target.SetOpacText(registry.ReadInteger("OpacText")); }, [] {});
  Group(
      [&] {
        const std::int32_t position = registry.ReadInteger("Pos");
        if (position >= 0 && position <= 3) target.SetPosition(static_cast<StampPosition>(position));
        // The arrow controls hold 16-bit positions.
        target.SetPosUD(static_cast<std::int16_t>(registry.ReadInteger("PosUD")));
        target.SetPosLR(static_cast<std::int16_t>(registry.ReadInteger("PosLR")));
      },
      [&] { target.SetPosition(StampPosition::BottomLeft); });
  Group(
      [&] {
        const std::int32_t box = registry.ReadInteger("Back");
        if (box == 0 || box == 1) target.SetBack(box == 1);
        target.SetBackCol(static_cast<ColorRef>(registry.ReadInteger("BackCol")));
        target.SetOpacBack(registry.ReadInteger("OpacBack"));
      },
      [&] { target.SetBack(false); });
  Group(
      [&] {
        const std::int32_t border = registry.ReadInteger("Bor");
        if (border == 0 || border == 1) target.SetBor(border == 1);
        target.SetBorCol(static_cast<ColorRef>(registry.ReadInteger("BorCol")));
        target.SetOpacBor(registry.ReadInteger("OpacBor"));
      },
      [&] { target.SetBor(false); });
  target.SetCopy(registry.ReadInteger("Copy") != 0);
  target.SetAppend(registry.ReadString("Append"));
  // Missing (a store saved without it) or damaged, it keeps what follows the picture.
  Group([&] { target.SetStripExtras(registry.ReadInteger("StripExtras") != 0); },
        [&] { target.SetStripExtras(false); });
  registry.CloseKey();
}

int ClampPercent(int percent) { return std::clamp(percent, 0, 100); }

StampSettings StampSettingsTarget::settings() const {
  StampSettings settings = settings_;
  if (settings.Pos != StampPosition::Custom) settings.CustomLeft = settings.CustomTop = 0;
  return settings;
}

void StampSettingsTarget::SetOpacText(int percent) { settings_.OpacText = ClampPercent(percent); }
void StampSettingsTarget::SetOpacBack(int percent) { settings_.OpacBack = ClampPercent(percent); }
void StampSettingsTarget::SetOpacBor(int percent) { settings_.OpacBor = ClampPercent(percent); }

void StampSettingsTarget::SetPosUD(std::int16_t position) {
  if (position == settings_.PosUD) return;
  if (position >= 0 && position <= 100) settings_.CustomTop = 100 - position;
  settings_.PosUD = static_cast<std::int16_t>(ClampPercent(position));
}

void StampSettingsTarget::SetPosLR(std::int16_t position) {
  if (position == settings_.PosLR) return;
  if (position >= 0 && position <= 100) settings_.CustomLeft = position;
  settings_.PosLR = static_cast<std::int16_t>(ClampPercent(position));
}

}  // namespace marquelle
