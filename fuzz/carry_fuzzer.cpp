// Sends arbitrary metadata sections and trailing bytes through the stamp of a photo (section
// scan, re-encode, sections written in front of the picture, bytes after it copied) and checks
// that the stamped photo keeps exactly what it must: every section in file order with the EXIF
// block first, minus the JFIF headers and the sections that describe the old encoding, and the
// bytes after the picture unchanged (none with StripExtras).
//
// The input is a recipe, so that every input builds a well-formed photo:
//
//   options byte (bit 0: strip the extras)
//   sections: kind byte (0xFF ends the list), signature byte, length byte, that many body bytes
//     kind: bits 0-3 the APPn number, bit 4 a COM instead, bit 7 an FF fill byte before it
//     signature: the start of the body, from kSignatures
//   the rest: the bytes after the picture
//
// What the photo must keep is worked out here again, on purpose without the program's code.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "jpeg/segment_reader.h"
#include "metadata/img_data.h"
#include "platform/bytes.h"
#include "stamp/stamp_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;
using marquelle::kMarkerApp0, marquelle::kMarkerApp1, marquelle::kMarkerApp11, marquelle::kMarkerApp14,
    marquelle::kMarkerApp2, marquelle::kMarkerComment, marquelle::kMarkerEndOfImage, marquelle::kMarkerPrefix,
    marquelle::kMarkerStartOfImage;

constexpr std::array kSignatures = {""sv,
                                    "Exif\0\0II*\0\x08\0\0\0\0\0"sv,
                                    "JFIF\0\x01\x02\x01\0\x48\0\x48\0\0"sv,
                                    "JFXX\0\x10"sv,
                                    "Adobe\0\x64"sv,
                                    "JP\0\x01"sv,
                                    "MPF\0MM\0*\0\0\0\x08\0\x01\xB0\x02\0\x07\0\0\0\x10\0\0\0\x1A\0\0\0\0\0\0\0\0"sv,
                                    "ICC_PROFILE\0\x01\x01"sv,
                                    "http://ns.adobe.com/xap/1.0/\0"sv,
                                    "Photoshop 3.0\0008BIM"sv,
                                    "FLIR\0"sv};
constexpr std::size_t kMostSections = 48;

struct Section {
  int marker;
  Bytes body;
  bool StartsWith(int code, std::string_view signature) const {
    return marker == code && body.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), body.begin());
  }
  Bytes Written() const {
    Bytes bytes(4 + body.size());
    bytes[0] = kMarkerPrefix;
    bytes[1] = static_cast<std::uint8_t>(marker);
    marquelle::StoreBigEndian(std::span(bytes).subspan(2, 2), body.size() + 2);
    std::copy(body.begin(), body.end(), bytes.begin() + 4);
    return bytes;
  }
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "carry fuzzer: %s\n", what);
  std::abort();
}

// A small real picture as the encoder writes it, without its start of image and JFIF header.
const Bytes& PictureBody() {
  static const Bytes body = [] {
    marquelle::RasterImage picture(24, 16, marquelle::PixelFormat::Rgb24);
    marquelle::MemorySink sink;
    marquelle::EncodeJpeg(picture, sink);
    return Bytes(sink.bytes().begin() + 20, sink.bytes().end());
  }();
  return body;
}

// One folder per process, removed at exit; never destroyed before that, so the exit handler can
// still name it.
const std::filesystem::path& Folder() {
  static const std::filesystem::path* const folder = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* path = new std::filesystem::path(base / ("marquelle-carry-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*path);
    return path;
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(*folder, ignored);
                                    }) == 0;
  (void)removedAtExit;
  return *folder;
}

