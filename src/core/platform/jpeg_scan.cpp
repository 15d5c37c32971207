#include "platform/jpeg_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "jpeg/markers.h"
#include "jpeg/segment_reader.h"
#include "platform/byte_reader.h"

namespace marquelle {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// No MCU of ten blocks takes more: a block is at most 16 + 15 bits of DC and 63 x (16 + 15) of AC.
constexpr std::uint64_t kMcuLookahead = 4096;
// Zero bytes kept after the data, so that a read of 64 bits never leaves the buffer.
constexpr std::size_t kSlack = kMcuLookahead + 16;
constexpr int kLookupBits = 9;
// Codes and their extra bits of up to this many bits are skipped with one look.
constexpr int kSkipBits = 11;

// The natural position of the k-th coefficient in zigzag order.
constexpr std::array<std::uint8_t, 64> kNatural = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The tables and miscellaneous segments of B.2.4 (quantisation, Huffman and arithmetic tables,
// restart interval, comment, application data): what stands before a scan, and what some writers
// also put between the last scan and the end of image, where decoders read past it.
bool IsTableOrMiscellany(int marker) {
  return marker == kMarkerQuantisationTables || marker == kMarkerHuffmanTables ||
         marker == kMarkerArithmeticConditioning || marker == kMarkerRestartInterval || marker == kMarkerComment ||
         IsApplication(marker);
}

std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return __builtin_bswap64(value);
}

// The 64 bits from bit `bit` of `bytes` on, first bit highest.
std::uint64_t Peek(const std::uint8_t* bytes, std::uint64_t bit) {
  return LoadBigEndian(bytes + (bit >> 3)) << (bit & 7);
}

int Extend(std::uint32_t bits, int size) {
  return bits < (1u << (size - 1)) ? static_cast<int>(bits) - (1 << size) + 1 : static_cast<int>(bits);
}

int Category(int value) {
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  int size = 0;
  while (magnitude) {
    ++size;
    magnitude >>= 1;
  }
  return size;
}

// One Huffman table, for decoding and for coding.
struct Huffman {
  bool defined = false;
  std::array<std::uint16_t, 1 << kLookupBits> lookup{};  // length << 8 | symbol; 0 for longer codes
  std::array<std::int32_t, 18> maxCode{};
  std::array<std::int32_t, 18> offset{};
  std::array<std::uint8_t, 256> symbols{};
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> size{};  // 0: the symbol has no code
  // For an AC table read past: the bits of code and value together, and how far the coefficient
  // index moves (64 at the end of the block), as bits | advance << 5; 0 for the long way.
  std::array<std::uint16_t, 1 << kSkipBits> skip{};
  // The same for as many codes in a row as the look holds: bits | advance << 5, with kEnds when
  // the last of them ends the block; the advance counts the others only.
  std::array<std::uint16_t, 1 << kSkipBits> skipMany{};

  // False for a table whose codes do not fit their lengths.
  bool Build(const std::array<std::uint8_t, 17>& counts, std::span<const std::uint8_t> values) {
    *this = Huffman{};
    std::copy(values.begin(), values.end(), symbols.begin());
    std::uint32_t next = 0;
    std::size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
      maxCode[length] = -1;
      offset[length] = static_cast<std::int32_t>(index) - static_cast<std::int32_t>(next);
      for (int count = 0; count < counts[length]; ++count, ++index, ++next) {
        if (next >= (1u << length)) return false;
        const std::uint8_t symbol = symbols[index];
        if (size[symbol] == 0) {
          code[symbol] = static_cast<std::uint16_t>(next);
          size[symbol] = static_cast<std::uint8_t>(length);
        }
        if (length <= kLookupBits) {
          const std::uint32_t first = next << (kLookupBits - length), span = 1u << (kLookupBits - length);
          for (std::uint32_t entry = 0; entry < span; ++entry)
            lookup[first + entry] = static_cast<std::uint16_t>(length << 8 | symbol);
        }
        const int run = symbol >> 4, bits = symbol & 15;
        if (length + bits <= kSkipBits) {
          const int advance = bits > 0 ? run + 1 : run == 15 ? 16 : 64;
          const std::uint32_t first = next << (kSkipBits - length), span = 1u << (kSkipBits - length);
          for (std::uint32_t entry = 0; entry < span; ++entry)
            skip[first + entry] = static_cast<std::uint16_t>((length + bits) | advance << 5);
        }
      }
      if (counts[length] > 0) maxCode[length] = static_cast<std::int32_t>(next) - 1;
      next <<= 1;
    }
    maxCode[17] = 0x7FFFFFFF;
    for (std::uint32_t look = 0; look < skipMany.size(); ++look) {
      int used = 0, advance = 0, codes = 0;
      bool ends = false;
      for (;;) {
        const std::uint16_t entry = skip[(look << used) & (skip.size() - 1)];
        const int bits = entry & 31, moves = entry >> 5;
        if (entry == 0 || used + bits > kSkipBits) break;
        ++codes;
        used += bits;
        if (moves == 64) {
          ends = true;
          break;
        }
        advance += moves;
        if (advance >= 64) break;
      }
      if (codes > 0) skipMany[look] = static_cast<std::uint16_t>(used | advance << 5 | (ends ? kEnds : 0));
    }
    defined = true;
    return true;
  }
  static constexpr std::uint16_t kEnds = 1 << 12;

