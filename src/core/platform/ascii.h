#pragma once

// The ASCII helpers every module uses on names and on text it reads or is typed, whatever the
// text's encoding: only ASCII bytes are folded or trimmed, so a UTF-8 or Windows-1252 character
// never loses part of itself (text_encoding.h handles the encodings themselves).

#include <algorithm>
#include <string>
#include <string_view>

namespace marquelle {

// ---------------------------------------------------------------------------------------------
// Case folding for the names the program compares without regard to case: tag and dataset keys,
// registry key and value names, file extensions. These names are ASCII.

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

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// ---------------------------------------------------------------------------------------------
// Trimming. What counts as blank differs by where the text comes from, so each caller names its
// set of blanks:

// Typed and stored numbers may have spaces around them, and nothing else.
inline constexpr std::string_view kSpaces = " ";
// The padding within a line of a text file: spaces, tabs and the carriage return of a Windows
// line end.
inline constexpr std::string_view kLineBlanks = " \t\r";
// Bytes 0 to 32: the control characters and the space that fill out the fixed-size text fields of
// photos (NULs, spaces, line ends).
inline constexpr std::string_view kControlsAndSpace{
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33};

constexpr std::string_view TrimStart(std::string_view text, std::string_view blanks) {
  return text.substr(std::min(text.find_first_not_of(blanks), text.size()));
}

// The last character that is not blank, or none (npos + 1 is 0).
constexpr std::string_view TrimEnd(std::string_view text, std::string_view blanks) {
  return text.substr(0, text.find_last_not_of(blanks) + 1);
}

constexpr std::string_view Trim(std::string_view text, std::string_view blanks) {
  return TrimEnd(TrimStart(text, blanks), blanks);
}

}  // namespace marquelle
