#include "metadata/makernote.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

#include "metadata/image_info.h"
#include "metadata/value_text.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
constexpr TagRow kNikonOldTags[] = {
    {0x0002, "FamilyID",        "FamilyID",        "", nullptr, ""},
    {0x0003, "Quality",         "Quality",         "", nullptr, "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine,10:2 Mpixel Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"},
    {0x0004, "ColorMode",       "ColorMode",       "", nullptr, "1:Color,2:Monochrome"},
    {0x0005, "ImageAdjustment", "ImageAdjustment", "", nullptr, "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"},
    {0x0006, "ISOSpeed",        "ISOSpeed",        "", nullptr, "0:ISO80,2:ISO160,4:ISO320,5:ISO100"},
    {0x0007, "WhiteBalance",    "WhiteBalance",    "", nullptr, "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"},
    {0x0008, "Focus",           "Focus",           "", nullptr, ""},
    {0x0009, "Skip",            "Skip",            "", nullptr, ""},
    {0x000A, "DigitalZoom",     "DigitalZoom",     "", nullptr, ""},
    {0x000B, "Converter",       "Converter",       "", nullptr, "0:Not used,1:Used"},
    {0x0F00, "Skip",            "Skip",            "", nullptr, ""},
};
static_assert(std::size(kNikonOldTags) == 11);

constexpr TagRow kNikonTags[] = {
    {0x0001, "FamilyID",            "Family ID",             "", nullptr,            ""},
    {0x0002, "ISOSpeed",            "ISO Speed",             "", nullptr,            ""},
    {0x0003, "ColorMode",           "Color Mode",            "", nullptr,            ""},
    {0x0004, "Quality",             "Quality",               "", nullptr,            ""},
    {0x0005, "WhiteBalance",        "White Balance",         "", nullptr,            ""},
    {0x0006, "ImageSharpening",     "Image Sharpening",      "", nullptr,            ""},
    {0x0007, "FocusMode",           "Focus Mode",            "", nullptr,            ""},
    {0x0008, "FlashSetting",        "Flash Setting",         "", nullptr,            ""},
    {0x0009, "AutoFlashMode",       "Auto Flash Mode",       "", nullptr,            ""},
    {0x000A, "Skip",                "Skip",                  "", nullptr,            ""},
    {0x000B, "WhiteBiasValue",      "White Bias Value",      "", nullptr,            ""},
    {0x000F, "DigitalZoom",         "Digital Zoom",          "", nullptr,            ""},
    {0x0010, "Skip",                "Skip",                  "", nullptr,            ""},
    {0x0011, "Skip",                "Skip",                  "", nullptr,            ""},
    {0x0080, "ImageAdjustment",     "Image Adjustment",      "", nullptr,            ""},
    {0x0081, "ImageAdjustment",     "Image Adjustment",      "", nullptr,            ""},
    {0x0082, "Adapter",             "Adapter",               "", nullptr,            ""},
    {0x0084, "LensInformation",     "Lens information",      "", NikonLensText,      ""},
    {0x0085, "ManualFocusDistance", "Manual Focus Distance", "", nullptr,            ""},
    {0x0086, "DigitalZoom",         "Digital Zoom",          "", nullptr,            ""},
    {0x0088, "FocusArea",           "Focus Area",            "", nullptr,            ""},
    {0x0089, "Mode",                "Mode",                  "", nullptr,            ""},
    {0x008D, "ColorMode",           "Color Mode",            "", NikonColorModeText, ""},
    {0x008F, "SceneMode",           "Scene Mode",            "", nullptr,            ""},
    {0x0092, "HueAdjustment",       "Hue Adjustment",        "", nullptr,            ""},
    {0x0094, "Saturation",          "Saturation",            "", nullptr,            ""},
    {0x0095, "NoiseReduction",      "Noise Reduction",       "", nullptr,            ""},
    {0x0F00, "Skip",                "Skip",                  "", nullptr,            ""},
};
static_assert(std::size(kNikonTags) == 28);

