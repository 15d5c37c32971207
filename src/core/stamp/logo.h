#pragma once

// A logo stamped beside the text: a PNG with its alpha, or a JPEG taken as opaque. A batch reads
// the file once and keeps the few sizes it was last stamped at, so that photos of one size share
// one scaling whatever the number of threads stamping them, and a batch of many sizes does not
// hold a copy of each.

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/png_codec.h"
#include "stamp/orientation.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

// A logo's pixels with each colour byte already multiplied by its alpha (rounded), so that a
// filter averaging them, and a blend laying them over a photo, count a transparent pixel's
// colour as nothing. Red, green, blue and alpha bytes, rows packed.
struct PremultipliedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
};

PremultipliedImage Premultiply(const RgbaImage& image);

// The picture resampled to width x height (each at least 1) by a separable triangle filter on
// the premultiplied values: as wide as a source pixel when enlarging (bilinear), as wide as an
// output pixel covers when reducing, so every source pixel counts and none aliases.
PremultipliedImage ResamplePremultiplied(const PremultipliedImage& image, int width, int height);

// The largest logo read, in pixels.
inline constexpr std::uint64_t kLargestLogoPixels = std::uint64_t{1} << 25;

// A logo file that cannot be used: "cannot read the logo FILE: REASON".
class LogoError : public std::runtime_error {
 public:
  LogoError(const std::string& path, const std::string& reason);
};

class Logo {
 public:
  explicit Logo(PremultipliedImage picture) : picture_(std::move(picture)) {}

  int width() const { return picture_.width; }
  int height() const { return picture_.height; }

  // The logo's size when it is `height` pixels high (at least 1), its aspect ratio kept to the
  // nearest pixel, never less than one.
  PixelSize SizeAtHeight(int height) const;

  // The logo resampled to a size: made on a request for a size not kept, and kept among the
  // kScaledSizesKept sizes last asked for, so that the photos of one size that follow take the
  // same pixels. Safe to call from several threads.
  std::shared_ptr<const PremultipliedImage> Scaled(PixelSize size) const;

  static constexpr std::size_t kScaledSizesKept = 3;

 private:
  PremultipliedImage picture_;
  mutable std::mutex mutex_;
  // The sizes kept, the one asked for last first.
  mutable std::vector<std::pair<PixelSize, std::shared_ptr<const PremultipliedImage>>> scaled_;
};

// Whether a logo of no given size (LogoSize 0) keeps its own height: when it stands alone, with
// no text, nor fields that may give one. Else it is as tall as the text's line, on every photo
// alike, even one whose fields come out empty.
bool LogoKeepsItsOwnHeight(const StampSettings& settings);

// The logo in the file at `path`, decoded on the first call and again only once the file has
// changed (its size, time or identity). Raises LogoError for a file that cannot be read or is
// neither a PNG nor a JPEG that decodes.
std::shared_ptr<const Logo> LoadLogo(const std::string& path);

}  // namespace marquelle
