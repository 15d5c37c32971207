// The scan splicer on its own: with no block changed, a spliced photo is the photo itself, bit
// for bit, whichever way the rest of the scan is carried.

#include "jpeg/scan_splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "jpeg/markers.h"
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
  auto opened = ScanSplicer::Open(first);
  if (!std::holds_alternative<std::unique_ptr<ScanSplicer>>(opened)) return {};
  ScanSplicer* splicer = std::get<std::unique_ptr<ScanSplicer>>(opened).get();
  const ScanSplicer::Band band{.first = from, .last = last, .left = 0, .right = 1, .bottom = last + 1};
  EXPECT_EQ(splicer->ReadThrough(band, std::uint64_t{1} << 30), std::nullopt);
  EXPECT_TRUE(splicer->CanCode());
  if (align) splicer->AlignTail([](int, int, int, int) { return 0.0; });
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
  PhotoShape progressive, arithmetic, cmyk, perComponent;
  progressive.progressive = true;
  arithmetic.arithmetic = true;
  cmyk.components = 4;
  perComponent.scanPerComponent = true;
  const std::pair<PhotoShape, SpliceRefusal> cases[] = {
      {progressive, SpliceRefusal::Progressive},
      {arithmetic, SpliceRefusal::Arithmetic},
      {cmyk, SpliceRefusal::Components},
      {perComponent, SpliceRefusal::SeveralScans},
  };
  for (const auto& [shape, refusal] : cases) {
    const Bytes photo = testing::MakeJpeg(shape);
    MemorySource source(photo);
    const auto opened = ScanSplicer::Open(source);
    ASSERT_TRUE(std::holds_alternative<SpliceRefusal>(opened));
    EXPECT_EQ(std::get<SpliceRefusal>(opened), refusal) << SpliceRefusalText(refusal);
  }
}

// The photo's first Huffman table (the DC table of slot 0, the standard one) changed by `change`,
// which gets the table's 16 counts and then its symbols.
Bytes WithFirstTableChanged(Bytes photo, void (*change)(std::uint8_t* counts)) {
  const Bytes marker = {kMarkerPrefix, kMarkerHuffmanTables};
  const auto at = std::search(photo.begin(), photo.end(), marker.begin(), marker.end());
  EXPECT_EQ(at[4], 0x00);
  change(&*(at + 5));
  return photo;
}

// Tables libjpeg would refuse or read in its own way: not for the splice to code with.
TEST(ScanSplicer, TurnsDownHuffmanTablesThatBreakTheRules) {
  const Bytes photo = testing::MakeJpeg(PhotoShape{});
  const std::pair<Bytes, SpliceRefusal> cases[] = {
      // Its 9-bit code moved to 8 bits: 11111111.
      {WithFirstTableChanged(photo, [](std::uint8_t* counts) { ++counts[7], --counts[8]; }),
       SpliceRefusal::AllOnesCode},
      {WithFirstTableChanged(photo, [](std::uint8_t* counts) { counts[16 + 1] = 0; }), SpliceRefusal::DuplicateSymbol},
  };
  for (const auto& [changed, refusal] : cases) {
    MemorySource source(changed);
    const auto opened = ScanSplicer::Open(source);
    ASSERT_TRUE(std::holds_alternative<SpliceRefusal>(opened));
    EXPECT_EQ(std::get<SpliceRefusal>(opened), refusal) << SpliceRefusalText(refusal);
  }
}

// Each step follows the one before it: the band is coded only once CanCode found every code, and
// only held blocks are handed out.
TEST(ScanSplicer, RefusesStepsOutOfTurn) {
  const Bytes photo = testing::MakeJpeg(PhotoShape{});
  MemorySource first(photo), again(photo);
  auto opened = ScanSplicer::Open(first);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ScanSplicer>>(opened));
  ScanSplicer& splicer = *std::get<std::unique_ptr<ScanSplicer>>(opened);
  const ScanSplicer::Band band{.first = 1, .last = 2, .left = 0, .right = 1, .bottom = 2};
  const auto cost = [](int, int, int, int) { return 0.0; };
  MemorySink sink;
  EXPECT_THROW(splicer.CanCode(), std::logic_error);
  EXPECT_THROW(splicer.HeldBlock(0, 0, 0), std::logic_error);
  ASSERT_EQ(splicer.ReadThrough(band, std::uint64_t{1} << 30), std::nullopt);
  EXPECT_THROW(splicer.ReadThrough(band, std::uint64_t{1} << 30), std::logic_error);
  EXPECT_THROW(splicer.AlignTail(cost), std::logic_error);
  EXPECT_THROW(splicer.Write(again, sink), std::logic_error);
  EXPECT_NE(splicer.HeldBlock(0, 0, 0), nullptr);
  EXPECT_THROW(splicer.HeldBlock(0, 0, (band.last + 1) * 2), std::logic_error);
  EXPECT_TRUE(splicer.CanCode());
  splicer.Write(again, sink);
  EXPECT_EQ(sink.bytes(), photo);
  EXPECT_THROW(splicer.Write(again, sink), std::logic_error);
}

}  // namespace
}  // namespace marquelle