  // The symbol whose code `bits` starts with, and its length; -1 for no code.
  int Decode(std::uint64_t bits, int& length) const {
    if (const std::uint16_t entry = lookup[bits >> (64 - kLookupBits)]) {
      length = entry >> 8;
      return entry & 0xFF;
    }
    for (length = kLookupBits + 1; length <= 16; ++length) {
      const auto value = static_cast<std::int32_t>(bits >> (64 - length));
      if (value <= maxCode[length]) return symbols[static_cast<std::size_t>(offset[length] + value) & 0xFF];
    }
    return -1;
  }
};

}  // namespace

struct ScanSplicer::Tables {
  std::array<Huffman, 4> dc, ac;
  // The scan's components, in its order: the frame component and its two tables.
  struct InScan {
    int component = 0, dc = 0, ac = 0;
  };
  std::vector<InScan> scan;
};

// The photo's bytes, read once from a source: marker segments as they are (read as a ByteSource),
// and the entropy-coded data with its stuffing removed, one segment (between restart markers) at a
// time. Of a segment, a window of bytes is held, with zeros after it.
class ScanSplicer::Stream final : public ByteSource {
 public:
  explicit Stream(ByteSource& source) : source_(source), raw_(kChunk) {}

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

  // Holds the segment's bytes up to `byte` (those of it there are), with kSlack zeros after them.
  void Ensure(std::uint64_t byte) {
    while (!ended_ && base_ + filled_ < byte) Unstuff(byte);
  }
  void ReadToEnd(std::uint64_t keepFrom) {
    while (!ended_) {
      Unstuff(base_ + filled_ + kChunk);
      Discard(keepFrom);
    }
  }
  // Bytes before `byte` are no longer needed.
  void Discard(std::uint64_t byte) {
    if (byte <= base_) return;
    const std::uint64_t drop = std::min<std::uint64_t>(byte, base_ + filled_) - base_;
    if (drop < kChunk) return;
    std::memmove(window_.data(), window_.data() + drop, filled_ - drop + kSlack);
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
  bool FillRaw() {
    rawOffset_ += rawLength_;
    rawPos_ = 0;
    rawLength_ = source_.Read(raw_);
    return rawLength_ > 0;
  }

  void Append(const std::uint8_t* bytes, std::size_t count) {
    if (window_.size() < filled_ + count + kSlack)
      window_.resize(std::max(window_.size() * 2, filled_ + count + kSlack));
    std::memcpy(window_.data() + filled_, bytes, count);
    filled_ += count;
    std::memset(window_.data() + filled_, 0, kSlack);
  }

  // Takes raw bytes until the window reaches `byte` or the segment ends.
  void Unstuff(std::uint64_t byte) {
    if (window_.size() < kSlack) window_.assign(kSlack, 0);
    while (!ended_ && base_ + filled_ < byte) {
      if (rawPos_ == rawLength_ && !FillRaw()) {
        ended_ = true;  // the photo ends inside its scan
        return;
      }
      const std::uint8_t* start = raw_.data() + rawPos_;
      const std::size_t left = rawLength_ - rawPos_;
      const auto* mark = static_cast<const std::uint8_t*>(std::memchr(start, 0xFF, left));
      const std::size_t plain = mark ? static_cast<std::size_t>(mark - start) : left;
      Append(start, plain);
      rawPos_ += plain;
      if (!mark) continue;
      ++rawPos_;  // the 0xFF
      const int next = RawByte();
      if (next < 0) {
        ended_ = true;
      } else if (next == 0) {
        const std::uint8_t ff = 0xFF;
        Append(&ff, 1);
      } else if (next == 0xFF) {
        --rawPos_;  // fill bytes before a marker: the last 0xFF is taken again
      } else {
        ended_ = true;
        marker_ = next;
      }
    }
  }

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

// Entropy-coded bytes on their way to a sink: bits are packed, a 0xFF byte is followed by 0x00.
class ScanSplicer::BitWriter {
 public:
  explicit BitWriter(ByteSink& sink) : sink_(sink) {}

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
    if (used_ >= kChunk) Flush();
  }
  // `count` bits from bit `from` of `bytes` on (bytes holds 9 more than it needs).
  void Copy(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t count) {
    bytes += from >> 3;
    from &= 7;
    if (pending_ == 0 && from == 0) {
      std::uint64_t whole = count >> 3;
      while (whole > 0) {
        const auto* mark = static_cast<const std::uint8_t*>(std::memchr(bytes, 0xFF, whole));
        const std::uint64_t plain = mark ? static_cast<std::uint64_t>(mark - bytes) : whole;
        Bulk(bytes, plain);
        bytes += plain;
        whole -= plain;
        if (mark) {
          Byte(0xFF);
          ++bytes;
          --whole;
        }
      }
      if (count & 7) Put(static_cast<std::uint32_t>(bytes[0] >> (8 - (count & 7))), static_cast<int>(count & 7));
      return;
    }
    // Eight bytes at a time: the pending bits, then the source's bits after them.
    for (; count >= 64; count -= 64, from += 64) {
      // Peek leaves the last (from & 7) bits empty: they come from the ninth byte.
      const std::uint64_t next =
          Peek(bytes, from) | ((from & 7) != 0 ? bytes[(from >> 3) + 8] >> (8 - (from & 7)) : 0u);
      const std::uint64_t out = pending_ == 0 ? next : accumulator_ << (64 - pending_) | next >> pending_;
      accumulator_ = next;
      // A 0xFF byte among the eight needs its stuffing: those go a byte at a time.
      const std::uint64_t inverted = ~out;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0) {
        for (int shift = 56; shift >= 0; shift -= 8) Byte(static_cast<std::uint8_t>(out >> shift));
      } else {
        const std::uint64_t bigEndian = __builtin_bswap64(out);
        std::memcpy(buffer_.data() + used_, &bigEndian, 8);
        used_ += 8;
        if (used_ >= kChunk) Flush();
      }
    }
    for (; count >= 32; count -= 32, from += 32) Put(static_cast<std::uint32_t>(Peek(bytes, from) >> 32), 32);
    if (count > 0) Put(static_cast<std::uint32_t>(Peek(bytes, from) >> (64 - count)), static_cast<int>(count));
  }
  void Flush() {
    if (used_ > 0) sink_.Write({buffer_.data(), used_});
    used_ = 0;
  }