// The marker sections of a JPEG from its start of image to the first that is not APPn or COM.
std::vector<Section> LeadingSections(const Bytes& jpeg) {
  std::vector<Section> sections;
  if (jpeg.size() < 2) return sections;
  marquelle::MemorySource source{std::span(jpeg).subspan(2)};
  marquelle::SegmentReader reader(source, {}, 2);
  for (;;) {
    const std::optional<std::uint8_t> marker = reader.ReadMarker();
    if (!marker || !(marquelle::IsApplication(*marker) || *marker == kMarkerComment)) break;
    const std::optional<marquelle::Segment> segment = reader.ReadSegment(*marker);
    if (!segment) Fail("a section of the stamped photo cannot be read");
    sections.push_back({*marker, Bytes(segment->payload().begin(), segment->payload().end())});
  }
  return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool strip = (data[0] & 1) != 0;
  std::vector<Section> sections;
  Bytes photo = {kMarkerPrefix, kMarkerStartOfImage};
  std::size_t at = 1;
  while (at + 3 <= size && data[at] != 0xFF && sections.size() < kMostSections) {
    const int kind = data[at];
    const std::string_view signature = kSignatures[data[at + 1] % kSignatures.size()];
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    Section section{(kind & 0x10) ? kMarkerComment : kMarkerApp0 + (kind & 0x0F),
                    Bytes(signature.begin(), signature.end())};
    section.body.insert(section.body.end(), data + at + 3, data + at + 3 + length);
    if (kind & 0x80) photo.push_back(kMarkerPrefix);  // a fill byte
    const Bytes written = section.Written();
    photo.insert(photo.end(), written.begin(), written.end());
    sections.push_back(std::move(section));
    at += 3 + length;
  }
  if (at < size && data[at] == 0xFF) ++at;
  const Bytes extras(data + at, data + size);
  photo.insert(photo.end(), PictureBody().begin(), PictureBody().end());
  photo.insert(photo.end(), extras.begin(), extras.end());

  // What the stamped photo must start with: the first EXIF block, else the last JFIF header,
  // else one of the program's own; then every other section, in order, but JFIF headers, the
  // old encoding's JFXX thumbnail, Adobe and JUMBF sections, and the MPF index when stripping.
  std::vector<const Section*> expected;
  const Section* header = nullptr;
  for (const Section& section : sections) {
    if (section.StartsWith(kMarkerApp1, "Exif\0"sv)) {
      header = &section;
      break;
    }
  }
  for (const Section& section : sections) {
    if (!header || header->marker == kMarkerApp0) {
      if (section.StartsWith(kMarkerApp0, "JFIF\0"sv)) header = &section;
    }
  }
  for (const Section& section : sections) {
    const bool dropped = &section == header || section.StartsWith(kMarkerApp0, "JFIF\0"sv) ||
                         section.StartsWith(kMarkerApp0, "JFXX\0"sv) || section.StartsWith(kMarkerApp14, "Adobe"sv) ||
                         section.StartsWith(kMarkerApp11, "JP"sv) ||
                         (strip && section.StartsWith(kMarkerApp2, "MPF\0"sv));
    if (!dropped) expected.push_back(&section);
  }

  const std::string path = Folder() / "photo.jpg";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
  }
  marquelle::StampSettings settings;
  settings.Text = "x";
  settings.Font.lfHeight = -9;
  settings.StripExtras = strip;
  // The check is of sections carried byte for byte; a thumbnail that the recipe happened to
  // build would be stamped, which the metadata target exercises.
  settings.KeepThumbnail = true;
  marquelle::TimgData metadata(255);
  try {
    if (!marquelle::StampPhoto(path, settings, metadata).stamped()) Fail("a JPEG was not stamped");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Fail("a well-formed photo was refused");
  }
  std::ifstream file(path, std::ios::binary);
  const Bytes stamped((std::istreambuf_iterator<char>(file)), {});

  const std::vector<Section> written = LeadingSections(stamped);
  if (written.empty()) Fail("no header section");
  if (header ? written[0].Written() != header->Written() : !written[0].StartsWith(kMarkerApp0, "JFIF\0"sv)) {
    Fail("the first section is not the EXIF block or the JFIF header");
  }
  if (written.size() != expected.size() + 1) Fail("a section was lost or added");
  for (std::size_t index = 0; index < expected.size(); ++index) {
    const Section& kept = written[index + 1];
    const Section& original = *expected[index];
    // The MP index is the one section whose bytes change: its offsets follow the picture.
    const bool same = original.StartsWith(kMarkerApp2, "MPF\0"sv)
                          ? kept.marker == original.marker && kept.body.size() == original.body.size()
                          : kept.Written() == original.Written();
    if (!same) Fail("a section changed or moved");
  }

  const std::size_t kept = strip ? 0 : extras.size();
  if (stamped.size() < kept + 2 || !std::equal(extras.end() - static_cast<std::ptrdiff_t>(kept), extras.end(),
                                               stamped.end() - static_cast<std::ptrdiff_t>(kept))) {
    Fail("the bytes after the picture changed");
  }
  if (stamped[stamped.size() - kept - 2] != kMarkerPrefix || stamped[stamped.size() - kept - 1] != kMarkerEndOfImage) {
    Fail("the bytes after the picture do not follow its end-of-image marker");
  }
  return 0;
}
