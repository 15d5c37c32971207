#include "stamp/thumbnail.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "jpeg/jpeg_codec.h"
#include "jpeg/segment_reader.h"
#include "metadata/mpf.h"
#include "metadata/photoshop.h"
#include "metadata/tiff_directory.h"
#include "platform/byte_reader.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/raster.h"
#include "platform/text.h"
#include "stamp/render_stamp.h"

namespace marquelle {

namespace {

using namespace std::string_view_literals;

// The TIFF header of an EXIF section follows its two length bytes and "Exif\0\0".
constexpr std::size_t kTiffAt = 8;
constexpr std::uint16_t kImageWidth = 0x0100, kImageLength = 0x0101;
constexpr std::uint16_t kThumbnailOffset = 0x0201, kThumbnailLength = 0x0202;

// A thumbnail lies inside a 64 KB section, yet its header may claim a picture of any size;
// decoding stops well short of what a hostile one would ask for.
constexpr std::uint64_t kThumbnailMemoryLimit = std::uint64_t{64} << 20;
constexpr int kLowestThumbnailQuality = 30;
// A full-HD preview takes a megabyte at most; more is no preview.
constexpr std::uint32_t kLargestPreview = 16u << 20;

std::uint32_t ReadInline(const ByteReader& reader, const InlineNumber& number) {
  return number.formatCode == TiffShort ? reader.Word(number.at) : reader.Long(number.at);
}

void WriteInline(std::vector<std::uint8_t>& bytes, const InlineNumber& number, std::uint32_t value, bool bigEndian) {
  const std::span<std::uint8_t> run(bytes.data() + number.at, number.formatCode == TiffShort ? 2 : 4);
  bigEndian ? StoreBigEndian(run, value) : StoreLittleEndian(run, value);
}

// The picture of `jpeg`; `length` is set to the bytes up to its end of image.
RasterImage DecodeThumbnail(std::span<const std::uint8_t> jpeg, std::size_t& length) {
  MemorySource source(jpeg);
  JpegDecoder decoder(source, kThumbnailMemoryLimit);
  const JpegHeader& header = decoder.header();
  const std::uint64_t pixelBytes = std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                   static_cast<std::uint32_t>(header.height) * BytesPerPixel(header.format);
  if (pixelBytes + header.workingBytes > kThumbnailMemoryLimit) {
    throw UnsupportedPictureError("its header claims a " + std::to_string(header.width) + " x " +
                                  std::to_string(header.height) + " picture, too large for a thumbnail");
  }
  RasterImage picture = decoder.ReadPicture();
  length = static_cast<std::size_t>(std::min<std::uint64_t>(decoder.BytesConsumed(), jpeg.size()));
  return picture;
}

void SwapRedAndBlue(RasterImage& picture) {
  if (picture.format() != PixelFormat::Rgb24) return;
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width(); ++x) std::swap(row[3 * x], row[3 * x + 2]);
  }
}

