// Feeds arbitrary bytes to the settings file reader. What it accepts must come back the same
// after it is written out and read again, or a setting would change each time it is saved.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

bool SameKeys(const std::vector<marquelle::RegKey>& a, const std::vector<marquelle::RegKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].values != b[i].values) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string root = "HKEY_CURRENT_USER";
  std::vector<marquelle::RegKey> keys;
  try {
    keys = marquelle::ParseHive(text, root);
  } catch (const std::exception&) {
    return 0;
  }
  const std::vector<marquelle::RegKey> again = marquelle::ParseHive(marquelle::FormatHive(keys, root), root);
  if (!SameKeys(keys, again)) std::abort();
  return 0;
}
