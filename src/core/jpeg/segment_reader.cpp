/*
 * Walks a JPEG's marker segments in order, pulling bytes from the source through one helper that
 * also advances the shared offset. Next reads a marker code and hands it to the segment step,
 * which must follow directly because it takes the length field from wherever the source then
 * stands. A failed read stores its reason and returns nothing or false; a later success does not
 * clear that reason, so it has meaning only straight after a failure.
 */
#include "jpeg/segment_reader.h"

#include <cstdio>
#include <utility>

#include "jpeg/markers.h"

namespace marquelle {

namespace {

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

SegmentReader::SegmentReader(ByteSource& source, SegmentRules rules, std::uint64_t offset)
    : source_(source), rules_(rules), offset_(offset) {}

bool SegmentReader::ReadByte(std::uint8_t& byte) { return ReadExactly(std::span(&byte, 1)); }

// The offset moves by the bytes that really arrived, even on a short read, so it keeps matching
// the source's position. Callers that report where an item began therefore save the offset before
// reading.
bool SegmentReader::ReadExactly(std::span<std::uint8_t> bytes) {
  const std::size_t done = ReadAvailable(source_, bytes);
  offset_ += done;
  return done == bytes.size();
}

void SegmentReader::Refuse(SegmentRefusal::Kind kind, std::string reason) { refusal_ = {kind, std::move(reason)}; }

bool SegmentReader::ReadStartOfImage() {
  const std::uint64_t at = offset_;
  std::uint8_t start[2] = {};
  if (!ReadExactly(start)) {
    Refuse(SegmentRefusal::Kind::EndOfData, "the data ends before its start of image");
    return false;
  }
  if (start[0] != kMarkerPrefix || start[1] != kMarkerStartOfImage) {
    Refuse(SegmentRefusal::Kind::NotAMarker, "no start of image at offset " + std::to_string(at));
    return false;
  }
  return true;
}

std::optional<std::uint8_t> SegmentReader::ReadMarker() {
  const std::uint64_t at = offset_;
  std::uint8_t byte = 0;
  if (!ReadByte(byte)) {
    Refuse(SegmentRefusal::Kind::EndOfData, "the data ends where a marker is due, at offset " + std::to_string(at));
    return std::nullopt;
  }
  if (byte != kMarkerPrefix) {
    // The byte itself becomes the code and no more is read, so fill bytes are skipped only after a
    // real 0xFF.
    if (rules_.prefix == MarkerPrefix::Optional) return byte;
    Refuse(SegmentRefusal::Kind::NotAMarker,
           "byte " + Hex(byte) + " at offset " + std::to_string(at) + " where a marker is due");
    return std::nullopt;
  }
  // Any number of fill bytes may stand before the code (B.1.1.2).
  do {
    if (!ReadByte(byte)) {
      Refuse(SegmentRefusal::Kind::EndOfData, "the data ends inside the marker at offset " + std::to_string(at));
      return std::nullopt;
    }
  } while (byte == kMarkerPrefix);
  return byte;
}

std::optional<Segment> SegmentReader::ReadSegment(std::uint8_t marker) {
  Segment segment{marker, offset_, {}};
  if (rules_.lengths == SegmentLengths::Standard && IsStandalone(marker)) return segment;
  std::uint8_t length[2] = {};
  if (!ReadExactly(length)) {
    Refuse(SegmentRefusal::Kind::EndOfData, "the data ends inside the length of the " + MarkerName(marker) +
                                                " segment at offset " + std::to_string(segment.offset));
    return std::nullopt;
  }
  // Big-endian: bytes 0x01 0x0A give 266, which means 264 payload bytes follow.
  const int lengthField = length[0] << 8 | length[1];
  // Refusing 0 and 1 here keeps the two index writes and subspan(2) below within the buffer.
  if (lengthField < 2) {
    Refuse(SegmentRefusal::Kind::BadLength, "a section's length field is " + std::to_string(lengthField) +
                                                " at offset " + std::to_string(segment.offset));
    return std::nullopt;
  }
  // Two bytes can state at most 65535, which bounds this allocation whatever the data claims.
  segment.bytes.resize(static_cast<std::size_t>(lengthField));
  segment.bytes[0] = length[0];
  segment.bytes[1] = length[1];
  if (!ReadExactly(std::span(segment.bytes).subspan(2))) {
    Refuse(SegmentRefusal::Kind::EndOfData, "the " + std::to_string(lengthField) + " bytes of the " +
                                                MarkerName(marker) + " segment at offset " +
                                                std::to_string(segment.offset) + " run past the end of the data");
    return std::nullopt;
  }
  return segment;
}

std::optional<Segment> SegmentReader::Next() {
  const std::optional<std::uint8_t> marker = ReadMarker();
  if (!marker) return std::nullopt;
  return ReadSegment(*marker);
}

}  // namespace marquelle