// Half the size, each pixel the mean of the 2 x 2 it stands for (a side of one pixel stays).
RasterImage Halved(const RasterImage& picture) {
  const int width = std::max(1, picture.width() / 2), height = std::max(1, picture.height() / 2);
  const int channels = BytesPerPixel(picture.format());
  RasterImage half(width, height, picture.format());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* upper = picture.Row(2 * y);
    const std::uint8_t* lower = picture.Row(std::min(2 * y + 1, picture.height() - 1));
    std::uint8_t* out = half.Row(y);
    for (int x = 0; x < width; ++x) {
      const int left = 2 * x * channels, right = std::min(2 * x + 1, picture.width() - 1) * channels;
      for (int channel = 0; channel < channels; ++channel) {
        const int sum = upper[left + channel] + upper[right + channel] + lower[left + channel] + lower[right + channel];
        out[x * channels + channel] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return half;
}

// The picture as a JPEG without the encoder's JFIF header: a thumbnail's few bytes are better
// spent on the picture, and an EXIF thumbnail carries no header sections.
std::vector<std::uint8_t> EncodeThumbnail(RasterImage& picture, int quality) {
  MemorySink sink;
  EncodeJpeg(picture, sink, quality);
  const std::vector<std::uint8_t>& encoded = sink.bytes();
  std::vector<std::uint8_t> bytes{kMarkerPrefix, kMarkerStartOfImage};
  const std::size_t body = *FindBodyStart(encoded, /*complete=*/true);
  bytes.insert(bytes.end(), encoded.begin() + static_cast<std::ptrdiff_t>(body), encoded.end());
  return bytes;
}

PhotoNote DoesNotFit(PictureCopy copy, std::size_t room, int image = 0) {
  return {.kind = NoteKind::CopyDoesNotFit, .copy = copy, .image = image, .bytes = room};
}

PhotoNote CannotDecode(PictureCopy copy, const std::exception& error, int image = 0) {
  return {.kind = NoteKind::CopyUndecodable, .text = error.what(), .copy = copy, .image = image};
}

PhotoNote Stamped(PictureCopy copy, int image = 0) {
  return {.kind = NoteKind::StampedCopy, .copy = copy, .image = image};
}

void StampExifThumbnail(const tSection& exif, const StampSettings& settings, PixelSize picture, Orientation orientation,
                        StampedCopies& copies) {
  constexpr PictureCopy kThumbnail = PictureCopy::ExifThumbnail;
  try {
    const std::optional<ExifThumbnailPlace> place = FindExifThumbnail(exif);
    if (!place) return;
    const std::span<const std::uint8_t> old = std::span(exif.sectionBytes).subspan(place->offset, place->length);
    const std::optional<EncodedThumbnail> stamped =
        StampedThumbnail(old, settings, picture, orientation, place->length);
    if (!stamped) {
      copies.notes.push_back(DoesNotFit(kThumbnail, place->length));
      return;
    }
    // The new thumbnail in the old one's bytes, zeros after its end of image: every offset in
    // the section stays true, and only the length value says the thumbnail is shorter.
    tSection replacement = exif;
    std::vector<std::uint8_t>& bytes = replacement.sectionBytes;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(place->offset);
    std::fill(std::copy(stamped->bytes.begin(), stamped->bytes.end(), at),
              at + static_cast<std::ptrdiff_t>(stamped->oldLength), std::uint8_t{0});
    WriteInline(bytes, place->lengthValue, static_cast<std::uint32_t>(stamped->bytes.size()), place->bigEndian);
    // A thumbnail made smaller to fit: the size it is listed with follows it.
    if (stamped->smaller && place->widthValue) {
      WriteInline(bytes, *place->widthValue, static_cast<std::uint32_t>(stamped->width), place->bigEndian);
    }
    if (stamped->smaller && place->heightValue) {
      WriteInline(bytes, *place->heightValue, static_cast<std::uint32_t>(stamped->height), place->bigEndian);
    }
    copies.replacements.push_back(std::move(replacement));
    copies.notes.push_back(Stamped(kThumbnail));
  } catch (const FontError&) {
    throw;  // the photo's own stamp fails the same way
  } catch (const std::runtime_error& error) {
    // JpegError, UnsupportedPictureError, DecodingError: the thumbnail is damaged.
    copies.notes.push_back(CannotDecode(kThumbnail, error));
  }
}

constexpr std::uint16_t kThumbnailResource = 1036, kOldThumbnailResource = 1033;
// A thumbnail resource's data: format (1: JPEG), width, height, bytes of a row, total size,
// compressed size (4 each), bits per pixel, planes (2 each), then the JPEG.
constexpr std::size_t kThumbnailHeaderSize = 28;
constexpr std::uint32_t kJpegFormat = 1;

std::vector<std::uint8_t> ThumbnailResourceData(const std::vector<std::uint8_t>& old, const EncodedThumbnail& stamped) {
  std::vector<std::uint8_t> data(old.begin(), old.begin() + kThumbnailHeaderSize);
  const auto put = [&](std::size_t at, std::uint32_t value) { StoreBigEndian(std::span(data).subspan(at, 4), value); };
  const auto rowBytes = static_cast<std::uint32_t>((stamped.width * 24 + 31) / 32 * 4);
  put(4, static_cast<std::uint32_t>(stamped.width));
  put(8, static_cast<std::uint32_t>(stamped.height));
  put(12, rowBytes);
  put(16, rowBytes * static_cast<std::uint32_t>(stamped.height));
  put(20, static_cast<std::uint32_t>(stamped.bytes.size()));
  data.insert(data.end(), stamped.bytes.begin(), stamped.bytes.end());
  return data;
}

// Stamps the thumbnail resources of one APP13 section. The section is rebuilt from the bytes
// of every other resource, unchanged, and the new thumbnail (or none).
void StampPhotoshopThumbnails(const tSection& section, const StampSettings& settings, PixelSize picture,
                              Orientation orientation, StampedCopies& copies) {
  const std::vector<std::uint8_t>& bytes = section.sectionBytes;
  std::vector<std::uint8_t> rebuilt;
  std::size_t copied = 0;  // the section's bytes up to here are in `rebuilt`
  const auto copyUpTo = [&](std::size_t at) {
    rebuilt.insert(rebuilt.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at));
    copied = at;
  };
  for (const ImageResource& resource : ImageResources(section)) {
    if (resource.id != kThumbnailResource && resource.id != kOldThumbnailResource) continue;
    constexpr PictureCopy kThumbnail = PictureCopy::PhotoshopThumbnail;
    const ByteReader reader(bytes, /*bigEndian=*/true);
    PhotoNote note{};
    std::optional<std::vector<std::uint8_t>> data;  // none: the resource is removed
    try {
      if (resource.dataSize < kThumbnailHeaderSize || reader.Long(resource.dataAt) != kJpegFormat) {
        throw DecodingError("it is no JPEG thumbnail");
      }
      const std::size_t size = reader.Long(resource.dataAt + 20);
      if (size > resource.dataSize - kThumbnailHeaderSize) throw DecodingError("its JPEG runs past its resource");
      const std::optional<EncodedThumbnail> stamped =
          StampedThumbnail(reader.Bytes(resource.dataAt + kThumbnailHeaderSize, size), settings, picture, orientation,
                           size, resource.id == kOldThumbnailResource ? ChannelOrder::Bgr : ChannelOrder::Rgb);
      if (stamped) {
        const std::vector<std::uint8_t> old(bytes.begin() + static_cast<std::ptrdiff_t>(resource.dataAt),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(resource.dataAt) +
                                                static_cast<std::ptrdiff_t>(kThumbnailHeaderSize));
        data = ThumbnailResourceData(old, *stamped);
        note = Stamped(kThumbnail);
      } else {
        note = DoesNotFit(kThumbnail, size);
      }
    } catch (const FontError&) {
      throw;  // the photo's own stamp fails the same way
    } catch (const std::runtime_error& error) {
      copies.notes.push_back(CannotDecode(kThumbnail, error));
      continue;
    }
    copyUpTo(resource.start);
    if (data) {
      // The resource's head as it was (its type, id and name), then the new size and data.
      const std::size_t sizeAt = resource.dataAt - 4;
      rebuilt.insert(rebuilt.end(), bytes.begin() + static_cast<std::ptrdiff_t>(resource.start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(sizeAt));
      std::uint8_t size[4];
      StoreBigEndian(size, data->size());
      rebuilt.insert(rebuilt.end(), size, size + 4);
      rebuilt.insert(rebuilt.end(), data->begin(), data->end());
      if (data->size() % 2 != 0) rebuilt.push_back(0);
    }
    copied = resource.end;
    copies.notes.push_back(note);
  }
  if (copied == 0) return;  // nothing changed
  copyUpTo(bytes.size());
  // Never longer than it was: the new thumbnail fits in the old one's bytes.
  tSection replacement = section;
  replacement.sectionBytes = std::move(rebuilt);
  replacement.lengthField = static_cast<int>(replacement.sectionBytes.size());
  StoreBigEndian(std::span(replacement.sectionBytes).first(2), replacement.sectionBytes.size());
  copies.replacements.push_back(std::move(replacement));
}

// `size` bytes of the photo from `offset` on, fewer where it ends first.
std::vector<std::uint8_t> PhotoBytes(int photo, const std::string& path, std::uint64_t offset, std::size_t size) {
  FileSource source(photo, path, offset);
  return ReadBytes(source, size);
}

// The bytes of a JPEG's start of image and the APPn and COM sections that follow it, up to the
// first other marker (or a byte that is none); 2 when they cannot be read to their end: the data
// ends among them, or a length is malformed.
std::size_t HeaderSectionsEnd(std::span<const std::uint8_t> jpeg) {
  constexpr std::size_t kAfterStart = 2;
  if (jpeg.size() < kAfterStart) return kAfterStart;
  MemorySource source(jpeg.subspan(kAfterStart));
  SegmentReader reader(source, {}, kAfterStart);
  for (;;) {
    const auto at = static_cast<std::size_t>(reader.offset());
    const std::optional<std::uint8_t> marker = reader.ReadMarker();
    if (marker && !IsApplication(*marker) && *marker != kMarkerComment) return at;
    if (!marker && reader.refusal().kind == SegmentRefusal::Kind::NotAMarker) return at;
    if (!marker || !reader.ReadSegment(*marker)) return kAfterStart;
  }
}

}  // namespace

std::optional<ExifThumbnailPlace> FindExifThumbnail(const tSection& exif) {
  if (!exif.Holds(kMarkerApp1, "Exif\0"sv)) return std::nullopt;
  const ByteReader probe(exif.sectionBytes, /*bigEndian=*/true);
  const bool bigEndian = probe.HoldsAt(kTiffAt, "MM");
  if (!bigEndian && !probe.HoldsAt(kTiffAt, "II")) return std::nullopt;
  const ByteReader reader(exif.sectionBytes, bigEndian);

  // The first directory is the picture's, read by the EXIF walk; its damage is not the
  // thumbnail's. Only the link it ends with matters here, and a link to no directory inside the
  // section says nothing of a thumbnail.
  std::uint64_t second = 0;
  std::uint16_t count = 0;
  try {
    const std::uint64_t first = kTiffAt + std::uint64_t{reader.Long(kTiffAt + 4)};
    const std::uint32_t next = reader.Long(first + 2 + 12 * std::uint64_t{reader.Word(first)});
    if (next == 0) return std::nullopt;
    second = kTiffAt + std::uint64_t{next};
    count = reader.Word(second);
    if (!reader.Contains(static_cast<std::int64_t>(second), 2 + 12 * std::uint64_t{count})) return std::nullopt;
  } catch (const DecodingError&) {
    return std::nullopt;
  }

  ExifThumbnailPlace place;
  place.bigEndian = bigEndian;
  std::optional<InlineNumber> offsetValue, lengthValue;
  for (std::uint64_t index = 0; index < count; ++index) {
    const DirectoryEntry entry = ReadDirectoryEntry(reader, static_cast<std::int64_t>(second + 2 + 12 * index),
                                                    static_cast<std::int64_t>(kTiffAt));
    const bool number = entry.count == 1 && (entry.formatCode == TiffShort || entry.formatCode == TiffLong);
    const InlineNumber value{static_cast<std::size_t>(entry.valuePosition), entry.formatCode};
    switch (entry.tag) {
      case kThumbnailOffset:
      case kThumbnailLength:
        if (!number) throw DecodingError("the thumbnail's place is not written as a number");
        (entry.tag == kThumbnailOffset ? offsetValue : lengthValue) = value;
        break;
      case kImageWidth:
        if (number) place.widthValue = value;
        break;
      case kImageLength:
        if (number) place.heightValue = value;
        break;
      default: break;
    }
  }
  if (!offsetValue || !lengthValue) return std::nullopt;
  const std::uint64_t offset = kTiffAt + std::uint64_t{ReadInline(reader, *offsetValue)};
  const std::uint64_t length = ReadInline(reader, *lengthValue);
  if (length == 0) return std::nullopt;
  if (!reader.Contains(static_cast<std::int64_t>(offset), length)) {
    throw DecodingError("its " + std::to_string(length) + " bytes at offset " + std::to_string(offset - kTiffAt) +
                        " lie outside the EXIF section");
  }
  place.offset = static_cast<std::size_t>(offset);
  place.length = static_cast<std::size_t>(length);
  place.lengthValue = *lengthValue;
  return place;
}

std::optional<EncodedThumbnail> StampedThumbnail(std::span<const std::uint8_t> jpeg, const StampSettings& settings,
                                                 PixelSize picture, Orientation orientation, std::size_t budget,
                                                 ChannelOrder order) {
  std::size_t length = 0;
  RasterImage level = DecodeThumbnail(jpeg, length);
  // What follows the old picture's end of image is not the picture's, and stays.
  budget = std::min(budget, length);
  if (order == ChannelOrder::Bgr) SwapRedAndBlue(level);
  const int pictureSide = std::min(picture.width, picture.height);
  for (int halvings = 0;;) {
    // Halving the thumbnail and stamping the smaller one keeps the text as sharp as it can be.
    RasterImage stamped = level;
    const int side = std::min(stamped.width(), stamped.height());
    const double factor = pictureSide > 0 ? static_cast<double>(side) / pictureSide : 1.0;
    StampPlan(ScaledStampSettings(settings, factor), stamped.width(), stamped.height(), orientation)
        .Apply(stamped.View());
    if (order == ChannelOrder::Bgr) SwapRedAndBlue(stamped);

    // The stamped photo's own quality first: a thumbnail with room for it needs no search.
    std::vector<std::uint8_t> best = EncodeThumbnail(stamped, kJpegQuality);
    if (best.size() <= budget) {
      return EncodedThumbnail{std::move(best), stamped.width(), stamped.height(), halvings > 0, length};
    }
    best = EncodeThumbnail(stamped, kLowestThumbnailQuality);
    if (best.size() <= budget) {
      // The size grows with the quality (as good as always): the highest quality that fits, by
      // halving the range of those left.
      int fits = kLowestThumbnailQuality, tooLarge = kJpegQuality;
      while (tooLarge - fits > 1) {
        const int quality = (fits + tooLarge) / 2;
        std::vector<std::uint8_t> encoded = EncodeThumbnail(stamped, quality);
        if (encoded.size() <= budget) {
          fits = quality;
          best = std::move(encoded);
        } else {
          tooLarge = quality;
        }
      }
      return EncodedThumbnail{std::move(best), stamped.width(), stamped.height(), halvings > 0, length};
    }
    if (level.width() == 1 && level.height() == 1) return std::nullopt;
    level = Halved(level);
    ++halvings;
  }
}

StampedCopies StampThumbnails(const TimgData& metadata, const StampSettings& settings, PixelSize picture,
                              Orientation orientation) {
  StampedCopies copies;
  if (metadata.exifSlot) StampExifThumbnail(*metadata.exifSlot, settings, picture, orientation, copies);
  for (const tSection& section : metadata.sections) {
    if (IsPhotoshopSection(section)) {
      StampPhotoshopThumbnails(section, settings, picture, orientation, copies);
    }
  }
  return copies;
}

StampedPreviews StampMpfPreviews(const TimgData& metadata, const StampSettings& settings, PixelSize picture,
                                 Orientation orientation, int photo, const std::string& path,
                                 std::uint64_t pictureEnd) {
  StampedPreviews stamped;
  for (const tSection& section : metadata.sections) {
    for (const MpfImage& image : MpfImages(section)) {
      if (!IsMpfPreview(image) || image.fileOffset < pictureEnd) continue;  // not a preview after the picture
      constexpr PictureCopy kPreview = PictureCopy::MpfPreview;
      try {
        if (image.size > kLargestPreview) throw DecodingError("it claims " + std::to_string(image.size) + " bytes");
        const std::vector<std::uint8_t> old = PhotoBytes(photo, path, image.fileOffset, image.size);
        if (old.size() < image.size) throw DecodingError("it runs past the end of the photo");
        // The preview's own sections (its MP attributes, its EXIF data) say what it is: they
        // stay in front of the stamped picture.
        const std::size_t head = HeaderSectionsEnd(old);
        const std::optional<EncodedThumbnail> preview =
            StampedThumbnail(old, settings, picture, orientation, image.size - head + 2);
        if (!preview) {
          stamped.notes.push_back(DoesNotFit(kPreview, image.size, image.number));
          continue;
        }
        std::vector<std::uint8_t> bytes(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(head));
        bytes.insert(bytes.end(), preview->bytes.begin() + 2, preview->bytes.end());
        bytes.resize(std::max(bytes.size(), preview->oldLength), 0);
        stamped.previews.push_back({image.fileOffset, std::move(bytes)});
        stamped.notes.push_back(Stamped(kPreview, image.number));
      } catch (const FontError&) {
        throw;  // the photo's own stamp fails the same way
      } catch (const std::runtime_error& error) {
        stamped.notes.push_back(CannotDecode(kPreview, error, image.number));
      }
    }
  }
  return stamped;
}

}  // namespace marquelle