constexpr TagRow kOlympusTags[] = {
    {0x0200, "SpecialMode",      "SpecialMode",        "", nullptr, ""},
    {0x0201, "JpegQual",         "JpegQual",           "", nullptr, "1:SQ,2:HQ,3:SHQ,4:Raw"},
    {0x0202, "Macro",            "Macro",              "", nullptr, "0:Normal,1:Macro"},
    {0x0203, "Skip",             "Skip",               "", nullptr, ""},
    {0x0204, "DigiZoom",         "Digital Zoom Ratio", "", nullptr, ""},
    {0x0205, "Skip",             "Skip",               "", nullptr, ""},
    {0x0206, "Skip",             "Skip",               "", nullptr, ""},
    {0x0207, "Firmware",         "Firmware",           "", nullptr, ""},
    {0x0208, "PictInfo",         "Picture Info",       "", nullptr, ""},
    {0x0209, "CameraID",         "Camera ID",          "", nullptr, ""},
    {0x0F00, "Skip",             "Skip",               "", nullptr, ""},
    {0x1004, "FlashMode",        "Flash Mode",         "", nullptr, ""},
    {0x1006, "Bracket",          "Bracket",            "", nullptr, ""},
    {0x100B, "FocusMode",        "Focus Mode",         "", nullptr, ""},
    {0x100C, "FocusDistance",    "Focus Distance",     "", nullptr, ""},
    {0x100D, "Zoom",             "Zoom",               "", nullptr, ""},
    {0x100E, "MacroFocus",       "Macro Focus",        "", nullptr, ""},
    {0x100F, "Sharpness",        "Sharpness",          "", nullptr, ""},
    {0x1011, "ColorMatrix",      "Color Matrix",       "", nullptr, ""},
    {0x1012, "BlackLevel",       "Black Level",        "", nullptr, ""},
    {0x1015, "WhiteBalance",     "White Balance",      "", nullptr, ""},
    {0x1017, "RedBias",          "Red Bias",           "", nullptr, ""},
    {0x1018, "BlueBias",         "Blue Bias",          "", nullptr, ""},
    {0x101A, "SerialNumber",     "SerialNumber",       "", nullptr, ""},
    {0x1023, "FlashBias",        "Flash Bias",         "", nullptr, ""},
    {0x1029, "Contrast",         "Contrast",           "", nullptr, ""},
    {0x102A, "SharpnessFactor",  "Sharpness Factor",   "", nullptr, ""},
    {0x102B, "ColorControl",     "Color Control",      "", nullptr, ""},
    {0x102C, "ValidBits",        "Valid Bits",         "", nullptr, ""},
    {0x102D, "Coring",           "Coring Filter",      "", nullptr, ""},
    {0x102E, "FinalWidth",       "Final Width",        "", nullptr, ""},
    {0x102F, "FinalHeight",      "Final Height",       "", nullptr, ""},
    {0x1034, "CompressionRatio", "Compression Ratio",  "", nullptr, ""},
};
static_assert(std::size(kOlympusTags) == 33);

