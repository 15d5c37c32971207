/*
 * Draws one constant colour into the rows of a picture, opaque or with an alpha. Rectangles are
 * clipped to the view in whole-picture coordinates, then blended row by row through lookup tables
 * that ColourBlend fills when it is constructed. FillRect and FrameRect come down to AlphaBlend
 * and so share its clipping and rounding, while the masked and coverage variants do no clipping
 * and rely on the caller's count.
 */
#include "platform/raster.h"

#include <stdexcept>

namespace marquelle {

RasterImage::RasterImage(int width, int height, PixelFormat format) : width_(width), height_(height), format_(format) {
  if (width < 0 || height < 0) throw std::invalid_argument("picture size is negative");
  stride_ = static_cast<std::ptrdiff_t>(width) * BytesPerPixel(format);
  pixels_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height), 0);
}

namespace {

// Adding 127, just under half of 255, turns the truncating division into rounding: source 200 over
// target 100 at alpha 128 is 38427 / 255, stored as 150.
std::uint8_t BlendChannel(std::uint8_t source, std::uint8_t alpha, int target) {
  return static_cast<std::uint8_t>((source * alpha + target * (255 - alpha) + 127) / 255);
}

}  // namespace

ColourBlend::ColourBlend(ColorRef source, std::uint8_t alpha) : source_(source), alpha_(alpha) {
  for (int value = 0; value < 256; ++value) {
    red_[value] = BlendChannel(RedOf(source), alpha, value);
    green_[value] = BlendChannel(GreenOf(source), alpha, value);
    blue_[value] = BlendChannel(BlueOf(source), alpha, value);
    // A grey pixel counts as a colour with three equal channels, so the entries just filled for
    // this value are the ones its blended grey is made from.
    grey_[value] = NearestGrey(red_[value], green_[value], blue_[value]);
  }
}

void ColourBlend::Apply(PixelFormat format, std::uint8_t* pixels, int count) const {
  if (format == PixelFormat::Grey8) {
    for (int i = 0; i < count; ++i) pixels[i] = grey_[pixels[i]];
    return;
  }
  for (int i = 0; i < count; ++i, pixels += 3) {
    pixels[0] = red_[pixels[0]];
    pixels[1] = green_[pixels[1]];
    pixels[2] = blue_[pixels[2]];
  }
}

void ColourBlend::ApplyMasked(PixelFormat format, std::uint8_t* pixels, const std::uint8_t* mask, int count) const {
  const int bytes = BytesPerPixel(format);
  for (int i = 0; i < count; ++i) {
    if (mask[i]) Apply(format, pixels + i * bytes, 1);
  }
}

void ColourBlend::ApplyCoverage(PixelFormat format, std::uint8_t* pixels, const std::uint8_t* coverage,
                                int count) const {
  const int bytes = BytesPerPixel(format);
  for (int i = 0; i < count; ++i, pixels += bytes) {
    if (coverage[i] == 0) continue;
    if (coverage[i] == 255) {
      Apply(format, pixels, 1);
      continue;
    }
    // The tables hold the full alpha only, so a partly covered pixel is worked out directly: alpha
    // 200 with coverage 128 gives 25727 / 255, stored as 100.
    const auto alpha = static_cast<std::uint8_t>((alpha_ * coverage[i] + 127) / 255);
    if (format == PixelFormat::Grey8) {
      const int grey = pixels[0];
      pixels[0] = NearestGrey(BlendChannel(RedOf(source_), alpha, grey), BlendChannel(GreenOf(source_), alpha, grey),
                              BlendChannel(BlueOf(source_), alpha, grey));
    } else {
      pixels[0] = BlendChannel(RedOf(source_), alpha, pixels[0]);
      pixels[1] = BlendChannel(GreenOf(source_), alpha, pixels[1]);
      pixels[2] = BlendChannel(BlueOf(source_), alpha, pixels[2]);
    }
  }
}

void AlphaBlend(const RasterView& target, const Rect& area, ColorRef colour, std::uint8_t alpha) {
  if (area.IsEmpty()) return;
  const Rect clipped = area.Intersect(target.Area());
  if (clipped.IsEmpty()) return;
  const ColourBlend blend(colour, alpha);
  for (int y = clipped.Top; y < clipped.Bottom; ++y) {
    blend.Apply(target.format, target.At(clipped.Left, y), clipped.Width());
  }
}

void FillRect(const RasterView& target, const Rect& area, ColorRef colour) { AlphaBlend(target, area, colour, 255); }

// The four strips overlap at the corners, which is harmless because the fill is opaque; in an area
// one pixel wide or high, opposite edges coincide. Each strip is clipped separately, so a band
// receives just the parts that cross it.
void FrameRect(const RasterView& target, const Rect& area, ColorRef colour) {
  if (area.IsEmpty()) return;
  FillRect(target, {area.Left, area.Top, area.Right, area.Top + 1}, colour);
  FillRect(target, {area.Left, area.Bottom - 1, area.Right, area.Bottom}, colour);
  FillRect(target, {area.Left, area.Top, area.Left + 1, area.Bottom}, colour);
  FillRect(target, {area.Right - 1, area.Top, area.Right, area.Bottom}, colour);
}

// Drawing clips silently, but reading outside the view throws.
ColorRef GetPixel(const RasterView& source, int x, int y) {
  if (!source.Area().Contains(x, y)) throw std::out_of_range("pixel outside the picture");
  const std::uint8_t* pixel = source.At(x, y);
  if (source.format == PixelFormat::Grey8) return MakeColour(pixel[0], pixel[0], pixel[0]);
  return MakeColour(pixel[0], pixel[1], pixel[2]);
}

}  // namespace marquelle
