#pragma once

#include "support/test_files.h"

namespace marquelle::testing {

struct PhotoShape {
  int width = 64;
  int height = 48;
  int components = 3;  // 1: grayscale, 4: CMYK
  bool progressive = false;
  bool scanPerComponent = false;  // sequential, in one scan for each component
  bool arithmetic = false;        // arithmetic entropy coding instead of Huffman
  // The first component's sampling factors (the others' are 1x1): 2x2 is 4:2:0, 2x1 4:2:2, 1x1
  // 4:4:4.
  int hSampling = 2;
  int vSampling = 2;
  int restartInterval = 0;       // in MCUs; 0: none
  bool rgbCoded = false;         // colour coded as RGB (marked by an Adobe section) rather than YCbCr
  bool optimizedTables = false;  // Huffman tables made for this picture rather than the standard ones
  bool flat = false;             // every sample mid grey: a picture of very few distinct symbols
  int quality = 85;              // libjpeg's scale of its quantisation tables
};

// A shape of `width` x `height` with the first component sampled h x v, the rest as above.
PhotoShape Shape(int width, int height, int h, int v, int components = 3);

// A deterministic photo-like JPEG (gradients and texture) of the given shape, written straight
// with libjpeg so it can take forms the program never writes itself.
Bytes MakeJpeg(const PhotoShape& shape);

// The PNG signature and a few bytes: a file that is not a JPEG.
Bytes MakePngLikeBytes();

}  // namespace marquelle::testing
