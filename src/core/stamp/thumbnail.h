#pragma once

// The copies of the picture that a photo's metadata sections carry: the EXIF thumbnail and
// Photoshop's thumbnail resource in APP13. A stamped photo must not keep an unstamped copy of
// its picture, so each copy is stamped in its place with the photo's stamp scaled to it, and
// where that cannot be done it is left or removed, and the photo's notes say which.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "metadata/img_data.h"
#include "stamp/orientation.h"
#include "stamp/photo_note.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

// A number held in a directory entry's own four value bytes.
struct InlineNumber {
  std::size_t at = 0;  // of the value, in the section's bytes
  int formatCode = 0;  // TiffShort or TiffLong
};

// Where the EXIF section's JPEG thumbnail lies: the first image directory's (IFD1)
// JPEGInterchangeFormat (0x0201) and JPEGInterchangeFormatLength (0x0202).
//
//   sectionBytes:  length (2) | "Exif\0\0" | TIFF header | IFD0 ... | IFD1 ... | thumbnail ...
//                                          ^ the offsets of the directories count from here
struct ExifThumbnailPlace {
  std::size_t offset = 0;  // of its first byte, in the section's bytes
  std::size_t length = 0;
  InlineNumber lengthValue;
  // The directory's ImageWidth and ImageLength, which a few cameras write for a JPEG thumbnail
  // too; they must follow a thumbnail made smaller to fit.
  std::optional<InlineNumber> widthValue, heightValue;
  bool bigEndian = false;
};

// The place of the JPEG thumbnail of an EXIF section; none when its data has no second
// directory inside the section or no JPEG thumbnail in it. Raises DecodingError when the
// thumbnail's numbers are no numbers or its bytes lie outside the section.
std::optional<ExifThumbnailPlace> FindExifThumbnail(const tSection& exif);

// How a thumbnail's JPEG data holds its colours: Photoshop's old thumbnail resource (1033)
// stores blue, green, red where every other JPEG stores red, green, blue.
enum class ChannelOrder { Rgb, Bgr };

struct EncodedThumbnail {
  std::vector<std::uint8_t> bytes;  // a JPEG from its start of image to its end of image
  int width = 0;
  int height = 0;
  bool smaller = false;  // than the thumbnail it stands for: the old one did not fit at its size
  // The old thumbnail's bytes up to its end of image: what the new one takes the place of.
  std::size_t oldLength = 0;
};

// The thumbnail `jpeg` of a photo whose stored picture is `picture`, stamped with `settings`
// scaled to it and turned by `orientation` as the photo is, encoded in at most `budget` bytes
// and no more than the old one takes up to its end of image (bytes after it are not its own):
// at the highest quality from 90 down to 30 that fits, else the same at half the size, and so
// on. The JPEG has no JFIF header (an EXIF thumbnail has none). None when not even a one-pixel
// picture fits. Raises JpegError, UnsupportedPictureError or DecodingError when the thumbnail
// cannot be decoded, and FontError as StampPlan does.
std::optional<EncodedThumbnail> StampedThumbnail(std::span<const std::uint8_t> jpeg, const StampSettings& settings,
                                                 PixelSize picture, Orientation orientation, std::size_t budget,
                                                 ChannelOrder order = ChannelOrder::Rgb);

// What stamping a photo's thumbnails gives: the sections to write in place of the captured
// ones (TimgData::SectionsToWrite) and one note per thumbnail saying what became of it.
struct StampedCopies {
  std::vector<tSection> replacements;
  std::vector<PhotoNote> notes;
};

// Stamps the thumbnails of a photo whose metadata is `metadata` and whose stored picture is
// `picture`:
//   - the EXIF thumbnail is replaced in its own bytes (the rest zeros), its length value set to
//     the new length; no other byte of the section moves. One that cannot be decoded, or that
//     no stamped one fits in, is left as it is;
//   - Photoshop's thumbnail resource (1036, or the old 1033) is replaced by the stamped one, or
//     removed when that does not fit in its old bytes; the APP13 section shrinks, and every
//     other resource is kept byte for byte. One that cannot be decoded is left as it is;
StampedCopies StampThumbnails(const TimgData& metadata, const StampSettings& settings, PixelSize picture,
                              Orientation orientation);

// An MPF preview stamped in its own bytes: the stamped JPEG, then zeros up to the old size.
struct StampedPreview {
  std::uint64_t fileOffset = 0;  // of the preview in the photo
  std::vector<std::uint8_t> bytes;
};

struct StampedPreviews {
  std::vector<StampedPreview> previews;
  std::vector<PhotoNote> notes;
};

// Stamps the MPF previews (IsMpfPreview) that follow the picture of the photo open as `photo`,
// whose picture ends at `pictureEnd`, as the EXIF thumbnail is: each in its own bytes, so that
// nothing after the picture moves and the MP index stays right, with the preview's own APPn
// sections (its MP attributes) kept in front of the stamped picture. One that cannot be decoded, or
// that no stamped one fits in, is kept as it is. The index's other images (another view of the
// scene, a gain map) are no copies of the picture, and are not touched.
StampedPreviews StampMpfPreviews(const TimgData& metadata, const StampSettings& settings, PixelSize picture,
                                 Orientation orientation, int photo, const std::string& path, std::uint64_t pictureEnd);

}  // namespace marquelle