 private:
  void Byte(std::uint8_t byte) {
    buffer_[used_++] = byte;
    if (byte == 0xFF) buffer_[used_++] = 0;
    if (used_ >= kChunk) Flush();
  }
  void Bulk(const std::uint8_t* bytes, std::uint64_t count) {
    while (count > 0) {
      const std::size_t part = std::min<std::uint64_t>(count, kChunk - used_);
      std::memcpy(buffer_.data() + used_, bytes, part);
      used_ += part;
      bytes += part;
      count -= part;
      if (used_ >= kChunk) Flush();
    }
  }

  ByteSink& sink_;
  std::array<std::uint8_t, kChunk + 16> buffer_{};
  std::size_t used_ = 0;
  std::uint64_t accumulator_ = 0;
  int pending_ = 0;
};

namespace {

// How much of a block is read: every coefficient, the DC value alone (for the predictors), or
// nothing but where the block ends.
enum class Reading { Keep, Track, Skip };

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

template <Reading mode>
void DecodeBlock(BitReader& bits, const Huffman& dc, const Huffman& ac, int& predictor, short* block) {
  bits.Fill();
  int length = 0;
  int size = dc.Decode(bits.buffer, length);
  if (size < 0 || size > 15) throw ScanDamageError(ScanDamage::BadCode);
  bits.Skip(length);
  if (size > 0) {
    const std::uint32_t value = bits.Take(size);
    if constexpr (mode != Reading::Skip) predictor += Extend(value, size);
  }
  if constexpr (mode == Reading::Keep) {
    if (predictor < -32768 || predictor > 32767) throw ScanDamageError(ScanDamage::BadCode);
    std::fill_n(block, 64, short{0});
    block[0] = static_cast<short>(predictor);
  }
  for (int k = 1; k < 64;) {
    // A code and its value take 31 bits at most.
    if (bits.count < 32) bits.Fill();
    if constexpr (mode != Reading::Keep) {
      if (const std::uint16_t many = ac.skipMany[bits.buffer >> (64 - kSkipBits)]) {
        // Whole codes only up to the block's end: the bits after it are the next block's.
        const int advance = (many >> 5) & 127;
        if ((many & Huffman::kEnds) != 0 ? k + advance < 64 : k + advance <= 64) {
          bits.Skip(many & 31);
          if ((many & Huffman::kEnds) != 0) break;
          k += advance;
          continue;
        }
      }
      if (const std::uint16_t entry = ac.skip[bits.buffer >> (64 - kSkipBits)]) {
        bits.Skip(entry & 31);
        k += entry >> 5;
        continue;
      }
    }
    const int symbol = ac.Decode(bits.buffer, length);
    if (symbol < 0) throw ScanDamageError(ScanDamage::BadCode);
    bits.Skip(length);
    const int run = symbol >> 4;
    size = symbol & 15;
    if (size == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    k += run;
    const std::uint32_t value = bits.Take(size);
    if constexpr (mode == Reading::Keep) {
      if (k > 63) throw ScanDamageError(ScanDamage::BadCode);
      block[kNatural[k]] = static_cast<short>(Extend(value, size));
    }
    ++k;
  }
}

// Codes one block, or (Coder a checker) looks whether every code it needs is there.
template <typename Coder>
void CodeBlock(Coder& coder, const short* block, const Huffman& dc, const Huffman& ac, int& predictor) {
  const int difference = block[0] - predictor;
  predictor = block[0];
  const int category = Category(difference);
  coder.Symbol(dc, category);
  if (category > 0) coder.Bits(static_cast<std::uint32_t>(difference < 0 ? difference - 1 : difference), category);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int value = block[kNatural[k]];
    if (value == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) coder.Symbol(ac, 0xF0);
    const int size = Category(value);
    coder.Symbol(ac, run << 4 | size);
    coder.Bits(static_cast<std::uint32_t>(value < 0 ? value - 1 : value), size);
    run = 0;
  }
  if (run > 0) coder.Symbol(ac, 0x00);
}

// Whether every code is there, and how many bits the codes and values take.
struct CodeChecker {
  bool complete = true;
  std::uint64_t bits = 0;
  void Symbol(const Huffman& table, int symbol) {
    if (symbol > 255 || table.size[static_cast<std::size_t>(symbol)] == 0) {
      complete = false;
    } else {
      bits += table.size[static_cast<std::size_t>(symbol)];
    }
  }
  void Bits(std::uint32_t, int count) { bits += static_cast<unsigned>(count); }
  void Restart(int) {}
};

struct CodeWriter {
  ScanSplicer::BitWriter& writer;
  void Symbol(const Huffman& table, int symbol) {
    writer.Put(table.code[static_cast<std::size_t>(symbol)], table.size[static_cast<std::size_t>(symbol)]);
  }
  void Bits(std::uint32_t bits, int count) { writer.Put(bits, count); }
  void Restart(int number) {
    writer.PadToByte();
    writer.Marker(static_cast<std::uint8_t>(kMarkerRestart0 + number));
  }
};

}  // namespace

