/*
 * Lays out a TIFF structure in one growing buffer. The field functions pair a format code with a
 * list of items; Tiff then makes two passes over the directories. The first gives each directory
 * its offset, so a pointer may name a later one, and the second writes the entries, placing values
 * longer than four bytes after the last directory. ExifSection wraps the result in an APP1 header.
 */
#include "support/tiff_builder.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <stdexcept>

#include "jpeg/markers.h"
#include "platform/bytes.h"

namespace marquelle::testing {

namespace {

// Bytes in one value of a TIFF format code, such as 2 for code 3 and 8 for code 12; 0 for a code
// outside the table.
int UnitSize(int format) {
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return format >= 0 && format <= 12 ? kSizes[format] : 0;
}

// Size of one number in `items`: rationals are stored as two 4-byte halves.
int ItemBytes(int format) { return format == 5 || format == 10 ? 4 : UnitSize(format); }

}  // namespace

Field Byte(std::uint16_t tag, std::vector<std::uint64_t> bytes) { return {tag, 1, std::move(bytes)}; }
Field Short(std::uint16_t tag, std::vector<std::uint64_t> values) { return {tag, 3, std::move(values)}; }
Field Long(std::uint16_t tag, std::vector<std::uint64_t> values) { return {tag, 4, std::move(values)}; }
Field Rational(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
  Field field{tag, 5, {}};
  // Each value becomes two items, so 72/1 is stored as 72, 1.
  for (const auto& [numerator, denominator] : values) field.items.insert(field.items.end(), {numerator, denominator});
  return field;
}
Field Ascii(std::uint16_t tag, std::string_view text) {
  Field field{tag, 2, std::vector<std::uint64_t>(text.begin(), text.end())};
  field.items.push_back(0);
  return field;
}
Field Undefined(std::uint16_t tag, std::string_view bytes) {
  Field field{tag, 7, {}};
  for (const char c : bytes) field.items.push_back(static_cast<std::uint8_t>(c));
  return field;
}
Field Pointer(std::uint16_t tag, int directory) {
  // The 0 is a placeholder that makes the count come out as 1; Tiff writes the directory's offset
  // in its place.
  Field field{tag, 4, {0}};
  field.pointsTo = directory;
  return field;
}

int TiffBuilder::Directory(std::vector<Field> fields) {
  directories_.push_back(std::move(fields));
  return static_cast<int>(directories_.size()) - 1;
}

Bytes TiffBuilder::Tiff() const {
  const bool big = order_ == ByteOrder::Motorola;
  Bytes out;
  // Grows the buffer with zeros as needed, so bytes that are skipped read as 0.
  const auto put = [&](std::size_t at, std::uint64_t value, int size) {
    if (out.size() < at + size) out.resize(at + size);
    const std::span<std::uint8_t> field = std::span(out).subspan(at, static_cast<std::size_t>(size));
    big ? StoreBigEndian(field, value) : StoreLittleEndian(field, value);
  };
  out.assign(2, big ? std::uint8_t('M') : std::uint8_t('I'));
  put(2, 42, 2);
  put(4, firstOffset_ >= 0 ? std::uint64_t(firstOffset_) : 8, 4);

  // Directories one after the other from offset 8, then the values that do not fit inline.
  std::vector<std::size_t> directoryOffsets;
  std::size_t at = 8;
  for (const auto& fields : directories_) {
    directoryOffsets.push_back(at);
    // A 2-byte entry count, 12 bytes an entry and a 4-byte link: two fields at offset 8 put the
    // next directory at 38.
    at += 2 + 12 * fields.size() + 4;
  }
  std::size_t valuesAt = at;
  out.resize(at);
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    const auto& fields = directories_[d];
    std::size_t entry = directoryOffsets[d];
    put(entry, fields.size(), 2);
    entry += 2;
    for (const Field& field : fields) {
      const int itemBytes = ItemBytes(field.format);
      // A count given in the field wins, even if it contradicts the items. Otherwise two
      // rationals, held as four items, give 4 * 4 / 8 = 2.
      const std::uint64_t count = field.count >= 0 ? std::uint64_t(field.count)
                                  : itemBytes == 0
                                      ? field.items.size()
                                      : field.items.size() * itemBytes / std::max(1, UnitSize(field.format));
      put(entry, field.tag, 2);
      put(entry + 2, field.format, 2);
      put(entry + 4, count, 4);
      const std::size_t size = field.items.size() * static_cast<std::size_t>(std::max(itemBytes, 1));
      // A directory pointer takes precedence over a fixed offset, and that over the items. An
      // index with no directory throws from at().
      if (field.pointsTo >= 0) {
        put(entry + 8, directoryOffsets.at(static_cast<std::size_t>(field.pointsTo)), 4);
      } else if (field.offset >= 0) {
        put(entry + 8, std::uint64_t(field.offset), 4);
      } else if (size <= 4) {
        // Short values start at the first of the four bytes in either byte order; the rest stay
        // zero.
        for (std::size_t i = 0; i < field.items.size(); ++i) put(entry + 8 + i * itemBytes, field.items[i], itemBytes);
      } else {
        put(entry + 8, valuesAt, 4);
        for (std::size_t i = 0; i < field.items.size(); ++i) put(valuesAt + i * itemBytes, field.items[i], itemBytes);
        // Keeps value offsets even: a 5-byte value moves the next one on by 6.
        valuesAt += size + (size & 1);
      }
      entry += 12;
    }
    put(entry, 0, 4);  // no next directory
  }
  return out;
}

Bytes TiffBuilder::ExifSection() const {
  const Bytes tiff = Tiff();
  // The length counts its own two bytes and the six of the identifier but not the marker: a
  // 14-byte TIFF gives 22 in a section of 24 bytes.
  const std::size_t length = 2 + 6 + tiff.size();
  if (length > 0xFFFF) throw std::length_error("EXIF block too long for one section");
  Bytes section(10 + tiff.size());
  const std::uint8_t head[10] = {kMarkerPrefix, kMarkerApp1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  std::copy(std::begin(head), std::end(head), section.begin());
  StoreBigEndian(std::span(section).subspan(2, 2), length);
  std::copy(tiff.begin(), tiff.end(), section.begin() + 10);
  return section;
}

}  // namespace marquelle::testing
