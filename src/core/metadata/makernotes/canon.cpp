// Canon maker notes, with the hooks that unpack the camera settings, the shot information and
// the custom functions into named settings.

#include <algorithm>
#include <charconv>
#include <iterator>

#include "metadata/image_info.h"
#include "metadata/makernote.h"
#include "metadata/value_text.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
constexpr TagRow kCanonTags[] = {
    {0x0000, "Skip",               "Skip",               "", nullptr,           ""},
    {0x0001, "ExposureInfo1",      "ExposureInfo1",      "", CanonSettingsText, ""},
    {0x0002, "Skip",               "Skip",               "", nullptr,           ""},
    {0x0003, "Skip",               "Skip",               "", nullptr,           ""},
    {0x0004, "ExposureInfo2",      "ExposureInfo2",      "", CanonShotInfoText, ""},
    {0x0006, "ImageType",          "ImageType",          "", nullptr,           ""},
    {0x0007, "FirmwareVersion",    "FirmwareVersion",    "", nullptr,           ""},
    {0x0008, "ImageNumber",        "ImageNumber",        "", nullptr,           ""},
    {0x0009, "OwnerName",          "OwnerName",          "", nullptr,           ""},
    {0x000A, "Skip",               "Skip",               "", nullptr,           ""},
    {0x000B, "Skip",               "Skip",               "", nullptr,           ""},
    {0x000C, "CameraSerialNumber", "CameraSerialNumber", "", nullptr,           ""},
    {0x000D, "Skip",               "Skip",               "", nullptr,           ""},
    {0x000E, "Skip",               "Skip",               "", nullptr,           ""},
    {0x000F, "CustomFunctions",    "CustomFunctions",    "", CanonCustomText,   ""},
    {0x0010, "Skip",               "Skip",               "", nullptr,           ""},
};
// clang-format on
static_assert(std::size(kCanonTags) == 16);

bool HasText(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) > 32; });
}
struct CanonSetting {
  const char* name;
  bool coded;  // shown through its code list; a plain one shows the number
  int index;   // the item's place in the array, from 0 (item 0 is the array's size in bytes)
  const char* codes;
};

// A setting's line, after adding its entry; empty when the setting has no value.
std::string SettingLine(TImageInfo& info, const std::string& name, const std::string& words) {
  if (!HasText(words)) return {};
  info.AddSettingEntry(name, words, TiffAscii);
  return "\r\n" + name + " = " + words;
}

std::string CanonSettings(TImageInfo& info, const std::string& text, std::span<const CanonSetting> settings) {
  info.settingsListed = true;
  std::string lines;
  for (const CanonSetting& setting : settings) {
    // ListItem counts the items from 1.
    const std::string item = ListItem(text, setting.index + 1);
    std::string words = item;
    if (setting.coded) {
      words = DecodeCode(setting.codes, item);
      if (words.empty()) words = "0";
    }
    lines += SettingLine(info, setting.name, words);
  }
  return lines;
}

constexpr const char* kLowNormalHigh = "65535:Low,0:Normal,1:High";

// Each setting at its own place in the array, as exiftool numbers the items of the camera
// settings (tag 0001) and the shot information (tag 0004).
// clang-format off
constexpr CanonSetting kCanonSettings[] = {
    {"Macro mode",       true,  1,  "1:Macro,2:Normal"},
    {"Self Timer",       false, 2,  ""},
    {"Compression Rate", true,  3,  "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine"},
    {"Flash Mode",       true,  4,  "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,16:External flash"},
    {"Drive Mode",       true,  5,  "0:Single,1:Continuous"},
    {"Focus Mode",       true,  7,  "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF"},
    {"Image Size",       true,  10, "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel"},
    {"Easy Shoot",       true,  11, "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,7:Sepia,8:Portrait,9:Sports,10:Macro/Close-Up,11:Pan Focus"},
    {"Contrast",         true,  13, kLowNormalHigh},
    {"Saturation",       true,  14, kLowNormalHigh},
    {"Sharpness",        true,  15, kLowNormalHigh},
    {"CCD ISO",          true,  16, "0:Not used,15:auto,16:50,17:100,18:200,19:400"},
    {"Metering Mode",    true,  17, kLowNormalHigh},
    {"AF Point",         true,  19, kLowNormalHigh},
    {"Exposure Mode",    true,  20, kLowNormalHigh},
    {"Long focal",       false, 23, ""},
    {"Short focal",      false, 24, ""},
    {"Focal Units",      false, 25, ""},
    {"Flash Details",    false, 29, ""},
    {"Focus Mode",       true,  32, kLowNormalHigh},
};
// clang-format on

