#include "jpeg/jpeg_codec.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "jpeg/jpeg_transcoder.h"
#include "jpeg/markers.h"
#include "support/jpeg_fixtures.h"

namespace marquelle {
namespace {

using testing::Bytes;
using testing::MakeJpeg;

TEST(JpegError, SaysLibjpegsReasonWithItsNumber) {
  const Bytes onlyStart = {kMarkerPrefix, kMarkerStartOfImage};
  MemorySource source(onlyStart);
  try {
    JpegDecoder decoder(source, std::uint64_t{1} << 20);
    ADD_FAILURE() << "no error";
  } catch (const JpegError& error) {
    // Every caller (the command line, the wizard's error box) shows this one text.
    EXPECT_STREQ(error.what(), "JPEG error #51 (JPEG datastream contains no image)");
    EXPECT_EQ(error.messageCode(), 51);
    EXPECT_EQ(error.detail(), "JPEG datastream contains no image");
  }
}

class FailingSink final : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t>) override { throw std::runtime_error("disk full"); }
};

class FailingSource final : public ByteSource {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { throw std::runtime_error("read error"); }
};

// The error raised from libjpeg's callbacks arrives as it was, and once it is handled no exception
// is left active (one left behind would be rethrown by a later bare `throw;` and is never freed).
TEST(JpegCodec, ACallbackFailureLeavesNoExceptionActive) {
  const auto encode = [] {
    FailingSink sink;
    RasterImage picture(64, 64, PixelFormat::Rgb24);
    EncodeJpeg(picture, sink);
  };
  const auto decode = [] {
    FailingSource source;
    DecodeJpeg(source, std::uint64_t{1} << 20);
  };
  for (const auto& [name, run, message] :
       {std::tuple{"write", +encode, "disk full"}, {"read", +decode, "read error"}}) {
    SCOPED_TRACE(name);
    try {
      run();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), message);
    }
    EXPECT_EQ(std::current_exception(), nullptr);
    EXPECT_EQ(std::uncaught_exceptions(), 0);
  }
}

// Offsets of the start-of-scan markers of a JPEG, and of its end-of-image marker.
std::vector<std::size_t> ScanStarts(const Bytes& jpeg, std::size_t& end) {
  std::vector<std::size_t> scans;
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] != 0xFF) continue;
    if (jpeg[at + 1] == kMarkerStartOfScan) scans.push_back(at);
    if (jpeg[at + 1] == kMarkerEndOfImage) end = at;
  }
  return scans;
}

