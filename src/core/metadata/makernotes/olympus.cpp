// Olympus maker notes.

#include <iterator>

#include "metadata/makernote.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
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
// clang-format on
static_assert(std::size(kOlympusTags) == 33);

}  // namespace

// A view of the constant array, valid for the whole run and carrying its own row count; nothing is
// copied. The numbers jump from 0x0209 to 0x0F00 and on to 0x1004, so a row has to be searched for
// and can't be reached by using the tag as an index. Key name and label are separate texts: 0x0204
// has the key DigiZoom but the label "Digital Zoom Ratio", and 0x102D has Coring but "Coring
// Filter", so a search by one doesn't find the other. JpegQual and Macro carry code lists; the
// other rows have neither list, pattern nor hook.
std::span<const TagRow> OlympusTags() { return kOlympusTags; }

}  // namespace marquelle