ScanSplicer::ScanSplicer() : tables_(std::make_unique<Tables>()) {}
ScanSplicer::~ScanSplicer() = default;

std::unique_ptr<ScanSplicer> ScanSplicer::Open(ByteSource& source) {
  std::unique_ptr<ScanSplicer> splicer(new ScanSplicer());
  ScanSplicer& self = *splicer;
  self.stream_ = std::make_unique<Stream>(source);
  Stream& stream = *self.stream_;
  SegmentReader segments(stream);
  if (!segments.ReadStartOfImage()) return nullptr;
  bool framed = false;
  try {
    for (;;) {
      const std::optional<Segment> segment = segments.Next();
      if (!segment) return nullptr;
      const std::uint8_t marker = segment->marker;
      if (IsApplication(marker) || marker == kMarkerComment) continue;  // metadata sections travel on their own
      const ByteReader payload(segment->payload(), /*bigEndian=*/true);
      const auto keep = [&] {
        self.header_.insert(self.header_.end(), {kMarkerPrefix, marker});
        self.header_.insert(self.header_.end(), segment->bytes.begin(), segment->bytes.end());
      };
      switch (marker) {
        case kMarkerQuantisationTables: break;  // copied as they are
        case kMarkerHuffmanTables: {
          // B.2.4.2: class and slot, 16 counts of codes by length, the symbols.
          for (std::size_t at = 0; at < payload.size();) {
            const std::uint8_t which = payload.Byte(at);
            const int slot = which & 0x0F, kind = which >> 4;
            if (slot > 3 || kind > 1 || at + 17 > payload.size()) return nullptr;
            std::array<std::uint8_t, 17> counts{};
            std::size_t total = 0;
            for (int length = 1; length <= 16; ++length) total += counts[length] = payload.Byte(at + length);
            if (total > 256 || at + 17 + total > payload.size()) return nullptr;
            Huffman& table = (kind == 0 ? self.tables_->dc : self.tables_->ac)[slot];
            if (!table.Build(counts, payload.Bytes(at + 17, total))) return nullptr;
            at += 17 + total;
          }
          break;
        }
        case kMarkerRestartInterval:  // B.2.4.4
          if (payload.size() != 2) return nullptr;
          self.restartInterval_ = payload.Word(0);
          break;
        case kMarkerStartOfFrame0:
        case kMarkerStartOfFrame1: {
          // B.2.2: precision, height, width, components; of each its identifier, sampling
          // factors and quantisation table.
          if (framed || payload.size() < 6 || payload.Byte(0) != 8) return nullptr;
          framed = true;
          self.height_ = payload.Word(1);
          self.width_ = payload.Word(3);
          const int count = payload.Byte(5);
          if (self.width_ == 0 || self.height_ == 0 || (count != 1 && count != 3) ||
              payload.size() != 6 + 3 * static_cast<std::size_t>(count)) {
            return nullptr;
          }
          int maxH = 1, maxV = 1, blocks = 0;
          for (int index = 0; index < count; ++index) {
            const std::uint8_t sampling = payload.Byte(7 + 3 * static_cast<std::uint64_t>(index));
            Component component;
            component.h = sampling >> 4;
            component.v = sampling & 0x0F;
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) return nullptr;
            if (count == 1 && (component.h != 1 || component.v != 1)) return nullptr;
            maxH = std::max(maxH, component.h);
            maxV = std::max(maxV, component.v);
            blocks += component.h * component.v;
            self.components_.push_back(component);
          }
          if (blocks > 10) return nullptr;
          self.mcuWidth_ = 8 * maxH;
          self.mcuHeight_ = 8 * maxV;
          self.mcusPerRow_ = (self.width_ + self.mcuWidth_ - 1) / self.mcuWidth_;
          self.mcuRows_ = (self.height_ + self.mcuHeight_ - 1) / self.mcuHeight_;
          for (Component& component : self.components_) component.blocksPerRow = self.mcusPerRow_ * component.h;
          keep();
          // The frame's component identifiers, for the scan header below.
          for (int index = 0; index < count; ++index) {
            self.tables_->scan.push_back({payload.Byte(6 + 3 * static_cast<std::uint64_t>(index)), 0, 0});
          }
          continue;
        }
        case kMarkerStartOfScan: {
          // B.2.3: components, of each its identifier and tables, then the spectral selection
          // and successive approximation, which a sequential scan has as 0, 63, 0.
          const std::size_t count = payload.size() == 0 ? 0 : payload.Byte(0);
          if (!framed || count != self.components_.size() || payload.size() != 4 + 2 * count) return nullptr;
          if (payload.Byte(1 + 2 * count) != 0 || payload.Byte(2 + 2 * count) != 63 ||
              payload.Byte(3 + 2 * count) != 0) {
            return nullptr;
          }
          std::vector<Tables::InScan> scan;
          std::vector<bool> taken(count, false);
          for (std::size_t index = 0; index < count; ++index) {
            const int id = payload.Byte(1 + 2 * index), tables = payload.Byte(2 + 2 * index);
            const int dc = tables >> 4, ac = tables & 0x0F;
            std::size_t component = 0;
            while (component < count && self.tables_->scan[component].component != id) ++component;
            if (component == count || taken[component] || dc > 3 || ac > 3 || !self.tables_->dc[dc].defined ||
                !self.tables_->ac[ac].defined) {
              return nullptr;
            }
            taken[component] = true;
            scan.push_back({static_cast<int>(component), dc, ac});
          }
          self.tables_->scan = std::move(scan);
          keep();
          self.scanOffset_ = stream.RawPosition();
          self.predictors_.assign(self.components_.size(), 0);
          return splicer;
        }
        default: return nullptr;  // another coding, or a marker out of place
      }
      keep();
    }
  } catch (const DecodingError&) {
    return nullptr;
  }
}