constexpr TagRow kCasioTags[] = {
    {0x0001, "RecordingMode",  "RecordingMode",  "", nullptr, "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"},
    {0x0002, "Quality",        "Quality",        "", nullptr, "1:Economy,2:Normal,3:Fine"},
    {0x0003, "FocusingMode",   "FocusingMode",   "", nullptr, "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"},
    {0x0004, "FlashMode",      "FlashMode",      "", nullptr, "1:Auto,2:On,3:Off,4:Red Eye Reduction"},
    {0x0005, "FlashIntensity", "FlashIntensity", "", nullptr, "11:Weak,13:Normal,15:Strong"},
    {0x0006, "ObjectDistance", "ObjectDistance", "", nullptr, ""},
    {0x0007, "WhiteBalance",   "WhiteBalance",   "", nullptr, "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"},
    {0x0008, "Skip",           "Skip",           "", nullptr, ""},
    {0x0009, "Skip",           "Skip",           "", nullptr, ""},
    {0x000A, "DigitalZoom",    "DigitalZoom",    "", nullptr, "65536:Off,65537:2X Digital Zoom"},
    {0x000B, "Sharpness",      "Sharpness",      "", nullptr, "0:Normal,1:Soft,2:Hard"},
    {0x000C, "Contrast",       "Contrast",       "", nullptr, "0:Normal,1:Low,2:High"},
    {0x000D, "Saturation",     "Saturation",     "", nullptr, "0:Normal,1:Low,2:High"},
    {0x000E, "Skip",           "Skip",           "", nullptr, ""},
    {0x000F, "Skip",           "Skip",           "", nullptr, ""},
    {0x0010, "Skip",           "Skip",           "", nullptr, ""},
    {0x0011, "Skip",           "Skip",           "", nullptr, ""},
    {0x0012, "Skip",           "Skip",           "", nullptr, ""},
    {0x0013, "Skip",           "Skip",           "", nullptr, ""},
    {0x0014, "CCDSensitivity", "CCDSensitivity", "", nullptr, "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"},
    {0x0015, "Skip",           "Skip",           "", nullptr, ""},
    {0x0016, "Skip",           "Skip",           "", nullptr, ""},
    {0x0017, "Skip",           "Skip",           "", nullptr, ""},
    {0x0018, "Skip",           "Skip",           "", nullptr, ""},
    {0x0019, "Skip",           "Skip",           "", nullptr, ""},
    {0x001A, "Skip",           "Skip",           "", nullptr, ""},
};
static_assert(std::size(kCasioTags) == 26);

constexpr TagRow kCasioQvcTags[] = {
    {0x0002, "ThumbnailDimensions", "Thumbnail Dimensions",        "", nullptr, ""},
    {0x0003, "ThumbnailSize",       "Thumbnail Size",              "", nullptr, ""},
    {0x0004, "ThumbnailOffset",     "Thumbnail OffSet",            "", nullptr, ""},
    {0x0008, "Quality",             "Quality",                     "", nullptr, "1:Fine,2:Super Fine"},
    {0x0009, "ImageSize",           "ImageSize",                   "", nullptr, "0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x 1728,36:3008 x 2008"},
    {0x000D, "FocusMode",           "FocusMode",                   "", nullptr, "0:Normal,1:Macro"},
    {0x0014, "IsoSensitivity",      "IsoSensitivity",              "", nullptr, "3:50,4:64,6:100,9:200"},
    {0x0019, "WhiteBalance",        "WhiteBalance",                "", nullptr, "0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"},
    {0x001D, "FocalLength",         "Focal Length (.1 mm)",        "", nullptr, ""},
    {0x001F, "Saturation",          "Saturation",                  "", nullptr, "0:-1,1:Normal,2:+1"},
    {0x0020, "Contrast",            "Contrast",                    "", nullptr, "0:-1,1:Normal,2:+1"},
    {0x0021, "Sharpness",           "Sharpness",                   "", nullptr, "0:-1,1:Normal,2:+1"},
    {0x0E00, "PIM",                 "\tPrint Image Matching Info", "", nullptr, ""},
    {0x2000, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2001, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2002, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2003, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2011, "WhiteBalanceBias",    "White Balance Bias",          "", nullptr, ""},
    {0x2013, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2012, "WhiteBalance",        "White Balance",               "", nullptr, "0:Manual,1:Auto,4:Flash,12:Flash"},
    {0x2021, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2022, "ObjectDistance",      "Object Distance (mm)",        "", nullptr, ""},
    {0x2023, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2031, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2032, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2033, "Skip",                "Skip",                        "", nullptr, ""},
    {0x2034, "FlashDistance",       "Flash Distance",              "", nullptr, ""},
    {0x3000, "RecordMode",          "Record Mode",                 "", nullptr, "2:Normal"},
    {0x3001, "SelfTimer",           "Self Timer",                  "", nullptr, "0:Off,1:On"},
    {0x3002, "Quality",             "Quality",                     "", nullptr, "1:Economy,2:Normal,3:Fine"},
    {0x3003, "FocusMode",           "Focus Mode",                  "", nullptr, "1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"},
    {0x3005, "Skip",                "Skip",                        "", nullptr, ""},
    {0x3006, "TimeZone",            "Time Zone",                   "", nullptr, ""},
    {0x3007, "BestshotMode",        "Bestshot Mode",               "", nullptr, "0:Off,1:On"},
    {0x3011, "Skip",                "Skip",                        "", nullptr, ""},
    {0x3012, "Skip",                "Skip",                        "", nullptr, ""},
    {0x3013, "Skip",                "Skip",                        "", nullptr, ""},
    {0x3014, "CCDSensitivity",      "CCD Sensitivity",             "", nullptr, ""},
    {0x3015, "ColorMode",           "Color Mode",                  "", nullptr, "0:Off,1:On"},
    {0x3016, "Enhancement",         "Enhancement",                 "", nullptr, "0:Off,1:On"},
    {0x3017, "Filter",              "Filter",                      "", nullptr, "0:Off,1:On"},
    {0x3018, "Skip",                "Skip",                        "", nullptr, ""},
    {0x3019, "Skip",                "Skip",                        "", nullptr, ""},
    {0x301A, "Skip",                "Skip",                        "", nullptr, ""},
    {0x301B, "Skip",                "Skip",                        "", nullptr, ""},
};
static_assert(std::size(kCasioQvcTags) == 45);

