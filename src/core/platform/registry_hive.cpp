/*
 * Splits and checks key paths, and keeps a hive's keys as a tree inside one flat vector. Nodes
 * refer to each other by index, and a map from parent index and lower-case name to child index
 * lets a path be followed name by name without scanning siblings. Find and Create turn a path into
 * the index that the value and listing methods take. Nodes are never removed from the vector, so
 * an index keeps its meaning, though a deleted node can't be reached from the root. Keys turns the
 * tree back into a flat list.
 */
#include "platform/registry_hive.h"

#include "platform/ascii.h"
#include "platform/text_encoding.h"

namespace marquelle {

// The names are views into `path` and live no longer than its text. Doubled or trailing
// backslashes give empty names, which callers have to refuse themselves.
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

bool IsWritableKeyPath(std::string_view path) {
  if (path.find('\n') != std::string_view::npos) return false;
  const std::vector<std::string_view> names = SplitPath(path);
  if (names.size() > kDeepestKey) return false;
  for (const std::string_view name : names) {
    if (name.empty()) return false;
  }
  return true;
}

std::string StoredText(std::string_view text) { return ToUtf8(text.substr(0, text.find('\0'))); }

// Node 0 is the root and exists from the start, so kRoot is a valid index even in an empty hive.
Hive::Hive() : nodes_(1) {}

Hive::Hive(const std::vector<RegKey>& keys) : Hive() {
  for (const RegKey& key : keys) {
    // The reference is taken after Create, which may grow nodes_ and move its elements.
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

std::optional<std::size_t> Hive::Find(std::string_view path) const {
  std::size_t node = kRoot;
  for (const std::string_view name : SplitPath(path)) {
    const auto child = children_.find(ChildKey(node, name));
    if (child == children_.end()) return std::nullopt;
    node = child->second;
  }
  return node;
}

std::size_t Hive::Create(std::string_view path, bool listPath) {
  std::size_t node = kRoot;
  for (const std::string_view name : SplitPath(path)) {
    // The map, the parent's list and the vector must agree on the new index, so both entries take
    // nodes_.size() before the node is added. In an empty hive, "a\b" makes nodes 1 and 2, and
    // without `listPath` just node 2 is listed.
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

bool Hive::Delete(std::string_view path) {
  const std::vector<std::string_view> names = SplitPath(path);
  if (names.empty()) return false;
  const std::optional<std::size_t> node = Find(path);
  if (!node) return false;
  const std::size_t separator = path.rfind('\\');
  // The parent is certain to be found, as the key itself was reached through it. A path without a
  // backslash has the root as its parent.
  const std::optional<std::size_t> parent =
      Find(separator == std::string_view::npos ? std::string_view() : path.substr(0, separator));
  // The key has to leave both the parent's list, which Keys walks, and the map, which Find uses.
  // Making it again gives a new index, so old values and subkeys don't come back.
  std::erase(nodes_[*parent].children, *node);
  children_.erase(ChildKey(*parent, names.back()));  // the subtree below is out of reach now
  return true;
}

const RegValue* Hive::FindValue(std::size_t node, std::string_view name) const {
  for (const auto& [stored, value] : nodes_[node].values) {
    if (EqualIgnoringAsciiCase(stored, name)) return &value;
  }
  return nullptr;
}

void Hive::SetValue(std::size_t node, const std::string& name, RegValue value) {
  Assign(nodes_[node], name, std::move(value));
}

std::vector<std::string> Hive::ChildNames(std::size_t node) const {
  std::vector<std::string> names;
  for (const std::size_t child : nodes_[node].children) names.push_back(nodes_[child].name);
  return names;
}

std::vector<std::string> Hive::ValueNames(std::size_t node) const {
  std::vector<std::string> names;
  for (const auto& value : nodes_[node].values) names.push_back(value.first);
  return names;
}

std::vector<RegKey> Hive::Keys() const {
  std::vector<RegKey> keys;
  if (!nodes_[kRoot].values.empty()) keys.push_back(RegKey{"", nodes_[kRoot].values});
  struct Frame {
    std::size_t node;
    std::size_t nextChild;
    std::size_t pathLength;
  };
  // An explicit stack replaces recursion. `pathLength` is the length of `path` before the node's
  // name was added: leaving "a\b" cuts it back to 1, "a".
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
    // The counter moves on before the push below, which may invalidate `frame`.
    const std::size_t child = parent.children[frame.nextChild++];
    const std::size_t before = path.size();
    if (frame.node != kRoot) path += '\\';
    path += nodes_[child].name;
    if (nodes_[child].listed || !nodes_[child].values.empty()) keys.push_back(RegKey{path, nodes_[child].values});
    stack.push_back(Frame{child, 0, before});
  }
  return keys;
}

// The number ends at the first backslash, so parent 1 with "23" and parent 12 with "3" stay apart.
std::string Hive::ChildKey(std::size_t parent, std::string_view name) {
  return std::to_string(parent) + '\\' + LowerAscii(name);
}

// Replacing a value keeps its place and the spelling of its name.
void Hive::Assign(Node& node, const std::string& name, RegValue value) {
  for (auto& [stored, existing] : node.values) {
    if (EqualIgnoringAsciiCase(stored, name)) {
      existing = std::move(value);
      return;
    }
  }
  node.values.emplace_back(name, std::move(value));
}

}  // namespace marquelle
