#pragma once

// The marker segments of a JPEG (ITU T.81 B.1.1), read one at a time from a stream, for every part
// that walks a JPEG's segments: the metadata scanner, the scan splicer, the thumbnails. A segment
// is a marker, 0xFF and a code (B.1.1.2), and for most codes a two-byte length that counts itself
// and the payload after it (B.1.1.4):
//
//   FF [FF ...] code | length (big-endian, >= 2) | payload (length - 2 bytes)
//     fill bytes ^
//
// The reader takes from its source exactly the bytes of the segments it reads, nothing after, so
// a caller can go on reading the source where it stops (the entropy-coded data after a scan
// header). A read that cannot be made returns nothing, and refusal() says why.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_stream.h"

namespace marquelle {

struct Segment {
  std::uint8_t marker = 0;
  std::uint64_t offset = 0;         // where the length field stands in the data, just after the marker
  std::vector<std::uint8_t> bytes;  // the two length bytes, then the payload; none for a standalone marker

  // The length field: the payload's bytes and its own two; 0 for a standalone marker.
  int length() const { return bytes.size() < 2 ? 0 : bytes[0] << 8 | bytes[1]; }
  std::span<const std::uint8_t> payload() const {
    return bytes.size() < 2 ? std::span<const std::uint8_t>() : std::span(bytes).subspan(2);
  }
};

struct SegmentRefusal {
  enum class Kind {
    // The data ends where a marker is due, inside a length field or inside a payload.
    EndOfData,
    // Where a marker is due the byte is not 0xFF.
    NotAMarker,
    // A length field under 2, which cannot even count itself.
    BadLength,
  };
  Kind kind = Kind::EndOfData;
  std::string reason;  // for a diagnostic, with the offset it happened at
};

// Where a marker's 0xFF is missing: refused, or the byte taken as the code. The metadata scanner
// has always read the latter way, and the slots it gives a photo's sections rest on it.
enum class MarkerPrefix { Required, Optional };
// Which markers a length follows: every marker but the standalone ones (SOI, EOI, RSTn, TEM;
// B.1.1.3), or every marker, as the metadata scanner's slot rules read them.
enum class SegmentLengths { Standard, EveryMarker };

struct SegmentRules {
  MarkerPrefix prefix = MarkerPrefix::Required;
  SegmentLengths lengths = SegmentLengths::Standard;
};

class SegmentReader {
 public:
  // `offset`: where the source's first byte stands in the data, for the segments' offsets and the
  // refusals' reasons. The source is read a byte at a time between payloads: give a buffered one.
  explicit SegmentReader(ByteSource& source, SegmentRules rules = {}, std::uint64_t offset = 0);

  // The start-of-image marker, FF D8, with which a JPEG starts (B.2.1); no fill bytes before it.
  bool ReadStartOfImage();
  // The code of the next marker, past its 0xFF and any fill bytes 0xFF before it (B.1.1.2).
  std::optional<std::uint8_t> ReadMarker();
  // The rest of the segment of `marker`, which was just read: its length field and payload, or
  // nothing more for a marker without a length.
  std::optional<Segment> ReadSegment(std::uint8_t marker);
  // ReadMarker, then ReadSegment.
  std::optional<Segment> Next();

  // Why the last read returned nothing.
  const SegmentRefusal& refusal() const { return refusal_; }
  // Where the next byte read stands in the data.
  std::uint64_t offset() const { return offset_; }

 private:
  bool ReadByte(std::uint8_t& byte);
  // False when the data ends first; `bytes` then holds what there was.
  bool ReadExactly(std::span<std::uint8_t> bytes);
  void Refuse(SegmentRefusal::Kind kind, std::string reason);

  ByteSource& source_;
  SegmentRules rules_;
  std::uint64_t offset_;
  SegmentRefusal refusal_;
};

}  // namespace marquelle
