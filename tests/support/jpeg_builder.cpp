/*
 * Builds the bytes of small JPEGs for tests and takes JPEGs apart again for comparison. The makers
 * of marker sections end in SectionWithLength, which lays down marker, length and body;
 * JpegBuilder strings such pieces together in the order of its Add calls, without checking them.
 * For reading, SectionsOf splits a file into pieces of the form the makers return, and
 * ReadMpfIndex recovers the sizes and offsets that MpfIndex writes.
 */
#include "support/jpeg_builder.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "jpeg/markers.h"
#include "jpeg/segment_reader.h"
#include "platform/bytes.h"

namespace marquelle::testing {

using namespace std::string_view_literals;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The length field takes `length` unchecked, so it may disagree with the body that follows;
// Section derives a matching one.
Bytes SectionWithLength(int marker, int length, std::string_view body) {
  Bytes bytes(4 + body.size());
  bytes[0] = kMarkerPrefix;
  bytes[1] = static_cast<std::uint8_t>(marker);
  StoreBigEndian(std::span(bytes).subspan(2, 2), static_cast<std::uint64_t>(length));
  std::copy(body.begin(), body.end(), bytes.begin() + 4);
  return bytes;
}

Bytes Section(int marker, std::string_view body) {
  // The length counts its own two bytes but not the marker: a 14-byte body gives 16, in a section
  // of 18 bytes.
  return SectionWithLength(marker, static_cast<int>(body.size()) + 2, body);
}

Bytes Jfif() { return Section(kMarkerApp0, "JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00"sv); }
Bytes Exif(std::string_view tag) {
  // A little-endian TIFF header pointing to a directory at 8 with no entries; the tag lands
  // straight after the entry count. The sv suffix keeps the embedded zeros, where a plain literal
  // would end at the first.
  return Section(kMarkerApp1, std::string("Exif\0\0II*\0\x08\0\0\0\0\0"sv) + std::string(tag));
}
Bytes Xmp(std::string_view packet) {
  return Section(kMarkerApp1, std::string("http://ns.adobe.com/xap/1.0/\0"sv) + std::string(packet));
}
Bytes ExtendedXmp() { return Section(kMarkerApp1, "http://ns.adobe.com/xmp/extension/\0GUID-and-more"sv); }
Bytes Iptc(std::string_view caption) {
  return Section(kMarkerApp13,
                 std::string("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x10\x1c\x02\x78\0\x07"sv) + std::string(caption));
}
Bytes Comment(std::string_view text) { return Section(kMarkerComment, text); }
Bytes IccProfile(int chunk, int chunks) {
  // Added left to right, so each number becomes one byte of the string; char(chunk) + char(chunks)
  // on its own would be an integer sum.
  return Section(kMarkerApp2, std::string("ICC_PROFILE\0"sv) + char(chunk) + char(chunks) + "profile bytes");
}
Bytes Adobe() { return Section(kMarkerApp14, "Adobe\0\x64\x80\0\0\0\0\x01"sv); }
Bytes Mpf() { return Section(kMarkerApp2, "MPF\0MM\0*\0\0\0\x08"sv); }
Bytes Other(int marker, std::string_view body) { return Section(marker, body); }

namespace {

std::uint32_t BigEndianAt(const Bytes& bytes, std::size_t at, std::size_t size) {
  // Tested in this order so that the subtraction cannot wrap below zero.
  if (at > bytes.size() || size > bytes.size() - at) throw std::out_of_range("a number past the end of the JPEG");
  return static_cast<std::uint32_t>(LoadBigEndian(std::span(bytes).subspan(at, size)));
}

}  // namespace

// The fields have fixed widths, so the section's length depends only on the number of images. A
// caller can build once with zeros, measure the file, then build again with the real sizes and
// offsets without moving anything.
Bytes MpfIndex(const std::vector<MpImage>& images) {
  //   "MPF\0" | "MM\0*" 00000008 | 3 entries: B000 version, B001 count, B002 entries at 50 | 0 |
  //   16 bytes per image: attributes, size, offset, two dependent images
  std::string body("MPF\0MM\0*\0\0\0\x08"sv);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    AppendBigEndian(body, tag, 2);
    AppendBigEndian(body, type, 2);
    AppendBigEndian(body, count, 4);
    AppendBigEndian(body, value, 4);
  };
  AppendBigEndian(body, 3, 2);
  entry(0xB000, 7, 4, 0x30313030);  // "0100"
  entry(0xB001, 4, 1, static_cast<std::uint32_t>(images.size()));
  // Offsets count from the "MM": 8 header bytes, 2 for the entry count, 3 x 12 for the entries and
  // 4 for the next directory make 50. One more entry would move it by 12.
  entry(0xB002, 7, static_cast<std::uint32_t>(16 * images.size()), 50);
  AppendBigEndian(body, 0, 4);
  for (std::size_t index = 0; index < images.size(); ++index) {
    AppendBigEndian(body, index == 0 ? 0x20030000 : images[index].type, 4);  // primary baseline; as asked
    AppendBigEndian(body, images[index].size, 4);
    AppendBigEndian(body, images[index].offset, 4);
    AppendBigEndian(body, 0, 4);
  }
  return Section(kMarkerApp2, body);
}