// One MCU from the stream, its blocks kept when `keep` (its row held). Leaves the bit position
// in bit_.
void ScanSplicer::DecodeMcu(std::int64_t mcu, McuReading reading) {
  Stream& stream = *stream_;
  stream.Ensure(bit_ / 8 + kMcuLookahead);
  BitReader bits(stream.At(bit_ / 8), static_cast<int>(bit_ & 7));
  const int row = static_cast<int>(mcu / mcusPerRow_), column = static_cast<int>(mcu % mcusPerRow_);
  for (const Tables::InScan& part : tables_->scan) {
    Component& component = components_[static_cast<std::size_t>(part.component)];
    const Huffman &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                  &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
    int& predictor = predictors_[static_cast<std::size_t>(part.component)];
    for (int y = 0; y < component.v; ++y) {
      for (int x = 0; x < component.h; ++x) {
        if (reading == McuReading::Keep) {
          const std::size_t blockRow = static_cast<std::size_t>(row - heldFrom_) * component.v + y;
          short* block =
              &component
                   .held[(blockRow * component.blocksPerRow + static_cast<std::size_t>(column * component.h + x)) * 64];
          DecodeBlock<Reading::Keep>(bits, dc, ac, predictor, block);
        } else if (reading == McuReading::Track) {
          DecodeBlock<Reading::Track>(bits, dc, ac, predictor, nullptr);
        } else {
          DecodeBlock<Reading::Skip>(bits, dc, ac, predictor, nullptr);
        }
      }
    }
  }
  bit_ = bit_ / 8 * 8 + bits.Position();
  if (stream.ended() && bit_ > stream.end() * 8) {
    throw ScanDamageError(stream.marker() < 0 ? ScanDamage::EndOfData : ScanDamage::EarlyMarker);
  }
}

// Moves on past the restart marker before `mcu`, keeping the window from byte `keepFrom` on.
// With `strict`, bytes between the interval's last MCU and the marker count as damage too.
void ScanSplicer::Restart(std::int64_t mcu, std::uint64_t keepFrom, bool strict, std::uint64_t* copyFrom) {
  Stream& stream = *stream_;
  stream.ReadToEnd(copyFrom ? *copyFrom / 8 : keepFrom);
  if (stream.marker() < 0) throw ScanDamageError(ScanDamage::EndOfData);
  const int number = static_cast<int>((mcu / restartInterval_ - 1) & 7);
  if (stream.marker() != kMarkerRestart0 + number)
    throw ScanDamageError(ScanDamage::MissingRestart, stream.marker(), number);
  if (bit_ > stream.end() * 8) throw ScanDamageError(ScanDamage::EarlyMarker);
  if (strict && stream.end() * 8 - bit_ >= 8) throw ScanDamageError(ScanDamage::UnexpectedMarker);
  if (copyFrom) {
    // The whole interval, its padding too, as the photo has it.
    writer_->Copy(stream.At(*copyFrom / 8), *copyFrom & 7, stream.end() * 8 - *copyFrom);
    writer_->Marker(static_cast<std::uint8_t>(stream.marker()));
    *copyFrom = 0;
  }
  stream.NextSegment();
  ++segment_;
  bit_ = 0;
  std::fill(predictors_.begin(), predictors_.end(), 0);
}

