#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marquelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One number of each width, packed in both orders: the byte that comes first, and the number
// read back.
TEST(Bytes, PackAndUnpackEveryWidthInBothOrders) {
  const struct {
    std::uint64_t value;
    Bytes little;
  } cases[] = {
      {0xAB, {0xAB}},
      {0x1234, {0x34, 0x12}},
      {0x2A0000, {0x00, 0x00, 0x2A}},
      {0xFFFFFFFE, {0xFE, 0xFF, 0xFF, 0xFF}},
      {0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const auto& test : cases) {
    const Bytes big(test.little.rbegin(), test.little.rend());
    EXPECT_EQ(LoadLittleEndian(test.little), test.value);
    EXPECT_EQ(LoadBigEndian(big), test.value);

    Bytes stored(test.little.size());
    StoreLittleEndian(stored, test.value);
    EXPECT_EQ(stored, test.little);
    StoreBigEndian(stored, test.value);
    EXPECT_EQ(stored, big);

    Bytes appended{0xEE};
    AppendLittleEndian(appended, test.value, test.little.size());
    AppendBigEndian(appended, test.value, big.size());
    Bytes expected{0xEE};
    expected.insert(expected.end(), test.little.begin(), test.little.end());
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(appended, expected);
  }
}

// A run narrower than the number keeps its low bytes: a 16-bit unit of a 32-bit value.
TEST(Bytes, NarrowRunsKeepTheLowBytes) {
  Bytes two(2);
  StoreBigEndian(two, 0x12345678);
  EXPECT_EQ(two, (Bytes{0x56, 0x78}));
  std::string text = "L";
  AppendLittleEndian(text, 0x12345678, 2);
  EXPECT_EQ(text, "LxV");
}

}  // namespace
}  // namespace marquelle
