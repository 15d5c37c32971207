#include "metadata/makernote.h"

#include <algorithm>
#include <vector>

#include "metadata/image_info.h"

namespace marquelle {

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
