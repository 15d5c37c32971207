#pragma once

// The entropy-coded data of a scan as bytes and as bits (ITU T.81 F.1.2.3 and F.2.2.5): a reader
// that takes a photo's bytes once, passing its marker segments on as they are and un-stuffing the
// coded segments between restart markers; a register bit reader over the un-stuffed bytes; and a
// writer that packs bits and stuffs them again. Split off from the splice because the byte
// stream, the bit stream and what is coded in them are three jobs: the block coder reads and
// writes bits here and knows nothing of stuffing or markers.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "jpeg/markers.h"
#include "platform/byte_stream.h"

namespace marquelle {

inline constexpr std::size_t kEntropyChunk = 64 * 1024;
// No MCU of ten blocks takes more: a block is at most 16 + 15 bits of DC and 63 x (16 + 15) of AC.
inline constexpr std::uint64_t kMcuLookahead = 4096;
// Zero bytes kept after the data, so that a read of 64 bits never leaves the buffer.
inline constexpr std::size_t kEntropySlack = kMcuLookahead + 16;

inline std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return __builtin_bswap64(value);
}

// The 64 bits from bit `bit` of `bytes` on, first bit highest.
inline std::uint64_t Peek(const std::uint8_t* bytes, std::uint64_t bit) {
  return LoadBigEndian(bytes + (bit >> 3)) << (bit & 7);
}

// The photo's bytes, read once from a source: marker segments as they are (read as a ByteSource),
// and the entropy-coded data with its stuffing removed, one segment (between restart markers) at a
// time. Of a segment, a window of bytes is held, with zeros after it.
class EntropyReader final : public ByteSource {
 public:
  explicit EntropyReader(ByteSource& source) : source_(source), raw_(kEntropyChunk) {}

  // The raw bytes, as they are.
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty() || (rawPos_ == rawLength_ && !FillRaw())) return 0;
    const std::size_t count = std::min(buffer.size(), rawLength_ - rawPos_);
    std::memcpy(buffer.data(), raw_.data() + rawPos_, count);
    rawPos_ += count;
    return count;
  }
  // -1 at the end of the photo.
  int RawByte() {
    if (rawPos_ == rawLength_ && !FillRaw()) return -1;
    return raw_[rawPos_++];
  }
  std::uint64_t RawPosition() const { return rawOffset_ + rawPos_; }

  // Holds the segment's bytes up to `byte` (those of it there are), with kEntropySlack zeros after
  // them.
  void Ensure(std::uint64_t byte) {
    while (!ended_ && base_ + filled_ < byte) Unstuff(byte);
  }
  void ReadToEnd(std::uint64_t keepFrom) {
    while (!ended_) {
      Unstuff(base_ + filled_ + kEntropyChunk);
      Discard(keepFrom);
    }
  }
  // Bytes before `byte` are no longer needed.
  void Discard(std::uint64_t byte) {
    if (byte <= base_) return;
    const std::uint64_t drop = std::min<std::uint64_t>(byte, base_ + filled_) - base_;
    if (drop < kEntropyChunk) return;
    std::memmove(window_.data(), window_.data() + drop, filled_ - drop + kEntropySlack);
    base_ += drop;
    filled_ -= drop;
  }
  const std::uint8_t* At(std::uint64_t byte) const { return window_.data() + (byte - base_); }
  std::uint64_t available() const { return base_ + filled_; }

  bool ended() const { return ended_; }
  // When ended: the segment's length, and the marker after it (-1: the photo ended first).
  std::uint64_t end() const { return base_ + filled_; }
  int marker() const { return marker_; }
  void NextSegment() {
    ended_ = false;
    marker_ = -1;
    base_ = 0;
    filled_ = 0;
    std::fill(window_.begin(), window_.end(), 0);
  }

 private:
  bool FillRaw();
  void Append(const std::uint8_t* bytes, std::size_t count);
  // Takes raw bytes until the window reaches `byte` or the segment ends.
  void Unstuff(std::uint64_t byte);

  ByteSource& source_;
  std::vector<std::uint8_t> raw_;
  std::size_t rawPos_ = 0, rawLength_ = 0;
  std::uint64_t rawOffset_ = 0;  // where raw_ starts in the photo
  std::vector<std::uint8_t> window_;
  std::uint64_t base_ = 0;  // the segment byte at window_[0]
  std::size_t filled_ = 0;
  bool ended_ = false;
  int marker_ = -1;
};

// Bits read from a buffer that holds 8 bytes more than it needs, the next ones highest in
// `buffer`, of which `count` are loaded.
struct BitReader {
  const std::uint8_t* start;
  const std::uint8_t* next;
  std::uint64_t buffer = 0;
  int count = 0;

  BitReader(const std::uint8_t* bytes, int skip) : start(bytes), next(bytes) {
    Fill();
    Skip(skip);
  }
  // Leaves 56 bits or more loaded.
  void Fill() {
    buffer |= LoadBigEndian(next) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  void Skip(int bits) {
    buffer <<= bits;
    count -= bits;
  }
  std::uint32_t Take(int bits) {
    const auto value = static_cast<std::uint32_t>(buffer >> (64 - bits));
    Skip(bits);
    return value;
  }
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next - start) * 8 - static_cast<unsigned>(count); }
};

// Entropy-coded bytes on their way to a sink: bits are packed, a 0xFF byte is followed by 0x00, and
// a byte before a marker is padded with one bits (F.1.2.3).
class EntropyWriter {
 public:
  explicit EntropyWriter(ByteSink& sink) : sink_(sink) {}

  void Put(std::uint32_t bits, int count) {
    accumulator_ = accumulator_ << count | (bits & ((std::uint64_t{1} << count) - 1));
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      Byte(static_cast<std::uint8_t>(accumulator_ >> pending_));
    }
  }
  void PadToByte() {
    if (pending_ > 0) Put(0x7F, 8 - pending_);
  }
  void Marker(std::uint8_t code) {
    Raw(kMarkerPrefix);
    Raw(code);
  }
  void Raw(std::uint8_t byte) {
    buffer_[used_++] = byte;
    if (used_ >= kEntropyChunk) Flush();
  }
  // `count` bits from bit `from` of `bytes` on (bytes holds 9 more than it needs).
  void Copy(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t count);
  void Flush();

 private:
  void Byte(std::uint8_t byte) {
    buffer_[used_++] = byte;
    if (byte == 0xFF) buffer_[used_++] = 0;
    if (used_ >= kEntropyChunk) Flush();
  }
  void Bulk(const std::uint8_t* bytes, std::uint64_t count);

  ByteSink& sink_;
  std::array<std::uint8_t, kEntropyChunk + 16> buffer_{};
  std::size_t used_ = 0;
  std::uint64_t accumulator_ = 0;
  int pending_ = 0;
};

}  // namespace marquelle
