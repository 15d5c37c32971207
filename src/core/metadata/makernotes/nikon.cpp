// Nikon maker notes: the older layout of the early Coolpix cameras and the newer one, with the
// hooks that word the lens and the colour mode.

#include <iterator>

#include "metadata/makernote.h"
#include "metadata/value_text.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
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
// clang-format on
static_assert(std::size(kNikonOldTags) == 11);

// clang-format off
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
// clang-format on
static_assert(std::size(kNikonTags) == 28);

// "%0.1f" with a point in every locale.
std::string OneDecimal(double value) { return FormatNumber("%0.1f", value); }

}  // namespace

// Both accessors hand out views of constant arrays that live as long as the program, so a caller
// may keep the span and has nothing to free. The two layouts give the same number different
// meanings, so the caller has to choose the table before it looks up a tag: 0x0003 is Quality in
// the older table and ColorMode in the newer one, and 0x0006 is ISOSpeed in one and
// ImageSharpening in the other.
std::span<const TagRow> NikonOldTags() { return kNikonOldTags; }
// The span carries its row count with it. The numbers have gaps (0x000B is followed by 0x000F), so
// a tag number can't serve as an index here. Some key names stand in two rows, such as DigitalZoom
// under 0x000F and 0x0086, so a key name alone doesn't identify a row.
std::span<const TagRow> NikonTags() { return kNikonTags; }

// Value hook of tag 0x008D in the newer table. The image info is part of the hook's signature and
// isn't used here.
std::string NikonColorModeText(TImageInfo&, const std::string& text) {
  // Drops the first character and keeps at most the next five, so "XMODE1a" becomes "MODE1". The
  // size test comes first because substr(1) throws on an empty string; a text of one character or
  // none gives an empty result.
  const std::string mode = text.size() > 1 ? text.substr(1, 5) : std::string();
  if (mode == "MODE1") return "Mode1 (sRGB)";
  if (mode == "MODE2") return "Mode 2 (Adobe RGB)";
  if (mode == "MODE3") return "Mode 3 (sRGB): higher saturation";
  // A mode without a wording of its own comes back cut, not as the original text: "XMODE4b" gives
  // "MODE4". The comparisons above are case-sensitive, so "Xmode1" ends here as "mode1".
  return mode;
}

// Value hook of tag 0x0084 in the newer table. It peels three items off the front of the text and
// takes whatever is left as the fourth: shortest and longest focal length, then the two f-numbers.
std::string NikonLensText(TImageInfo&, const std::string& text) {
  const auto [first, rest1] = SplitItem(text);
  const auto [second, rest2] = SplitItem(rest1);
  const auto [third, fourth] = SplitItem(rest2);
  // Each item is turned into a number first and printed with one decimal, so items worth 18, 70,
  // 3.5 and 4.5 give "18.0-70.0(mm)  F3.5-F4.5". The range is written even when both ends are
  // equal: 50, 50, 1.8 and 1.8 give "50.0-50.0(mm)  F1.8-F1.8".
  return OneDecimal(ParseFraction(first)) + "-" + OneDecimal(ParseFraction(second)) + "(mm)  F" +
         OneDecimal(ParseFraction(third)) + "-F" + OneDecimal(ParseFraction(fourth));
}

}  // namespace marquelle
