#pragma once

// What the settings store keeps: typed values in keys, as the store, its file format and a
// session's tree of keys all hold them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace marquelle {

enum class RegType : std::uint32_t {
  None = 0,
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  Integer = 4,       // REG_DWORD
};

// A value that cannot be read or written: "Failed to get data for '%s'", "Invalid data type for
// '%s'" or "Failed to set data for '%s'", with the value's name.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegValue {
  RegType type = RegType::None;
  // Integer: 4 bytes little-endian; String and ExpandString: the UTF-8 text without a
  // terminator; Binary: the bytes.
  std::vector<std::uint8_t> data;
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// A key of a hive with its values.
struct RegKey {
  std::string path;  // from the root, names joined by "\"; "" for the root itself
  std::vector<std::pair<std::string, RegValue>> values;
};

}  // namespace marquelle
