#pragma once

// Builds JPEG files from a list of marker sections and a real picture, so tests of the section
// scanner and the splice read like the files they build:
//
//   JpegBuilder().Add(Jfif()).Add(Exif()).Add(Comment("hello")).Picture().Build()
//
// gives FF D8, the three sections in that order, then a real picture's tables, frame and scan.

#include <initializer_list>
#include <string_view>

#include "jpeg/markers.h"
#include "support/jpeg_fixtures.h"

namespace marquelle::testing {

// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);

// One marker section: FF, the marker, the big-endian length (body + 2), the body.
Bytes Section(int marker, std::string_view body);
// A section whose length field is `length` whatever the body holds.
Bytes SectionWithLength(int marker, int length, std::string_view body);

Bytes Jfif();                                 // APP0 "JFIF"
Bytes Exif(std::string_view tag = "camera");  // APP1 "Exif\0\0" and a little-endian TIFF header
Bytes Xmp(std::string_view packet = "<x:xmpmeta/>");
Bytes ExtendedXmp();
Bytes Iptc(std::string_view caption = "caption");  // APP13 "Photoshop 3.0"
Bytes Comment(std::string_view text);              // COM
Bytes IccProfile(int chunk, int chunks);           // APP2 "ICC_PROFILE"
Bytes Adobe();                                     // APP14 "Adobe": describes the old encoding
Bytes Mpf();                                       // APP2 "MPF": offsets into the old file
// One image of an MP index: its size and its offset from the index's TIFF header (0 for the
// photo's own picture).
struct MpImage {
  std::uint32_t size;
  std::uint32_t offset;
  // The MP type of an image after the first (the first is the primary picture): 0x010001 a large
  // thumbnail, a preview of the picture; 0x020002 a disparity image, the other eye's view.
  std::uint32_t type = 0x010001;
};
// APP2 "MPF" with a big-endian MP index listing `images`.
Bytes MpfIndex(const std::vector<MpImage>& images);
// The MP entries of the first MP index in a JPEG, and where its TIFF header stands in the file.
struct MpIndexRead {
  std::size_t headerAt = 0;
  std::vector<MpImage> images;
};
MpIndexRead ReadMpfIndex(const Bytes& jpeg);
Bytes Other(int marker, std::string_view body = "other");

// The sections after a real picture's start of image and APP0 header: 2 DQT, SOF0, 4 DHT, SOS
// (8 sections, kPictureSections), the scan and EOI.
Bytes PictureBody(const PhotoShape& shape = {});
inline constexpr int kPictureSections = 8;

class JpegBuilder {
 public:
  JpegBuilder() { bytes_.push_back(kMarkerPrefix), bytes_.push_back(kMarkerStartOfImage); }
  JpegBuilder& Add(const Bytes& bytes);
  JpegBuilder& Picture(const PhotoShape& shape = {}) { return Add(PictureBody(shape)); }
  Bytes Build() const;

 private:
  Bytes bytes_;
};

// Every marker section of a JPEG up to its first start of scan (included), each as FF, marker,
// length and body; those before the first that cannot be read.
std::vector<Bytes> SectionsOf(const Bytes& jpeg);

}  // namespace marquelle::testing
