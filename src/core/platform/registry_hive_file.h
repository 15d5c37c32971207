#pragma once

// A hive's file: read whole and parsed, a damaged one set aside; replaced whole and atomically.
// A hive reached through a symbolic link is read, set aside and written at the link's target.

#include <filesystem>
#include <string>

#include "platform/registry_hive.h"

namespace marquelle {

// The hive in the file, empty when the file is missing or not ours to read. A damaged or
// oversized file is set aside as "<file>.damaged[-N]", with a warning on stderr, and reads as
// empty; something other than a regular file under the name raises RegistryError.
Hive LoadHive(const std::filesystem::path& name, const std::string& rootName);
// Replaces the file with the hive's text, creating the folders on its way (private to the user).
void SaveHive(const std::filesystem::path& name, const std::string& rootName, const Hive& hive);
// Whether the file may be replaced, or made where it is missing.
bool HiveWritable(const std::filesystem::path& file);

}  // namespace marquelle
