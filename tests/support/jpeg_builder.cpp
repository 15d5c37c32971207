#include "support/jpeg_builder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace marquelle::testing {

using namespace std::string_view_literals;

Bytes SectionWithLength(int marker, int length, std::string_view body) {
  Bytes bytes(4 + body.size());
  bytes[0] = 0xFF;
  bytes[1] = static_cast<std::uint8_t>(marker);
  bytes[2] = static_cast<std::uint8_t>(length >> 8);
  bytes[3] = static_cast<std::uint8_t>(length & 0xFF);
  std::copy(body.begin(), body.end(), bytes.begin() + 4);
  return bytes;
}

Bytes Section(int marker, std::string_view body) {
  return SectionWithLength(marker, static_cast<int>(body.size()) + 2, body);
}

Bytes Jfif() { return Section(0xE0, "JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00"sv); }
Bytes Exif(std::string_view tag) {
  return Section(0xE1, std::string("Exif\0\0II*\0\x08\0\0\0\0\0"sv) + std::string(tag));
}
Bytes Xmp(std::string_view packet) {
  return Section(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0"sv) + std::string(packet));
}
Bytes ExtendedXmp() { return Section(0xE1, "http://ns.adobe.com/xmp/extension/\0GUID-and-more"sv); }
Bytes Iptc(std::string_view caption) {
  return Section(0xED, std::string("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x10\x1c\x02\x78\0\x07"sv) +
                           std::string(caption));
}
Bytes Comment(std::string_view text) { return Section(0xFE, text); }
Bytes IccProfile(int chunk, int chunks) {
  return Section(0xE2, std::string("ICC_PROFILE\0"sv) + char(chunk) + char(chunks) + "profile bytes");
}
Bytes Adobe() { return Section(0xEE, "Adobe\0\x64\x80\0\0\0\0\x01"sv); }
Bytes Mpf() { return Section(0xE2, "MPF\0MM\0*\0\0\0\x08"sv); }
Bytes Other(int marker, std::string_view body) { return Section(marker, body); }

Bytes PictureBody(const PhotoShape& shape) {
  const Bytes photo = MakeJpeg(shape);
  // MakeJpeg writes FF D8, then an 18-byte JFIF APP0, then the tables.
  if (photo.size() < 20 || photo[2] != 0xFF || photo[3] != 0xE0 || photo[5] != 16) {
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
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const std::size_t end = at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    if (end > jpeg.size()) break;
    sections.emplace_back(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    if (jpeg[at + 1] == 0xDA) break;
    at = end;
  }
  return sections;
}

}  // namespace marquelle::testing
