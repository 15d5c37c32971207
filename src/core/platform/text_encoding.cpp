/*
 * Reads bytes as UTF-8 when the whole text is valid and otherwise as Windows-1252, and converts by
 * way of char32_t characters. DecodeSequence is the one UTF-8 parser, under validation, decoding
 * and the replacement of control characters alike; AppendUtf8 is the one encoder. No function
 * keeps state: the encoding is judged anew from the bytes on each call, so a single bad byte
 * changes how the entire text is read.
 */
#include "platform/text_encoding.h"

#include <cstdint>

#include "platform/bytes.h"

namespace marquelle {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; its five undefined bytes keep their Latin-1 values.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t Windows1252Character(std::uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char32_t{byte};
}

// Length of the valid UTF-8 sequence at the start of `text` (0 if there is none) and its value.
std::size_t DecodeSequence(std::string_view text, char32_t& value) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong forms of values below 0x80, and F5 and up only values
  // above 0x10FFFF, so neither counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // This comes before the loop because indexing a string_view is unchecked; a sequence cut off by
  // the end of the text is invalid.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 is overlong, F4 90 80 80 lies above the
  // range and ED A0 80 is a surrogate.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  char32_t value = 0;
  // DecodeSequence reads the first byte at once, so an empty text must not reach it.
  return text.empty() ? 0 : DecodeSequence(text, value);
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t value = 0;
    const std::size_t length = DecodeSequence(text, value);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::u32string DecodeWindows1252(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  for (const char c : text) characters.push_back(Windows1252Character(static_cast<std::uint8_t>(c)));
  return characters;
}

std::u32string DecodeText(std::string_view text) {
  if (!IsUtf8(text)) return DecodeWindows1252(text);
  std::u32string characters;
  characters.reserve(text.size());
  while (!text.empty()) {
    char32_t value = 0;
    // The length is never 0 here, since IsUtf8 has accepted the whole text; the loop therefore
    // always advances.
    text.remove_prefix(DecodeSequence(text, value));
    characters.push_back(value);
  }
  return characters;
}

// The value is not checked: a surrogate would become three bytes that IsUtf8 rejects, which is why
// Utf16ToUtf8 replaces lone ones first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

std::string EncodeUtf8(const std::u32string& characters) {
  std::string utf8;
  utf8.reserve(characters.size());
  for (const char32_t c : characters) AppendUtf8(utf8, c);
  return utf8;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  return Windows1252ToUtf8(text);
}

std::string Windows1252ToUtf8(std::string_view text) { return EncodeUtf8(DecodeWindows1252(text)); }

bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string ReplaceControlCharacters(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  // Judged once, before the loop shortens the text: what remains after a bad byte could pass as
  // UTF-8 and switch the encoding midway.
  const bool utf8 = IsUtf8(text);
  while (!text.empty()) {
    char32_t value = 0;
    const std::size_t length = utf8 ? DecodeSequence(text, value) : 1;
    if (!utf8) value = Windows1252Character(static_cast<std::uint8_t>(text[0]));
    if (IsControlCharacter(value)) {
      printable += '.';
    } else {
      // Copying the original bytes keeps the encoding. A control character of two bytes, such as
      // C2 85, still becomes a single dot.
      printable.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return printable;
}

std::string PrintableUtf8(std::string_view text) {
  std::u32string characters = DecodeText(text);
  for (char32_t& c : characters) {
    if (IsControlCharacter(c)) c = U'.';
  }
  return EncodeUtf8(characters);
}

std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, bool stopAtNul) {
  std::string text;
  text.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t { return LoadLittleEndian(bytes.subspan(2 * i, 2)); };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c == 0 && stopAtNul) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of i skips the low half just used.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Only this unit is replaced; the one after it is read on its own.
      c = 0xFFFD;
    }
    AppendUtf8(text, c);
  }
  return text;
}

std::vector<std::uint8_t> Utf8ToUtf16Terminated(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&](char32_t unit) { AppendLittleEndian(bytes, unit, 2); };
  for (const char32_t c : DecodeText(text)) {
    if (c >= 0x10000) {
      // The reverse of the pairing in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, which splits
      // into 0x3D and 0x200, so D83D DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  put(0);
  return bytes;
}

}  // namespace marquelle
