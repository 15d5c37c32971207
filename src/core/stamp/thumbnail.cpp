#include "stamp/thumbnail.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "metadata/byte_reader.h"
#include "metadata/mpf.h"
#include "metadata/tiff_directory.h"
#include "platform/bytes.h"
#include "platform/jpeg_codec.h"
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

std::uint32_t ReadInline(const ByteReader& reader, const InlineNumber& number) {
  return number.formatCode == TiffShort ? reader.Word(number.at) : reader.Long(number.at);
}

void WriteInline(std::vector<std::uint8_t>& bytes, const InlineNumber& number, std::uint32_t value, bool bigEndian) {
  const std::span<std::uint8_t> run(bytes.data() + number.at, number.formatCode == TiffShort ? 2 : 4);
  bigEndian ? StoreBigEndian(run, value) : StoreLittleEndian(run, value);
}

RasterImage DecodeThumbnail(std::span<const std::uint8_t> jpeg) {
  MemorySource source(jpeg);
  JpegDecoder decoder(source, kThumbnailMemoryLimit);
  const JpegHeader& header = decoder.header();
  const std::uint64_t pixelBytes = std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                   static_cast<std::uint32_t>(header.height) * BytesPerPixel(header.format);
  if (pixelBytes + header.workingBytes > kThumbnailMemoryLimit) {
    throw UnsupportedPictureError("its header claims a " + std::to_string(header.width) + " x " +
                                  std::to_string(header.height) + " picture, too large for a thumbnail");
  }
  RasterImage picture(header.width, header.height, header.format);
  decoder.ReadRows(picture.View());
  decoder.Finish();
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
  std::vector<std::uint8_t> bytes{0xFF, 0xD8};
  const std::size_t body = *FindBodyStart(encoded, /*complete=*/true);
  bytes.insert(bytes.end(), encoded.begin() + static_cast<std::ptrdiff_t>(body), encoded.end());
  return bytes;
}

std::string CannotDecode(const std::exception& error) {
  return std::string("it cannot be decoded (") + error.what() + ")";
}

std::string DoesNotFit(std::size_t budget) { return "no stamped one fits in its " + std::to_string(budget) + " bytes"; }

void StampExifThumbnail(const tSection& exif, const StampSettings& settings, PixelSize picture, Orientation orientation,
                        StampedCopies& copies) {
  constexpr std::string_view kLeft = "left the EXIF thumbnail as it is: ";
  try {
    const std::optional<ExifThumbnailPlace> place = FindExifThumbnail(exif);
    if (!place) return;
    const std::span<const std::uint8_t> old = std::span(exif.sectionBytes).subspan(place->offset, place->length);
    const std::optional<EncodedThumbnail> stamped =
        StampedThumbnail(old, settings, picture, orientation, place->length);
    if (!stamped) {
      copies.notes.push_back(std::string(kLeft) + DoesNotFit(place->length));
      return;
    }
    // The new thumbnail in the old one's bytes, zeros after its end of image: every offset in
    // the section stays true, and only the length value says the thumbnail is shorter.
    tSection replacement = exif;
    std::vector<std::uint8_t>& bytes = replacement.sectionBytes;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(place->offset);
    std::fill(std::copy(stamped->bytes.begin(), stamped->bytes.end(), at),
              at + static_cast<std::ptrdiff_t>(place->length), std::uint8_t{0});
    WriteInline(bytes, place->lengthValue, static_cast<std::uint32_t>(stamped->bytes.size()), place->bigEndian);
    // A thumbnail made smaller to fit: the size it is listed with follows it.
    if (stamped->smaller && place->widthValue) {
      WriteInline(bytes, *place->widthValue, static_cast<std::uint32_t>(stamped->width), place->bigEndian);
    }
    if (stamped->smaller && place->heightValue) {
      WriteInline(bytes, *place->heightValue, static_cast<std::uint32_t>(stamped->height), place->bigEndian);
    }
    copies.replacements.push_back(std::move(replacement));
    copies.notes.emplace_back("stamped the EXIF thumbnail");
  } catch (const JpegError& error) {
    copies.notes.push_back(std::string(kLeft) + CannotDecode(error));
  } catch (const UnsupportedPictureError& error) {
    copies.notes.push_back(std::string(kLeft) + CannotDecode(error));
  } catch (const DecodingError& error) {
    copies.notes.push_back(std::string(kLeft) + CannotDecode(error));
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
  RasterImage level = DecodeThumbnail(jpeg);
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

    std::vector<std::uint8_t> best = EncodeThumbnail(stamped, kLowestThumbnailQuality);
    if (best.size() <= budget) {
      // The size grows with the quality (as good as always): the highest quality that fits, by
      // halving the range of those left.
      int fits = kLowestThumbnailQuality, tooLarge = kJpegQuality + 1;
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
      return EncodedThumbnail{std::move(best), stamped.width(), stamped.height(), halvings > 0};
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
  return copies;
}

}  // namespace marquelle
