#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace marquelle {
namespace {

constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

const std::vector<std::uint8_t> kData = {'0', '1', '2', '3', '4', '5', 'a', 'b'};

// Values whose offsets point anywhere are shown as far as they lie in the data: the range is
// cut at both ends, and no size or offset wraps round into the data.
TEST(ByteReader, ClipsARangeToTheData) {
  const ByteReader reader(kData, false);
  // clang-format off
  const struct {
    std::int64_t offset;
    std::uint64_t size;
    std::string clipped;
    bool contained;
  } cases[] = {
      {2,   3,     "234",      true},
      {0,   8,     "012345ab", true},
      {8,   0,     "",         true},
      {-2,  4,     "01",       false},
      {-10, 4,     "",         false},
      {6,   10,    "ab",       false},
      {8,   1,     "",         false},
      {100, 4,     "",         false},
      {3,   kHuge, "345ab",    false},
  };
  // clang-format on
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.offset) + ", " + std::to_string(test.size));
    const std::span<const std::uint8_t> clipped = reader.Clipped(test.offset, test.size);
    EXPECT_EQ(std::string(clipped.begin(), clipped.end()), test.clipped);
    EXPECT_EQ(reader.Contains(test.offset, test.size), test.contained);
  }
}

TEST(ByteReader, ReadsOnlyWhatLiesInTheData) {
  const ByteReader reader(kData, true);
  EXPECT_EQ(reader.Byte(7), 'b');
  EXPECT_EQ(reader.Bytes(4, 4).size(), 4u);
  EXPECT_TRUE(reader.HoldsAt(6, "ab"));
  EXPECT_FALSE(reader.HoldsAt(7, "ab"));
  EXPECT_FALSE(reader.HoldsAt(kHuge, "a"));
  EXPECT_THROW(reader.Byte(8), DecodingError);
  EXPECT_THROW(reader.Bytes(1, kHuge), DecodingError);
  try {
    reader.Bytes(5, 4);
    ADD_FAILURE() << "no failure";
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "read of 4 bytes at offset 5 outside a buffer of 8");
  }
}

}  // namespace
}  // namespace marquelle
