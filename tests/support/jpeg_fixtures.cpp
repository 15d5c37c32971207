/*
 * Compresses a computed picture in memory with libjpeg, its form chosen by a PhotoShape. Shape
 * fills in size, sampling and component count and leaves the rest at their defaults; MakeJpeg
 * turns the shape into compressor settings, generates the rows one at a time and returns a copy of
 * the finished file. The settings follow jpeg_set_defaults, which would overwrite them, and
 * precede jpeg_start_compress, which acts on them.
 */
#include "support/jpeg_fixtures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <vector>

namespace marquelle::testing {

PhotoShape Shape(int width, int height, int h, int v, int components) {
  PhotoShape shape;
  shape.width = width;
  shape.height = height;
  shape.hSampling = h;
  shape.vSampling = v;
  shape.components = components;
  return shape;
}

Bytes MakeJpeg(const PhotoShape& shape) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the output itself; both variables hold the
  // final values only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(shape.width);
  info.image_height = static_cast<JDIMENSION>(shape.height);
  info.input_components = shape.components;
  info.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : shape.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, shape.quality, TRUE);
  if (shape.components == 3) {
    info.comp_info[0].h_samp_factor = shape.hSampling;
    info.comp_info[0].v_samp_factor = shape.vSampling;
  }
  info.restart_interval = static_cast<unsigned>(shape.restartInterval);
  if (shape.rgbCoded) jpeg_set_colorspace(&info, JCS_RGB);
  // Follows the colour space choice, because libjpeg picks its progressive script by it.
  if (shape.progressive) jpeg_simple_progression(&info);
  // Declared out here because info.scan_info only points into it while the picture is compressed.
  std::vector<jpeg_scan_info> scans;
  if (shape.scanPerComponent) {
    for (int component = 0; component < shape.components; ++component)
      scans.push_back({1, {component, 0, 0, 0}, 0, 63, 0, 0});
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  info.arith_code = shape.arithmetic ? TRUE : FALSE;
  info.optimize_coding = shape.optimizedTables ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(shape.width) * shape.components);
  unsigned seed = 12345;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      seed = seed * 1103515245 + 12345;
      const int noise = static_cast<int>((seed >> 16) % 21) - 10;
      for (int c = 0; c < shape.components; ++c) {
        // At width 64, x 63, y 0 and no noise, component 1 gets 255 * 2 % 256 = 254. Noise can
        // make the sum negative near the top left, hence the abs below; the max keeps a width of 1
        // from dividing by zero.
        const int value = shape.flat ? 128 : (x * 255 / std::max(1, shape.width - 1) * (c + 1) + y * 3 + noise) % 256;
        row[static_cast<std::size_t>(x) * shape.components + c] = static_cast<JSAMPLE>(std::abs(value));
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

Bytes MakePngLikeBytes() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}; }

}  // namespace marquelle::testing
