/*
 * Encodes an RgbaImage with libpng in two passes: the first, without a buffer, yields the size
 * needed, the second writes the file. A failure of either throws libpng's message.
 */
#include "support/png_builder.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace marquelle::testing {

Bytes EncodePng(const RgbaImage& image) {
  png_image png;
  // libpng's simplified API expects every member not set below to be zero.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  Bytes bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace marquelle::testing
