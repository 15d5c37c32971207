#pragma once

// The MP index of a multi-picture photo: an APP2 "MPF" section whose MP entries give the size
// and place of every image the file holds. The first image is the photo's own picture; the
// others (previews, a right-eye image, a gain map) follow its end-of-image marker, at offsets
// counted from the section's own TIFF header:
//
//   FF E2 <length> "MPF\0" | "II*\0" or "MM\0*" <IFD offset> | ... MP index IFD ...
//                          ^ offsets are counted from here
//   MP index IFD: tag B000 version, B001 number of images, B002 MP entries (16 bytes each:
//   attributes, size, data offset, two dependent-image numbers); offset 0 is the first image.

#include <cstdint>
#include <vector>

#include "metadata/section.h"

namespace marquelle {

// True for an APP2 section holding an MP index.
bool IsMpfSection(const tSection& section);

// How many images the MP index lists besides the photo's own; 0 when it cannot be read.
int MpfListedImages(const tSection& section);

// One image of an MP index.
struct MpfImage {
  int number = 0;                // 1 for the index's first image, the photo's own picture
  std::uint32_t attributes = 0;  // its flags and, in the low 24 bits, its type
  std::uint32_t size = 0;
  std::uint64_t fileOffset = 0;  // where it starts in the photo; 0 for the photo's own picture
};

// The images of the section's MP index, in its order; none when it cannot be read.
std::vector<MpfImage> MpfImages(const tSection& section);

// Whether the image is a preview of the photo's picture: a large thumbnail (MP type 0x010001,
// VGA-sized, or 0x010002, full-HD-sized), not another view of the scene.
bool IsMpfPreview(const MpfImage& image);

// The section's bytes with its MP entries brought up to date for a photo whose picture now
// ends at `newPictureEnd` (it ended at `oldPictureEnd`) and whose section now stands at
// `newSectionAt` (it stood at section.fileOffset); both offsets are those of the length bytes.
// The first image's size becomes the new picture's; every image after the old picture keeps
// its place relative to the end of the picture. Entries that cannot be read or moved stay as
// they were.
std::vector<std::uint8_t> MovedMpfSection(const tSection& section, std::uint64_t oldPictureEnd,
                                          std::uint64_t newSectionAt, std::uint64_t newPictureEnd);

}  // namespace marquelle