// A small progressive JPEG whose last scan (with the tables in force for it) comes `repeats`
// more times: the shape of a file that repeats scans to cost time.
Bytes WithLastScanRepeated(int repeats) {
  Bytes jpeg = MakeJpeg({.width = 64, .height = 64, .progressive = true});
  std::size_t end = 0;
  const std::vector<std::size_t> scans = ScanStarts(jpeg, end);
  const Bytes last(jpeg.begin() + static_cast<std::ptrdiff_t>(scans.back()),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  Bytes repeated(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 0; i < repeats; ++i) repeated.insert(repeated.end(), last.begin(), last.end());
  repeated.insert(repeated.end(), {kMarkerPrefix, kMarkerEndOfImage});
  return repeated;
}

TEST(JpegDecoder, RefusesAPictureOfTooManyScans) {
  std::size_t end = 0;
  const int ownScans =
      static_cast<int>(ScanStarts(MakeJpeg({.width = 64, .height = 64, .progressive = true}), end).size());
  ASSERT_EQ(ownScans, 10);

  const Bytes atTheLimit = WithLastScanRepeated(kMostScans - ownScans);
  MemorySource fine(atTheLimit);
  EXPECT_EQ(DecodeJpeg(fine, std::uint64_t{1} << 20).width(), 64);

  const Bytes beyond = WithLastScanRepeated(1000);
  MemorySource refused(beyond);
  try {
    DecodeJpeg(refused, std::uint64_t{1} << 20);
    ADD_FAILURE() << "no error";
  } catch (const UnsupportedPictureError& error) {
    EXPECT_NE(std::string(error.what()).find("more than 200 scans"), std::string::npos) << error.what();
  }
  EXPECT_EQ(std::current_exception(), nullptr);
}

// A picture of one scan per component that ends after its first scan: the other components'
// coefficients were never written. The reading is refused, and a call that goes on regardless meets
// libjpeg's own refusal as an exception: a libjpeg error never jumps into a frame that has returned.
TEST(JpegTranscoder, RefusesAPictureWhoseComponentsWereNotAllCodedAndStaysGuarded) {
  Bytes jpeg = MakeJpeg({.width = 64, .height = 64, .scanPerComponent = true, .hSampling = 1, .vSampling = 1});
  std::size_t end = 0;
  const std::vector<std::size_t> scans = ScanStarts(jpeg, end);
  ASSERT_EQ(scans.size(), 3u);
  jpeg.resize(scans[1]);
  jpeg.insert(jpeg.end(), {kMarkerPrefix, kMarkerEndOfImage});

  MemorySource source(jpeg);
  JpegTranscoder transcoder(source, std::uint64_t{1} << 24);
  EXPECT_THROW(transcoder.ReadCoefficients(), JpegError);
  RasterImage rows(64, 64, PixelFormat::Rgb24);
  EXPECT_THROW(transcoder.ReplaceBlocks({0, 16, 64, 32}, rows.View()), JpegError);
  EXPECT_EQ(std::current_exception(), nullptr);
}

// The preview asks for a picture at least as large as the square it fills: the decoder picks the
// smallest eighth that still gives it, and the reduced rows show the same picture.
TEST(JpegDecoder, ReducesToTheSmallestEighthThatCoversTheSizeAskedFor) {
  const struct {
    int photoWidth, photoHeight;
    int coverWidth, coverHeight;
    int width, height;  // of the reduced picture
  } cases[] = {
      {2000, 1000, 329, 165, 500, 250},  // 1/8 gives 250 x 125
      {333, 217, 100, 65, 125, 82},      // 3/8, rounded up as libjpeg does
      {800, 96, 100, 12, 100, 12},       // 1/8
      {160, 120, 160, 120, 160, 120},    // the full size
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.photoWidth) + "x" + std::to_string(test.photoHeight));
    // Red grows to the right, green downwards.
    RasterImage gradient(test.photoWidth, test.photoHeight, PixelFormat::Rgb24);
    for (int y = 0; y < test.photoHeight; ++y) {
      for (int x = 0; x < test.photoWidth; ++x) {
        std::uint8_t* pixel = gradient.Row(y) + x * 3;
        pixel[0] = static_cast<std::uint8_t>(x * 255 / test.photoWidth);
        pixel[1] = static_cast<std::uint8_t>(y * 255 / test.photoHeight);
        pixel[2] = 128;
      }
    }
    MemorySink jpeg;
    EncodeJpeg(gradient, jpeg);

    MemorySource source(jpeg.bytes());
    JpegDecoder decoder(source, std::uint64_t{1} << 28);
    decoder.ReduceToCover(test.coverWidth, test.coverHeight);
    ASSERT_EQ(decoder.outputWidth(), test.width);
    ASSERT_EQ(decoder.outputHeight(), test.height);
    EXPECT_EQ(decoder.header().width, test.photoWidth);  // the photo's own size stays
    RasterImage reduced(test.width, test.height, PixelFormat::Rgb24);
    decoder.ReadRows(reduced.View());
    decoder.Finish();
    for (const auto& [x, y] : {std::pair{test.width / 4, test.height / 2}, {test.width / 2, test.height / 4}}) {
      const std::uint8_t* pixel = reduced.Row(y) + x * 3;
      EXPECT_NEAR(pixel[0], (x + 0.5) * 255 / test.width, 6) << x << "," << y;
      EXPECT_NEAR(pixel[1], (y + 0.5) * 255 / test.height, 6) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace marquelle
