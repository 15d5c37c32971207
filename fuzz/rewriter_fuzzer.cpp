// Feeds arbitrary bytes to the photo rewriter's two paths: the streaming one (decode with libjpeg,
// stamp, and encode, band by band) and the one that keeps every block outside the stamp (splice
// the stamp's MCU rows into the photo's own scan, or else read the coefficients, re-encode the
// stamp's MCUs and write the coefficients). libjpeg's error path (the setjmp trap) is where a
// wrapper goes wrong, and bit positions are where a splicer does, so every malformed picture must
// end in an exception, never in a crash or a leak, and a picture written must decode again. The
// input's length picks where the stamp goes, so that it meets the scan's start, middle and end.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"

namespace {

// Pictures above this many pixels are left out, so that one input never takes seconds.
constexpr std::uint64_t kLargestPicture = 1 << 20;
// A small limit, so the memory checks are reached with small inputs too.
constexpr std::uint64_t kMemoryLimit = 64u << 20;

marquelle::StampSettings Settings() {
  marquelle::StampSettings settings;
  settings.Text = "\xC2\xA9 Fuzz & Co";
  settings.Font.lfHeight = -9;
  settings.Pos = marquelle::StampPosition::Custom;
  settings.CustomLeft = 10;
  settings.CustomTop = 40;
  settings.Back = 1;
  settings.Bor = 1;
  settings.OpacBor = 30;
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const marquelle::StampSettings middle = Settings();
  marquelle::StampSettings settings = middle;
  if (size % 3 == 1) settings.Pos = marquelle::StampPosition::TopLeft;
  if (size % 3 == 2) settings.Pos = marquelle::StampPosition::BottomRight;
  bool decodes = false;
  try {
    marquelle::MemorySource source(std::span(data, size));
    marquelle::JpegDecoder decoder(source, kMemoryLimit);
    const marquelle::JpegHeader& header = decoder.header();
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > kLargestPicture) return 0;
    if (header.workingBytes > kMemoryLimit) return 0;
    const marquelle::StampPlan plan(settings, header.width, header.height);
    marquelle::MemorySink sink;
    marquelle::RecodeJpeg(decoder, &plan, sink);
    decodes = true;
  } catch (const std::exception&) {
    // A refused picture is an ordinary outcome here.
  }
  std::vector<std::uint8_t> written;
  try {
    marquelle::MemorySource source(std::span(data, size));
    marquelle::JpegSplicer splicer(source, kMemoryLimit);
    const marquelle::JpegHeader& header = splicer.header();
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > kLargestPicture) return 0;
    if (header.workingBytes > kMemoryLimit) return 0;
    const marquelle::StampPlan plan(settings, header.width, header.height);
    marquelle::MemorySink sink;
    const auto reread = [&] { return std::make_unique<marquelle::MemorySource>(std::span(data, size)); };
    marquelle::RewriteStampedBlocks(splicer, plan, reread, sink, kMemoryLimit);
    written = sink.bytes();
  } catch (const std::exception&) {
    // Refused as above.
  }
  if (decodes && !written.empty()) {
    try {
      marquelle::MemorySource again(written);
      marquelle::DecodeJpeg(again, kMemoryLimit);
    } catch (const std::exception&) {
      __builtin_trap();  // a picture the rewriter wrote does not decode
    }
  }
  return 0;
}
