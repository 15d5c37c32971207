#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "platform/xdg.h"

namespace marquelle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// The registry itself nests keys no deeper; the bound also keeps a hostile key line from
// costing memory out of all proportion to its length.
constexpr std::size_t kDeepestKey = 512;
// Settings files are a few kilobytes; anything near this size is not one.
constexpr std::size_t kLargestHive = 16u << 20;
// Lines of a hex list stay within this width, as exports have them.
constexpr std::size_t kLineWidth = 80;

// ---------------------------------------------------------------------------------------------
// Names

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  for (;;) {
    const std::size_t separator = path.find('\\');
    names.push_back(path.substr(0, separator));
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return names;
}

// Key names end at their line, so no line feed may be part of one.
bool IsWritableKeyPath(std::string_view path) {
  if (path.find('\n') != std::string_view::npos) return false;
  const std::vector<std::string_view> names = SplitPath(path);
  if (names.size() > kDeepestKey) return false;
  for (const std::string_view name : names) {
    if (name.empty()) return false;
  }
  return true;
}

// Strings end at their first NUL, as the registry's do, and are stored as valid UTF-8 so
// that what a read returns is what the file holds.
std::string StoredText(std::string_view text) {
  return ToUtf8(text.substr(0, text.find('\0')));
}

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
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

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
    if (content.size() < 2 || content.back() != ']') Fail("a key line must end with \"]\"");
    const std::string_view inner = content.substr(1, content.size() - 2);
    if (!inner.empty() && inner.front() == '-') Fail("deleting keys is not supported");
    const std::size_t separator = inner.find('\\');
    if (!EqualIgnoringAsciiCase(inner.substr(0, separator), rootName_)) Fail("the key is not under " + rootName_);
    const std::string_view path =
        separator == std::string_view::npos ? std::string_view() : inner.substr(separator + 1);
    const std::vector<std::string_view> names = SplitPath(path);
    if (names.size() > kDeepestKey) Fail("keys nest deeper than " + std::to_string(kDeepestKey) + " levels");
    for (const std::string_view name : names) {
      if (name.empty()) Fail("a key name is empty");
    }
    const auto [found, added] = keyIndex_.try_emplace(LowerAscii(path), keys_.size());
    if (added) {
      keys_.push_back(RegKey{std::string(path), {}});
      valueIndex_.emplace_back();
    }
    current_ = found->second;
  }

  // A quoted name or string from `text`'s opening quote on; leaves `text` after the closing one.
  std::string Quoted(std::string_view& text) const {
    std::string result;
    std::size_t i = 1;
    for (;;) {
      const std::size_t stop = text.find_first_of("\\\"", i);
      if (stop == std::string_view::npos) Fail("a quoted text has no closing quote");
      result.append(text.substr(i, stop - i));
      if (text[stop] == '"') {
        text.remove_prefix(stop + 1);
        return result;
      }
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
      AppendLittleEndian(value.data, number, 4);
    } else if (StartsWithIgnoringAsciiCase(content, "hex")) {
      content.remove_prefix(3);
      std::uint32_t kind = 3;
      if (!content.empty() && content.front() == '(') {
        const std::size_t close = content.find(')');
        if (close == std::string_view::npos || !ParseHexNumber(content.substr(1, close - 1), 8, kind)) {
          Fail("a hex value needs its type in hex digits, as in hex(2)");
        }
        content.remove_prefix(close + 1);
      }
      if (content.empty() || content.front() != ':') Fail("\"hex\" must be followed by \":\"");
      const std::vector<std::uint8_t> bytes = HexList(content.substr(1));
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
        default:
          Fail("values of type " + std::to_string(kind) + " are not supported");
      }
    } else {
      Fail("unknown value data");
    }

    RegKey& key = keys_[*current_];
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
    bytes.reserve(list.size() / 3 + 1);
    std::string_view rest = list;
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
  std::size_t lineNumber_ = 0;
  std::vector<RegKey> keys_;
  std::unordered_map<std::string, std::size_t> keyIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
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
      lineStart = out.size() - 2;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
    if (i + 1 < bytes.size()) out += ',';
  }
}

void AppendValue(std::string& out, const std::string& name, const RegValue& value) {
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
      const auto number = static_cast<std::uint32_t>(LoadLittleEndian(value.data));
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08x", number);
      out += "dword:";
      out += digits;
      break;
    }
    default:
      throw std::invalid_argument("a value has no type");
  }
  out += '\n';
}

