/*
 * Decodes and encodes JPEGs through libjpeg in runs of rows, with each libjpeg object kept in a
 * private State and its calls run through Guard. The decoder takes its settings in the
 * constructor, may be rescaled by ReduceToCover, and starts decompressing at the first ReadRows;
 * from then on `nextRow` makes the bands follow one another without gaps. The encoder starts
 * compressing in its constructor and takes rows in the order they are given. On both sides Finish
 * comes after the last row.
 */
#include "jpeg/jpeg_codec.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "jpeg/libjpeg_objects.h"

namespace marquelle {

// `started` closes the time in which the scale may change; `nextRow` counts rows of the output
// picture, which may be the reduced one.
struct JpegDecoder::State {
  Decompressor photo;
  bool started = false;
  unsigned nextRow = 0;

  State(ByteSource& source, std::uint64_t memoryLimit) : photo(source, memoryLimit) {}
};

JpegDecoder::JpegDecoder(ByteSource& source, std::uint64_t memoryLimit)
    : state_(std::make_unique<State>(source, memoryLimit)) {
  Decompressor& photo = state_->photo;
  jpeg_decompress_struct& info = photo.info();
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.buffered_image = FALSE;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      header_.format = PixelFormat::Grey8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // Printing inks have no one true RGB; a re-encoded photo would come out with other colours.
      throw UnsupportedPictureError("CMYK photos are not supported: re-encoding would change their colours");
    default: info.out_color_space = JCS_RGB; break;
  }
  header_.width = static_cast<int>(info.image_width);
  header_.height = static_cast<int>(info.image_height);
  outputWidth_ = header_.width;
  outputHeight_ = header_.height;
  photo.Guard([&] { header_.multipleScans = jpeg_has_multiple_scans(&info); });
  // Only the coefficient buffer grows with the picture's height, and only a multi-scan picture
  // needs it; the row buffers depend on the width alone.
  header_.workingBytes = (header_.multipleScans ? CoefficientBufferBytes(info) : 0) +
                         std::uint64_t{info.image_width} * kWorkingBytesPerColumn;
}

JpegDecoder::~JpegDecoder() = default;

void JpegDecoder::ReduceToCover(int width, int height) {
  State& state = *state_;
  jpeg_decompress_struct& info = state.photo.info();
  if (state.started) throw std::logic_error("JpegDecoder: the scale is set before the first rows are read");
  // libjpeg's own rounding of a scaled side: up, so that no column or row of the picture is lost.
  const auto scaled = [](JDIMENSION side, int eighths) {
    // Widened to 64 bits before multiplying, so a large side cannot overflow. A side of 1001 at
    // 3/8 gives (3003 + 7) / 8 = 376.
    return (std::uint64_t{side} * static_cast<unsigned>(eighths) + 7) / 8;
  };
  int eighths = 1;
  // To cover 900 x 700 from 4000 x 3000, 1/8 gives 500 x 375, too small, and 2/8 gives 1000 x 750,
  // so the loop stops at 2. A request larger than the picture ends at 8/8, never enlarged.
  // Negative sides count as 0, since as unsigned values they would be huge.
  while (eighths < 8 && (scaled(info.image_width, eighths) < static_cast<std::uint64_t>(std::max(width, 0)) ||
                         scaled(info.image_height, eighths) < static_cast<std::uint64_t>(std::max(height, 0)))) {
    ++eighths;
  }
  info.scale_num = static_cast<unsigned>(eighths);
  info.scale_denom = 8;
  // The output size is taken from libjpeg, so that the check in ReadRows agrees with the rows it
  // will deliver.
  state.photo.Guard([&] { jpeg_calc_output_dimensions(&info); });
  outputWidth_ = static_cast<int>(info.output_width);
  outputHeight_ = static_cast<int>(info.output_height);
}

