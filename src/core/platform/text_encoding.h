#pragma once

#include <string>
#include <string_view>

namespace marquelle {

// Text is UTF-8 on this platform. Bytes that do not form valid UTF-8 (text typed on another
// system, or read from a photo) are taken as Latin-1, one character each, so no byte is lost.
std::u32string DecodeText(std::string_view text);

// Appends one character, encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The same text as valid UTF-8: what leaves the program (the command line's output, JSON).
std::string ToUtf8(std::string_view text);

}  // namespace marquelle
