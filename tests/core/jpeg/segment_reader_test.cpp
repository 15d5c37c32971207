/*
 * Feeds hand-built JPEG headers to a SegmentReader and compares the segments it gives, and the
 * refusal that ends them, with a table of cases. Each case runs over two sources, one in memory
 * and one that trickles single bytes, and must come out alike. Two further tests cover data that
 * does not open with a start of image, and the exact place where the reader leaves its source. The
 * order is the same throughout: ReadStartOfImage first, then Next until it gives nothing, then the
 * refusal.
 */
#include "jpeg/segment_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jpeg/markers.h"
#include "support/jpeg_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;
using Kind = SegmentRefusal::Kind;

// These two bytes count in the offsets of the expected reasons, so the first marker after them
// stands at offset 2.
const Bytes kStart = {kMarkerPrefix, kMarkerStartOfImage};

// A source that hands out one byte a read, as a pipe may: the segments come out the same.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    // An empty buffer is turned away before buffer[0] is touched; at the end of the data, 0 tells
    // the reader that no more will come.
    if (buffer.empty() || position_ == bytes_.size()) return 0;
    buffer[0] = bytes_[position_++];
    return 1;
  }

 private:
  // Held by reference, so the bytes must outlive the source.
  const Bytes& bytes_;
  std::size_t position_ = 0;
};

// The length counts its own two bytes but not the marker's: a comment of one character has length
// 3.
struct Expected {
  int marker;
  int length;  // 0 for a marker without one
};

struct ReaderCase {
  const char* name;
  Bytes data;  // from the start of image on
  SegmentRules rules;
  std::vector<Expected> segments;  // what the reader gives before it refuses
  Kind refusal;
  std::string reason;
};

// Reasons about a marker give the offset where it begins or is due, those about a length the
// offset of the length field. After kStart (2 bytes) and a one-character comment (5 bytes), the
// next marker is at 7 and its length at 9.
std::vector<ReaderCase> ReaderCases() {
  const SegmentRules standard;
  // Takes a marker code whose FF is missing, and reads a length even after markers that otherwise
  // stand alone, such as RST0.
  const SegmentRules lenient{.prefix = MarkerPrefix::Optional, .lengths = SegmentLengths::EveryMarker};
  // The restart interval's payload is given with its size, since a literal that begins with a zero
  // byte would otherwise count as empty.
  const Bytes header =
      Concat({kStart, Jfif(), Exif(), Other(kMarkerQuantisationTables, "q"), Other(kMarkerHuffmanTables, "h"),
              Other(kMarkerStartOfFrame0, "frame"), Other(kMarkerRestartInterval, std::string_view("\0\x10", 2)),
              Comment("c"), Other(kMarkerStartOfScan, "scan")});
  return {
      {"a header of every kind of segment",
       header,
       standard,
       {{kMarkerApp0, 16},
        {kMarkerApp1, static_cast<int>(Exif().size()) - 2},
        {kMarkerQuantisationTables, 3},
        {kMarkerHuffmanTables, 3},
        {kMarkerStartOfFrame0, 7},
        {kMarkerRestartInterval, 4},
        {kMarkerComment, 3},
        {kMarkerStartOfScan, 6}},
       Kind::EndOfData,
       "the data ends where a marker is due, at offset " + std::to_string(header.size())},
      {"fill bytes before a marker",
       Concat({kStart, {0xFF, 0xFF, 0xFF}, Comment("c")}),
       standard,
       {{kMarkerComment, 3}},
       Kind::EndOfData,
       "the data ends where a marker is due, at offset 10"},
      {"standalone markers, with no length",
       Concat({kStart, {0xFF, kMarkerRestart0 + 7, 0xFF, kMarkerTemporary, 0xFF, kMarkerEndOfImage}, Comment("c")}),
       standard,
       {{kMarkerRestart0 + 7, 0}, {kMarkerTemporary, 0}, {kMarkerEndOfImage, 0}, {kMarkerComment, 3}},
       Kind::EndOfData,
       "the data ends where a marker is due, at offset 13"},
      {"standalone markers with a length, as the metadata scanner reads them",
       Concat({kStart, {0xFF, kMarkerRestart0, 0x00, 0x04, 'a', 'b'}}),
       lenient,
       {{kMarkerRestart0, 4}},
       Kind::EndOfData,
       "the data ends where a marker is due, at offset 8"},
      {"a marker without its FF, refused",
       Concat({kStart, Comment("c"), {kMarkerComment, 0x00, 0x03, 'd'}}),
       standard,
       {{kMarkerComment, 3}},
       Kind::NotAMarker,
       "byte 0xFE at offset 7 where a marker is due"},
      {"a marker without its FF, taken as the code",
       Concat({kStart, Comment("c"), {kMarkerComment, 0x00, 0x03, 'd'}}),
       lenient,
       {{kMarkerComment, 3}, {kMarkerComment, 3}},
       Kind::EndOfData,
       "the data ends where a marker is due, at offset 11"},
      {"a length past the end",
       Concat({kStart, Comment("c"), SectionWithLength(kMarkerApp1, 100, "short")}),
       standard,
       {{kMarkerComment, 3}},
       Kind::EndOfData,
       "the 100 bytes of the APP1 segment at offset 9 run past the end of the data"},
      {"a length of zero",
       Concat({kStart, SectionWithLength(kMarkerComment, 0, "c")}),
       lenient,
       {},
       Kind::BadLength,
       "a section's length field is 0 at offset 4"},
      {"a length of one",
       Concat({kStart, SectionWithLength(kMarkerComment, 1, "c")}),
       standard,
       {},
       Kind::BadLength,
       "a section's length field is 1 at offset 4"},
      {"the data ends inside a length",
       Concat({kStart, {0xFF, kMarkerApp1, 0x00}}),
       standard,
       {},
       Kind::EndOfData,
       "the data ends inside the length of the APP1 segment at offset 4"},
      {"the data ends inside a marker",
       Concat({kStart, {0xFF, 0xFF}}),
       standard,
       {},
       Kind::EndOfData,
       "the data ends inside the marker at offset 2"},
  };
}

