#pragma once

// The JPEG codec over the libjpeg API. libjpeg is used in this file only; its fatal errors come
// out as exceptions, its warnings are ignored.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "jpeg/scan_splice.h"
#include "platform/byte_stream.h"
#include "platform/geometry.h"
#include "platform/raster.h"

namespace marquelle {

// A fatal libjpeg error: "JPEG error #<code> (<libjpeg's text for it>)", e.g. "JPEG error #51
// (JPEG datastream contains no image)"; messageCode() and detail() give the two parts.
class JpegError : public std::runtime_error {
 public:
  JpegError(int messageCode, std::string detail);
  int messageCode() const { return messageCode_; }
  const std::string& detail() const { return detail_; }

 private:
  int messageCode_;
  std::string detail_;
};

// A JPEG the program reads but will not re-encode.
class UnsupportedPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// The most scans a picture may come in; the decoder refuses more with UnsupportedPictureError.
inline constexpr int kMostScans = 200;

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

// Rewrites a JPEG's picture changing only the blocks of one area, the way a lossless transcoder
// does: every quantised DCT coefficient outside the area's whole MCUs is kept exactly. The whole
// picture's coefficients are held in memory (workingBytes()). The output is a single-scan baseline
// JPEG with optimised Huffman tables and the photo's restart interval, whatever the photo's
// coding (progressive and arithmetic-coded photos too), and only the markers libjpeg writes for
// any picture (JFIF header, tables, frame, scan). Photos coded in other colour spaces than grey
// and YCbCr (CMYK, YCCK, RGB) are refused with UnsupportedPictureError.
class JpegBlockRewriter {
 public:
  // Reads the header. `memoryLimit` caps what libjpeg may allocate for the picture.
  JpegBlockRewriter(ByteSource& source, std::uint64_t memoryLimit);
  ~JpegBlockRewriter();
  JpegBlockRewriter(const JpegBlockRewriter&) = delete;
  JpegBlockRewriter& operator=(const JpegBlockRewriter&) = delete;
  struct State;

  // Width, height and format are those JpegDecoder gives; workingBytes counts the coefficients
  // held here plus what decoding the pixels of the area beside them needs.
  const JpegHeader& header() const { return header_; }

  // `area` grown to whole MCUs and clipped to the picture; empty for an empty area.
  Rect McuBox(const Rect& area) const;

  // The fast way, instead of the three calls below: writes the picture to `sink` with the blocks of
  // `box` (an McuBox) replaced by those of its pixels after `stamp` drew on them, working on the
  // entropy-coded data. The scan is copied as the photo has it up to the MCU rows of the box, those
  // rows (and the one after, whose first DC difference changes) are Huffman-coded again with the
  // photo's own tables, and the rest is copied on bit for bit; restart markers stay where they
  // were, and the photo's tables, frame and scan header are kept. `first` and `again` read the
  // photo from its first byte, the first to the end, the second up to the box. Only what must be
  // read is decoded: the scan up to the box's rows (with restart markers, from the interval they
  // start in), those rows, and, when the rest cannot follow byte for byte, the part after them
  // up to its first restart marker or the end. Damage there is refused with JpegError as libjpeg
  // words it; damage elsewhere is carried as the photo has it, since the stamp changes nothing
  // there. Returns why, having written nothing, for a photo it cannot take: not a single
  // sequential Huffman-coded scan of 8-bit samples, tables that lack a code the new blocks need,
  // damage before the rows after the box (the coefficients are then for ReadCoefficients to read,
  // or to refuse); nothing when spliced.
  std::optional<SpliceRefusal> Splice(const Rect& box, const std::function<void(const RasterView&)>& stamp,
                                      ByteSource& first, ByteSource& again, ByteSink& sink);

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
  // How many bytes of the source libjpeg has taken: after ReadCoefficients, where the bytes that
  // follow the picture's end-of-image marker start.
  std::uint64_t BytesConsumed() const;

 private:
  std::unique_ptr<State> state_;
  JpegHeader header_;
};

// Whole-picture helpers over the same decoder and encoder.
RasterImage DecodeJpeg(ByteSource& source, std::uint64_t memoryLimit);
void EncodeJpeg(RasterImage& picture, ByteSink& sink, int quality = kJpegQuality);

}  // namespace marquelle
