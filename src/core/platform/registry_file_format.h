#pragma once

// A hive's file: the text of a registry export.

#include <string>
#include <vector>

#include "platform/registry_values.h"

namespace marquelle {

// The text of a hive file, and back. ParseHive raises std::runtime_error (with the line number)
// for text that is not a registry export; values and keys it reads keep their file order.
std::vector<RegKey> ParseHive(const std::string& text, const std::string& rootName);
std::string FormatHive(const std::vector<RegKey>& keys, const std::string& rootName);

}  // namespace marquelle