// ---------------------------------------------------------------------------------------------
// The hive as a tree, for the session's work on keys

class Hive {
 public:
  Hive() : nodes_(1) {}

  explicit Hive(const std::vector<RegKey>& keys) : Hive() {
    for (const RegKey& key : keys) {
      Node& node = nodes_[Create(key.path, false)];
      // The parser has merged the values of a key already; taking them whole keeps a key with
      // very many values from costing time in the square of their number.
      if (node.values.empty()) {
        node.values = key.values;
      } else {
        for (const auto& [name, value] : key.values) Assign(node, name, value);
      }
    }
  }

  static constexpr std::size_t kRoot = 0;

  std::optional<std::size_t> Find(std::string_view path) const {
    std::size_t node = kRoot;
    for (const std::string_view name : SplitPath(path)) {
      const auto child = children_.find(ChildKey(node, name));
      if (child == children_.end()) return std::nullopt;
      node = child->second;
    }
    return node;
  }

  // The key is listed in the file from now on, and with `listPath` every key on its way too, as
  // keys a session creates must be.
  std::size_t Create(std::string_view path, bool listPath) {
    std::size_t node = kRoot;
    for (const std::string_view name : SplitPath(path)) {
      const auto [child, added] = children_.try_emplace(ChildKey(node, name), nodes_.size());
      if (added) {
        nodes_[node].children.push_back(nodes_.size());
        nodes_.push_back(Node{std::string(name), {}, {}, false});
      }
      node = child->second;
      if (listPath) nodes_[node].listed = true;
    }
    if (node != kRoot) nodes_[node].listed = true;
    return node;
  }

  bool Delete(std::string_view path) {
    const std::vector<std::string_view> names = SplitPath(path);
    if (names.empty()) return false;
    const std::optional<std::size_t> node = Find(path);
    if (!node) return false;
    const std::size_t separator = path.rfind('\\');
    const std::optional<std::size_t> parent = Find(separator == std::string_view::npos ? std::string_view() : path.substr(0, separator));
    std::erase(nodes_[*parent].children, *node);
    children_.erase(ChildKey(*parent, names.back()));  // the subtree below is out of reach now
    return true;
  }

  const RegValue* FindValue(std::size_t node, std::string_view name) const {
    for (const auto& [stored, value] : nodes_[node].values) {
      if (EqualIgnoringAsciiCase(stored, name)) return &value;
    }
    return nullptr;
  }

  void SetValue(std::size_t node, const std::string& name, RegValue value) { Assign(nodes_[node], name, std::move(value)); }

  std::vector<std::string> ChildNames(std::size_t node) const {
    std::vector<std::string> names;
    for (const std::size_t child : nodes_[node].children) names.push_back(nodes_[child].name);
    return names;
  }

  std::vector<std::string> ValueNames(std::size_t node) const {
    std::vector<std::string> names;
    for (const auto& value : nodes_[node].values) names.push_back(value.first);
    return names;
  }

  // Parents before their children, siblings in the order they came. Keys only implied by a
  // deeper key line stay unwritten, as they were read.
  std::vector<RegKey> Keys() const {
    std::vector<RegKey> keys;
    if (!nodes_[kRoot].values.empty()) keys.push_back(RegKey{"", nodes_[kRoot].values});
    struct Frame {
      std::size_t node;
      std::size_t nextChild;
      std::size_t pathLength;
    };
    std::vector<Frame> stack{{kRoot, 0, 0}};
    std::string path;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Node& parent = nodes_[frame.node];
      if (frame.nextChild == parent.children.size()) {
        path.resize(frame.pathLength);
        stack.pop_back();
        continue;
      }
      const std::size_t child = parent.children[frame.nextChild++];
      const std::size_t before = path.size();
      if (frame.node != kRoot) path += '\\';
      path += nodes_[child].name;
      if (nodes_[child].listed || !nodes_[child].values.empty()) keys.push_back(RegKey{path, nodes_[child].values});
      stack.push_back(Frame{child, 0, before});
    }
    return keys;
  }

 private:
  struct Node {
    std::string name;
    std::vector<std::pair<std::string, RegValue>> values;
    std::vector<std::size_t> children;
    bool listed = false;
  };

  static std::string ChildKey(std::size_t parent, std::string_view name) {
    return std::to_string(parent) + '\\' + LowerAscii(name);
  }

  static void Assign(Node& node, const std::string& name, RegValue value) {
    for (auto& [stored, existing] : node.values) {
      if (EqualIgnoringAsciiCase(stored, name)) {
        existing = std::move(value);
        return;
      }
    }
    node.values.emplace_back(name, std::move(value));
  }

  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> children_;
};

