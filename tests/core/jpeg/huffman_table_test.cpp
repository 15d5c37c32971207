// Huffman tables built from a DHT segment's counts and symbols: the standard's example tables
// give the codes the standard lists for them, and malformed tables are refused with their reason.

#include "jpeg/huffman_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marquelle {
namespace {

struct Table {
  std::array<std::uint8_t, 17> counts;  // counts[0] unused
  std::vector<std::uint8_t> symbols;
};

// The example tables of T.81 K.3 (K.3.1 and K.3.2): luminance and chrominance, DC and AC.
const Table kDcLuminance = {{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const Table kDcChrominance = {{0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
// clang-format off
const Table kAcLuminance = {
    {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
     0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
     0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
     0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
     0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
     0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
     0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
     0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
     0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
     0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
     0xF9, 0xFA}};
const Table kAcChrominance = {
    {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
     0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
     0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
     0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
     0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
     0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
     0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
     0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
     0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
     0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
     0xF9, 0xFA}};
// clang-format on

HuffmanTable Built(const Table& table) {
  HuffmanTable built;
  EXPECT_EQ(built.Build(table.counts, table.symbols), std::nullopt);
  return built;
}

// A code as the standard writes it, "1010", and the symbol it stands for.
struct Code {
  int symbol;
  std::string bits;
};

// Each symbol's code for the coder, and the decoder reading the code back to its symbol (at one
// look for short codes, through the largest codes of each length for long ones).
void ExpectCodes(const HuffmanTable& table, const std::vector<Code>& codes) {
  for (const Code& code : codes) {
    SCOPED_TRACE(code.symbol);
    const auto size = static_cast<int>(code.bits.size());
    const auto value = static_cast<std::uint16_t>(std::stoul(code.bits, nullptr, 2));
    EXPECT_EQ(table.size[static_cast<std::size_t>(code.symbol)], size);
    EXPECT_EQ(table.code[static_cast<std::size_t>(code.symbol)], value);
    int length = 0;
    // The code's bits followed by ones, which no other code would stop at first.
    const std::uint64_t bits = std::uint64_t{value} << (64 - size) | (~std::uint64_t{0} >> size);
    EXPECT_EQ(table.Decode(bits, length), code.symbol);
    EXPECT_EQ(length, size);
  }
}

TEST(HuffmanTable, TheStandardsExampleTablesHaveTheirListedCodes) {
  ExpectCodes(Built(kDcLuminance), {{0, "00"}, {1, "010"}, {5, "110"}, {6, "1110"}, {11, "111111110"}});
  ExpectCodes(Built(kDcChrominance), {{0, "00"}, {2, "10"}, {3, "110"}, {11, "11111111110"}});
  ExpectCodes(Built(kAcLuminance), {{0x01, "00"},
                                    {0x03, "100"},
                                    {0x00, "1010"},
                                    {0x11, "1100"},
                                    {0x21, "11100"},
                                    {0xF0, "11111111001"},
                                    {0x0A, "1111111110000011"},
                                    {0xFA, "1111111111111110"}});
  ExpectCodes(
      Built(kAcChrominance),
      {{0x00, "00"}, {0x01, "01"}, {0x03, "1010"}, {0x04, "11000"}, {0xF0, "1111111010"}, {0xFA, "1111111111111110"}});
}

// Every run and size an 8-bit block can need, the end of block and the run of sixteen zeros: the
// example AC tables code all 162 symbols, and the look-ups agree with the codes for each.
TEST(HuffmanTable, TheStandardsAcTablesCodeEverySymbolOfAnEightBitBlock) {
  for (const Table* example : {&kAcLuminance, &kAcChrominance}) {
    const HuffmanTable table = Built(*example);
    ASSERT_EQ(example->symbols.size(), 162u);
    for (const std::uint8_t symbol : example->symbols) {
      SCOPED_TRACE(symbol);
      ASSERT_NE(table.size[symbol], 0);
      const int size = table.size[symbol];
      int length = 0;
      EXPECT_EQ(table.Decode(std::uint64_t{table.code[symbol]} << (64 - size), length), symbol);
      EXPECT_EQ(length, size);
    }
  }
}

TEST(HuffmanTable, RefusesTablesWhoseCodesCannotBeMade) {
  std::array<std::uint8_t, 17> pastTheSymbols{};
  pastTheSymbols[15] = 2;
  pastTheSymbols[16] = 255;
  const struct {
    std::string name;
    Table table;
    HuffmanRefusal refusal;
  } cases[] = {
      // 0, 10, 11: the last is all ones.
      {"a code of all ones", {{0, 1, 2}, {1, 2, 3}}, HuffmanRefusal::AllOnesCode},
      // The example DC table with its 9-bit code moved to 8 bits: 11111111.
      {"a long code of all ones", {{0, 0, 1, 5, 1, 1, 1, 1, 2}, kDcLuminance.symbols}, HuffmanRefusal::AllOnesCode},
      {"three codes of one bit", {{0, 3}, {1, 2, 3}}, HuffmanRefusal::TooManyCodesForLength},
      {"five codes of two bits", {{0, 0, 5}, {1, 2, 3, 4, 5}}, HuffmanRefusal::TooManyCodesForLength},
      {"a symbol twice", {{0, 0, 2, 1}, {7, 8, 7}}, HuffmanRefusal::DuplicateSymbol},
      {"counts past 256", {pastTheSymbols, std::vector<std::uint8_t>(257, 0)}, HuffmanRefusal::TooManySymbols},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    HuffmanTable table;
    EXPECT_EQ(table.Build(test.table.counts, test.table.symbols), test.refusal);
    EXPECT_FALSE(table.defined);
  }
  // Short of all ones, a table may leave codes unused.
  HuffmanTable oneCode;
  EXPECT_EQ(oneCode.Build({0, 1}, std::vector<std::uint8_t>{4}), std::nullopt);
  ExpectCodes(oneCode, {{4, "0"}});
}

}  // namespace
}  // namespace marquelle
