/*
 * Decodes one 12-byte TIFF directory entry through the bounds-checked ByteReader, working out from
 * the format code how long the value is and therefore where it lies.
 */
#include "metadata/tiff_directory.h"

namespace marquelle {

int ItemSize(int formatCode) {
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return formatCode >= 0 && formatCode <= TiffDouble ? kSizes[formatCode] : 0;
}

DirectoryEntry ReadDirectoryEntry(const ByteReader& reader, std::int64_t entryStart, std::int64_t offsetBase) {
  // Tested before the cast, which would turn a negative start into a huge offset.
  if (entryStart < 0) throw DecodingError("a directory entry before the start of the data");
  const std::uint64_t start = static_cast<std::uint64_t>(entryStart);
  DirectoryEntry entry;
  entry.tag = reader.Word(start);
  entry.formatCode = reader.Word(start + 2);
  entry.count = reader.Long(start + 4);
  entry.size = std::uint64_t{entry.count} * static_cast<std::uint64_t>(ItemSize(entry.formatCode));
  // Two SHORTs make 4 bytes and lie at entryStart + 8; three make 6, so those bytes hold an
  // offset.
  entry.valuePosition = entry.size <= 4 ? entryStart + 8 : offsetBase + std::int64_t{reader.Long(start + 8)};
  return entry;
}

bool IsIntegerFormat(int formatCode) {
  return formatCode == TiffByte || formatCode == TiffShort || formatCode == TiffLong || formatCode == TiffSByte ||
         formatCode == TiffSShort || formatCode == TiffSLong;
}

}  // namespace marquelle
