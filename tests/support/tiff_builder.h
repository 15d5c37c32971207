#pragma once

// Builds TIFF structures (EXIF blocks) from lists of fields, in either byte order, so that a
// walker test reads like the directories it builds:
//
//   TiffBuilder tiff(ByteOrder::Intel);
//   tiff.Directory({Ascii(0x010F, "Canon"), Pointer(0x8769, 1)});   // directory 0, at offset 8
//   tiff.Directory({Undefined(0x9000, "0220")});                     // directory 1
//   Bytes app1 = tiff.ExifSection();

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/test_files.h"

namespace marquelle::testing {

enum class ByteOrder { Intel, Motorola };

struct Field {
  std::uint16_t tag = 0;
  std::uint16_t format = 0;
  std::vector<std::uint64_t> items;  // numbers of the format's item size (rationals: two 4-byte halves each)
  std::int64_t count = -1;           // -1: worked out from the items
  int pointsTo = -1;                 // a directory's index: the value is that directory's offset
  std::int64_t offset = -1;          // a value offset written as it is (for values that lie elsewhere)
};

Field Byte(std::uint16_t tag, std::vector<std::uint64_t> bytes);
Field Short(std::uint16_t tag, std::vector<std::uint64_t> values);
Field Long(std::uint16_t tag, std::vector<std::uint64_t> values);
Field Rational(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values);
Field Ascii(std::uint16_t tag, std::string_view text);  // with its zero byte
Field Undefined(std::uint16_t tag, std::string_view bytes);
Field Pointer(std::uint16_t tag, int directory);  // a LONG offset of another directory

class TiffBuilder {
 public:
  explicit TiffBuilder(ByteOrder order) : order_(order) {}
  // Adds a directory; directory 0 is the first directory. Returns its index.
  int Directory(std::vector<Field> fields);
  // Writes the TIFF header's first-directory offset as given instead of 8.
  void FirstDirectoryOffset(std::uint32_t offset) { firstOffset_ = offset; }

  Bytes Tiff() const;
  // An APP1 section: FF E1, the length, "Exif\0\0" and the TIFF structure.
  Bytes ExifSection() const;

 private:
  ByteOrder order_;
  std::vector<std::vector<Field>> directories_;
  std::int64_t firstOffset_ = -1;
};

}  // namespace marquelle::testing
