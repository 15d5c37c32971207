/*
 * Finds the images listed in a photo's MP index and rewrites that index when the picture or the
 * section moves. The public functions first check the section's kind, then let a private reader
 * copy the bytes, settle the byte order and walk the directory to the MP entries. The reader
 * remembers where each entry stands, so sizes and offsets can be overwritten in the copy while the
 * section itself stays untouched. A malformed index is not passed on as an error: the callers get
 * zero, an empty list or the unchanged bytes.
 */
#include "metadata/mpf.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "metadata/end_ind.h"
#include "platform/bytes.h"

namespace marquelle {

namespace {

using namespace std::string_view_literals;

// The sv literal keeps the closing zero byte, which makes the size 4 and the header position 6.
// Built from a plain literal, the view would stop at the zero and each offset would be one too
// low.
constexpr std::string_view kSignature = "MPF\0"sv;
// The TIFF header follows the two length bytes and the signature.
constexpr std::uint64_t kHeaderAt = 2 + kSignature.size();
constexpr std::uint16_t kMpEntryTag = 0xB002;
constexpr std::uint64_t kMpEntrySize = 16;

struct MpEntry {
  std::uint64_t at;  // of the entry, in the section's bytes
  std::uint32_t attributes;
  std::uint32_t size;
  std::uint32_t dataOffset;
};

// Reads the MP entries through the bounds-checked readers; raises DecodingError.
class MpIndex : public tEndInd {
 public:
  explicit MpIndex(const std::vector<std::uint8_t>& sectionBytes) { dataBuffer = sectionBytes; }

  std::vector<MpEntry> Entries() {
    // 14 bytes at least: six before the header, then its byte order, fixed number and directory
    // offset.
    if (dataBuffer.size() < kHeaderAt + 8) throw DecodingError("MP index too short");
    const std::uint8_t order = Reader().Byte(kHeaderAt);
    if (order != Reader().Byte(kHeaderAt + 1) || (order != 'I' && order != 'M')) {
      throw DecodingError("MP index without a byte order");
    }
    // Has to be set before the multi-byte reads below; WriteLong relies on it too.
    bigEndian = order == 'M';
    const std::uint64_t directory = kHeaderAt + ReadLong(kHeaderAt + 4);
    const std::uint16_t count = ReadWord(directory);
    for (std::uint64_t index = 0; index < count; ++index) {
      // A directory is a two-byte count followed by 12-byte entries, so entry 2 starts 26 bytes
      // after the directory.
      const std::uint64_t entry = directory + 2 + 12 * index;
      if (ReadWord(entry) != kMpEntryTag) continue;
      // The entry's count is in bytes: 48 means three images. A remainder below 16 is dropped.
      const std::uint64_t images = ReadLong(entry + 4) / kMpEntrySize;
      const std::uint64_t first = kHeaderAt + ReadLong(entry + 8);
      std::vector<MpEntry> entries;
      for (std::uint64_t image = 0; image < images; ++image) {
        const std::uint64_t at = first + kMpEntrySize * image;
        // A read beyond the data raises, which ends an exaggerated count and discards the whole
        // list, including the entries already collected.
        entries.push_back({at, ReadLong(at), ReadLong(at + 4), ReadLong(at + 8)});
      }
      return entries;
    }
    return {};
  }

  // Does no bounds check. `at` must come from an entry that Entries() has read, which also settles
  // the byte order.
  void WriteLong(std::uint64_t at, std::uint32_t value) {
    const std::span<std::uint8_t> run(dataBuffer.data() + at, 4);
    bigEndian ? StoreBigEndian(run, value) : StoreLittleEndian(run, value);
  }
};

}  // namespace

bool IsMpfSection(const tSection& section) { return section.Holds(kMarkerApp2, kSignature); }

int MpfListedImages(const tSection& section) {
  if (!IsMpfSection(section)) return 0;
  try {
    MpIndex index(section.sectionBytes);
    const std::vector<MpEntry> entries = index.Entries();
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [](const MpEntry& entry) { return entry.dataOffset != 0; }));
  } catch (const DecodingError&) {
    return 0;
  }
}

std::vector<MpfImage> MpfImages(const tSection& section) {
  if (!IsMpfSection(section)) return {};
  std::vector<MpfImage> images;
  try {
    MpIndex index(section.sectionBytes);
    for (const MpEntry& entry : index.Entries()) {
      // With the length bytes at 1000 and an offset of 5000, the image starts at 1000 + 6 + 5000 =
      // 6006.
      const std::uint64_t at = entry.dataOffset == 0 ? 0 : section.fileOffset + kHeaderAt + entry.dataOffset;
      images.push_back({static_cast<int>(images.size()) + 1, entry.attributes, entry.size, at});
    }
  } catch (const DecodingError&) {
    return {};
  }
  return images;
}

bool IsMpfPreview(const MpfImage& image) {
  // Masks off the flags in the top byte, so 0x40010001 still counts as type 0x010001.
  const std::uint32_t type = image.attributes & 0xFFFFFF;
  return type == 0x010001 || type == 0x010002;
}

std::vector<std::uint8_t> MovedMpfSection(const tSection& section, std::uint64_t oldPictureEnd,
                                          std::uint64_t newSectionAt, std::uint64_t newPictureEnd) {
  if (!IsMpfSection(section)) return section.sectionBytes;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t oldHeader = section.fileOffset + kHeaderAt;
  const std::uint64_t newHeader = newSectionAt + kHeaderAt;
  MpIndex index(section.sectionBytes);
  try {
    // Entries() finishes before the first write, so an index that can't be read comes back
    // unchanged rather than half updated.
    for (const MpEntry& entry : index.Entries()) {
      if (entry.dataOffset == 0) {
        // The photo's own picture, from its start of image to its end-of-image marker.
        if (newPictureEnd <= kLargest) index.WriteLong(entry.at + 4, static_cast<std::uint32_t>(newPictureEnd));
        continue;
      }
      const std::uint64_t place = oldHeader + entry.dataOffset;
      if (place < oldPictureEnd) continue;  // not after the picture: nothing that moved
      // Example: section at 1000, offset 49000, so the image stands at 50006. If the picture's end
      // goes from 50000 to 40000, it moves to 40006; with the section now at 1200, the new offset
      // is 40006 - 1206 = 38800.
      const std::uint64_t moved = place - oldPictureEnd + newPictureEnd;
      // The first test keeps the unsigned subtraction from wrapping; the second keeps the result
      // within the 32-bit field.
      if (moved < newHeader || moved - newHeader > kLargest) continue;
      index.WriteLong(entry.at + 8, static_cast<std::uint32_t>(moved - newHeader));
    }
  } catch (const DecodingError&) {
    // What could be read is brought up to date; the rest stays as it was.
  }
  return index.dataBuffer;
}

}  // namespace marquelle
