#pragma once

#include <cstdint>
#include <vector>

#include "platform/byte_reader.h"

namespace marquelle {

// A byte buffer with its byte order, the owner of the bytes a ByteReader reads.
class tEndInd {
 public:
  bool bigEndian = false;  // "MM" (Motorola) order when true, "II" (Intel) when false
  std::vector<std::uint8_t> dataBuffer;

  // A reader of the buffer in its byte order; valid while the buffer is not changed.
  ByteReader Reader() const { return ByteReader(dataBuffer, bigEndian); }

  // The unsigned 16-bit number at offsets k and k + 1; raises DecodingError outside the buffer.
  std::uint16_t ReadWord(std::uint64_t k) const { return Reader().Word(k); }
  // The 32-bit number at offsets k to k + 3; raises DecodingError outside the buffer.
  std::uint32_t ReadLong(std::uint64_t k) const { return Reader().Long(k); }

 protected:
  ~tEndInd() = default;
};

}  // namespace marquelle