// Offsets are returned as stored, so a caller adds headerAt to get a position in the file. An
// index cut short throws from BigEndianAt.
MpIndexRead ReadMpfIndex(const Bytes& jpeg) {
  static const std::string_view kSignature = "MPF\0MM\0*"sv;
  const auto found = std::search(jpeg.begin(), jpeg.end(), kSignature.begin(), kSignature.end());
  if (found == jpeg.end()) return {};
  MpIndexRead read;
  read.headerAt = static_cast<std::size_t>(found - jpeg.begin()) + 4;
  const std::size_t directory = read.headerAt + BigEndianAt(jpeg, read.headerAt + 4, 4);
  for (std::size_t entry = directory + 2, end = entry + 12 * BigEndianAt(jpeg, directory, 2); entry < end;
       entry += 12) {
    if (BigEndianAt(jpeg, entry, 2) != 0xB002) continue;
    const std::size_t first = read.headerAt + BigEndianAt(jpeg, entry + 8, 4);
    // The entry counts bytes, not images: 48 / 16 gives 3.
    for (std::size_t image = 0; image < BigEndianAt(jpeg, entry + 4, 4) / 16; ++image) {
      read.images.push_back(
          {BigEndianAt(jpeg, first + 16 * image + 4, 4), BigEndianAt(jpeg, first + 16 * image + 8, 4)});
    }
  }
  return read;
}

Bytes PictureBody(const PhotoShape& shape) {
  const Bytes photo = MakeJpeg(shape);
  // MakeJpeg writes FF D8, then an 18-byte JFIF APP0, then the tables.
  if (photo.size() < 20 || photo[2] != kMarkerPrefix || photo[3] != kMarkerApp0 || photo[5] != 16) {
    throw std::logic_error("unexpected picture layout");
  }
  return Bytes(photo.begin() + 20, photo.end());
}

JpegBuilder& JpegBuilder::Add(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes JpegBuilder::Build() const { return bytes_; }

std::vector<Bytes> SectionsOf(const Bytes& jpeg) {
  std::vector<Bytes> sections;
  if (jpeg.size() < 2) return sections;
  MemorySource source{std::span(jpeg).subspan(2)};
  SegmentReader reader(source);
  while (const std::optional<Segment> segment = reader.Next()) {
    // The reader splits off the marker; putting it back makes a section comparable with what
    // Section returned.
    Bytes& section = sections.emplace_back(Bytes{kMarkerPrefix, segment->marker});
    section.insert(section.end(), segment->bytes.begin(), segment->bytes.end());
    // Compressed picture data follows the scan header, so that header is the last section
    // collected.
    if (segment->marker == kMarkerStartOfScan) break;
  }
  return sections;
}

}  // namespace marquelle::testing
