#pragma once

#include "platform/png_codec.h"
#include "support/test_files.h"

namespace marquelle::testing {

// The picture as an 8-bit RGBA PNG, written by libpng.
Bytes EncodePng(const RgbaImage& image);

}  // namespace marquelle::testing