// ---------------------------------------------------------------------------------------------
// The file

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void Warn(const std::string& message) { std::fprintf(stderr, "marquelle: %s\n", message.c_str()); }

// Every read of a damaged hive that cannot be set aside would say so again.
void WarnOnce(const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard lock(mutex);
  if (said.insert(message).second) Warn(message);
}

// Renames a damaged hive to a free "<file>.damaged[-N]" name without ever replacing a file.
std::optional<fs::path> SetAside(const fs::path& file) {
  for (int number = 1; number < 10000; ++number) {
    fs::path aside = file;
    aside += number == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(number);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // File systems without an exclusive rename: check first, and accept the small race.
    struct stat existing {};
    if (::lstat(aside.c_str(), &existing) == 0) continue;
    if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

enum class ReadOutcome { Unreadable, Read, TooLarge };

// Reads the file whole, up to one byte past the largest hive accepted. Something other than a
// file under its name (a FIFO, a folder, a device) is an error that names it: opened without
// waiting, since a FIFO would keep the program waiting for a writer that never comes.
ReadOutcome ReadHiveFile(const fs::path& file, std::string& bytes, struct stat& identity) {
  const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor) return ReadOutcome::Unreadable;  // missing, or not ours to read: empty either way
  if (::fstat(descriptor.get(), &identity) != 0) return ReadOutcome::Unreadable;
  if (!S_ISREG(identity.st_mode)) {
    throw RegistryError("cannot read the settings in " + file.string() + ": it is not a regular file");
  }
  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= kLargestHive) {
    const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ReadOutcome::Unreadable;
    if (count == 0) return ReadOutcome::Read;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return ReadOutcome::TooLarge;
}

// The file a hive's name leads to through any links: a hive reached through a link is read,
// compared, set aside and written at the link's target, and the link stays. A link whose target
// is missing (just set aside, say) leads to where the target is made.
fs::path HiveTarget(const fs::path& file) {
  fs::path target = file;
  for (int hops = 0; hops < 40; ++hops) {  // as many as the kernel follows
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    const fs::path next = fs::read_symlink(target, error);
    if (error) return target;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

Hive LoadHive(const fs::path& name, const std::string& rootName) {
  // A second try covers another copy of the program replacing the file in the meantime.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const fs::path file = HiveTarget(name);
    std::string bytes;
    struct stat identity {};
    std::string reason;
    switch (ReadHiveFile(file, bytes, identity)) {
      case ReadOutcome::Unreadable:
        return Hive();
      case ReadOutcome::Read:
        try {
          return Hive(ParseHive(bytes, rootName));
        } catch (const std::runtime_error& error) {
          reason = error.what();
        }
        break;
      case ReadOutcome::TooLarge:
        reason = "larger than " + std::to_string(kLargestHive >> 20) + " MiB";
        break;
    }
    struct stat now {};
    if (::lstat(file.c_str(), &now) != 0 || !SameFile(now, identity)) continue;
    if (const std::optional<fs::path> aside = SetAside(file)) {
      Warn(file.string() + " could not be read (" + reason + "); set aside as " + aside->string());
    } else {
      WarnOnce(file.string() + " could not be read (" + reason + ") nor set aside: " + std::strerror(errno));
    }
    return Hive();
  }
  return Hive();
}

// Creates the missing folders on the way to the file, private to the user as settings are.
void CreateFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat existing {};
    if (::stat(at.c_str(), &existing) == 0) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) throw FileError("cannot create", *at, errno);
  }
}

void SaveHive(const fs::path& name, const std::string& rootName, const Hive& hive) {
  const fs::path file = HiveTarget(name);
  const std::string text = FormatHive(hive.Keys(), rootName);
  if (file.has_parent_path()) CreateFolders(file.parent_path());
  ReplacementFile replacement(file);
  replacement.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  replacement.Commit();
}

// While an update gathers writes, the session reads and changes its copy of the hive.
using PendingUpdate = std::optional<std::vector<RegKey>>;

Hive LoadHive(const fs::path& name, const std::string& rootName, const PendingUpdate& update) {
  return update ? Hive(*update) : LoadHive(name, rootName);
}

void SaveHive(const fs::path& name, const std::string& rootName, const Hive& hive, PendingUpdate& update) {
  if (update) {
    *update = hive.Keys();
  } else {
    SaveHive(name, rootName, hive);
  }
}