constexpr TagRow kFujiTags[] = {
    {0x0000, "Version",          "Version",          "", nullptr, ""},
    {0x1000, "Quality",          "Quality",          "", nullptr, ""},
    {0x1001, "Sharpness",        "Sharpness",        "", nullptr, "1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"},
    {0x1002, "WhiteBalance",     "WhiteBalance",     "", nullptr, "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-fluorescence,770:White-fluorescence,1024:Incandenscense,3840:Custom white balance."},
    {0x1003, "Color",            "Color",            "", nullptr, "0:Normal,256:High,512:Low"},
    {0x1004, "Tone",             "Tone",             "", nullptr, "0:Normal,256:High,512:Low"},
    {0x1010, "FlashMode",        "FlashMode",        "", nullptr, "0:Auto,1:On,2:Off,3:Red-eye reduction"},
    {0x1011, "FlashStrength",    "FlashStrength",    "", nullptr, ""},
    {0x1020, "Macro",            "Macro",            "", nullptr, "0:Off,1:On"},
    {0x1021, "Focusmode",        "Focusmode",        "", nullptr, "0:Auto Focus,1:Manual Focus"},
    {0x1030, "SlowSync",         "SlowSync",         "", nullptr, "0:Off,1:On"},
    {0x1031, "PictureMode",      "PictureMode",      "", nullptr, "0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,256:Aperture prior AE,512:Shutter prior AE,768:Manual exposure"},
    {0x1032, "Skip",             "Skip",             "", nullptr, ""},
    {0x1100, "ContTake/Bracket", "ContTake/Bracket", "", nullptr, "0:Off,1:On"},
    {0x1200, "Skip",             "Skip",             "", nullptr, ""},
    {0x1300, "BlurWarning",      "BlurWarning",      "", nullptr, "0:No blur warning,1:Blur warning"},
    {0x1301, "FocusWarning",     "FocusWarning",     "", nullptr, "0:Auto Focus good,1:Out of focus"},
    {0x1302, "AEWarning",        "AEWarning",        "", nullptr, "0:AE good,1:Over exposure"},
};
static_assert(std::size(kFujiTags) == 18);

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
static_assert(std::size(kCanonTags) == 16);

