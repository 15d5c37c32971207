// The entropy-coded bytes: a 0xFF byte of data is written as FF 00 and read back as FF, whatever
// the bit phase it is written at and whichever way it is written (bit by bit, or copied).

#include "jpeg/entropy_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jpeg/markers.h"
#include "platform/byte_stream.h"

namespace marquelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EntropyWriter, WritesADataByteOfFfAsFf00) {
  MemorySink sink;
  EntropyWriter writer(sink);
  writer.Put(0xFF, 8);
  writer.Put(0x12, 8);
  writer.Put(0x3F, 6);  // six ones, and two of padding make FF too
  writer.PadToByte();
  writer.Marker(kMarkerRestart0);
  writer.Flush();
  EXPECT_EQ(sink.bytes(), (Bytes{0xFF, 0x00, 0x12, 0xFF, 0x00, 0xFF, 0xD0}));
}

// Bits copied on from an un-stuffed window at every phase of the writer and of the source come
// back as they were, and the reader ends the segment at the marker after them.
TEST(EntropyStream, CopiedBitsWithFfBytesComeBackAsTheyWere) {
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 5 == 0 ? 0xFF : static_cast<std::uint8_t>(i * 37);
  data.resize(data.size() + kEntropySlack);  // the zeros a window holds after its data
  for (int lead = 0; lead < 8; ++lead) {
    for (int from = 0; from < 8; ++from) {
      SCOPED_TRACE(std::to_string(lead) + " bits before, from bit " + std::to_string(from));
      const std::uint64_t count = 300 * 8 - 8 - static_cast<std::uint64_t>(from);
      MemorySink sink;
      EntropyWriter writer(sink);
      writer.Put(0, lead);
      writer.Copy(data.data(), static_cast<std::uint64_t>(from), count);
      writer.PadToByte();
      writer.Marker(kMarkerEndOfImage);
      writer.Flush();

      MemorySource source(sink.bytes());
      EntropyReader reader(source);
      reader.Ensure(1 << 20);
      ASSERT_TRUE(reader.ended());
      EXPECT_EQ(reader.marker(), kMarkerEndOfImage);
      const std::uint64_t written = static_cast<std::uint64_t>(lead) + count;
      EXPECT_EQ(reader.end(), (written + 7) / 8);
      for (std::uint64_t bit = 0; bit + 32 <= count; bit += 32) {
        EXPECT_EQ(Peek(reader.At(0), static_cast<std::uint64_t>(lead) + bit) >> 32,
                  Peek(data.data(), static_cast<std::uint64_t>(from) + bit) >> 32);
      }
    }
  }
}

}  // namespace
}  // namespace marquelle