bool Accessible(const fs::path& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

// Whether the file may be replaced, or made where it is missing.
bool HiveWritable(const fs::path& file) {
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0) return S_ISREG(existing.st_mode) && Accessible(file, W_OK);
  if (errno != ENOENT) return false;
  for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &existing) == 0) return S_ISDIR(existing.st_mode) && Accessible(folder, W_OK | X_OK);
    if (errno != ENOENT || folder == folder.parent_path() || folder == ".") return false;
  }
}

// "\a\b\" and "a\b" name the same key.
std::string NormalPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return ToUtf8(path);
}

std::string GetError(const std::string& name) { return "Failed to get data for '" + name + "'"; }
std::string TypeError(const std::string& name) { return "Invalid data type for '" + name + "'"; }
std::string SetError(const std::string& name) { return "Failed to set data for '" + name + "'"; }

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<RegKey> ParseHive(const std::string& text, const std::string& rootName) {
  std::string_view bytes = text;
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE")) {
    // What the registry editor itself exports.
    bytes.remove_prefix(2);
    decoded = Utf16ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), false);
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    decoded = ToUtf8(bytes);
  }
  return HiveParser(decoded, rootName).Parse();
}

std::string FormatHive(const std::vector<RegKey>& keys, const std::string& rootName) {
  std::string text(kHeader);
  text += "\n\n";
  for (const RegKey& key : keys) {
    if (!key.path.empty() && !IsWritableKeyPath(key.path)) throw std::invalid_argument("a key path cannot be written: " + key.path);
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

fs::path UserHiveFile() { return XdgConfigHome() / "marquelle" / "user.reg"; }
fs::path ClassesHiveFile() { return XdgConfigHome() / "marquelle" / "classes.reg"; }

Registry::Registry(fs::path file, std::string rootName) : file_(std::move(file)), rootName_(std::move(rootName)) {}

Registry Registry::CurrentUser() { return Registry(UserHiveFile(), "HKEY_CURRENT_USER"); }
Registry Registry::ClassesRoot() { return Registry(ClassesHiveFile(), "HKEY_CLASSES_ROOT"); }

bool Registry::OpenKey(const std::string& path, bool canCreate) {
  const std::string normal = NormalPath(path);
  if (!IsWritableKeyPath(normal) || !HiveWritable(file_)) return false;
  Hive hive = LoadHive(file_, rootName_, update_);
  if (!hive.Find(normal)) {
    if (!canCreate) return false;
    hive.Create(normal, true);
    try {
      SaveHive(file_, rootName_, hive, update_);
    } catch (const std::exception&) {
      return false;
    }
  }
  current_ = normal;
  return true;
}

void Registry::CloseKey() { current_.reset(); }

bool Registry::ValueExists(const std::string& name) const { return GetDataType(name) != RegType::None; }

RegType Registry::GetDataType(const std::string& name) const {
  if (!current_) return RegType::None;
  const Hive hive = LoadHive(file_, rootName_, update_);
  const std::optional<std::size_t> key = hive.Find(*current_);
  const RegValue* value = key ? hive.FindValue(*key, ToUtf8(name)) : nullptr;
  return value ? value->type : RegType::None;
}

int Registry::GetDataSize(const std::string& name) const {
  if (!current_) return -1;
  const Hive hive = LoadHive(file_, rootName_, update_);
  const std::optional<std::size_t> key = hive.Find(*current_);
  const RegValue* value = key ? hive.FindValue(*key, ToUtf8(name)) : nullptr;
  if (!value) return -1;
  const bool text = value->type == RegType::String || value->type == RegType::ExpandString;
  return static_cast<int>(value->data.size()) + (text ? 1 : 0);  // with the terminator the registry counts
}

std::vector<std::string> Registry::GetKeyNames() const {
  if (!current_) return {};
  const Hive hive = LoadHive(file_, rootName_, update_);
  const std::optional<std::size_t> key = hive.Find(*current_);
  return key ? hive.ChildNames(*key) : std::vector<std::string>();
}

std::vector<std::string> Registry::GetValueNames() const {
  if (!current_) return {};
  const Hive hive = LoadHive(file_, rootName_, update_);
  const std::optional<std::size_t> key = hive.Find(*current_);
  return key ? hive.ValueNames(*key) : std::vector<std::string>();
}

namespace {

// The value `name` of the session's current key, read afresh; empty when there is none.
std::optional<RegValue> ReadValue(const fs::path& file, const std::string& rootName, const PendingUpdate& update,
                                  const std::optional<std::string>& current, const std::string& name) {
  if (!current) throw RegistryError(GetError(name));
  const Hive hive = LoadHive(file, rootName, update);
  const std::optional<std::size_t> key = hive.Find(*current);
  const RegValue* value = key ? hive.FindValue(*key, ToUtf8(name)) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

void WriteValue(const fs::path& file, const std::string& rootName, PendingUpdate& update, std::string& updateFirstName,
                const std::optional<std::string>& current, const std::string& name, RegValue value) {
  if (!current) throw RegistryError(SetError(name));
  if (update && updateFirstName.empty()) updateFirstName = name;
  try {
    Hive hive = LoadHive(file, rootName, update);
    hive.SetValue(hive.Create(*current, true), ToUtf8(name), std::move(value));
    SaveHive(file, rootName, hive, update);
  } catch (const std::exception&) {
    throw RegistryError(SetError(name));
  }
}

RegValue TextValue(RegType type, const std::string& text) {
  const std::string stored = StoredText(text);
  RegValue value{type, {}};
  value.data.assign(stored.begin(), stored.end());
  return value;
}

}  // namespace

std::int32_t Registry::ReadInteger(const std::string& name) const {
  const std::optional<RegValue> value = ReadValue(file_, rootName_, update_, current_, name);
  if (!value) throw RegistryError(GetError(name));
  if (value->type != RegType::Integer || value->data.size() != 4) throw RegistryError(TypeError(name));
  return static_cast<std::int32_t>(LoadLittleEndian(value->data));
}

std::string Registry::ReadString(const std::string& name) const {
  const std::optional<RegValue> value = ReadValue(file_, rootName_, update_, current_, name);
  if (!value) return {};
  if (value->type != RegType::String && value->type != RegType::ExpandString) throw RegistryError(TypeError(name));
  return std::string(value->data.begin(), value->data.end());
}

std::vector<std::uint8_t> Registry::ReadBinaryData(const std::string& name) const {
  const std::optional<RegValue> value = ReadValue(file_, rootName_, update_, current_, name);
  if (!value) throw RegistryError(GetError(name));
  if (value->type != RegType::Binary) throw RegistryError(TypeError(name));
  return value->data;
}

void Registry::WriteInteger(const std::string& name, std::int32_t number) {
  RegValue value{RegType::Integer, {}};
  AppendLittleEndian(value.data, static_cast<std::uint32_t>(number), 4);
  WriteValue(file_, rootName_, update_, updateFirstName_, current_, name, std::move(value));
}

void Registry::WriteString(const std::string& name, const std::string& text) {
  WriteValue(file_, rootName_, update_, updateFirstName_, current_, name, TextValue(RegType::String, text));
}

void Registry::WriteExpandString(const std::string& name, const std::string& text) {
  WriteValue(file_, rootName_, update_, updateFirstName_, current_, name, TextValue(RegType::ExpandString, text));
}

void Registry::WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  WriteValue(file_, rootName_, update_, updateFirstName_, current_, name, RegValue{RegType::Binary, bytes});
}

void Registry::BeginUpdate() {
  update_ = LoadHive(file_, rootName_).Keys();
  updateFirstName_.clear();
}

void Registry::CommitUpdate() {
  if (!update_) return;
  const Hive hive(*update_);
  update_.reset();
  try {
    SaveHive(file_, rootName_, hive);
  } catch (const std::exception&) {
    throw RegistryError(SetError(updateFirstName_));
  }
}

bool Registry::KeyExists(const std::string& path) const {
  const std::string normal = NormalPath(path);
  if (!IsWritableKeyPath(normal)) return false;
  return LoadHive(file_, rootName_, update_).Find(normal).has_value();
}

bool Registry::DeleteKey(const std::string& path) {
  // A leading "\" starts from the root, as in a registry session.
  const bool fromRoot = !path.empty() && path.front() == '\\';
  std::string normal = NormalPath(path);
  if (normal.empty() || !IsWritableKeyPath(normal) || !HiveWritable(file_)) return false;
  if (current_ && !current_->empty() && !fromRoot) normal = *current_ + '\\' + normal;
  Hive hive = LoadHive(file_, rootName_, update_);
  if (!hive.Delete(normal)) return false;
  try {
    SaveHive(file_, rootName_, hive, update_);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace marquelle