constexpr TagRow kSeikoTags[] = {
    {0x0200, "Special Mode", "Special Mode", "", nullptr, ""},
    {0x0201, "JpegQuality",  "JpegQuality",  "", nullptr, ""},
    {0x0202, "Macro",        "Macro",        "", nullptr, ""},
    {0x0203, "Skip",         "Skip",         "", nullptr, ""},
    {0x0204, "DigiZoom",     "DigiZoom",     "", nullptr, ""},
    {0x0209, "CameraID",     "CameraID",     "", nullptr, ""},
    {0x020A, "Comments",     "Comments",     "", nullptr, ""},
    {0x020B, "Width",        "Width",        "", nullptr, ""},
    {0x020C, "Height",       "Height",       "", nullptr, ""},
    {0x020D, "SoftRelease",  "SoftRelease",  "", nullptr, ""},
    {0x0300, "??",           "??",           "", nullptr, ""},
    {0x0F00, "skip",         "skip",         "", nullptr, ""},
};
static_assert(std::size(kSeikoTags) == 12);

constexpr TagRow kSanyoTags[] = {
    {0x0200, "Special Mode", "Special Mode", "", nullptr, ""},
    {0x0201, "JpegQuality",  "JpegQuality",  "", nullptr, ""},
    {0x0202, "Macro",        "Macro",        "", nullptr, ""},
    {0x0203, "Skip",         "Skip",         "", nullptr, ""},
    {0x0204, "DigiZoom",     "DigiZoom",     "", nullptr, ""},
    {0x0F00, "DataDump",     "DataDump",     "", nullptr, ""},
};
static_assert(std::size(kSanyoTags) == 6);

constexpr TagRow kMinoltaTags[] = {
    {0x0000, "ModelID", "ModelID", "", nullptr, ""},
    {0x0E00, "PIMdata", "PIMdata", "", nullptr, ""},
};
static_assert(std::size(kMinoltaTags) == 2);

}  // namespace

std::span<const TagRow> NikonOldTags() { return kNikonOldTags; }
std::span<const TagRow> NikonTags() { return kNikonTags; }
std::span<const TagRow> OlympusTags() { return kOlympusTags; }
std::span<const TagRow> CasioTags() { return kCasioTags; }
std::span<const TagRow> CasioQvcTags() { return kCasioQvcTags; }
std::span<const TagRow> FujiTags() { return kFujiTags; }
std::span<const TagRow> CanonTags() { return kCanonTags; }
std::span<const TagRow> SeikoTags() { return kSeikoTags; }
std::span<const TagRow> SanyoTags() { return kSanyoTags; }
std::span<const TagRow> MinoltaTags() { return kMinoltaTags; }

int FindMakerRow(std::span<const TagRow> table, std::uint16_t tagNumber) {
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (table[index].tagNumber == tagNumber) return static_cast<int>(index);
  }
  return -1;
}

std::string ListItem(std::string_view text, int k) {
  for (int cut = 1; cut < k; ++cut) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
  return std::string(text.substr(0, text.find(',')));
}

int CountSeparators(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ',')); }

namespace {

bool HasText(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) > 32; });
}

// "%0.1f" with a point in every locale.
std::string OneDecimal(double value) { return FormatNumber("%0.1f", value); }

struct CanonSetting {
  const char* name;
  bool coded;  // shown through its code list; a plain one shows the number
  int index;   // the item's place in the array, from 0 (item 0 is the array's size in bytes)
  const char* codes;
};

// A setting's line, after adding its entry; empty when the setting has no value.
std::string SettingLine(TImageInfo& info, const std::string& name, const std::string& words) {
  if (!HasText(words)) return {};
  info.AddSettingEntry(name, words, 2);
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

constexpr CanonSetting kCanonShotInfo[] = {
    {"White balance",    true,  7,  "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"},
    {"Sequence Number",  false, 9,  ""},
    {"OpticalZoom Step", false, 10, ""},
    {"AF point",         false, 14, ""},
    {"Flash bias",       true,  15, "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV"},
    {"Distance",         false, 19, ""},
};

struct CustomFunction {
  const char* name;
  const char* codes;
};

// Custom functions 1 to 15.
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

// The AEB sequence's code list holds commas inside its words (and lacks one before "1:"), so a
// code-list lookup cannot give them: these are the words it means.
constexpr const char* kAebSequenceWords[] = {"0, -, + / Enabled", "0, -, + / Disabled", "-, 0, + / Enabled",
                                             "-, 0, + / Disabled"};
constexpr int kAebSequence = 7;

}  // namespace

