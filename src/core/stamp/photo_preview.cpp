#include "stamp/photo_preview.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "metadata/img_data.h"
#include "metadata/iptc.h"
#include "platform/files.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"
#include "stamp/text_template.h"

namespace marquelle {

namespace {

// Rows decoded at a time: the reduced picture is averaged as it streams in, so not even the
// decoder's reduced picture is held whole.

// The first of `from` pixels that falls to pixel `index` of `to`, when `to` pixels split `from`
// into runs of whole pixels as even as they come.
int FirstOfRun(int index, int from, int to) { return static_cast<int>(std::int64_t{index} * from / to); }

// Averages a picture, given row by row, down to a smaller size: each pixel of the result is the
// rounded mean of the block of pixels that falls to it.
class AreaReducer {
 public:
  AreaReducer(PixelSize from, PixelSize to, PixelFormat format)
      : from_(from),
        channels_(BytesPerPixel(format)),
        result_(to.width, to.height, format),
        columnOf_(static_cast<std::size_t>(from.width)),
        columns_(static_cast<std::size_t>(to.width)),
        sums_(static_cast<std::size_t>(to.width) * channels_) {
    for (int x = 0; x < to.width; ++x) {
      for (int column = FirstOfRun(x, from.width, to.width); column < FirstOfRun(x + 1, from.width, to.width);
           ++column) {
        columnOf_[column] = x;
        ++columns_[x];
      }
    }
  }

  void AddRow(const std::uint8_t* pixels) {
    for (int column = 0; column < from_.width; ++column) {
      std::uint32_t* sum = &sums_[static_cast<std::size_t>(columnOf_[column]) * channels_];
      for (int channel = 0; channel < channels_; ++channel) sum[channel] += pixels[column * channels_ + channel];
    }
    ++rowsSummed_;
    ++rowsRead_;
    if (rowsRead_ < FirstOfRun(row_ + 1, from_.height, result_.height())) return;
    std::uint8_t* out = result_.Row(row_);
    for (int x = 0; x < result_.width(); ++x) {
      const std::uint32_t count = columns_[x] * rowsSummed_;
      for (int channel = 0; channel < channels_; ++channel) {
        std::uint32_t& sum = sums_[static_cast<std::size_t>(x) * channels_ + channel];
        out[x * channels_ + channel] = static_cast<std::uint8_t>((sum + count / 2) / count);
        sum = 0;
      }
    }
    rowsSummed_ = 0;
    ++row_;
  }

  RasterImage Take() { return std::move(result_); }

 private:
  PixelSize from_;
  int channels_;
  RasterImage result_;
  std::vector<int> columnOf_;           // the result's column each column adds to
  std::vector<std::uint32_t> columns_;  // how many columns add to each of the result's
  std::vector<std::uint32_t> sums_;     // of the result's row under way
  std::uint32_t rowsSummed_ = 0;
  int rowsRead_ = 0;
  int row_ = 0;  // the result's row under way
};

// The picture a viewer shows of the stored grid `stored` with this orientation.
RasterImage Turned(const RasterImage& stored, Orientation orientation) {
  if (orientation == Orientation::Normal) return stored;
  const PixelSize storedSize{stored.width(), stored.height()};
  const PixelSize shown = DisplayedSize(orientation, storedSize);
  const int bytes = BytesPerPixel(stored.format());
  RasterImage upright(shown.width, shown.height, stored.format());
  for (int y = 0; y < shown.height; ++y) {
    std::uint8_t* out = upright.Row(y);
    for (int x = 0; x < shown.width; ++x) {
      const PixelPoint from = StoredPixel(orientation, storedSize, {x, y});
      std::copy_n(stored.Row(from.y) + from.x * bytes, bytes, out + x * bytes);
    }
  }
  return upright;
}

}  // namespace

PixelSize FitInSquare(PixelSize picture, int size) {
  const int longer = std::max(picture.width, picture.height);
  if (longer <= size) return picture;
  const auto side = [&](int length) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * size / longer)));
  };
  return {side(picture.width), side(picture.height)};
}

PhotoPreview::PhotoPreview(const std::string& path, int size)
    : path_(path),
      size_(size),
      // The orientation, and the tags a text's fields are filled from, as a stamp reads them.
      metadata_(std::make_unique<TimgData>(255)) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw FileError("cannot open", path, errno);
  FileSource sections(file.get(), path);
  metadata_->ReadOpenJpeg(path, sections);
  if (metadata_->iptcInfo) metadata_->iptcInfo->ParseIptcSection(metadata_->IptcBlock());

  FileSource source(file.get(), path);
  JpegDecoder decoder(source, kPhotoMemoryLimit);
  const JpegHeader& header = decoder.header();
  if (header.workingBytes > kPhotoMemoryLimit) {
    throw PictureTooLargeError(path, header.width, header.height, header.workingBytes);
  }
  full_ = {header.width, header.height};
  const PixelSize target = FitInSquare(full_, size);
  decoder.ReduceToCover(target.width, target.height);
  const PixelSize decoded{decoder.outputWidth(), decoder.outputHeight()};
  AreaReducer reducer(decoded, {std::min(target.width, decoded.width), std::min(target.height, decoded.height)},
                      header.format);
  decoder.ReadBands(decoded.height, [&](const RasterView& rows) {
    for (int y = rows.top; y < rows.top + rows.rowCount; ++y) reducer.AddRow(rows.Row(y));
  });
  // Not finished: whatever follows the last row (a motion-photo video) is no business of a preview.
  reduced_ = reducer.Take();
}

PhotoPreview::~PhotoPreview() = default;

double PhotoPreview::Scale() const {
  return static_cast<double>(std::max(reduced_.width(), reduced_.height())) / std::max(full_.width, full_.height);
}

RasterImage PhotoPreview::Picture(const StampSettings& settings) const {
  return Turned(reduced_, StampOrientation(settings, metadata_.get()));
}

RasterImage PhotoPreview::StampedPicture(const StampSettings& settings) const {
  RasterImage picture = Picture(settings);
  StampSettings scaled = ScaledStampSettings(settings, Scale());
  if (settings.FillFields) {
    scaled.Text = FillTemplate(settings.Text, *metadata_, std::filesystem::path(path_).filename().string()).text;
  }
  const StampPlan plan(scaled, picture.width(), picture.height());
  plan.Apply(picture.View());
  return picture;
}

RasterImage PhotoPreview::Render(const StampSettings& settings) const { return Framed(StampedPicture(settings)); }

RasterImage PhotoPreview::RenderUnstamped(const StampSettings& settings) const { return Framed(Picture(settings)); }

RasterImage PhotoPreview::Framed(const RasterImage& picture) const {
  RasterImage square(size_, size_, PixelFormat::Rgb24);
  FillRect(square.View(), {0, 0, size_, size_}, kPreviewGround);
  const int left = (size_ - picture.width()) / 2;
  const int top = (size_ - picture.height()) / 2;
  const bool grey = picture.format() == PixelFormat::Grey8;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* in = picture.Row(y);
    std::uint8_t* out = square.Row(top + y) + left * 3;
    if (!grey) {
      std::copy_n(in, picture.width() * 3, out);
      continue;
    }
    for (int x = 0; x < picture.width(); ++x) out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = in[x];
  }
  return square;
}

}  // namespace marquelle