// A failed ASSERT leaves only this function, so the caller still goes on to the next source and
// the next case.
template <typename Source>
void CheckCase(const ReaderCase& test) {
  Source source(test.data);
  SegmentReader reader(source, test.rules);
  ASSERT_TRUE(reader.ReadStartOfImage());
  std::vector<Expected> read;
  // Even a well-formed header ends in a refusal, for the reader looks for another marker after the
  // last segment and finds the end of the data.
  while (const std::optional<Segment> segment = reader.Next()) {
    read.push_back({segment->marker, segment->length()});
    // The segment's bytes are the data's, from the length field on, just after the marker.
    ASSERT_GE(segment->offset, 1u);
    // The code is the byte just before the offset even when fill bytes precede it. The check above
    // keeps the index from wrapping below zero.
    EXPECT_EQ(test.data[segment->offset - 1], segment->marker);
    ASSERT_LE(segment->offset + segment->bytes.size(), test.data.size());
    // Safe to compare only because the line above has shown that the range ends within the data.
    EXPECT_TRUE(std::equal(segment->bytes.begin(), segment->bytes.end(),
                           test.data.begin() + static_cast<std::ptrdiff_t>(segment->offset)));
    // The payload leaves out the two length bytes. A standalone marker has no bytes at all, and 0
    // - 2 would wrap to a huge unsigned size.
    EXPECT_EQ(segment->payload().size(), segment->bytes.empty() ? 0 : segment->bytes.size() - 2);
  }
  // Stops here on a mismatch, as the loop below indexes both lists by the same number.
  ASSERT_EQ(read.size(), test.segments.size());
  for (std::size_t index = 0; index < read.size(); ++index) {
    EXPECT_EQ(read[index].marker, test.segments[index].marker) << "segment " << index;
    EXPECT_EQ(read[index].length, test.segments[index].length) << "segment " << index;
  }
  EXPECT_EQ(reader.refusal().kind, test.refusal);
  EXPECT_EQ(reader.refusal().reason, test.reason);
}

TEST(SegmentReader, ReadsEachSegmentOrSaysWhyNot) {
  for (const ReaderCase& test : ReaderCases()) {
    SCOPED_TRACE(test.name);
    CheckCase<MemorySource>(test);
    CheckCase<TrickleSource>(test);
  }
}

TEST(SegmentReader, RefusesDataWithoutAStartOfImage) {
  // The third entry shows that fill bytes, accepted before later markers, are not accepted here.
  // The last begins with FF but goes on with another marker's code.
  for (const Bytes& data : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xFF, 0xD8}, Concat({Comment("c")})}) {
    MemorySource source(data);
    SegmentReader reader(source);
    EXPECT_FALSE(reader.ReadStartOfImage());
    EXPECT_EQ(reader.refusal().kind, data.size() < 2 ? Kind::EndOfData : Kind::NotAMarker);
  }
}

// The caller reads the entropy-coded data from where the reader stops: it takes nothing past the
// scan header from the source.
TEST(SegmentReader, TakesNothingPastTheSegmentsItReads) {
  const Bytes photo = JpegBuilder().Add(Exif()).Picture({.width = 16, .height = 16}).Build();
  TrickleSource source(photo);
  SegmentReader reader(source);
  ASSERT_TRUE(reader.ReadStartOfImage());
  int segments = 0;
  // Declared outside the loop so that the start of scan, which ends the loop uncounted, can be
  // told afterwards from a reader that gave up.
  std::optional<Segment> segment;
  while ((segment = reader.Next()) && segment->marker != kMarkerStartOfScan) ++segments;
  ASSERT_TRUE(segment);
  // One Exif segment and the picture's sections, less the start of scan.
  EXPECT_EQ(segments, 1 + kPictureSections - 1);
  // Begins at 2 for the start of image, which the sections do not include.
  std::size_t scanData = 2;
  for (const Bytes& section : SectionsOf(photo)) scanData += section.size();
  EXPECT_EQ(reader.offset(), scanData);
  std::uint8_t next = 0;
  // offset() is only the reader's own count; the next byte drawn from the source itself shows that
  // nothing was read ahead.
  ASSERT_EQ(source.Read(std::span(&next, 1)), 1u);
  EXPECT_EQ(next, photo[scanData]);
}

}  // namespace
}  // namespace marquelle
