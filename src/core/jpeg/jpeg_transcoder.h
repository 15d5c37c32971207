#pragma once

// Rewrites a JPEG's picture changing only the blocks of one area, the way a lossless transcoder
// does: every quantised DCT coefficient outside the area's whole MCUs is kept exactly. The whole
// picture's coefficients are held in memory (header().workingBytes). The output is a single-scan
// baseline JPEG with optimised Huffman tables and the photo's restart interval, whatever the
// photo's coding (progressive and arithmetic-coded photos too), and only the markers libjpeg
// writes for any picture (JFIF header, tables, frame, scan). The way for the photos the splice
// (jpeg_splicer.h) refuses.

#include <cstdint>
#include <memory>

#include "jpeg/jpeg_codec.h"
#include "platform/byte_stream.h"
#include "platform/geometry.h"
#include "platform/raster.h"

struct jvirt_barray_control;  // libjpeg's coefficient arrays

namespace marquelle {

class Decompressor;

class JpegTranscoder {
 public:
  // Reads the header. `memoryLimit` caps what libjpeg may allocate for the picture. Photos coded
  // in other colour spaces than grey and YCbCr (CMYK, YCCK, RGB) are refused with
  // UnsupportedPictureError.
  JpegTranscoder(ByteSource& source, std::uint64_t memoryLimit);
  ~JpegTranscoder();
  JpegTranscoder(const JpegTranscoder&) = delete;
  JpegTranscoder& operator=(const JpegTranscoder&) = delete;

  // As JpegSplicer's.
  const JpegHeader& header() const { return header_; }
  Rect McuBox(const Rect& area) const;

  // Reads every coefficient of the picture; call once, before ReplaceBlocks. A picture whose
  // data is damaged (cut off, corrupt), or whose scans leave a component or a coefficient's bits
  // uncoded, is refused with JpegError, as libjpeg words the damage.
  void ReadCoefficients();
  // Replaces the blocks of `box` (an McuBox) with those of its pixels in `rows` (full picture
  // width, holding at least the box's rows), encoded with the photo's quantisation tables,
  // sampling factors and colour space.
  void ReplaceBlocks(const Rect& box, const RasterView& rows);
  // Writes the picture, start to end of image, to `sink`.
  void Write(ByteSink& sink);
  // After ReadCoefficients: where the bytes that follow the picture's end-of-image marker start.
  std::uint64_t BytesConsumed() const;

 private:
  std::unique_ptr<Decompressor> photo_;
  JpegHeader header_;
  std::uint64_t memoryLimit_ = 0;
  jvirt_barray_control** coefficients_ = nullptr;  // once read: libjpeg's, a component each
};

}  // namespace marquelle
