// Minolta maker notes.

#include <iterator>

#include "metadata/makernote.h"

namespace marquelle {

namespace {

// The maker-note tables, one row a line. Columns: tag, key name, label, format pattern, value
// hook, code list. A row labelled "Skip" (in any case) hides its tag.
constexpr TagRow kMinoltaTags[] = {
    {0x0000, "ModelID", "ModelID", "", nullptr, ""},
    {0x0E00, "PIMdata", "PIMdata", "", nullptr, ""},
};
static_assert(std::size(kMinoltaTags) == 2);

}  // namespace

std::span<const TagRow> MinoltaTags() { return kMinoltaTags; }

}  // namespace marquelle
