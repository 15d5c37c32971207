/*
 * Recognises and decodes PNG data held in memory through libpng, taking the header first and the
 * pixels second, and turns libpng's failures into PngError carrying its message.
 */
#include "platform/png_codec.h"

#include <png.h>

#include <cstring>
#include <string>

namespace marquelle {

bool LooksLikePng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

RgbaImage DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t largestPixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // The simplified API keeps its state in image.opaque until the image is read or freed.
  struct Release {
    png_image* image;
    ~Release() { png_image_free(image); }
  } release{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw PngError(std::string("PNG error (") + image.message + ")");
  }
  // Checked between header and pixels, so an oversized picture costs no pixel buffer; the 64-bit
  // product cannot wrap for two 32-bit sides.
  if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * image.height > largestPixels) {
    throw PngError("its " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                   " picture is larger than a logo may be");
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the byte count from the format: 10 x 5 pixels
  // at 4 bytes give 200.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    throw PngError(std::string("PNG error (") + image.message + ")");
  }
  return decoded;
}

}  // namespace marquelle
