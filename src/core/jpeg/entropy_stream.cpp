/*
 * Moves entropy-coded data between raw photo bytes and their unstuffed form. On the way in, raw
 * chunks are scanned for 0xFF, and what lies between goes into a window that keeps zeros behind
 * its data, until a marker or the photo's end closes the segment. On the way out, bits copied from
 * such a window are realigned behind the bits still pending, stuffed again and gathered into
 * chunks for the sink.
 */
#include "jpeg/entropy_stream.h"

namespace marquelle {

bool EntropyReader::FillRaw() {
  // Callers come here only with the chunk used up, so its whole length is added; at the end of the
  // photo that length is 0 and repeated calls leave the position alone.
  rawOffset_ += rawLength_;
  rawPos_ = 0;
  rawLength_ = source_.Read(raw_);
  return rawLength_ > 0;
}
void EntropyReader::Append(const std::uint8_t* bytes, std::size_t count) {
  if (window_.size() < filled_ + count + kEntropySlack)
    window_.resize(std::max(window_.size() * 2, filled_ + count + kEntropySlack));
  std::memcpy(window_.data() + filled_, bytes, count);
  filled_ += count;
  // After a discard, old bytes can still lie here, so the slack is zeroed anew each time.
  std::memset(window_.data() + filled_, 0, kEntropySlack);
}
void EntropyReader::Unstuff(std::uint64_t byte) {
  if (window_.size() < kEntropySlack) window_.assign(kEntropySlack, 0);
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
      // Stepping back is possible even when RawByte has just refilled the chunk, as it leaves
      // rawPos_ at 1 or more.
      --rawPos_;  // fill bytes before a marker: the last 0xFF is taken again
    } else {
      ended_ = true;
      marker_ = next;
    }
  }
}
void EntropyWriter::Copy(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t count) {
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
    // With count 19, two whole bytes are gone and the top 3 bits of the next remain: bytes[0] >>
    // 5.
    if (count & 7) Put(static_cast<std::uint32_t>(bytes[0] >> (8 - (count & 7))), static_cast<int>(count & 7));
    return;
  }
  // Eight bytes at a time: the pending bits, then the source's bits after them.
  for (; count >= 64; count -= 64, from += 64) {
    // Peek leaves the last (from & 7) bits empty: they come from the ninth byte.
    const std::uint64_t next = Peek(bytes, from) | ((from & 7) != 0 ? bytes[(from >> 3) + 8] >> (8 - (from & 7)) : 0u);
    // With 3 bits pending, they lead and the top 61 of `next` follow; its low 3 then wait in the
    // accumulator, so pending_ stays 3. Zero pending is split off because a shift by 64 is
    // undefined.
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
      if (used_ >= kEntropyChunk) Flush();
    }
  }
  for (; count >= 32; count -= 32, from += 32) Put(static_cast<std::uint32_t>(Peek(bytes, from) >> 32), 32);
  if (count > 0) Put(static_cast<std::uint32_t>(Peek(bytes, from) >> (64 - count)), static_cast<int>(count));
}

// Hands over whole bytes only: up to 7 pending bits stay behind unless PadToByte came first.
void EntropyWriter::Flush() {
  if (used_ > 0) sink_.Write({buffer_.data(), used_});
  used_ = 0;
}

// Adds no stuffing, so the bytes must hold no 0xFF.
void EntropyWriter::Bulk(const std::uint8_t* bytes, std::uint64_t count) {
  while (count > 0) {
    const std::size_t part = std::min<std::uint64_t>(count, kEntropyChunk - used_);
    std::memcpy(buffer_.data() + used_, bytes, part);
    used_ += part;
    bytes += part;
    count -= part;
    if (used_ >= kEntropyChunk) Flush();
  }
}

}  // namespace marquelle
