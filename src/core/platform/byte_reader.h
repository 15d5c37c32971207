#pragma once

// The one way binary input is read, by every layer (the JPEG segments, the metadata, the
// thumbnails): a view of the data and its byte order, whose every read either lies wholly inside
// the data or fails with a message that says which read it was.

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace marquelle {

// A failure while decoding binary input: a read outside the data, a malformed length, a broken
// structure. The metadata reader turns it into a false result where it catches it, and keeps
// its message as the read's diagnostic.
class DecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  // `bigEndian`: "MM" (Motorola) order when true, "II" (Intel) when false.
  ByteReader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  std::size_t size() const { return bytes_.size(); }
  bool bigEndian() const { return bigEndian_; }

  std::uint8_t Byte(std::uint64_t offset) const {
    Require(offset, 1);
    return bytes_[offset];
  }

  // The unsigned 16-bit number at offsets k and k + 1.
  std::uint16_t Word(std::uint64_t offset) const {
    Require(offset, 2);
    return static_cast<std::uint16_t>(Number(offset, 2));
  }

  // The 32-bit number at offsets k to k + 3.
  std::uint32_t Long(std::uint64_t offset) const {
    Require(offset, 4);
    return static_cast<std::uint32_t>(Number(offset, 4));
  }

  // `size` bytes from `offset` on, all of them inside the data.
  std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t size) const {
    Require(offset, size);
    return bytes_.subspan(offset, size);
  }

  // True when the `size` bytes from `offset` on (which may be negative) lie inside the data.
  bool Contains(std::int64_t offset, std::uint64_t size) const {
    return offset >= 0 && static_cast<std::uint64_t>(offset) <= bytes_.size() &&
           size <= bytes_.size() - static_cast<std::uint64_t>(offset);
  }

  // What lies inside the data of the `size` bytes from `offset` on: a range that starts before
  // the first byte starts there, one that runs past the last byte is cut short there. Used
  // where a damaged value is still shown, as far as it goes.
  std::span<const std::uint8_t> Clipped(std::int64_t offset, std::uint64_t size) const {
    const std::int64_t length = static_cast<std::int64_t>(bytes_.size());
    const std::int64_t first = std::clamp<std::int64_t>(offset, 0, length);
    const std::int64_t end = offset + static_cast<std::int64_t>(std::min<std::uint64_t>(size, bytes_.size() + 1));
    const std::int64_t last = std::clamp<std::int64_t>(end, first, length);
    return bytes_.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
  }

  // True when the data holds `text` at `offset`; false where it is too short to.
  bool HoldsAt(std::uint64_t offset, std::string_view text) const {
    return offset <= bytes_.size() && text.size() <= bytes_.size() - offset &&
           std::equal(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }

 private:
  std::uint64_t Number(std::uint64_t offset, std::size_t width) const {
    const std::span<const std::uint8_t> run = bytes_.subspan(offset, width);
    return bigEndian_ ? LoadBigEndian(run) : LoadLittleEndian(run);
  }

  void Require(std::uint64_t offset, std::uint64_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
      throw DecodingError("read of " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                          " outside a buffer of " + std::to_string(bytes_.size()));
    }
  }

  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

}  // namespace marquelle
