#pragma once

// PNG decoding over libpng's simplified API. libpng is used in this file only.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace marquelle {

// A picture with an alpha channel: red, green, blue and alpha bytes per pixel, rows packed,
// alpha straight (the colours are not multiplied by it).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
};

class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes start with the PNG signature.
bool LooksLikePng(std::span<const std::uint8_t> bytes);

// Decodes a PNG of any colour type and depth to 8-bit sRGB RGBA (a picture without alpha comes
// opaque). Pictures of more than `largestPixels` pixels are refused: a logo is small.
RgbaImage DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t largestPixels);

}  // namespace marquelle
