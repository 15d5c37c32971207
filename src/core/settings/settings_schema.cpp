#include "settings/settings_schema.h"

#include <limits>

#include "platform/translatable.h"  // the captions below are the wizard's texts

namespace marquelle {

namespace {

// The on/off values of the "More…" dialogs: their check boxes, and the flags of the command line.
constexpr const char* kSmoothCaption = QT_TRANSLATE_NOOP("WizardPages", "Smooth edges");
constexpr const char* kSmoothHelp = "Smooth (anti-aliased) text edges";
constexpr const char* kFieldsCaption = QT_TRANSLATE_NOOP("WizardPages", "Fill in fields");
constexpr const char* kFieldsHelp =
    "Fill {Field} names in the text from each photo's metadata (try with: info --template TEXT)";
constexpr const char* kStripExtrasCaption =
    QT_TRANSLATE_NOOP("WizardPages", "Drop what follows the picture (motion-photo video, extra images)");
constexpr const char* kStripExtrasHelp =
    "Drop what follows the picture (motion-photo video, MPF images, gain map) and the MPF index";
constexpr const char* kKeepThumbnailCaption = QT_TRANSLATE_NOOP("WizardPages", "Keep the photo's thumbnails unstamped");
constexpr const char* kKeepThumbnailHelp =
    "Leave the copies of the picture a photo carries (EXIF and Photoshop thumbnails, MPF previews) unstamped";
constexpr const char* kIgnoreOrientationCaption =
    QT_TRANSLATE_NOOP("WizardPages", "Stamp the picture as stored, ignoring its EXIF orientation");
constexpr const char* kIgnoreOrientationHelp =
    "Stamp the picture as stored, even when its EXIF orientation has viewers turn it";
constexpr const char* kLosslessCaption = QT_TRANSLATE_NOOP("WizardPages", "Keep the rest of the photo untouched");
constexpr const char* kLosslessHelp =
    "Re-encode only the 8x8 blocks the stamp touches and keep the rest of the picture as it is";
constexpr const char* kAskInPlaceCaption = QT_TRANSLATE_NOOP("WizardPages", "Ask before stamping photos in place");

}  // namespace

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
  // name                 kind             range     group     fallback member                     place          caption, flag and help of an on/off "More…" value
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
    {"StripExtras",       Flag,            {0, 1},   Alone,    0,     &Stored::StripExtras,       OptionsMore,   kStripExtrasCaption,       "--strip-extras",       kStripExtrasHelp},
    {"Margin",            Length,          kAny,     Alone,    kNone, &Stored::Margin,            PositionMore},
    {"SizePct",           Percent,         {0, 100}, Alone,    kNone, &Stored::SizePercent,       TextMore},
    {"KeepThumbnail",     Flag,            {0, 1},   Alone,    0,     &Stored::KeepThumbnail,     OptionsMore,   kKeepThumbnailCaption,     "--keep-thumbnail",     kKeepThumbnailHelp},
    {"IgnoreOrientation", Flag,            {0, 1},   Alone,    0,     &Stored::IgnoreOrientation, OptionsMore,   kIgnoreOrientationCaption, "--ignore-orientation", kIgnoreOrientationHelp},
    {"Smooth",            Flag,            {0, 1},   Alone,    0,     &Stored::Smooth,            TextMore,      kSmoothCaption,            "--smooth",             kSmoothHelp},
    {"Fields",            Flag,            {0, 1},   Alone,    0,     &Stored::FillFields,        TextMore,      kFieldsCaption,            "--fields",             kFieldsHelp},
    {"Outline",           Outline,         kAny,     Alone,    kNone, &Stored::Outline,           TextMore},
    {"Shadow",            Shadow,          kAny,     Alone,    kNone, &Stored::Shadow,            TextMore},
    {"Logo",              Text,            kAny,     Alone,    kNone, &Stored::Logo,              TextMore},
    {"OpacLogo",          Percent,         {0, 100}, Alone,    kNone, &Stored::OpacLogo,          TextMore},
    {"LogoSize",          Length,          kAny,     Alone,    kNone, &Stored::LogoSize,          TextMore},
    {"Lossless",          Flag,            {0, 1},   Alone,    0,     &Stored::Lossless,          OptionsMore,   kLosslessCaption,          "--lossless",           kLosslessHelp},
    {"AskInPlace",        Flag,            {0, 1},   Alone,    1,     &Stored::AskInPlace,        OptionsMore,   kAskInPlaceCaption},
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