bool ScanSplicer::ReadThrough(int heldFrom, int bandFrom, int last, std::uint64_t memoryLimit, ByteSink* early) {
  heldFrom_ = heldFrom;
  bandFrom_ = bandFrom;
  bandLast_ = last;
  const bool holding = bandFrom <= last;
  if (holding) {
    const auto rows = static_cast<std::uint64_t>(last - heldFrom + 1);
    std::uint64_t bytes = 0;
    for (const Component& component : components_)
      bytes += rows * static_cast<std::uint64_t>(component.v * component.blocksPerRow) * 64 * sizeof(short);
    if (bytes > memoryLimit) return false;
    for (Component& component : components_)
      component.held.assign(static_cast<std::size_t>(rows) * component.v * component.blocksPerRow * 64, 0);
  }
  // Written as it is read, up to the band: where it starts in the current segment.
  std::optional<std::uint64_t> copyFrom;
  if (early) {
    writer_ = std::make_unique<BitWriter>(*early);
    WriteHeader();
    copyFrom = 0;
  }
  const auto copy = [&] {
    writer_->Copy(stream_->At(*copyFrom / 8), *copyFrom & 7, bit_ - *copyFrom);
    copyFrom = bit_;
  };
  const std::int64_t bandStart = std::int64_t{bandFrom} * mcusPerRow_, end = std::int64_t{last + 1} * mcusPerRow_;
  try {
    // Restart intervals wholly before the held rows are passed undecoded: nothing in them counts
    // for the rows after them, and their markers say where they end.
    std::int64_t first = 0;
    if (restartInterval_ > 0 && holding) {
      const std::int64_t skipTo = std::int64_t{heldFrom} * mcusPerRow_ / restartInterval_ * restartInterval_;
      for (; first + restartInterval_ <= skipTo; first += restartInterval_) {
        if (!IsRestart(PassSegment(writer_.get(), 0))) throw ScanDamageError(ScanDamage::EarlyMarker);
      }
    }
    for (std::int64_t mcu = first; mcu <= end; ++mcu) {
      if (mcu == bandStart) {
        bandSegment_ = segment_;
        bandBit_ = bit_;
        bandPredictors_ = predictors_;
        if (copyFrom) {
          copy();
          copyFrom.reset();
        }
      }
      if (mcu == end) break;
      if (restartInterval_ > 0 && mcu > first && mcu % restartInterval_ == 0) {
        Restart(mcu, bit_ / 8, !early, copyFrom ? &*copyFrom : nullptr);
      }
      const int row = static_cast<int>(mcu / mcusPerRow_);
      DecodeMcu(mcu, holding && row >= heldFrom ? McuReading::Keep : McuReading::Track);
      if (mcu % mcusPerRow_ == mcusPerRow_ - 1) {
        if (copyFrom) copy();
        stream_->Discard(bit_ / 8);
      }
    }
  } catch (const ScanDamageError&) {
    if (early) throw;
    return false;
  }
  return true;
}

bool ScanSplicer::CodesEverything() const {
  for (const Tables::InScan& part : tables_->scan) {
    const Huffman &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                  &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
    // Eight-bit samples give DC differences of up to 11 bits and AC values of up to 10.
    for (int size = 0; size <= 11; ++size)
      if (dc.size[static_cast<std::size_t>(size)] == 0) return false;
    if (ac.size[0x00] == 0 || ac.size[0xF0] == 0) return false;
    for (int run = 0; run < 16; ++run) {
      for (int size = 1; size <= 10; ++size)
        if (ac.size[static_cast<std::size_t>(run << 4 | size)] == 0) return false;
    }
  }
  return true;
}

