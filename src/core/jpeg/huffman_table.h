#pragma once

// One Huffman table of a JPEG, built from its DHT segment's counts and symbols (ITU T.81 B.2.4.2)
// as Annex C draws it: the size of each code in order (figure C.1), the codes (C.2), each symbol's
// code and size for coding (C.3), and the decoder's tables of the largest code of each length and
// where its symbols start (F.15). Split off because the same table serves the block decoder and
// the block coder, and because the checks the standard makes of a table (no code all ones, no code
// longer than its length allows, no symbol twice) belong where the codes are made, once.
//
// Beside the standard's tables it holds look-ups that decode a short code at one look, and skip
// one or several short AC codes with their extra bits at one look: those are what make reading
// past the rows before a stamp cost little.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace marquelle {

// Codes up to this many bits are decoded with one look.
inline constexpr int kHuffmanLookupBits = 9;
// Codes and their extra bits of up to this many bits are skipped with one look.
inline constexpr int kHuffmanSkipBits = 11;

// Why a table cannot be built.
enum class HuffmanRefusal {
  TooManySymbols,         // the counts sum past 256
  TooManyCodesForLength,  // more codes of a length than codes of that length there are
  AllOnesCode,            // a code of only one bits, which a decoder reads as fill before a marker
  DuplicateSymbol,        // a symbol given two codes
};

std::string_view HuffmanRefusalText(HuffmanRefusal refusal);

struct HuffmanTable {
  // `counts[length]` codes of each length 1 to 16 (counts[0] unused), then `symbols` in the order
  // of their codes; the symbols must be as many as the counts say. Empty when built, else why not.
  std::optional<HuffmanRefusal> Build(const std::array<std::uint8_t, 17>& counts,
                                      std::span<const std::uint8_t> symbols);

  // The symbol whose code the highest bits of `bits` start with, and its length; -1 for no code.
  int Decode(std::uint64_t bits, int& length) const {
    if (const std::uint16_t entry = lookup[bits >> (64 - kHuffmanLookupBits)]) {
      length = entry >> 8;
      return entry & 0xFF;
    }
    // F.16, from the first length the look-up does not hold.
    for (length = kHuffmanLookupBits + 1; length <= 16; ++length) {
      const auto value = static_cast<std::int32_t>(bits >> (64 - length));
      if (value <= maxCode[length]) return values[static_cast<std::size_t>(valueOffset[length] + value) & 0xFF];
    }
    return -1;
  }

  bool defined = false;
  // C.3: each symbol's code and its size; size 0 for a symbol with no code.
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> size{};
  // F.15: the largest code of each length (-1 for none; 17 is a sentinel), the symbols in code
  // order, and for each length where its codes' symbols start less its first code.
  std::array<std::int32_t, 18> maxCode{};
  std::array<std::int32_t, 18> valueOffset{};
  std::array<std::uint8_t, 256> values{};
  // length << 8 | symbol for each code of up to kHuffmanLookupBits bits; 0 for longer codes.
  std::array<std::uint16_t, 1 << kHuffmanLookupBits> lookup{};
  // For an AC table read past: the bits of code and value together, and how far the coefficient
  // index moves (64 at the end of the block), as bits | advance << 5; 0 for the long way.
  std::array<std::uint16_t, 1 << kHuffmanSkipBits> skip{};
  // The same for as many codes in a row as the look holds: bits | advance << 5, with kEnds when
  // the last of them ends the block; the advance counts the others only.
  std::array<std::uint16_t, 1 << kHuffmanSkipBits> skipMany{};
  static constexpr std::uint16_t kEnds = 1 << 12;
};

}  // namespace marquelle
