/*
 * Turns the counts and symbols of a DHT segment into the tables used for coding and decoding.
 * Build runs in stages that feed one another: code sizes, then codes, then the per-symbol,
 * per-length and one-look tables, with `skipMany` derived last from the finished `skip`. A refusal
 * returns from the middle of this, so the tables may be half filled and `defined` stays false.
 */
#include "jpeg/huffman_table.h"

#include <algorithm>

#include "platform/translatable.h"

namespace marquelle {

std::string_view HuffmanRefusalText(HuffmanRefusal refusal) {
  switch (refusal) {
    case HuffmanRefusal::TooManySymbols:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "a Huffman table has more than 256 symbols");
    case HuffmanRefusal::TooManyCodesForLength:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "a Huffman table has more codes of a length than fit in it");
    case HuffmanRefusal::AllOnesCode:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "a Huffman table has a code of all ones");
    case HuffmanRefusal::DuplicateSymbol:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "a Huffman table codes a symbol twice");
  }
  return QT_TRANSLATE_NOOP("SpliceRefusal", "a Huffman table cannot be read");
}

std::optional<HuffmanRefusal> HuffmanTable::Build(const std::array<std::uint8_t, 17>& counts,
                                                  std::span<const std::uint8_t> symbols) {
  *this = HuffmanTable{};
  // C.1: the size of each code, in code order.
  std::array<std::uint8_t, 256> codeSizes{};
  std::size_t total = 0;
  for (int length = 1; length <= 16; ++length) {
    // Tested before the fill, so that a sum past 256 is refused before it can write beyond
    // `codeSizes`; exactly 256 still passes.
    if (total + counts[length] > codeSizes.size()) return HuffmanRefusal::TooManySymbols;
    std::fill_n(codeSizes.begin() + static_cast<std::ptrdiff_t>(total), counts[length],
                static_cast<std::uint8_t>(length));
    total += counts[length];
  }
  // C.2: the codes, counting up within a length and doubling to the next. After a length's codes
  // the count must still fit the length: a code may not be all ones.
  std::array<std::uint16_t, 256> codes{};
  // With three codes of length 2, they are 00, 01 and 10, `next` ends at 3 and doubles to 6, so
  // length 3 starts at 110. A fourth would bring `next` to 4, which means 11 was given out.
  std::uint32_t next = 0;
  for (std::size_t index = 0, length = 1; length <= 16; ++length) {
    for (int count = 0; count < counts[length]; ++count) codes[index++] = static_cast<std::uint16_t>(next++);
    if (next > (1u << length)) return HuffmanRefusal::TooManyCodesForLength;
    if (next == (1u << length)) return HuffmanRefusal::AllOnesCode;
    next <<= 1;
  }
  // C.3: each symbol's code, for the coder.
  for (std::size_t index = 0; index < total; ++index) {
    const std::uint8_t symbol = symbols[index];
    // Sizes start at 1, so a nonzero size marks a symbol already coded.
    if (size[symbol] != 0) return HuffmanRefusal::DuplicateSymbol;
    code[symbol] = codes[index];
    size[symbol] = codeSizes[index];
  }
  // F.15: the decoder's tables.
  std::copy_n(symbols.begin(), total, values.begin());
  for (std::size_t index = 0, length = 1; length <= 16; ++length) {
    maxCode[length] = -1;
    if (counts[length] == 0) continue;
    // If the first code of length 3 is 6 and its symbol is at index 3, the offset is -3, and code
    // 6 finds values[3].
    valueOffset[length] = static_cast<std::int32_t>(index) - codes[index];
    index += counts[length];
    maxCode[length] = codes[index - 1];
  }
  maxCode[17] = 0x7FFFFFFF;

  for (std::size_t index = 0; index < total; ++index) {
    const int length = codeSizes[index], symbol = symbols[index];
    const std::uint32_t codeBits = codes[index];
    if (length <= kHuffmanLookupBits) {
      // Each look that begins with the code gets the entry: 110 of length 3 fills 64 entries from
      // 384.
      const std::uint32_t first = codeBits << (kHuffmanLookupBits - length), span = 1u << (kHuffmanLookupBits - length);
      std::fill_n(lookup.begin() + first, span, static_cast<std::uint16_t>(length << 8 | symbol));
    }
    const int run = symbol >> 4, bits = symbol & 15;
    if (length + bits <= kHuffmanSkipBits) {
      // A symbol with extra bits passes its run of zeros and one coefficient; without them, run 15
      // stands for 16 zeros and the others end the block. Symbol 0x23 with a 4-bit code takes 7
      // bits and moves 3.
      const int advance = bits > 0 ? run + 1 : run == 15 ? 16 : 64;
      const std::uint32_t first = codeBits << (kHuffmanSkipBits - length), span = 1u << (kHuffmanSkipBits - length);
      std::fill_n(skip.begin() + first, span, static_cast<std::uint16_t>((length + bits) | advance << 5));
    }
  }
  for (std::uint32_t look = 0; look < skipMany.size(); ++look) {
    int used = 0, advance = 0, count = 0;
    bool ends = false;
    for (;;) {
      // The shift brings in zeros from below, so an entry may match on bits that were never in the
      // look; the test of `used + bits` turns those down.
      const std::uint16_t entry = skip[(look << used) & (skip.size() - 1)];
      const int bits = entry & 31, moves = entry >> 5;
      if (entry == 0 || used + bits > kHuffmanSkipBits) break;
      ++count;
      used += bits;
      if (moves == 64) {
        ends = true;
        break;
      }
      advance += moves;
      // At most 63 + 16 = 79 is reached here, which fits the seven bits between the bit count and
      // kEnds.
      if (advance >= 64) break;
    }
    if (count > 0) skipMany[look] = static_cast<std::uint16_t>(used | advance << 5 | (ends ? kEnds : 0));
  }
  defined = true;
  return std::nullopt;
}

}  // namespace marquelle
