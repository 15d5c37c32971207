#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace marquelle {

// A failure while decoding metadata: a read outside the data, a malformed length, a broken
// structure. The metadata reader turns it into a false result where it catches it.
class DecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A byte buffer with its byte order and the two readers every metadata decoder uses.
class tEndInd {
 public:
  bool bigEndian = false;  // "MM" (Motorola) order when true, "II" (Intel) when false
  std::vector<std::uint8_t> dataBuffer;

  // The unsigned 16-bit number at offsets k and k + 1; raises DecodingError outside the buffer.
  std::uint16_t ReadWord(std::uint64_t k) const {
    Require(k, 2);
    const std::uint8_t first = dataBuffer[k], second = dataBuffer[k + 1];
    return bigEndian ? std::uint16_t(first << 8 | second) : std::uint16_t(second << 8 | first);
  }

  // The 32-bit number at offsets k to k + 3; raises DecodingError outside the buffer.
  std::uint32_t ReadLong(std::uint64_t k) const {
    Require(k, 4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t byte = dataBuffer[k + (bigEndian ? i : 3 - i)];
      value = value << 8 | byte;
    }
    return value;
  }

 protected:
  ~tEndInd() = default;

 private:
  void Require(std::uint64_t offset, std::uint64_t size) const {
    if (offset > dataBuffer.size() || size > dataBuffer.size() - offset) {
      throw DecodingError("read of " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                          " outside a buffer of " + std::to_string(dataBuffer.size()));
    }
  }
};

}  // namespace marquelle
