#pragma once

// Case folding for the names the program compares without regard to case: tag and dataset keys,
// registry key and value names, file extensions. Only ASCII letters fold: these names are ASCII,
// and text read from photos has encodings of its own (text_encoding.h).

#include <algorithm>
#include <string>
#include <string_view>

namespace marquelle {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace marquelle
