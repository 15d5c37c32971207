// Seiko Epson maker notes.

#include <iterator>

#include "metadata/makernote.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
// clang-format off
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
// clang-format on
static_assert(std::size(kSeikoTags) == 12);

}  // namespace

std::span<const TagRow> SeikoTags() { return kSeikoTags; }

}  // namespace marquelle