// clang-format off
constexpr CanonSetting kCanonShotInfo[] = {
    {"White balance",    true,  7,  "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"},
    {"Sequence Number",  false, 9,  ""},
    {"OpticalZoom Step", false, 10, ""},
    {"AF point",         false, 14, ""},
    {"Flash bias",       true,  15, "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV"},
    {"Distance",         false, 19, ""},
};
// clang-format on

struct CustomFunction {
  const char* name;
  const char* codes;
};

// Custom functions 1 to 15.
// clang-format off
constexpr CustomFunction kCustomFunctions[] = {
    {"Noise Reduction",             "0: Off,1: On"},
    {"Shutter AE Lock Button",      "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
    {"Mirror Lockup",               "0:Disable,1:Enable"},
    {"Exposure Level",              "0:1/2 stop,1:1/3 stop"},
    {"AF Assist",                   "0:On (auto),1:Off"},
    {"AV Shutter Speed",            "0:Automatic,1: 1/200 (fixed)"},
    {"AEB Sequence",                "0:0, -, + / Enabled1: 0, -, + / Disabled,2: -, 0, + / Enabled,3: -, 0, + / Disabled"},
    {"Shutter Sync",                "0:1st-curtain sync,1: 2nd-curtain sync"},
    {"Lens AF Button",              "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
    {"Fill Flash Reduction",        "0:Enable,1:Disable"},
    {"Menu Return",                 "0:Top,1:Previous (volatile),2:Previous"},
    {"Set Button",                  "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
    {"Sensor Cleaning",             "0:Disable,1:Enable"},
    {"Superimposed Display",        "0: On,1: Off"},
    {"Shutter Release w/o CF Card", "0:Enable,1:Disable"},
};
// clang-format on

// The AEB sequence's code list holds commas inside its words (and lacks one before "1:"), so a
// code-list lookup cannot give them: these are the words it means.
constexpr const char* kAebSequenceWords[] = {"0, -, + / Enabled", "0, -, + / Disabled", "-, 0, + / Enabled",
                                             "-, 0, + / Disabled"};
constexpr int kAebSequence = 7;

}  // namespace

std::span<const TagRow> CanonTags() { return kCanonTags; }

std::string CanonSettingsText(TImageInfo& info, const std::string& text) {
  return CanonSettings(info, text, kCanonSettings);
}

std::string CanonShotInfoText(TImageInfo& info, const std::string& text) {
  return CanonSettings(info, text, kCanonShotInfo);
}

std::string CanonCustomText(TImageInfo& info, const std::string& text) {
  info.settingsListed = true;
  std::string lines;
  for (int k = 1; k <= CountSeparators(text) + 1; ++k) {
    const std::string listed = ListItem(text, k);
    std::string_view item = listed;
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (error != std::errc() || end != item.data() + item.size()) continue;
    const long long function = value / 256;  // truncated toward zero
    const long long code = value - 256 * function;
    if (function < 1 || function > 15) continue;
    const CustomFunction& custom = kCustomFunctions[function - 1];
    const std::string words = function == kAebSequence ? (code >= 0 && code <= 3 ? kAebSequenceWords[code] : "")
                                                       : DecodeCode(custom.codes, std::to_string(code));
    lines += SettingLine(info, custom.name, words);
  }
  return lines;
}

}  // namespace marquelle
