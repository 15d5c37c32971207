/*
 * Keeps typed values in a hive file behind an open-key session. A call normalises its path or
 * takes the open key, loads a Hive, looks up or changes it by key index, and saves it if changed.
 * The local LoadHive and SaveHive decide whether that Hive comes from the file or from the copy
 * held by a pending update, so the methods between BeginUpdate and CommitUpdate need no special
 * case. Value reads and writes need an earlier successful OpenKey; failures there surface as
 * RegistryError, while key operations report a failed save as false.
 */
#include "platform/registry.h"

#include <optional>
#include <string_view>

#include "platform/bytes.h"
#include "platform/registry_hive.h"
#include "platform/registry_hive_file.h"
#include "platform/text_encoding.h"
#include "platform/xdg.h"

// The session: a key opened, its values read and written. Each call reads the hive's file afresh
// and each change replaces it, unless an update gathers the changes into one replacement.

namespace marquelle {

namespace fs = std::filesystem;

fs::path UserHiveFile() { return XdgConfigHome() / "marquelle" / "user.reg"; }
fs::path ClassesHiveFile() { return XdgConfigHome() / "marquelle" / "classes.reg"; }

namespace {

// While an update gathers writes, the session reads and changes its copy of the hive.
using PendingUpdate = std::optional<std::vector<RegKey>>;

// The three-argument form picks the source: the update's keys when one is pending, even if that
// list is empty, otherwise the file. The two-argument form it forwards to goes straight to the
// file.
Hive LoadHive(const fs::path& name, const std::string& rootName, const PendingUpdate& update) {
  return update ? Hive(*update) : marquelle::LoadHive(name, rootName);
}

// During an update the changed keys just replace the pending copy, so a failure to write the file
// can first show in CommitUpdate.
void SaveHive(const fs::path& name, const std::string& rootName, const Hive& hive, PendingUpdate& update) {
  if (update) {
    *update = hive.Keys();
  } else {
    marquelle::SaveHive(name, rootName, hive);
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

Registry::Registry(fs::path file, std::string rootName) : file_(std::move(file)), rootName_(std::move(rootName)) {}

Registry Registry::CurrentUser() { return Registry(UserHiveFile(), "HKEY_CURRENT_USER"); }
Registry Registry::ClassesRoot() { return Registry(ClassesHiveFile(), "HKEY_CLASSES_ROOT"); }

bool Registry::OpenKey(const std::string& path, bool canCreate) {
  const std::string normal = NormalPath(path);
  // Writability is asked of the file even while an update is pending, so a key that exists in a
  // read-only hive is refused as well.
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
  // Set last, so a failed open leaves the previously opened key current.
  current_ = normal;
  return true;
}

// Closes the key only; a pending update goes on and can still be committed.
void Registry::CloseKey() { current_.reset(); }

bool Registry::ValueExists(const std::string& name) const { return GetDataType(name) != RegType::None; }

RegType Registry::GetDataType(const std::string& name) const {
  if (!current_) return RegType::None;
  const Hive hive = LoadHive(file_, rootName_, update_);
  // The open key is remembered as a path and looked up again in each fresh hive, since it may have
  // been deleted after OpenKey; a vanished key then reads like a missing value.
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
  // Three stored bytes of text report 4, three bytes of binary data report 3.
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
  // No open key is an error, unlike a missing value, which each reader treats in its own way.
  if (!current) throw RegistryError(GetError(name));
  const Hive hive = LoadHive(file, rootName, update);
  const std::optional<std::size_t> key = hive.Find(*current);
  const RegValue* value = key ? hive.FindValue(*key, ToUtf8(name)) : nullptr;
  if (!value) return std::nullopt;
  // Returns a copy, because the hive that was searched ends with this function.
  return *value;
}

void WriteValue(const fs::path& file, const std::string& rootName, PendingUpdate& update, std::string& updateFirstName,
                const std::optional<std::string>& current, const std::string& name, RegValue value) {
  if (!current) throw RegistryError(SetError(name));
  // Remembers the update's first name before trying the write, so that CommitUpdate has a value to
  // name if the file cannot be replaced.
  if (update && updateFirstName.empty()) updateFirstName = name;
  try {
    Hive hive = LoadHive(file, rootName, update);
    // Uses Create rather than Find, so a key deleted since it was opened comes back with the write
    // instead of failing it.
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
  // The length is checked along with the type, so data of another width is a type error rather
  // than a number made from the wrong bytes. The cast below restores the sign: FF FF FF FF reads
  // as -1.
  if (value->type != RegType::Integer || value->data.size() != 4) throw RegistryError(TypeError(name));
  return static_cast<std::int32_t>(LoadLittleEndian(value->data));
}

std::string Registry::ReadString(const std::string& name) const {
  const std::optional<RegValue> value = ReadValue(file_, rootName_, update_, current_, name);
  // Only a missing value reads as empty; with no key open, ReadValue has already thrown.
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
  // Goes through unsigned so that a negative number keeps its bit pattern: -2 is stored as FE FF
  // FF FF, which ReadInteger turns back into -2.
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

// Starts from the file even if an update is already pending, whose uncommitted writes are then
// discarded. The open key stays open, and its path is looked up in the copy from here on.
void Registry::BeginUpdate() {
  update_ = LoadHive(file_, rootName_).Keys();
  updateFirstName_.clear();
}

void Registry::CommitUpdate() {
  if (!update_) return;
  const Hive hive(*update_);
  // Ended before saving, with the keys already copied into the local hive: whether or not the save
  // succeeds, the session is back to reading the file, and a failed update is not kept for another
  // try.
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

// Deleting the open key, or one above it, does not close it: later reads find nothing there, and a
// later write creates it again.
bool Registry::DeleteKey(const std::string& path) {
  // A leading "\" starts from the root, as in a registry session.
  const bool fromRoot = !path.empty() && path.front() == '\\';
  std::string normal = NormalPath(path);
  // The empty path is refused before it is joined to the open key, so neither the root nor the
  // open key itself can be deleted by passing "" or "\".
  if (normal.empty() || !IsWritableKeyPath(normal) || !HiveWritable(file_)) return false;
  // With "Software\App" open, "Recent" means "Software\App\Recent", while "\Recent" stays "Recent"
  // under the root.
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
