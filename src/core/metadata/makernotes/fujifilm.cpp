// Fujifilm maker notes.

#include <iterator>

#include "metadata/makernote.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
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
// clang-format on
static_assert(std::size(kFujiTags) == 18);

}  // namespace

// Used for every note whose make starts with "FUJIF", in any case, as its layout row has no
// further test. The directory starts at note position 12 and value offsets count from the note's
// first byte. DecodeMakerNote clears bigEndian for the walk and restores it afterwards, and the
// codes here depend on that: the bytes 00 01 of a 16-bit Color value read as 256, "High", in Intel
// order, but as 1, which the list lacks, in the other. Commas separate the codes of a list, so a
// new label must not contain one. The span stays valid for the whole program.
std::span<const TagRow> FujiTags() { return kFujiTags; }

}  // namespace marquelle
