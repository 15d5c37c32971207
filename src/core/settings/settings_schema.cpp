#include "settings/settings_schema.h"

#include <limits>

namespace marquelle {

std::span<const SettingRow> SettingsSchema() {
  using enum SettingKind;
  using enum SettingGroup;
  using enum SettingPlace;
  using Stored = StoredSettings;
  constexpr SettingRange kAny{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  constexpr std::optional<std::int32_t> kNone;
  // The fallbacks: "Pos" 0 is bottom left, "Back" and "Bor" 0 are none; the values added later
  // (a store saved before them lacks them) fall back to what the program did before them:
  // "StripExtras" 0 keeps what follows the picture, "KeepThumbnail" 0 stamps the thumbnail,
  // "IgnoreOrientation" 0 stamps what a viewer shows, "Lossless" 0 re-encodes the whole picture,
  // "AskInPlace" 1 asks before photos are stamped in place.
  // "Place" shares the member of "Pos": the four places a reader of the fifteen values knows stay
  // in "Pos", and "Place" refines them to the nine.
  // clang-format off
  static constexpr SettingRow kRows[] = {
  // name                 kind             range     group     fallback member                     place
    {"Save",              Flag,            {0, 1},   Switch,   kNone, &Stored::Save,              OptionsWindow},
    {"Text",              Text,            kAny,     Required, kNone, &Stored::Text,              TextPage},
    {"Font",              Font,            kAny,     Required, kNone, &Stored::Font,              TextPage},
    {"OpacText",          Percent,         {0, 100}, Alone,    kNone, &Stored::OpacText,          TextPage},
    {"Pos",               PagePosition,    {0, 3},   Position, 0,     &Stored::Pos,               PositionPage},
    {"PosUD",             VerticalArrow,   {0, 100}, Position, kNone, &Stored::PosUD,             PositionPage},
    {"PosLR",             HorizontalArrow, {0, 100}, Position, kNone, &Stored::PosLR,             PositionPage},
    {"Place",             Place,           {0, 9},   Position, kNone, &Stored::Pos,               PositionMore},
    {"Back",              Choice,          {0, 1},   Box,      0,     &Stored::Back,              BorderPage},
    {"BackCol",           Colour,          kAny,     Box,      kNone, &Stored::BackCol,           BorderPage},
    {"OpacBack",          Percent,         {0, 100}, Box,      kNone, &Stored::OpacBack,          BorderPage},
    {"Bor",               Choice,          {0, 1},   Border,   0,     &Stored::Bor,               BorderPage},
    {"BorCol",            Colour,          kAny,     Border,   kNone, &Stored::BorCol,            BorderPage},
    {"OpacBor",           Percent,         {0, 100}, Border,   kNone, &Stored::OpacBor,           BorderPage},
    {"Copy",              Flag,            {0, 1},   Required, kNone, &Stored::Copy,              OptionsPage},
    {"Append",            Text,            kAny,     Required, kNone, &Stored::Append,            OptionsPage},
    {"StripExtras",       Flag,            {0, 1},   Alone,    0,     &Stored::StripExtras,       OptionsMore},
    {"Margin",            Length,          kAny,     Alone,    kNone, &Stored::Margin,            PositionMore},
    {"SizePct",           Percent,         {0, 100}, Alone,    kNone, &Stored::SizePercent,       TextMore},
    {"KeepThumbnail",     Flag,            {0, 1},   Alone,    0,     &Stored::KeepThumbnail,     OptionsMore},
    {"IgnoreOrientation", Flag,            {0, 1},   Alone,    0,     &Stored::IgnoreOrientation, OptionsMore},
    {"Smooth",            Flag,            {0, 1},   Alone,    0,     &Stored::Smooth,            TextMore},
    {"Fields",            Flag,            {0, 1},   Alone,    0,     &Stored::FillFields,        TextMore},
    {"Outline",           Outline,         kAny,     Alone,    kNone, &Stored::Outline,           TextMore},
    {"Shadow",            Shadow,          kAny,     Alone,    kNone, &Stored::Shadow,            TextMore},
    {"Logo",              Text,            kAny,     Alone,    kNone, &Stored::Logo,              TextMore},
    {"OpacLogo",          Percent,         {0, 100}, Alone,    kNone, &Stored::OpacLogo,          TextMore},
    {"LogoSize",          Length,          kAny,     Alone,    kNone, &Stored::LogoSize,          TextMore},
    {"Lossless",          Flag,            {0, 1},   Alone,    0,     &Stored::Lossless,          OptionsMore},
    {"AskInPlace",        Flag,            {0, 1},   Alone,    1,     &Stored::AskInPlace,        OptionsMore},
  };
  // clang-format on
  return kRows;
}

const SettingRow* FindSettingRow(std::string_view name) {
  for (const SettingRow& row : SettingsSchema()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

SettingValue ValueOf(const StoredSettings& settings, const SettingRow& row) {
  return std::visit([&](auto member) { return ToSettingValue(settings.*member); }, row.member);
}

void PutValue(StoredSettings& settings, const SettingRow& row, const SettingValue& value) {
  std::visit(
      [&](auto member) {
        using Member = std::remove_reference_t<decltype(settings.*member)>;
        settings.*member = FromSettingValue<Member>(value);
      },
      row.member);
}

}  // namespace marquelle
