#pragma once

// A stamp spliced into the photo's own scan: only the MCU rows it touches are coded again, and
// every other bit of the picture is carried as the photo has it. The entropy-coded side is
// ScanSplicer's (scan_splice.h); this brings the pixels, through libjpeg.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "jpeg/jpeg_codec.h"
#include "jpeg/scan_splice.h"
#include "platform/byte_stream.h"
#include "platform/geometry.h"
#include "platform/raster.h"

namespace marquelle {

class Decompressor;

class JpegSplicer {
 public:
  // Reads the header. `memoryLimit` caps what libjpeg may allocate for the picture. Photos coded
  // in other colour spaces than grey and YCbCr (CMYK, YCCK, RGB) are refused with
  // UnsupportedPictureError.
  JpegSplicer(ByteSource& source, std::uint64_t memoryLimit);
  ~JpegSplicer();
  JpegSplicer(const JpegSplicer&) = delete;
  JpegSplicer& operator=(const JpegSplicer&) = delete;

  // Width, height and format are those JpegDecoder gives; workingBytes counts the coefficients of
  // the picture, plus what decoding the pixels of the area beside them needs (what the
  // transcoder needs, should the splice be refused).
  const JpegHeader& header() const { return header_; }

  // `area` grown to whole MCUs and clipped to the picture; empty for an empty area.
  Rect McuBox(const Rect& area) const;

  // Writes the picture to `sink` with the blocks of `box` (an McuBox) replaced by those of its
  // pixels after `stamp` drew on them. The scan is copied as the photo has it up to the MCU rows
  // of the box, those rows (and the one after, whose first DC difference changes) are
  // Huffman-coded again with the photo's own tables, and the rest is copied on bit for bit;
  // restart markers stay where they were, and the photo's tables, frame and scan header are kept.
  // `first` and `again` read the photo from its first byte, the first to the end, the second up
  // to the box. Only what must be read is decoded: the scan up to the box's rows (with restart
  // markers, from the interval they start in), those rows, and, when the rest cannot follow byte
  // for byte, the part after them up to its first restart marker or the end. Damage there is
  // refused with JpegError as libjpeg words it; damage elsewhere is carried as the photo has it,
  // since the stamp changes nothing there. A stamped block that needs a code the photo's tables
  // lack is coded as the nearest block they can code. Returns why, having written nothing, for a
  // photo it cannot take: not a single sequential Huffman-coded scan of 8-bit samples, tables
  // that cannot code even those nearest blocks, damage before the rows after the box (the
  // transcoder then reads the coefficients, or refuses them); nothing when spliced.
  std::optional<SpliceRefusal> Splice(const Rect& box, const std::function<void(const RasterView&)>& stamp,
                                      ByteSource& first, ByteSource& again, ByteSink& sink);

  // Spliced: where the bytes that follow the picture's end-of-image marker start.
  std::uint64_t BytesConsumed() const { return splicedEnd_; }
  // Spliced: how many of the stamp's blocks were brought to the nearest ones the photo's Huffman
  // tables can code, since the tables lacked codes they needed (ScanSplicer::FitToTables).
  int fittedBlocks() const { return fittedBlocks_; }

 private:
  std::unique_ptr<Decompressor> photo_;
  JpegHeader header_;
  std::uint64_t memoryLimit_ = 0;
  std::uint64_t splicedEnd_ = 0;
  int fittedBlocks_ = 0;
};

}  // namespace marquelle
