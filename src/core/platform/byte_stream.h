#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace marquelle {

// Where encoded bytes come from. Read returns how many bytes it put into `buffer` (0 only at the
// end of the data) and raises an exception when the data cannot be read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
};

// Where encoded bytes go. Write takes all of `bytes` or raises an exception.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Fills `buffer` from `source` as far as the source goes; returns how many bytes came, fewer than
// asked only at the source's end.
inline std::size_t ReadAvailable(ByteSource& source, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  for (std::size_t count; done < buffer.size() && (count = source.Read(buffer.subspan(done))) > 0;) done += count;
  return done;
}

// The next `most` bytes of `source`, fewer where it ends first; with no `most`, all of them.
inline std::vector<std::uint8_t> ReadBytes(ByteSource& source, std::size_t most = SIZE_MAX) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<std::uint8_t> bytes;
  // A size that is only a bound (all of them) grows a block at a time, not at once.
  for (std::size_t wanted; (wanted = std::min(most - bytes.size(), kBlock)) > 0;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + wanted);
    const std::size_t count = ReadAvailable(source, std::span(bytes).subspan(had));
    bytes.resize(had + count);
    if (count < wanted) break;
  }
  return bytes;
}

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    if (count == 0) return 0;  // an empty span may have no data to copy from
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace marquelle
