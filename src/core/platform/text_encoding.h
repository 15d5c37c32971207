#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marquelle {

// Text is UTF-8 on this platform. A text whose bytes are not valid UTF-8 as a whole (typed on
// another system, or read from a photo whose writer used the Windows ANSI code page) is
// Windows-1252, one character a byte, so no byte is lost; the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are read as Latin-1.
bool IsUtf8(std::string_view text);
// The length of the valid UTF-8 sequence that `text` starts with (no overlong form, no surrogate,
// nothing above U+10FFFF); 0 when it starts with none.
std::size_t Utf8SequenceLength(std::string_view text);
std::u32string DecodeText(std::string_view text);
// Every byte as one Windows-1252 character, whatever the text looks like.
std::u32string DecodeWindows1252(std::string_view text);

// Appends one character, encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The same text as valid UTF-8: what leaves the program (the command line's output, JSON).
std::string ToUtf8(std::string_view text);
std::string Windows1252ToUtf8(std::string_view text);

// The control characters: C0, DEL and C1 (U+0080 to U+009F).
bool IsControlCharacter(char32_t c);
// The text with every control character replaced by ".", in the encoding the text is in.
std::string ReplaceControlCharacters(std::string_view text);
// The text as UTF-8 with every control character replaced by ".": text that a terminal shows
// and never takes for a command.
std::string PrintableUtf8(std::string_view text);

// UTF-16LE, the form of the registry's text (hex(1) and hex(2) data, exported files). A
// surrogate without its partner becomes U+FFFD; an odd last byte is no character; with
// `stopAtNul` the text ends at its first NUL.
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, bool stopAtNul);
// The text, read as DecodeText reads it, in UTF-16LE with a NUL at the end.
std::vector<std::uint8_t> Utf8ToUtf16Terminated(std::string_view text);

}  // namespace marquelle
