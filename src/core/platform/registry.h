#pragma once

// The settings store: typed values in a tree of keys, as the program once kept them in the
// system registry. Each hive lives in one UTF-8 text file in the layout of a registry export
// ("Windows Registry Editor Version 5.00", [key] lines, "name"=... values), so a person can read
// and mend it. Every change re-reads the file and replaces it atomically, so two running copies
// of the program never leave a half-written file and lose no more than a race of single values.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_file_format.h"
#include "platform/registry_values.h"

namespace marquelle {

// The files of the two hives: $XDG_CONFIG_HOME/marquelle/user.reg and classes.reg
// ($XDG_CONFIG_HOME defaults to ~/.config).
std::filesystem::path UserHiveFile();
std::filesystem::path ClassesHiveFile();

// Access to one hive, in the manner of a registry session: open a key, then read and write its
// values. Key paths use "\" between names; names of keys and values compare without regard to
// ASCII case, and keep the case they were created with. The empty value name is a key's
// default value (written "@").
class Registry {
 public:
  // `rootName` heads every key line of the file, e.g. "HKEY_CURRENT_USER".
  Registry(std::filesystem::path file, std::string rootName);

  static Registry CurrentUser();  // UserHiveFile(), "HKEY_CURRENT_USER"
  static Registry ClassesRoot();  // ClassesHiveFile(), "HKEY_CLASSES_ROOT"

  // Opens `path` (relative to the root; a leading "\" is allowed) with full access, creating it
  // and the keys on its way when `canCreate`. False when it does not exist and may not be
  // created, or when the hive cannot be written (full access is refused then).
  bool OpenKey(const std::string& path, bool canCreate);
  void CloseKey();
  bool HasCurrentKey() const { return current_.has_value(); }

  // About the current key.
  bool ValueExists(const std::string& name) const;
  RegType GetDataType(const std::string& name) const;  // None when missing
  int GetDataSize(const std::string& name) const;      // -1 when missing
  std::vector<std::string> GetKeyNames() const;        // direct subkeys, in file order
  std::vector<std::string> GetValueNames() const;

  // Reads; see RegistryError for the failures. A missing string reads as "".
  std::int32_t ReadInteger(const std::string& name) const;
  std::string ReadString(const std::string& name) const;  // String or ExpandString, unexpanded
  std::vector<std::uint8_t> ReadBinaryData(const std::string& name) const;

  // Writes to the current key; the hive file is replaced at once. RegistryError "Failed to set
  // data for '%s'" when it cannot be.
  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& value);

  // Gathers the writes that follow into one replacement of the hive file, so that a set of
  // values is saved whole or not at all: the hive is read once here, and reads and writes of this
  // session act on that copy until CommitUpdate writes it. CommitUpdate raises RegistryError
  // "Failed to set data for '%s'", naming the update's first value, when the file cannot be
  // replaced; nothing of the update is saved then. DropUpdate forgets the update's writes.
  void BeginUpdate();
  void CommitUpdate();
  void DropUpdate() { update_.reset(); }

  // Relative to the root, whatever key is open.
  bool KeyExists(const std::string& path) const;
  // Deletes the key and everything below it; false when it did not exist or the hive cannot be
  // written. `path` is relative to the current key when one is open, as a registry session's is.
  bool DeleteKey(const std::string& path);

 private:
  std::filesystem::path file_;
  std::string rootName_;
  std::optional<std::string> current_;         // the open key's path from the root, normalised
  std::optional<std::vector<RegKey>> update_;  // the hive while an update gathers writes
  std::string updateFirstName_;
};

}  // namespace marquelle
