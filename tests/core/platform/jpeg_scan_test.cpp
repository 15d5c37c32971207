// The scan splicer on its own: with no block changed, a spliced photo is the photo itself, bit
// for bit, whichever way the rest of the scan is carried.

#include "platform/jpeg_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"

namespace marquelle {
namespace {

using testing::Bytes;
using testing::PhotoShape;

struct Case {
  std::string name;
  PhotoShape shape;
};

PhotoShape Shape(int width, int height, int h, int v, int components, int restartInterval, bool optimized) {
  PhotoShape shape = testing::Shape(width, height, h, v, components);
  shape.restartInterval = restartInterval;
  shape.optimizedTables = optimized;
  return shape;
}

// Splices rows `from` to `last` coded again from their own blocks; `align` has the rest copied as
// bytes (else bit-shifted and decoded to its end).
Bytes Splice(const Bytes& photo, int from, int last, bool align) {
  MemorySource first(photo), again(photo);
  std::unique_ptr<ScanSplicer> splicer = ScanSplicer::Open(first);
  if (!splicer) return {};
  EXPECT_TRUE(splicer->ReadThrough(std::max(0, from - 1), from, last, std::uint64_t{1} << 30));
  EXPECT_TRUE(splicer->CanCode());
  if (align) splicer->AlignTail(0, 1, from, last + 1, [](int, int, int, int) { return 0.0; });
  MemorySink sink;
  splicer->Write(again, sink);
  EXPECT_EQ(splicer->BytesConsumed(), photo.size());
  return sink.bytes();
}

class ScanSplice : public ::testing::TestWithParam<Case> {};

TEST_P(ScanSplice, CodesUnchangedRowsBackIntoTheSameBytes) {
  const Bytes photo = testing::MakeJpeg(GetParam().shape);
  const int mcuHeight = 8 * GetParam().shape.vSampling;
  const int rows = (GetParam().shape.height + mcuHeight - 1) / mcuHeight;
  struct Band {
    int from, last;
  };
  for (const Band band : {Band{0, 0}, Band{1, 2}, Band{rows / 2, rows / 2 + 1}, Band{rows - 2, rows - 1}}) {
    for (const bool align : {false, true}) {
      SCOPED_TRACE(std::to_string(band.from) + "-" + std::to_string(band.last) + (align ? " aligned" : " shifted"));
      EXPECT_EQ(Splice(photo, band.from, band.last, align), photo);
    }
  }
}

std::vector<Case> Cases() {
  return {
      {"yuv420", Shape(203, 150, 2, 2, 3, 0, false)},
      {"yuv444_optimised", Shape(203, 150, 1, 1, 3, 0, true)},
      {"yuv422_restarts", Shape(203, 150, 2, 1, 3, 7, false)},
      {"grey_restarts", Shape(203, 150, 1, 1, 1, 5, true)},
  };
}

INSTANTIATE_TEST_SUITE_P(Photos, ScanSplice, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Not spliced: left for a transcoder to take.
TEST(ScanSplicer, TurnsDownProgressiveArithmeticAndCmykPhotos) {
  PhotoShape progressive, arithmetic, cmyk;
  progressive.progressive = true;
  arithmetic.arithmetic = true;
  cmyk.components = 4;
  for (const PhotoShape& shape : {progressive, arithmetic, cmyk}) {
    const Bytes photo = testing::MakeJpeg(shape);
    MemorySource source(photo);
    EXPECT_EQ(ScanSplicer::Open(source), nullptr);
  }
}

}  // namespace
}  // namespace marquelle
