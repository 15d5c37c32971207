#pragma once

// A hive's keys: the paths that name them, the text their values store, and the tree of them a
// session works on. Shared by the registry's own files (the file format, the hive's file, the
// session); nothing else includes it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry_values.h"

namespace marquelle {

// The registry itself nests keys no deeper; the bound also keeps a hostile key line from
// costing memory out of all proportion to its length.
inline constexpr std::size_t kDeepestKey = 512;

// The names of a key path: "a" and "b" of "a\b", none of "".
std::vector<std::string_view> SplitPath(std::string_view path);
// Key names end at their line, so no line feed may be part of one.
bool IsWritableKeyPath(std::string_view path);
// Strings end at their first NUL, as the registry's do, and are stored as valid UTF-8 so
// that what a read returns is what the file holds.
std::string StoredText(std::string_view text);

// The hive as a tree, for the session's work on keys. Keys and values are found by their names
// without regard to ASCII case, and keep the case they were made with.
class Hive {
 public:
  Hive();
  explicit Hive(const std::vector<RegKey>& keys);

  static constexpr std::size_t kRoot = 0;

  std::optional<std::size_t> Find(std::string_view path) const;

  // The key is listed in the file from now on, and with `listPath` every key on its way too, as
  // keys a session creates must be.
  std::size_t Create(std::string_view path, bool listPath);

  bool Delete(std::string_view path);
  const RegValue* FindValue(std::size_t node, std::string_view name) const;
  void SetValue(std::size_t node, const std::string& name, RegValue value);
  std::vector<std::string> ChildNames(std::size_t node) const;
  std::vector<std::string> ValueNames(std::size_t node) const;

  // Parents before their children, siblings in the order they came. Keys only implied by a
  // deeper key line stay unwritten, as they were read.
  std::vector<RegKey> Keys() const;

 private:
  struct Node {
    std::string name;
    std::vector<std::pair<std::string, RegValue>> values;
    std::vector<std::size_t> children;
    bool listed = false;
  };

  static std::string ChildKey(std::size_t parent, std::string_view name);
  static void Assign(Node& node, const std::string& name, RegValue value);

  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> children_;
};

}  // namespace marquelle
