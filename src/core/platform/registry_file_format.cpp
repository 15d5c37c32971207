/*
 * Converts between the text of a registry export and a list of keys with typed values. For
 * reading, ParseHive brings the bytes to UTF-8 and HiveParser goes over them once, line by line: a
 * key line selects the key that the value lines after it fill, and a hex list may take further
 * lines for itself. For writing, FormatHive puts out each key line and has AppendValue add its
 * values. Both directions hold strings as UTF-8 in memory, while hex(1) and hex(2) lists carry
 * them as UTF-16. Parsing fails with a line number, formatting with std::invalid_argument.
 */
#include "platform/registry_file_format.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/registry_hive.h"
#include "platform/text_encoding.h"

// The text of a hive file, in the layout of a registry export, and back:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Quorvale\Marquelle]
//   "Text"="Jane Doe"
//   "OpacText"=dword:00000064
//   "Font"=hex:f5,ff,ff,ff,00,00,00,00,...
//   "Path"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00
//   @="the key's default value"

namespace marquelle {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Lines of a hex list stay within this width, as exports have them.
constexpr std::size_t kLineWidth = 80;

// ---------------------------------------------------------------------------------------------
// Parsing

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the text is 1 to `maxDigits` hex digits, and their value.
bool ParseHexNumber(std::string_view text, std::size_t maxDigits, std::uint32_t& value) {
  // The length limit also keeps the shift below from losing bits: 8 digits fill the 32 bits
  // exactly. "64" gives 6, then 6 * 16 + 4 = 100. After a false return `value` may hold the digits
  // read so far, so callers must not use it.
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Good for one Parse, since that moves the keys out while the indexes still count them. The text
// and the root name are not copied and must outlive the parser.
class HiveParser {
 public:
  HiveParser(std::string_view text, const std::string& rootName) : text_(text), rootName_(rootName) {}

  std::vector<RegKey> Parse() {
    bool headerSeen = false;
    std::string_view line;
    while (NextLine(line)) {
      const std::string_view content = Trim(line, kLineBlanks);
      if (!headerSeen) {
        if (content.empty()) continue;
        // Blank lines may come before the header, but a comment may not. The comparison is exact,
        // case included.
        if (content != kHeader) Fail("not a registry export (the first line must be \"" + std::string(kHeader) + "\")");
        headerSeen = true;
      } else if (content.empty() || content.front() == ';') {
        continue;
      } else if (content.front() == '[') {
        KeyLine(content);
      } else if (content.front() == '"' || content.front() == '@') {
        ValueLine(content);
      } else {
        Fail("neither a key nor a value");
      }
    }
    return std::move(keys_);
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw std::runtime_error("line " + std::to_string(lineNumber_) + ": " + reason);
  }

  // Takes one line without its "\n" or "\r\n". A line feed at the very end of the text starts no
  // further line, and a last line without one still counts. HexList calls this too, so lineNumber_
  // counts continuation lines and errors point to the physical line.
  bool NextLine(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(position_, stop - position_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    position_ = stop + 1;
    ++lineNumber_;
    return true;
  }

  void KeyLine(std::string_view content) {
    // Just the last character closes the key line, so a "]" inside a key name is kept as part of
    // it.
    if (content.size() < 2 || content.back() != ']') Fail("a key line must end with \"]\"");
    const std::string_view inner = content.substr(1, content.size() - 2);
    if (!inner.empty() && inner.front() == '-') Fail("deleting keys is not supported");
    // "HKEY_CURRENT_USER\Software\Quorvale" splits at its first backslash into the root name and
    // the path "Software\Quorvale". Without a backslash the whole text is the root name, and the
    // path stays empty, which means the root key.
    const std::size_t separator = inner.find('\\');
    if (!EqualIgnoringAsciiCase(inner.substr(0, separator), rootName_)) Fail("the key is not under " + rootName_);
    const std::string_view path =
        separator == std::string_view::npos ? std::string_view() : inner.substr(separator + 1);
    const std::vector<std::string_view> names = SplitPath(path);
    if (names.size() > kDeepestKey) Fail("keys nest deeper than " + std::to_string(kDeepestKey) + " levels");
    for (const std::string_view name : names) {
      if (name.empty()) Fail("a key name is empty");
    }
    // A key line that repeats an earlier path, in whatever ASCII case, selects the earlier entry
    // and keeps its spelling. The size passed in is the index the new key is about to get.
    const auto [found, added] = keyIndex_.try_emplace(LowerAscii(path), keys_.size());
    if (added) {
      keys_.push_back(RegKey{std::string(path), {}});
      // Grows in step with keys_, because ValueLine uses one index for both.
      valueIndex_.emplace_back();
    }
    current_ = found->second;
  }

  // A quoted name or string from `text`'s opening quote on; leaves `text` after the closing one.
  std::string Quoted(std::string_view& text) const {
    std::string result;
    std::size_t i = 1;
    for (;;) {
      // Copies whole runs up to the next backslash or quote, starting behind the opening quote at
      // index 0.
      const std::size_t stop = text.find_first_of("\\\"", i);
      if (stop == std::string_view::npos) Fail("a quoted text has no closing quote");
      result.append(text.substr(i, stop - i));
      if (text[stop] == '"') {
        text.remove_prefix(stop + 1);
        return result;
      }
      // An escaped backslash or quote yields that character alone. Before other characters the
      // backslash stays, so \n in the file is read as a backslash and an "n", not as a line break.
      if (stop + 1 < text.size() && (text[stop + 1] == '\\' || text[stop + 1] == '"')) {
        result += text[stop + 1];
        i = stop + 2;
      } else {
        result += '\\';  // a lone backslash stands for itself
        i = stop + 1;
      }
    }
  }

  void ValueLine(std::string_view content) {
    if (!current_) Fail("a value before any key");
    std::string name;
    if (content.front() == '@') {
      content.remove_prefix(1);
    } else {
      // A name written as "" comes out empty, the same as "@", so both name the key's default
      // value.
      name = Quoted(content);
    }
    content = TrimStart(content, kLineBlanks);
    if (content.empty() || content.front() != '=') Fail("a value name must be followed by \"=\"");
    content = TrimStart(content.substr(1), kLineBlanks);

    RegValue value;
    if (content == "-") {
      return;  // a deletion has nothing to delete in a file that is read whole
    } else if (!content.empty() && content.front() == '"') {
      value.type = RegType::String;
      const std::string text = Quoted(content);
      if (!TrimStart(content, kLineBlanks).empty()) Fail("text after the closing quote");
      const std::string stored = StoredText(text);
      value.data.assign(stored.begin(), stored.end());
    } else if (StartsWithIgnoringAsciiCase(content, "dword:")) {
      std::uint32_t number = 0;
      if (!ParseHexNumber(content.substr(6), 8, number)) Fail("a dword needs 1 to 8 hex digits");
      value.type = RegType::Integer;
      // dword:00000064 is stored as the bytes 64 00 00 00.
      AppendLittleEndian(value.data, number, 4);
    } else if (StartsWithIgnoringAsciiCase(content, "hex")) {
      content.remove_prefix(3);
      // A plain "hex:" is the short form of hex(3), binary data.
      std::uint32_t kind = 3;
      if (!content.empty() && content.front() == '(') {
        const std::size_t close = content.find(')');
        // For "(2)" the closing bracket is at 2, which leaves the one digit between. Empty
        // brackets fail in ParseHexNumber.
        if (close == std::string_view::npos || !ParseHexNumber(content.substr(1, close - 1), 8, kind)) {
          Fail("a hex value needs its type in hex digits, as in hex(2)");
        }
        content.remove_prefix(close + 1);
      }
      if (content.empty() || content.front() != ':') Fail("\"hex\" must be followed by \":\"");
      const std::vector<std::uint8_t> bytes = HexList(content.substr(1));
      // The kinds match the numbers of RegType. Strings are converted from UTF-16 here, whereas
      // hex(4) bytes are already in the stored order: hex(4):64,00,00,00 equals dword:00000064.
      switch (kind) {
        case 1:
        case 2: {
          value.type = kind == 1 ? RegType::String : RegType::ExpandString;
          const std::string text = Utf16ToUtf8(bytes, true);
          value.data.assign(text.begin(), text.end());
          break;
        }
        case 3:
          value.type = RegType::Binary;
          value.data = bytes;
          break;
        case 4:
          if (bytes.size() != 4) Fail("a hex(4) value needs 4 bytes");
          value.type = RegType::Integer;
          value.data = bytes;
          break;
        default: Fail("values of type " + std::to_string(kind) + " are not supported");
      }
    } else {
      Fail("unknown value data");
    }

    RegKey& key = keys_[*current_];
    // The index spares a scan of the key's values for every line. It holds names in lower case, so
    // "Text" and "TEXT" are one value.
    const auto [found, added] = valueIndex_[*current_].try_emplace(LowerAscii(name), key.values.size());
    if (added) {
      key.values.emplace_back(std::move(name), std::move(value));
    } else {
      key.values[found->second].second = std::move(value);  // the later line wins, with the first one's name
    }
  }

  // The list "aa,bb,..." that may go on over lines ending in "\".
  std::vector<std::uint8_t> HexList(std::string_view first) {
    std::string list;
    std::string_view part = TrimEnd(first, kLineBlanks);
    std::string_view next;
    // Pieces are joined with nothing between them: "f5,ff,\" followed by "  00,00" becomes
    // "f5,ff,00,00". The lines taken here never reach Parse, so a comment among them is read as
    // list text and fails. If the text ends after a backslash, the list ends there too.
    while (!part.empty() && part.back() == '\\') {
      list.append(part.substr(0, part.size() - 1));
      if (!NextLine(next)) {
        part = {};
        break;
      }
      part = Trim(next, kLineBlanks);
    }
    list.append(part);

    std::vector<std::uint8_t> bytes;
    // Each byte takes three characters with its comma, the last one two: "aa,bb" has 5, and 5 / 3
    // + 1 = 2.
    bytes.reserve(list.size() / 3 + 1);
    std::string_view rest = list;
    // An empty list is valid and gives no bytes. An empty item between two commas is not, since
    // ParseHexNumber refuses empty text.
    while (!TrimStart(rest, kLineBlanks).empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = Trim(rest.substr(0, comma), kLineBlanks);
      std::uint32_t byte = 0;
      if (!ParseHexNumber(item, 2, byte)) Fail("a hex list holds something other than bytes");
      bytes.push_back(static_cast<std::uint8_t>(byte));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);  // a comma at the very end is allowed
    }
    return bytes;
  }

  std::string_view text_;
  const std::string& rootName_;
  std::size_t position_ = 0;
  // The line read last, counted from 1, for the messages of Fail.
  std::size_t lineNumber_ = 0;
  std::vector<RegKey> keys_;
  // From a path in lower case to its place in keys_.
  std::unordered_map<std::string, std::size_t> keyIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
  // Empty until the first key line; a plain index could not tell that from key 0.
  std::optional<std::size_t> current_;
};

// ---------------------------------------------------------------------------------------------
// Formatting

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendHexList(std::string& out, std::size_t lineStart, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Room for "xx," and the "\" that may follow it.
    if (i > 0 && out.size() - lineStart + 4 > kLineWidth) {
      out += "\\\n  ";
      // The new line begins at its two blanks of indentation, which count as well.
      lineStart = out.size() - 2;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
    if (i + 1 < bytes.size()) out += ',';
  }
}

void AppendValue(std::string& out, const std::string& name, const RegValue& value) {
  // The parser cuts lines before it looks at quotes, so a name with a line feed could not be read
  // back.
  if (name.find('\n') != std::string::npos) throw std::invalid_argument("a value name holds a line break");
  const std::size_t lineStart = out.size();
  if (name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, name);
  }
  out += '=';
  const std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  switch (value.type) {
    case RegType::String: {
      const std::string_view shown = text.substr(0, text.find('\0'));
      bool control = false;
      // A control character such as a line feed would break the quoted form, so these strings are
      // written as hex(1). The cast matters where char is signed: bytes of non-ASCII UTF-8 would
      // be negative and count as control characters.
      for (const char c : shown) control = control || static_cast<unsigned char>(c) < 0x20;
      if (control) {
        out += "hex(1):";
        AppendHexList(out, lineStart, Utf8ToUtf16Terminated(shown));
      } else {
        AppendQuoted(out, shown);
      }
      break;
    }
    case RegType::ExpandString:
      out += "hex(2):";
      AppendHexList(out, lineStart, Utf8ToUtf16Terminated(text.substr(0, text.find('\0'))));
      break;
    case RegType::Binary:
      out += "hex:";
      AppendHexList(out, lineStart, value.data);
      break;
    case RegType::Integer: {
      if (value.data.size() != 4) throw std::invalid_argument("an integer value needs 4 bytes");
      // The bytes 64 00 00 00 load as 100 and are written as 00000064.
      const auto number = static_cast<std::uint32_t>(LoadLittleEndian(value.data));
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08x", number);
      out += "dword:";
      out += digits;
      break;
    }
    default: throw std::invalid_argument("a value has no type");
  }
  out += '\n';
}

}  // namespace

std::vector<RegKey> ParseHive(const std::string& text, const std::string& rootName) {
  std::string_view bytes = text;
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE")) {
    // What the registry editor itself exports.
    bytes.remove_prefix(2);
    decoded = Utf16ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), false);
  } else {
    // The mark is dropped so that the first line begins with the header itself.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    decoded = ToUtf8(bytes);
  }
  // The parser only views `decoded`, which lives until Parse has returned keys with strings of
  // their own.
  return HiveParser(decoded, rootName).Parse();
}

std::string FormatHive(const std::vector<RegKey>& keys, const std::string& rootName) {
  std::string text(kHeader);
  text += "\n\n";
  // A key without values still gets its line, so it is there when the text is read back. An
  // exception from any key or value discards the whole text.
  for (const RegKey& key : keys) {
    if (!key.path.empty() && !IsWritableKeyPath(key.path))
      throw std::invalid_argument("a key path cannot be written: " + key.path);
    text += '[';
    text += rootName;
    if (!key.path.empty()) {
      text += '\\';
      text += key.path;
    }
    text += "]\n";
    for (const auto& [name, value] : key.values) AppendValue(text, name, value);
    text += '\n';
  }
  return text;
}

}  // namespace marquelle
