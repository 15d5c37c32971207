#pragma once

// The raster stand-ins for the Windows bitmap and GDI operations the stamp needs: a picture of
// 24-bit RGB or 8-bit grey pixels, and FillRect, FrameRect, AlphaBlend with a constant alpha, and
// GetPixel on any run of its rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace marquelle {

enum class PixelFormat {
  Rgb24,  // red, green, blue bytes
  Grey8,  // one grey byte; stands for the 256-step grey palette of a grayscale photo
};

constexpr int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Rgb24 ? 3 : 1; }

// The grey nearest to a colour in a 256-step grey palette: the rounded mean of its channels.
constexpr std::uint8_t NearestGrey(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint8_t>((red + green + blue + 1) / 3);
}

// Rows `top` .. `top + rowCount - 1` of a picture `width` pixels wide, held in memory: a whole
// picture or one band of it. Coordinates are always those of the whole picture.
struct RasterView {
  PixelFormat format = PixelFormat::Rgb24;
  int width = 0;
  int top = 0;
  int rowCount = 0;
  std::uint8_t* data = nullptr;
  std::ptrdiff_t stride = 0;
  int left = 0;  // the picture's column of the view's first pixel, for a view of some columns

  // The view's first pixel of row y.
  std::uint8_t* Row(int y) const { return data + (y - top) * stride; }
  // The pixel at the picture's column x of row y.
  std::uint8_t* At(int x, int y) const { return Row(y) + (x - left) * BytesPerPixel(format); }
  // The part of the picture this view holds, as a rectangle.
  Rect Area() const { return {left, top, left + width, top + rowCount}; }
};

class RasterImage {
 public:
  RasterImage() = default;
  RasterImage(int width, int height, PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  std::ptrdiff_t stride() const { return stride_; }
  std::uint8_t* Row(int y) { return pixels_.data() + y * stride_; }
  const std::uint8_t* Row(int y) const { return pixels_.data() + y * stride_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  RasterView View() { return {format_, width_, 0, height_, pixels_.data(), stride_}; }

  friend bool operator==(const RasterImage&, const RasterImage&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::ptrdiff_t stride_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Blending one constant colour S with a constant alpha A over target pixels D, per channel:
//   (S * A + D * (255 - A)) / 255, rounded to the nearest integer (never a tie: 255 is odd).
// A = 255 gives S exactly, A = 0 leaves D exactly. On a grey picture the blended colour of the
// grey D is mapped to the nearest grey. The result for every possible D is tabulated once, so a
// blend costs one lookup per byte.
class ColourBlend {
 public:
  ColourBlend(ColorRef source, std::uint8_t alpha);

  void Apply(PixelFormat format, std::uint8_t* pixels, int count) const;
  // Blends only the pixels whose mask byte is non-zero.
  void ApplyMasked(PixelFormat format, std::uint8_t* pixels, const std::uint8_t* mask, int count) const;
  // Blends each pixel with the alpha scaled by its coverage byte (0..255, rounded to nearest):
  // anti-aliased edges. The blend is on the stored sRGB values, as every other blend here; a
  // coverage of 255 gives Apply's result.
  void ApplyCoverage(PixelFormat format, std::uint8_t* pixels, const std::uint8_t* coverage, int count) const;

 private:
  ColorRef source_;
  std::uint8_t alpha_;
  std::array<std::uint8_t, 256> red_{}, green_{}, blue_{}, grey_{};
};

// Blends `colour` with constant `alpha` over `area`, as a 1x1 source stretched over it. The area
// is clipped to the view; an area of width or height 0 or less draws nothing.
void AlphaBlend(const RasterView& target, const Rect& area, ColorRef colour, std::uint8_t alpha);
// Fills `area` (clipped to the view) with `colour` at full strength.
void FillRect(const RasterView& target, const Rect& area, ColorRef colour);
// A 1-pixel frame in `colour` on the inside edge of `area`: its first and last row and column.
// An empty area draws nothing.
void FrameRect(const RasterView& target, const Rect& area, ColorRef colour);
// The colour of one pixel; a grey pixel g reads as (g, g, g).
ColorRef GetPixel(const RasterView& source, int x, int y);

}  // namespace marquelle
