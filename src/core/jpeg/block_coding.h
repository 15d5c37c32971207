#pragma once

// One block's coefficients in and out of Huffman codes (ITU T.81 F.1.2.1 and F.1.2.2 for coding,
// F.2.2.1 to F.2.2.4 for decoding): the DC difference as a size category and its extra bits, the
// AC coefficients in zigzag order as runs of zeros and sizes, with the end of block and the run of
// sixteen zeros. Split off from the splice so that the one place that turns coefficients into
// bits and back holds no state of a scan: the splice brings the tables, the bits and the
// predictors. Header-only, for the block loops are where the time goes and must be inlined.

#include <algorithm>
#include <array>
#include <cstdint>

#include "jpeg/entropy_stream.h"
#include "jpeg/huffman_table.h"
#include "jpeg/markers.h"
#include "jpeg/scan_damage.h"

namespace marquelle {

// The natural position of the k-th coefficient in zigzag order.
inline constexpr std::array<std::uint8_t, 64> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// How much of a block is read: every coefficient, the DC value alone (for the predictors), or
// nothing but where the block ends.
enum class BlockReading { Keep, Track, Skip };

// F.12: a value of `size` extra bits, negative where its first bit is 0.
inline int Extend(std::uint32_t bits, int size) {
  return bits < (1u << (size - 1)) ? static_cast<int>(bits) - (1 << size) + 1 : static_cast<int>(bits);
}

// F.1.2.1.1: the size category of a value, the bits its magnitude takes.
inline int Category(int value) {
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  int size = 0;
  while (magnitude) {
    ++size;
    magnitude >>= 1;
  }
  return size;
}

// F.2.2.1 and F.2.2.2, read as far as `mode` needs; damage raises ScanDamageError.
// Inlined into each MCU loop, as a function of one file would be: the call is most of a short
// block's cost.
template <BlockReading mode>
[[gnu::always_inline]] inline void DecodeBlock(BitReader& bits, const HuffmanTable& dc, const HuffmanTable& ac,
                                               int& predictor, short* block) {
  bits.Fill();
  int length = 0;
  int size = dc.Decode(bits.buffer, length);
  if (size < 0 || size > 15) throw ScanDamageError(ScanDamage::BadCode);
  bits.Skip(length);
  if (size > 0) {
    const std::uint32_t value = bits.Take(size);
    if constexpr (mode != BlockReading::Skip) predictor += Extend(value, size);
  }
  if constexpr (mode == BlockReading::Keep) {
    if (predictor < -32768 || predictor > 32767) throw ScanDamageError(ScanDamage::BadCode);
    std::fill_n(block, 64, short{0});
    block[0] = static_cast<short>(predictor);
  }
  for (int k = 1; k < 64;) {
    // A code and its value take 31 bits at most.
    if (bits.count < 32) bits.Fill();
    if constexpr (mode != BlockReading::Keep) {
      if (const std::uint16_t many = ac.skipMany[bits.buffer >> (64 - kHuffmanSkipBits)]) {
        // Whole codes only up to the block's end: the bits after it are the next block's.
        const int advance = (many >> 5) & 127;
        if ((many & HuffmanTable::kEnds) != 0 ? k + advance < 64 : k + advance <= 64) {
          bits.Skip(many & 31);
          if ((many & HuffmanTable::kEnds) != 0) break;
          k += advance;
          continue;
        }
      }
      if (const std::uint16_t entry = ac.skip[bits.buffer >> (64 - kHuffmanSkipBits)]) {
        bits.Skip(entry & 31);
        k += entry >> 5;
        continue;
      }
    }
    const int symbol = ac.Decode(bits.buffer, length);
    if (symbol < 0) throw ScanDamageError(ScanDamage::BadCode);
    bits.Skip(length);
    const int run = symbol >> 4;
    size = symbol & 15;
    if (size == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    k += run;
    const std::uint32_t value = bits.Take(size);
    if constexpr (mode == BlockReading::Keep) {
      if (k > 63) throw ScanDamageError(ScanDamage::BadCode);
      block[kNatural[k]] = static_cast<short>(Extend(value, size));
    }
    ++k;
  }
}

// Codes one block, or (Coder a checker) looks whether every code it needs is there.
template <typename Coder>
[[gnu::always_inline]] inline void CodeBlock(Coder& coder, const short* block, const HuffmanTable& dc,
                                             const HuffmanTable& ac, int& predictor) {
  const int difference = block[0] - predictor;
  predictor = block[0];
  const int category = Category(difference);
  coder.Symbol(dc, category);
  if (category > 0) coder.Bits(static_cast<std::uint32_t>(difference < 0 ? difference - 1 : difference), category);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int value = block[kNatural[k]];
    if (value == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) coder.Symbol(ac, 0xF0);
    const int size = Category(value);
    coder.Symbol(ac, run << 4 | size);
    coder.Bits(static_cast<std::uint32_t>(value < 0 ? value - 1 : value), size);
    run = 0;
  }
  if (run > 0) coder.Symbol(ac, 0x00);
}

// Whether every code is there, and how many bits the codes and values take.
struct CodeChecker {
  bool complete = true;
  std::uint64_t bits = 0;
  void Symbol(const HuffmanTable& table, int symbol) {
    if (symbol > 255 || table.size[static_cast<std::size_t>(symbol)] == 0) {
      complete = false;
    } else {
      bits += table.size[static_cast<std::size_t>(symbol)];
    }
  }
  void Bits(std::uint32_t, int count) { bits += static_cast<unsigned>(count); }
  void Restart(int) {}
};

struct CodeWriter {
  EntropyWriter& writer;
  void Symbol(const HuffmanTable& table, int symbol) {
    writer.Put(table.code[static_cast<std::size_t>(symbol)], table.size[static_cast<std::size_t>(symbol)]);
  }
  void Bits(std::uint32_t bits, int count) { writer.Put(bits, count); }
  void Restart(int number) {
    writer.PadToByte();
    writer.Marker(static_cast<std::uint8_t>(kMarkerRestart0 + number));
  }
};

}  // namespace marquelle
