#pragma once

// The JPEG codec over the libjpeg API: a photo decoded and encoded a band of rows at a time.
// libjpeg's fatal errors come out as exceptions, its warnings are ignored. Keeping a photo's
// blocks instead is jpeg_splicer.h and jpeg_transcoder.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jpeg/jpeg_errors.h"
#include "platform/byte_stream.h"
#include "platform/raster.h"

namespace marquelle {

struct JpegHeader {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Rgb24;  // Grey8 for a one-component photo
  bool multipleScans = false;               // progressive (or multi-scan): decoded whole first
  // What decoding and re-encoding this picture band by band needs at most: libjpeg's
  // coefficient buffer for a multi-scan picture, plus generous room for the row buffers.
  std::uint64_t workingBytes = 0;
};

// The rows a picture streams through in: a band of them is decoded, stamped and encoded before
// the next is read. The decoder's and encoder's own unit, an MCU row of 2x2 subsampled colour.
inline constexpr int kBandRows = 16;

// Decodes a JPEG, one band of rows at a time: islow DCT, fancy upsampling, a progressive photo
// decoded completely, RGB output (grey for a grayscale photo). The picture comes at full size
// unless ReduceToCover asks for less. CMYK and YCCK photos, and pictures of more than
// kMostScans scans, are refused with UnsupportedPictureError.
class JpegDecoder {
 public:
  // Reads the header. `memoryLimit` caps what libjpeg may allocate for the picture.
  JpegDecoder(ByteSource& source, std::uint64_t memoryLimit);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  const JpegHeader& header() const { return header_; }

  // Decodes the picture reduced with libjpeg's DCT scaling, by the smallest of the scales 1/8,
  // 2/8 … 8/8 at which it is still at least width x height: a reduced picture costs a fraction
  // of the inverse DCT and upsampling of a full one. Call before the first ReadRows.
  void ReduceToCover(int width, int height);
  // The size of the picture ReadRows gives: the header's, or the reduced one.
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }

  // Decodes the next band.rowCount rows (band.top must be the next row) into `band`, whose
  // format is header().format and width outputWidth().
  void ReadRows(const RasterView& band);
  // Decodes the next `rowCount` rows a band of kBandRows at a time (the last may be shorter),
  // handing each band to `each`, its rows numbered as in the picture. One band is held at a
  // time, whatever the picture's height.
  void ReadBands(int rowCount, const std::function<void(const RasterView&)>& each);
  // Decodes the whole picture into one, instead of ReadRows, and reads to its end: for the small
  // pictures (thumbnails, logos) that are held whole anyway.
  RasterImage ReadPicture();
  // Reads to the end of the picture once every row has been read.
  void Finish();
  // How many bytes of the source libjpeg has taken: after Finish, where the bytes that follow
  // the picture's end-of-image marker start.
  std::uint64_t BytesConsumed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  JpegHeader header_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
};

inline constexpr int kJpegQuality = 90;

// Encodes a picture as a baseline JPEG with libjpeg's defaults at `quality` (JFIF header,
// YCbCr with 2x2 subsampled chroma, standard Huffman tables). The output always has three
// components: grey rows are written as RGB.
class JpegEncoder {
 public:
  JpegEncoder(ByteSink& sink, int width, int height, int quality = kJpegQuality);
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  void WriteRows(const RasterView& band);
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whole-picture helpers over the same decoder and encoder.
RasterImage DecodeJpeg(ByteSource& source, std::uint64_t memoryLimit);
void EncodeJpeg(RasterImage& picture, ByteSink& sink, int quality = kJpegQuality);

}  // namespace marquelle