void ScanSplicer::WriteHeader() {
  writer_->Marker(kMarkerStartOfImage);
  // The JFIF header libjpeg's encoder writes: version 1.01, no density unit, aspect 1:1.
  static constexpr std::array<std::uint8_t, 16> kJfif = {0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01,
                                                         0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  writer_->Marker(kMarkerApp0);
  for (const std::uint8_t byte : kJfif) writer_->Raw(byte);
  for (const std::uint8_t byte : header_) writer_->Raw(byte);
}

template <typename Coder>
void ScanSplicer::CodeBand(Coder& coder) const {
  std::vector<int> predictors = bandPredictors_;
  const std::int64_t end = std::int64_t{bandLast_ + 1} * mcusPerRow_;
  for (std::int64_t mcu = std::int64_t{bandFrom_} * mcusPerRow_; mcu < end; ++mcu) {
    if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
      coder.Restart(static_cast<int>((mcu / restartInterval_ - 1) & 7));
      std::fill(predictors.begin(), predictors.end(), 0);
    }
    const int row = static_cast<int>(mcu / mcusPerRow_), column = static_cast<int>(mcu % mcusPerRow_);
    for (const Tables::InScan& part : tables_->scan) {
      const Component& component = components_[static_cast<std::size_t>(part.component)];
      const Huffman &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                    &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
      for (int y = 0; y < component.v; ++y) {
        const std::size_t blockRow = static_cast<std::size_t>(row - heldFrom_) * component.v + y;
        for (int x = 0; x < component.h; ++x) {
          const short* block =
              &component
                   .held[(blockRow * component.blocksPerRow + static_cast<std::size_t>(column * component.h + x)) * 64];
          CodeBlock(coder, block, dc, ac, predictors[static_cast<std::size_t>(part.component)]);
        }
      }
    }
  }
}

bool ScanSplicer::CanCode() {
  CodeChecker checker;
  CodeBand(checker);
  bandBits_ = checker.bits;
  return checker.complete;
}

// The band's new bits end where the photo's old ones did, give or take whole bytes, when one
// quantised coefficient of a stamped block changes from 0 to 1 beyond the block's last non-zero
// one. The rest of the scan then follows byte for byte, with no bit shifted and nothing decoded.
// Where the step goes is for `cost` to judge: it shows as a pattern of its frequency over the
// whole block, which only the stamp's own pixels may hide.
bool ScanSplicer::AlignTail(int left, int right, int top, int bottom, const StepCost& cost) {
  if (restartInterval_ > 0 || bandLast_ >= mcuRows_ - 1) return false;
  const auto need = static_cast<int>((bit_ - bandBit_ - bandBits_) & 7);
  if (need == 0) return tailAligned_ = true;
  short* best = nullptr;
  int bestPosition = 0;
  double bestCost = std::numeric_limits<double>::infinity();
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column < right; ++column) {
      for (const Tables::InScan& part : tables_->scan) {
        Component& component = components_[static_cast<std::size_t>(part.component)];
        const Huffman& ac = tables_->ac[static_cast<std::size_t>(part.ac)];
        for (int y = 0; y < component.v; ++y) {
          const std::size_t blockRow = static_cast<std::size_t>(row - heldFrom_) * component.v + y;
          for (int x = 0; x < component.h; ++x) {
            short* block =
                &component
                     .held[(blockRow * component.blocksPerRow + static_cast<std::size_t>(column * component.h + x)) *
                           64];
            int last = 63;
            while (last > 0 && block[kNatural[last]] == 0) --last;
            if (last == 63) continue;
            const int endOfBlock = ac.size[0x00];
            for (int k = 63; k > last; --k) {
              const int run = k - last - 1, symbol = (run % 16) << 4 | 1;
              if (ac.size[symbol] == 0 || (run >= 16 && ac.size[0xF0] == 0)) continue;
              const int added = run / 16 * ac.size[0xF0] + ac.size[symbol] + 1 - (k == 63 ? endOfBlock : 0);
              if ((added & 7) != need) continue;
              const double shows = cost(part.component, column * component.h + x, row * component.v + y, kNatural[k]);
              if (shows < bestCost) {
                best = block;
                bestPosition = kNatural[k];
                bestCost = shows;
              }
            }
          }
        }
      }
    }
  }
  if (!best) return false;
  best[bestPosition] = 1;
  return tailAligned_ = true;
}

// Copies the scan on from byte `from` of the current segment as it is, restart markers
// included, to the end of image. The blocks are not decoded: only a photo cut short and restart
// markers out of turn show as damage.
void ScanSplicer::CopyRest(BitWriter& writer, std::uint64_t from) {
  int marker = 0;
  while (IsRestart(marker = PassSegment(&writer, from))) from = 0;
  FinishScan(writer, marker);
}

// From `marker`, the first after the scan: carries the segments before the end of image as they
// are, and ends the photo.
void ScanSplicer::FinishScan(BitWriter& writer, int marker) {
  Stream& stream = *stream_;
  SegmentReader segments(stream);
  const auto damage = [&segments] {
    return ScanDamageError(segments.refusal().kind == SegmentRefusal::Kind::EndOfData ? ScanDamage::EndOfData
                                                                                      : ScanDamage::UnexpectedMarker);
  };
  while (marker != kMarkerEndOfImage) {
    if (!IsTableOrMiscellany(marker)) throw ScanDamageError(ScanDamage::UnexpectedMarker);
    const std::optional<Segment> segment = segments.ReadSegment(static_cast<std::uint8_t>(marker));
    if (!segment) throw damage();
    writer.Marker(static_cast<std::uint8_t>(marker));
    for (const std::uint8_t byte : segment->bytes) writer.Raw(byte);
    const std::optional<std::uint8_t> next = segments.ReadMarker();
    if (!next) throw damage();
    marker = *next;
  }
  writer.Marker(kMarkerEndOfImage);
  writer.Flush();
  consumed_ = stream.RawPosition();
}