std::string NikonColorModeText(TImageInfo&, const std::string& text) {
  const std::string mode = text.size() > 1 ? text.substr(1, 5) : std::string();
  if (mode == "MODE1") return "Mode1 (sRGB)";
  if (mode == "MODE2") return "Mode 2 (Adobe RGB)";
  if (mode == "MODE3") return "Mode 3 (sRGB): higher saturation";
  return mode;
}

std::string NikonLensText(TImageInfo&, const std::string& text) {
  const auto [first, rest1] = SplitItem(text);
  const auto [second, rest2] = SplitItem(rest1);
  const auto [third, fourth] = SplitItem(rest2);
  return OneDecimal(ParseFraction(first)) + "-" + OneDecimal(ParseFraction(second)) + "(mm)  F" +
         OneDecimal(ParseFraction(third)) + "-F" + OneDecimal(ParseFraction(fourth));
}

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

void TmsInfo::DecodeMakerNote() {
  std::string make = info_.cameraMake.substr(0, 5);
  for (char& c : make) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  const std::vector<std::uint8_t>& note = info_.makerNoteBytes;
  const auto noteStarts = [&](std::string_view start) {
    return note.size() >= start.size() && std::equal(start.begin(), start.end(), note.begin());
  };
  if (make == "NIKON") {
    const std::string& model = info_.cameraModel;
    const std::size_t blank = model.find(' ');
    const char letter = model.empty() ? '\0' : blank == std::string::npos ? model[0] : blank + 1 < model.size() ? model[blank + 1] : '\0';
    if (info_.exifVersion > "0210" || (info_.exifVersion.empty() && tiffMode && letter == 'D')) {
      info_.WalkMakerNote(note, NikonTags(), 18, MakerOffsetRule::NoteOrigin10);
    } else if (noteStarts("Nikon")) {
      info_.WalkMakerNote(note, NikonOldTags(), 8, MakerOffsetRule::ExifOrigin);
    } else {
      info_.WalkMakerNote(note, NikonTags(), 0, MakerOffsetRule::ExifOrigin);
    }
  } else if (make == "OLYMP") {
    info_.WalkMakerNote(note, OlympusTags(), 8, MakerOffsetRule::ExifOrigin);
  } else if (make == "CASIO") {
    if (noteStarts("QVC")) {
      info_.WalkMakerNote(note, CasioQvcTags(), 6, MakerOffsetRule::ExifOrigin);
    } else {
      info_.WalkMakerNote(note, CasioTags(), 0, MakerOffsetRule::ExifOrigin);
    }
  } else if (make == "FUJIF") {
    // Fujifilm writes its notes in Intel order whatever the order of the EXIF data.
    const bool order = info_.bigEndian;
    info_.bigEndian = false;
    info_.WalkMakerNote(note, FujiTags(), 12, MakerOffsetRule::NoteOrigin0);
    info_.bigEndian = order;
  } else if (make == "CANON") {
    info_.WalkMakerNote(note, CanonTags(), 0, MakerOffsetRule::ExifOrigin);
  } else if (make == "SEIKO") {
    info_.WalkMakerNote(note, SeikoTags(), 8, MakerOffsetRule::ExifOrigin);
  } else if (make == "SANYO") {
    info_.WalkMakerNote(note, SanyoTags(), 8, MakerOffsetRule::ExifOrigin);
  } else if (make == "MINOL") {
    info_.WalkMakerNote(note, MinoltaTags(), 0, MakerOffsetRule::ExifOrigin);
  }
}

}  // namespace marquelle
