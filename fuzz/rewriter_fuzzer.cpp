// Feeds arbitrary bytes to the photo rewriter's two paths: the streaming one (decode with libjpeg,
// stamp, and encode, band by band) and the one that keeps every block outside the stamp (splice
// the stamp's MCU rows into the photo's own scan, or else read the coefficients, re-encode the
// stamp's MCUs and write the coefficients). libjpeg's error path (the setjmp trap) is where a
// wrapper goes wrong, and bit positions are where a splicer does, so every malformed picture must
// end in an exception, never in a crash or a leak, and a picture written must decode again. A
// picture that reads without damage must come out without damage, every block outside the
// stamp's MCUs as it was: the stamp's blocks coded to tables that lack their codes must not spill
// over. The input's length picks where the stamp goes, so that it meets the scan's start, middle
// and end.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/libjpeg_objects.h"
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

// Every quantised coefficient of a picture, each component's blocks row by row; nothing when
// libjpeg meets damage reading them.
struct Blocks {
  int mcuWidth = 0, mcuHeight = 0;
  struct Component {
    int h = 0, v = 0, width = 0, height = 0;
    std::vector<JCOEF> coefficients;
  };
  std::vector<Component> components;
};

std::optional<Blocks> ReadBlocks(std::span<const std::uint8_t> jpeg) {
  marquelle::MemorySource source(jpeg);
  marquelle::Decompressor photo(source, kMemoryLimit, marquelle::Warnings::Recorded);
  jpeg_decompress_struct& info = photo.info();
  jvirt_barray_ptr* arrays = nullptr;
  photo.Guard([&] { arrays = jpeg_read_coefficients(&info); });
  if (photo.Damage()) return std::nullopt;
  Blocks blocks;
  blocks.mcuWidth = info.max_h_samp_factor * DCTSIZE;
  blocks.mcuHeight = info.max_v_samp_factor * DCTSIZE;
  for (int index = 0; index < info.num_components; ++index) {
    const jpeg_component_info& from = info.comp_info[index];
    Blocks::Component& component = blocks.components.emplace_back();
    component = {from.h_samp_factor,
                 from.v_samp_factor,
                 static_cast<int>(from.width_in_blocks),
                 static_cast<int>(from.height_in_blocks),
                 {}};
    component.coefficients.reserve(std::size_t{from.width_in_blocks} * from.height_in_blocks * DCTSIZE2);
    for (JDIMENSION y = 0; y < from.height_in_blocks; ++y) {
      photo.Guard([&] {
        JBLOCKARRAY row = (*info.mem->access_virt_barray)(photo.common(), arrays[index], y, 1, FALSE);
        for (JDIMENSION x = 0; x < from.width_in_blocks; ++x) {
          component.coefficients.insert(component.coefficients.end(), row[0][x], row[0][x] + DCTSIZE2);
        }
      });
    }
  }
  return blocks;
}

// Whether `after` holds the blocks of `before` wherever a block lies outside `box` (whole MCUs).
bool SameOutside(const Blocks& before, const Blocks& after, const marquelle::Rect& box) {
  if (before.components.size() != after.components.size()) return false;
  for (std::size_t index = 0; index < before.components.size(); ++index) {
    const Blocks::Component &from = before.components[index], &to = after.components[index];
    if (from.width != to.width || from.height != to.height) return false;
    for (int y = 0; y < from.height; ++y) {
      for (int x = 0; x < from.width; ++x) {
        if (box.Contains(x / from.h * before.mcuWidth, y / from.v * before.mcuHeight)) continue;
        const auto at = (static_cast<std::size_t>(y) * from.width + x) * DCTSIZE2;
        if (!std::equal(&from.coefficients[at], &from.coefficients[at] + DCTSIZE2, &to.coefficients[at])) return false;
      }
    }
  }
  return true;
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
  marquelle::Rect box;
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
    box = splicer.McuBox(plan.Extent());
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
  if (written.empty()) return 0;
  std::optional<Blocks> before;
  try {
    before = ReadBlocks(std::span(data, size));
  } catch (const std::exception&) {
    return 0;  // libjpeg cannot read the photo's coefficients: nothing to hold the output to
  }
  if (!before) return 0;
  try {
    const std::optional<Blocks> after = ReadBlocks(written);
    if (!after) __builtin_trap();                              // damage the photo did not have
    if (!SameOutside(*before, *after, box)) __builtin_trap();  // a block outside the stamp's MCUs changed
  } catch (const std::exception&) {
    __builtin_trap();  // libjpeg cannot read the coefficients of what was written
  }
  return 0;
}
