#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_splicer.h"
#include "platform/byte_stream.h"
#include "platform/files.h"
#include "stamp/orientation.h"
#include "stamp/photo_note.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

// The most one photo may need in memory while it is stamped. 1 GiB holds the coefficient
// buffer of a 350-megapixel progressive photo; a baseline photo streams in a few megabytes.
inline constexpr std::uint64_t kPhotoMemoryLimit = std::uint64_t{1} << 30;

// A photo whose header claims a picture that would need more memory than kPhotoMemoryLimit.
class PictureTooLargeError : public std::runtime_error {
 public:
  PictureTooLargeError(const std::string& path, int width, int height, std::uint64_t bytes);
};

// A photo that another program replaced or wrote to while it was being stamped: the stamp is
// dropped and the photo (or its copy) left as it is.
class PhotoChangedError : public std::runtime_error {
 public:
  explicit PhotoChangedError(const std::string& path);
};

// What became of a photo that was not a failure (those raise).
enum class StampStatus {
  Stamped,
  NotJpeg,         // left as it is, nothing written
  NothingToStamp,  // a JPEG left as it is: its fields filled the text with nothing
};

struct StampResult {
  StampStatus status = StampStatus::NotJpeg;
  std::string OutputPath;  // Stamped: the file that received the stamped picture
  // What the stamp did to the photo beyond the stamp itself, said once per photo: characters of
  // the text no installed font has, fields it lacks, sections dropped on purpose, data kept after
  // the picture, and the like. The command line prints them with the photo; the wizard sums them
  // up after the run.
  std::vector<PhotoNote> notes;

  bool stamped() const { return status == StampStatus::Stamped; }
};

// The file that receives the stamped picture: the photo itself, or with Copy the photo's folder
// (up to and including its last "/"), then Append, then the photo's file name.
std::string OutputPath(const std::string& path, const StampSettings& settings);
// The copy of the photo at `path`: `prefix` put in front of its file name, in its folder.
std::string CopyPath(const std::string& path, const std::string& prefix);

class StampPlan;
class TimgData;

// How the stamp is turned on a photo of this metadata: as a viewer shows it (its EXIF
// Orientation), unless the settings ask for the stored grid. A photo read without its metadata
// is stamped as stored.
Orientation StampOrientation(const StampSettings& settings, const TimgData* metadata);

// Streams the picture of `decoder` into a new baseline JPEG in `sink`, a band of rows at a time,
// applying `plan` to every band when there is one. Only a few bands are ever held in memory.
void RecodeJpeg(JpegDecoder& decoder, const StampPlan* plan, ByteSink& sink);

// Reads the photo again from its first byte.
using Reread = std::function<std::unique_ptr<ByteSource>()>;

// What keeping a photo's blocks did: spliced, or transcoded and why the splice was refused.
struct KeptBlocks {
  std::optional<SpliceRefusal> transcoded;  // none: spliced
  int fittedBlocks = 0;                     // spliced: the stamp's blocks coded to the photo's tables
  std::uint64_t pictureEnd = 0;             // where the bytes that follow the photo's picture start
};

// Writes the picture of `splicer` into `sink` with only the MCUs that `plan` touches stamped and
// every other block kept as the photo holds it: spliced into the photo's own scan when it can be
// (JpegSplicer::Splice), else transcoded (JpegTranscoder). `reread` gives the further readings of
// the photo either way needs; pixels are decoded within `memoryLimit`. Transcoded, the picture
// comes out as one baseline scan with optimised Huffman tables.
KeptBlocks RewriteStampedBlocks(JpegSplicer& splicer, const StampPlan& plan, const Reread& reread, ByteSink& sink,
                                std::uint64_t memoryLimit);

// Stamps one photo: a file whose first two bytes are FF D8 is decoded at full size, stamped, and
// encoded as a baseline JPEG at quality 90, written over the photo or to OutputPath.
// With settings.Lossless only the MCUs the stamp touches are encoded again, with the photo's own
// tables and sampling, and every other block keeps its coefficients (RewriteStampedBlocks); a
// photo whose picture data is damaged is then refused.
//
// The photo streams through decoder, stamp and encoder a band of rows at a time, into a hidden
// temporary file beside the output that replaces it only once complete; a failure anywhere
// leaves every file as it was. The photo must be writable when it is rewritten in place; a copy
// only reads it, and is never written through a symbolic link at its path. When the photo
// changed meanwhile (its size or modification time, or the file its path names), nothing
// replaces anything and PhotoChangedError is raised.
//
// Returns NotJpeg (and writes nothing) for a file that is not a JPEG; raises FileError,
// JpegError, FontError, PictureTooLargeError or PhotoChangedError for every other failure, and
// CopyNameError before opening anything when the settings name no new file for a copy.
StampResult StampFile(const std::string& path, const StampSettings& settings);

// Where a stamped photo goes in place of OutputPath: a path beneath an output folder, never outside
// it. The photo is only read.
struct OutputDestination {
  const OutputFolder& folder;
  std::filesystem::path relativePath;
  ExistingTarget existing;  // Keep: an output already there raises OutputExistsError
};

// StampFile that keeps the photo's metadata: the photo is opened once, its marker sections are
// captured into `metadata` (whatever its name, since the content says it is a JPEG) and the
// stamped picture is written once, after its start of image and those sections, so the output
// never exists without them. The picture's bytes are those of StampFile; the sections are
// TimgData::SectionsToWrite. The bytes after the photo's end-of-image marker (a motion-photo
// video, MPF images) follow the stamped picture, and the MPF index is brought up to date for
// them, unless settings.StripExtras drops both. The thumbnails the sections carry are stamped too
// (StampThumbnails), unless settings.KeepThumbnail. The result's notes say what was dropped, what
// follows the picture and what became of the thumbnails. A photo whose sections cannot all be
// read is refused (DecodingError). With a `destination` the stamped photo goes there, and Copy
// and Append are not read.
StampResult StampPhoto(const std::string& path, const StampSettings& settings, TimgData& metadata,
                       const OutputDestination* destination = nullptr);

}  // namespace marquelle
