// Casio maker notes: the older layout and the newer "QVC" one.

#include <iterator>

#include "metadata/makernote.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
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
// clang-format on
static_assert(std::size(kCasioTags) == 26);

// clang-format off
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
// clang-format on
static_assert(std::size(kCasioQvcTags) == 45);

}  // namespace

// The layout table in makernote.cpp holds this function's address, and DecodeMakerNote calls it
// for a make starting with "CASIO", in any case, whose note does not begin with "QVC". The walk
// then starts at note position 0, in the byte order of the EXIF data. The span views a constexpr
// array that lasts as long as the program, so callers may keep it and own nothing. The table must
// not be swapped with the QVC one, because the same number means different things in each: 0x0002
// is Quality here, where 2 reads "Normal", but Thumbnail Dimensions there.
std::span<const TagRow> CasioTags() { return kCasioTags; }
// Serves Casio notes that begin with "QVC", whose directory starts at note position 6. Its layout
// row must stay ahead of the general Casio row, which has no test and would otherwise take these
// notes too. Rows are told apart by tag number, not by key name: Quality stands at both 0x0008 and
// 0x3002, where code 2 means "Super Fine" in the first and "Normal" in the second. FocusMode and
// WhiteBalance also occur twice. The rows are not fully sorted, as 0x2013 precedes 0x2012;
// FindMakerRow's linear scan copes with that, but a binary search could miss rows.
std::span<const TagRow> CasioQvcTags() { return kCasioQvcTags; }

}  // namespace marquelle
