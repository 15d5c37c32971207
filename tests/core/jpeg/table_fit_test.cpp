// A stamped block brought within Huffman tables that lack some of the codes it needs: each
// coefficient the tables cannot code moves as little as the tables let it, and a block they
// cannot end is refused.

#include "jpeg/table_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jpeg/block_coding.h"

namespace marquelle {
namespace {

// A table with an 8-bit code for each of `symbols`.
HuffmanTable TableOf(const std::vector<std::uint8_t>& symbols) {
  std::array<std::uint8_t, 17> counts{};
  counts[8] = static_cast<std::uint8_t>(symbols.size());
  HuffmanTable table;
  EXPECT_EQ(table.Build(counts, symbols), std::nullopt);
  return table;
}

using Zigzag = std::vector<std::pair<int, short>>;  // (zigzag index, value) of the non-zero ones

std::array<short, 64> BlockOf(const Zigzag& coefficients) {
  std::array<short, 64> block{};
  for (const auto& [k, value] : coefficients) block[kNatural[static_cast<std::size_t>(k)]] = value;
  return block;
}

std::array<int, 64> Steps(int all, const Zigzag& others = {}) {
  std::array<int, 64> steps;
  steps.fill(all);
  for (const auto& [k, step] : others) steps[kNatural[static_cast<std::size_t>(k)]] = step;
  return steps;
}

TEST(FitAcToTable, MovesEachCoefficientTheTablesCannotCodeAsLittleAsTheyLet) {
  const struct {
    std::string name;
    std::vector<std::uint8_t> symbols;
    Zigzag block;
    std::array<int, 64> steps;
    Zigzag fitted;
    bool fits;
  } cases[] = {
      {"codes it has: unchanged", {0x00, 0x02}, {{1, 3}}, Steps(1), {{1, 3}}, true},
      // 3 is of size 2, which has no code: 4 (size 3) is nearer than 1 (size 1).
      {"the nearest size with a code", {0x00, 0x01, 0x03}, {{1, -3}}, Steps(1), {{1, -4}}, true},
      {"a smaller size", {0x00, 0x01}, {{1, 6}}, Steps(1), {{1, 1}}, true},
      // Run 2 then a 1 has no code; runs 0 and 1 have: the first zero made 1 moves the block by
      // a step of 1, dropping the coefficient by its step of 10.
      {"a run split by a 1", {0x00, 0x01, 0x11}, {{3, 1}}, Steps(1, {{3, 10}}), {{1, 1}, {3, 1}}, true},
      {"dropped when that moves least", {0x00, 0x01, 0x11}, {{3, 1}}, Steps(10, {{3, 1}}), {}, true},
      {"dropped when nothing codes it", {0x00}, {{5, 7}}, Steps(1), {}, true},
      // Without ZRL no run of sixteen or more can stand before a coefficient.
      {"a run of sixteen without ZRL", {0x00, 0x01}, {{1, 1}, {20, 1}}, Steps(1), {{1, 1}}, true},
      {"with ZRL", {0x00, 0x01, 0x31, 0xF0}, {{1, 1}, {21, 1}}, Steps(1), {{1, 1}, {21, 1}}, true},
      // The zeros after the last coefficient need an end of block.
      {"no end of block", {0x01}, {{1, 1}}, Steps(1), {{1, 1}}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::array<short, 64> block = BlockOf(test.block);
    bool changed = false;
    EXPECT_EQ(FitAcToTable(block.data(), TableOf(test.symbols), test.steps, changed), test.fits);
    EXPECT_EQ(block, BlockOf(test.fitted));
    EXPECT_EQ(changed, test.block != test.fitted);
  }
}

// A block whose every coefficient is non-zero needs no end of block.
TEST(FitAcToTable, AFullBlockNeedsNoEndOfBlock) {
  std::array<short, 64> block;
  block.fill(1);
  bool changed = false;
  EXPECT_TRUE(FitAcToTable(block.data(), TableOf({0x01}), Steps(1), changed));
  EXPECT_FALSE(changed);
}

TEST(FitDcToTable, TakesTheNearestValueWhoseDifferencesBothSidesHaveCodes) {
  const struct {
    std::string name;
    std::vector<std::uint8_t> sizes;
    int wanted, before;
    std::optional<int> after;
    std::optional<int> fitted;
  } cases[] = {
      {"a size it has", {0, 3}, 5, 0, std::nullopt, 5},
      {"the nearest with a size it has", {0, 3}, 3, 0, std::nullopt, 4},
      {"from the block before", {0, 3}, 103, 100, std::nullopt, 104},
      // 6 and its neighbours 5 and 7 leave differences of size 1 or 2 to the block after.
      {"and to the block after", {0, 3}, 6, 0, 4, 4},
      {"none", {0}, 3, 0, 5, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FitDcToTable(test.wanted, test.before, test.after, TableOf(test.sizes)), test.fitted);
  }
}

}  // namespace
}  // namespace marquelle
