#include "metadata/makernote.h"

#include <algorithm>
#include <string_view>

#include "metadata/image_info.h"
#include "platform/ascii.h"
#include "platform/byte_reader.h"

namespace marquelle {

namespace {

bool NoteStartsWith(const TImageInfo& info, std::string_view start) {
  return ByteReader(info.makerNoteBytes, info.bigEndian).HoldsAt(0, start);
}

// Nikon's newer note, with a TIFF header of its own at note position 10: written with EXIF
// versions after 0210, and in the TIFF files of the D cameras, which carry no EXIF version.
bool NikonNewerNote(const TImageInfo& info, bool tiffMode) {
  const std::string& model = info.cameraModel;
  const std::size_t blank = model.find(' ');
  const char letter = model.empty()                ? '\0'
                      : blank == std::string::npos ? model[0]
                      : blank + 1 < model.size()   ? model[blank + 1]
                                                   : '\0';
  return info.exifVersion > "0210" || (info.exifVersion.empty() && tiffMode && letter == 'D');
}

bool NikonOlderNote(const TImageInfo& info, bool) { return NoteStartsWith(info, "Nikon"); }
bool CasioQvcNote(const TImageInfo& info, bool) { return NoteStartsWith(info, "QVC"); }

// The byte order of a note's numbers.
enum class NoteOrder {
  Exif,   // the EXIF data's
  Intel,  // Intel whatever the order of the EXIF data (Fujifilm)
};

struct MakerLayout {
  std::string_view make;                                // its first five characters, in any case
  bool (*fits)(const TImageInfo& info, bool tiffMode);  // nullptr: every note of the make
  std::span<const TagRow> (*table)();
  std::int64_t directoryAt;  // the note position of the directory
  MakerOffsetRule offsets;
  NoteOrder order;
};

// The first row whose make and test fit a note gives its layout; a note that no row fits is
// left undecoded.
// clang-format off
constexpr MakerLayout kMakerLayouts[] = {
    {"NIKON", NikonNewerNote, NikonTags,    18, MakerOffsetRule::NoteOrigin10, NoteOrder::Exif},
    {"NIKON", NikonOlderNote, NikonOldTags, 8,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"NIKON", nullptr,        NikonTags,    0,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"OLYMP", nullptr,        OlympusTags,  8,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"CASIO", CasioQvcNote,   CasioQvcTags, 6,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"CASIO", nullptr,        CasioTags,    0,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"FUJIF", nullptr,        FujiTags,     12, MakerOffsetRule::NoteOrigin0,  NoteOrder::Intel},
    {"CANON", nullptr,        CanonTags,    0,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"SEIKO", nullptr,        SeikoTags,    8,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"SANYO", nullptr,        SanyoTags,    8,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
    {"MINOL", nullptr,        MinoltaTags,  0,  MakerOffsetRule::ExifOrigin,   NoteOrder::Exif},
};
// clang-format on

}  // namespace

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

void TmsInfo::DecodeMakerNote() {
  const std::string_view make = std::string_view(info_.cameraMake).substr(0, 5);
  for (const MakerLayout& layout : kMakerLayouts) {
    if (!EqualIgnoringAsciiCase(layout.make, make) || (layout.fits && !layout.fits(info_, tiffMode))) continue;
    const bool dataOrder = info_.bigEndian;
    if (layout.order == NoteOrder::Intel) info_.bigEndian = false;
    info_.WalkMakerNote(info_.makerNoteBytes, layout.table(), layout.directoryAt, layout.offsets);
    info_.bigEndian = dataOrder;
    return;
  }
}

}  // namespace marquelle