namespace {

// Reads the current segment of `stream` on from byte `from` to its end, undecoded, copying it to
// `writer` when there is one, and moves past a restart marker, which must be RST`number` (copied
// too). Returns the marker; any other ends the scan, and is left for the caller.
int PassSegment(ScanSplicer::Stream& stream, ScanSplicer::BitWriter* writer, std::uint64_t from, int number) {
  for (;;) {
    stream.Ensure(from + kChunk);
    const std::uint64_t available = stream.available();
    if (writer && available > from) writer->Copy(stream.At(from), 0, (available - from) * 8);
    from = available;
    stream.Discard(from);
    if (stream.ended()) break;
  }
  const int marker = stream.marker();
  if (marker < 0) throw ScanDamageError(ScanDamage::EndOfData);
  if (!IsRestart(marker)) return marker;
  if (marker != kMarkerRestart0 + number) throw ScanDamageError(ScanDamage::MissingRestart, marker, number);
  if (writer) writer->Marker(static_cast<std::uint8_t>(marker));
  stream.NextSegment();
  return marker;
}

}  // namespace

// PassSegment on the first reading, which then stands at the start of the next segment.
int ScanSplicer::PassSegment(BitWriter* writer, std::uint64_t from) {
  const int marker = marquelle::PassSegment(*stream_, writer, from, static_cast<int>(segment_ & 7));
  if (!IsRestart(marker)) return marker;
  ++segment_;
  bit_ = 0;
  std::fill(predictors_.begin(), predictors_.end(), 0);
  return marker;
}

void ScanSplicer::Write(ByteSource& again, ByteSink& sink) {
  // Up to the band, as the photo has it: whole intervals with their markers, then the bits of the
  // band's own interval before it.
  if (!writer_) {
    writer_ = std::make_unique<BitWriter>(sink);
    WriteHeader();
    BitWriter& writer = *writer_;
    Stream before(again);
    for (std::uint64_t skipped = 0; skipped < scanOffset_; ++skipped) {
      if (before.RawByte() < 0) throw ScanDamageError(ScanDamage::EndOfData);
    }
    for (std::int64_t segment = 0; segment < bandSegment_; ++segment) {
      // Not the bytes read first, if the scan ends here.
      if (!IsRestart(marquelle::PassSegment(before, &writer, 0, static_cast<int>(segment & 7)))) {
        throw ScanDamageError(ScanDamage::EarlyMarker);
      }
    }
    for (std::uint64_t copied = 0; copied < bandBit_;) {
      before.Ensure(copied / 8 + kChunk);
      const std::uint64_t limit = std::min<std::uint64_t>(before.available() * 8, bandBit_);
      if (limit == copied) throw ScanDamageError(ScanDamage::EndOfData);  // not the bytes read first
      writer.Copy(before.At(copied / 8), copied & 7, limit - copied);
      copied = limit;
      before.Discard(copied / 8);
    }
  }

  BitWriter& writer = *writer_;
  CodeWriter coder{writer};
  CodeBand(coder);

  Stream& stream = *stream_;
  if (tailAligned_) {
    // The band's last byte is completed with the photo's own bits after it.
    writer.Copy(stream.At(bit_ / 8), bit_ & 7, (8 - (bit_ & 7)) & 7);
    CopyRest(writer, (bit_ + 7) / 8);
    return;
  }
  // Else the rest is copied shifted, decoded to find where the scan ends, up to the first restart
  // marker: from there on it is copied as it is.
  std::uint64_t copyFrom = bit_;
  const auto copy = [&] {
    writer.Copy(stream.At(copyFrom / 8), copyFrom & 7, bit_ - copyFrom);
    copyFrom = bit_;
  };
  const std::int64_t total = std::int64_t{mcuRows_} * mcusPerRow_;
  for (std::int64_t mcu = std::int64_t{bandLast_ + 1} * mcusPerRow_; mcu < total; ++mcu) {
    if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
      copy();
      Restart(mcu, bit_ / 8, false);
      writer.PadToByte();
      writer.Marker(static_cast<std::uint8_t>(kMarkerRestart0 + ((mcu / restartInterval_ - 1) & 7)));
      CopyRest(writer, 0);
      return;
    }
    DecodeMcu(mcu, McuReading::Skip);
    if (bit_ - copyFrom >= 8 * kChunk) {
      copy();
      stream.Discard(copyFrom / 8);
    }
  }
  copy();
  stream.ReadToEnd(bit_ / 8);
  writer.PadToByte();
  // A restart marker may follow the last MCU; what comes after it is copied as it is.
  if (IsRestart(stream.marker())) {
    CopyRest(writer, stream.end());
    return;
  }
  if (stream.marker() < 0) throw ScanDamageError(ScanDamage::EndOfData);
  FinishScan(writer, stream.marker());
}

}  // namespace marquelle
