// Feeds arbitrary bytes to the photo metadata reader, as a JPEG and as a TIFF file: no input may
// crash it, hang it, or make it read outside its buffers.
//
// Built with clang and -fsanitize=fuzzer it is a libFuzzer target; built without, a replayer
// of the corpus files named on its command line (see replay_main.cpp), which the tests run.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "metadata/img_data.h"
#include "stamp/thumbnail.h"

namespace {

// One scratch file per process and extension, rewritten for every input: the reader takes
// paths, and its extension rules are part of what is tested.
const std::string& ScratchPath(const char* extension) {
  static const std::string jpeg = "/tmp/marquelle-fuzz-" + std::to_string(::getpid()) + ".jpg";
  static const std::string tiff = "/tmp/marquelle-fuzz-" + std::to_string(::getpid()) + ".tif";
  return std::string(extension) == ".jpg" ? jpeg : tiff;
}

void ReadAs(const char* extension, const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchPath(extension);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  marquelle::TimgData metadata(255);
  metadata.ReadPhotoMetadata(path);
  // What the stamp and the splice do with a read: they must hold up too.
  marquelle::MemorySink sink;
  if (metadata.HasMetadataSection() && !metadata.tiffMode && (!metadata.exifSlot || metadata.exifSlot->markerCode)) {
    metadata.WriteCapturedSections(sink);
    (void)metadata.DescribeExtras();
    (void)metadata.IptcBlock();
    // The thumbnails' places come from the same untrusted bytes (IFD1, Photoshop's resources).
    static const marquelle::StampSettings settings = [] {
      marquelle::StampSettings stamp;
      stamp.Text = "x";
      return stamp;
    }();
    const marquelle::StampedCopies copies =
        marquelle::StampThumbnails(metadata, settings, {640, 480}, marquelle::Orientation::Normal);
    metadata.WriteCapturedSections(sink, marquelle::Extras::Keep, copies.replacements);
  }
  if (metadata.exifInfo) {
    for (const char* name : {"Make", "FocalLength", "ExposureTime", "GPSLatitude"}) {
      (void)metadata.exifInfo->EntryInteger(name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAs(".jpg", data, size);
  ReadAs(".tif", data, size);
  return 0;
}
