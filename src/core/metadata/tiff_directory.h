#pragma once

// The pieces of a TIFF directory that the EXIF walk and the maker-note walk share: the field
// types and the 12-byte entry.
//
//   directory:  count (2) | entry 0 (12) | entry 1 (12) | ...
//   entry:      tag (2) | format code (2) | count (4) | value, or the offset of the value (4)
//
// A value of at most 4 bytes lies in the entry's last four bytes; a larger one lies where the
// offset points, counted from a base that depends on who wrote the directory (the TIFF header
// of the EXIF data, a maker note's own header, the maker note's first byte).

#include <cstdint>

#include "platform/byte_reader.h"

namespace marquelle {

// TIFF 6.0 field types: the format codes of directory entries. Codes 0 and above 12 are none.
enum TiffType : std::uint16_t {
  TiffByte = 1,
  TiffAscii = 2,
  TiffShort = 3,
  TiffLong = 4,
  TiffRational = 5,
  TiffSByte = 6,
  TiffUndefined = 7,
  TiffSShort = 8,
  TiffSLong = 9,
  TiffSRational = 10,
  TiffFloat = 11,
  TiffDouble = 12,
};

// Bytes of one item of a TIFF field type; 0 for format 0 and above 12.
int ItemSize(int formatCode);

// Whether the type holds whole numbers, signed or not (BYTE, SHORT, LONG and their signed kinds).
bool IsIntegerFormat(int formatCode);

struct DirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t formatCode = 0;
  std::uint32_t count = 0;
  // count × item size in 64 bits: 2^32 - 1 eight-byte items must not wrap round to a small
  // inline value.
  std::uint64_t size = 0;
  // Where the value lies in the reader's data: the entry's last four bytes when it fits there,
  // else `offsetBase` + the offset they hold. May lie outside the data.
  std::int64_t valuePosition = 0;
};

// Reads the entry at `entryStart`; raises DecodingError for an entry outside the data.
DirectoryEntry ReadDirectoryEntry(const ByteReader& reader, std::int64_t entryStart, std::int64_t offsetBase);

}  // namespace marquelle