void JpegDecoder::ReadRows(const RasterView& band) {
  State& state = *state_;
  jpeg_decompress_struct& info = state.photo.info();
  if (band.format != header_.format || band.width != outputWidth_ || band.top != static_cast<int>(state.nextRow) ||
      band.top + band.rowCount > outputHeight_) {
    throw std::invalid_argument("JpegDecoder: band does not follow the rows read so far");
  }
  // Started here rather than in the constructor, because libjpeg fixes the output scale when
  // decompression starts.
  if (!state.started) {
    // For a progressive photo this decodes all of its scans into the coefficient buffer.
    state.photo.Guard([&] { jpeg_start_decompress(&info); });
    state.started = true;
  }
  for (int row = 0; row < band.rowCount;) {
    JSAMPROW rows[16];
    const int wanted = std::min(band.rowCount - row, 16);
    for (int index = 0; index < wanted; ++index) rows[index] = band.Row(band.top + row + index);
    JDIMENSION read = 0;
    // libjpeg may return fewer rows than asked for, so the loop moves on by `read` and asks again
    // for the rest.
    state.photo.Guard([&] { read = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(wanted)); });
    // Without this, a call that gives nothing would leave `row` where it is and the loop would
    // never end.
    if (read == 0) throw std::logic_error("JpegDecoder: libjpeg returned no rows");
    row += static_cast<int>(read);
  }
  state.nextRow += static_cast<unsigned>(band.rowCount);
}

void JpegDecoder::ReadBands(int rowCount, const std::function<void(const RasterView&)>& each) {
  if (rowCount <= 0) return;
  // One buffer serves all the bands, so the pixels handed to `each` are overwritten by the next
  // band. For 40 rows from row 16, the bands start at 16, 32 and 48 and hold 16, 16 and 8 rows.
  RasterImage band(outputWidth_, std::min(kBandRows, rowCount), header_.format);
  // Taken once before the loop, since ReadRows moves `nextRow` on.
  const int first = static_cast<int>(state_->nextRow);
  for (int top = first; top < first + rowCount; top += band.height()) {
    RasterView rows = band.View();
    rows.top = top;
    rows.rowCount = std::min(band.height(), first + rowCount - top);
    ReadRows(rows);
    each(rows);
  }
}

RasterImage JpegDecoder::ReadPicture() {
  RasterImage picture(outputWidth_, outputHeight_, header_.format);
  ReadRows(picture.View());
  Finish();
  return picture;
}

// libjpeg treats finishing before all the output rows are read as a fatal error.
void JpegDecoder::Finish() {
  state_->photo.Guard([&] { jpeg_finish_decompress(&state_->photo.info()); });
}

std::uint64_t JpegDecoder::BytesConsumed() const { return state_->photo.BytesConsumed(); }

struct JpegEncoder::State {
  Compressor out;
  std::vector<JSAMPLE> rgbRow;  // grey rows widened to RGB

  explicit State(ByteSink& sink) : out(sink) {}
};

JpegEncoder::JpegEncoder(ByteSink& sink, int width, int height, int quality) : state_(std::make_unique<State>(sink)) {
  State& state = *state_;
  state.rgbRow.resize(static_cast<std::size_t>(width) * 3);
  jpeg_compress_struct& info = state.out.info();
  state.out.Guard([&] {
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also set a quality
    // of their own, so jpeg_set_quality must follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
  });
}

JpegEncoder::~JpegEncoder() = default;

// `band.top` only addresses the band's own rows: where they land in the output depends on the
// order of calls. A grey band must be no wider than the width given to the constructor, which
// sized `rgbRow`.
void JpegEncoder::WriteRows(const RasterView& band) {
  State& state = *state_;
  for (int row = 0; row < band.rowCount;) {
    JSAMPROW rows[16];
    const bool widen = band.format == PixelFormat::Grey8;
    // Grey rows go one at a time because `rgbRow` has room for a single widened row.
    const int count = widen ? 1 : std::min(band.rowCount - row, 16);
    for (int index = 0; index < count; ++index) rows[index] = band.Row(band.top + row + index);
    if (widen) {
      const std::uint8_t* grey = rows[0];
      for (int x = 0; x < band.width; ++x) {
        state.rgbRow[x * 3] = state.rgbRow[x * 3 + 1] = state.rgbRow[x * 3 + 2] = grey[x];
      }
      rows[0] = state.rgbRow.data();
    }
    state.out.Guard([&] { jpeg_write_scanlines(&state.out.info(), rows, static_cast<JDIMENSION>(count)); });
    row += count;
  }
}

// Must follow the last row: libjpeg raises an error if fewer rows than the image height were
// written.
void JpegEncoder::Finish() {
  state_->out.Guard([&] { jpeg_finish_compress(&state_->out.info()); });
}

RasterImage DecodeJpeg(ByteSource& source, std::uint64_t memoryLimit) {
  JpegDecoder decoder(source, memoryLimit);
  return decoder.ReadPicture();
}

void EncodeJpeg(RasterImage& picture, ByteSink& sink, int quality) {
  JpegEncoder encoder(sink, picture.width(), picture.height(), quality);
  encoder.WriteRows(picture.View());
  encoder.Finish();
}

}  // namespace marquelle
