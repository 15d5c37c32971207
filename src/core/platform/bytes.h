#pragma once

// Unsigned numbers as a run of bytes, in either order: little-endian, least significant byte
// first (registry data, the stored font, Intel TIFF), or big-endian, most significant byte first
// (JPEG section lengths, Motorola TIFF, MPF). A number is as wide as its run: 1 to 8 bytes. These
// only pack and unpack; whoever takes the run from a buffer checks that it lies inside.

#include <cstddef>
#include <cstdint>
#include <span>

namespace marquelle {

constexpr std::uint64_t LoadLittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

constexpr std::uint64_t LoadBigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// The low bytes of `value`, as many as `bytes` holds.
constexpr void StoreLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

constexpr void StoreBigEndian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Appends the low `width` bytes of `value` to a byte vector or string.
template <typename Bytes>
void AppendLittleEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<typename Bytes::value_type>(value & 0xFF));
    value >>= 8;
  }
}

template <typename Bytes>
void AppendBigEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  out.resize(out.size() + width);
  for (auto byte = out.rbegin(); byte != out.rbegin() + static_cast<std::ptrdiff_t>(width); ++byte) {
    *byte = static_cast<typename Bytes::value_type>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace marquelle
