#include "settings/settings_store.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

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

namespace {

void WriteValue(Registry& registry, const SettingRow& row, const SettingValue& value) {
  switch (row.kind) {
    case SettingKind::Text:
    case SettingKind::Length:
    case SettingKind::Outline:
    case SettingKind::Shadow: registry.WriteString(row.name, std::get<std::string>(value)); break;
    case SettingKind::Font: SaveFontToRegistry(registry, row.name, std::get<StampFont>(value)); break;
    case SettingKind::PagePosition:
      registry.WriteInteger(row.name, static_cast<std::int32_t>(BottomPlaceOf(FromSettingValue<StampPosition>(value))));
      break;
    default: registry.WriteInteger(row.name, std::get<std::int32_t>(value)); break;
  }
}

void WriteSettings(Registry& registry, const StoredSettings& settings) {
  const std::span<const SettingRow> rows = SettingsSchema();
  if (!registry.OpenKey(kSettingsKey, true)) {
    throw RegistryError("Failed to set data for '" + std::string(rows.front().name) + "'");
  }
  for (const SettingRow& row : rows) WriteValue(registry, row, ValueOf(settings, row));
  registry.CloseKey();
}

const SettingRow& RowOfKind(SettingKind kind) {
  for (const SettingRow& row : SettingsSchema()) {
    if (row.kind == kind) return row;
  }
  throw std::logic_error("the settings schema has no row of a kind the store reads");
}

bool InRange(std::int32_t number, SettingRange range) { return number >= range.minimum && number <= range.maximum; }

// Before "Place" was stored, "Pos" itself held the nine places. Such a store is told apart from
// one of the fifteen values, where a "Pos" beyond 3 changes nothing, by "Margin", which was
// stored from the same version on.
bool HoldsThePlacesInPos(const Registry& registry) {
  return registry.ValueExists("Margin") && !registry.ValueExists(RowOfKind(SettingKind::Place).name);
}

// "Place" refines the "Pos" read before it to a place of the same column; anything else, and a
// missing or wrongly typed "Place", leaves the place "Pos" gave.
std::optional<SettingValue> ReadPlace(const Registry& registry, const SettingRow& row) {
  if (registry.GetDataType(row.name) != RegType::Integer) return std::nullopt;
  const std::int32_t place = registry.ReadInteger(row.name);
  if (!InRange(place, row.range)) return std::nullopt;
  const std::int32_t pos = registry.ReadInteger(RowOfKind(SettingKind::PagePosition).name);
  if (static_cast<std::int32_t>(BottomPlaceOf(static_cast<StampPosition>(place))) != pos) return std::nullopt;
  return place;
}

// The stored value of `row` as its control takes it; none for a choice outside its range, which
// changes nothing.
std::optional<SettingValue> ReadValue(const Registry& registry, const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::Place: return ReadPlace(registry, row);
    case SettingKind::Text: return registry.ReadString(row.name);
    case SettingKind::Font: return LoadFontFromRegistry(registry, row.name);
    case SettingKind::Length: {
      std::string text = registry.ReadString(row.name);
      if (!ParsePictureLength(text)) return std::nullopt;
      return text;
    }
    case SettingKind::Outline:
    case SettingKind::Shadow: {
      std::string text = registry.ReadString(row.name);
      const bool valid =
          row.kind == SettingKind::Outline ? ParseOutline(text).has_value() : ParseShadow(text).has_value();
      if (!valid) return std::nullopt;
      return text;
    }
    default: break;
  }
  const std::int32_t number = registry.ReadInteger(row.name);
  switch (row.kind) {
    case SettingKind::Flag: return number != 0 ? 1 : 0;
    case SettingKind::Choice:
      if (!InRange(number, row.range)) return std::nullopt;
      return number;
    case SettingKind::PagePosition:
      if (InRange(number, row.range)) return number;
      if (InRange(number, RowOfKind(SettingKind::Place).range) && HoldsThePlacesInPos(registry)) return number;
      return std::nullopt;
    case SettingKind::VerticalArrow:
    case SettingKind::HorizontalArrow:
      return static_cast<std::int16_t>(number);  // the arrow controls hold 16-bit positions
    default: return number;
  }
}

void LoadValue(const Registry& registry, const SettingRow& row, SettingsTarget& target) {
  if (std::optional<SettingValue> value = ReadValue(registry, row)) target.SetValue(row, *value);
}

// A read of `failed` went wrong: its group's rows take their fallbacks.
void FallBack(const SettingRow& failed, SettingsTarget& target) {
  for (const SettingRow& row : SettingsSchema()) {
    const bool inGroup = failed.group == SettingGroup::Alone ? &row == &failed : row.group == failed.group;
    if (inGroup && row.fallback) target.SetValue(row, *row.fallback);
  }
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
  std::vector<SettingGroup> failedGroups;
  for (const SettingRow& row : SettingsSchema()) {
    switch (row.group) {
      case SettingGroup::Switch:
        if (registry.ValueExists(row.name)) LoadValue(registry, row, target);
        if (!target.Save()) {
          registry.CloseKey();
          return;
        }
        break;
      case SettingGroup::Required: LoadValue(registry, row, target); break;
      default:
        // A group whose read failed is not read further.
        if (std::find(failedGroups.begin(), failedGroups.end(), row.group) != failedGroups.end()) {
          break;
        }
        try {
          LoadValue(registry, row, target);
        } catch (const RegistryError&) {
          if (row.group != SettingGroup::Alone) failedGroups.push_back(row.group);
          FallBack(row, target);
        }
        break;
    }
  }
  registry.CloseKey();
}

StampSettings StampSettingsTarget::settings() const {
  StampSettings settings = stored_;
  if (settings.Pos != StampPosition::Custom) settings.CustomLeft = settings.CustomTop = 0;
  return settings;
}

void StampSettingsTarget::SetValue(const SettingRow& row, const SettingValue& value) {
  const SettingRange range = row.range;
  switch (row.kind) {
    case SettingKind::Percent:
      PutValue(stored_, row, std::clamp(std::get<std::int32_t>(value), range.minimum, range.maximum));
      break;
    case SettingKind::VerticalArrow:
    case SettingKind::HorizontalArrow: {
      // As the arrow control takes it: a change only when the position differs, which moves the
      // percentage box when it lies in the range.
      const std::int32_t position = std::get<std::int32_t>(value);
      if (SettingValue(position) == ValueOf(stored_, row)) break;
      if (position >= range.minimum && position <= range.maximum) {
        if (row.kind == SettingKind::VerticalArrow) {
          stored_.CustomTop = range.maximum - position;
        } else {
          stored_.CustomLeft = position;
        }
      }
      PutValue(stored_, row, std::clamp(position, range.minimum, range.maximum));
      break;
    }
    default: PutValue(stored_, row, value); break;
  }
}

}  // namespace marquelle
