#include "metadata/img_data.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "jpeg/jpeg_codec.h"
#include "jpeg/segment_reader.h"
#include "metadata/mpf.h"
#include "metadata/photoshop.h"
#include "platform/files.h"

namespace marquelle {

namespace {

constexpr std::size_t kTiffBufferSize = 256000;
// What libjpeg may take to parse a picture's header: tables only, no picture memory.
constexpr std::uint64_t kHeaderMemory = 1u << 20;
// More than any real photo carries in front of its picture; a file claiming more is hostile.
constexpr std::size_t kMostCarriedBytes = 64u << 20;

// Reads a stream in blocks, so that it can be taken a byte or a block at a time; false when the
// stream ends first.
class StreamReader final : public ByteSource {
 public:
  explicit StreamReader(ByteSource& source) : source_(source) {}

  std::size_t Read(std::span<std::uint8_t> buffer) override { return ReadUpTo(buffer.data(), buffer.size()); }
  bool Read(std::uint8_t* out, std::size_t count) { return ReadUpTo(out, count) == count; }

  // Reads `count` bytes, or as many as there are before the stream ends.
  std::size_t ReadUpTo(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (position_ == size_ && !Refill()) break;
      const std::size_t take = std::min(count - done, size_ - position_);
      std::memcpy(out + done, buffer_.data() + position_, take);
      position_ += take;
      done += take;
    }
    return done;
  }

 private:
  bool Refill() {
    size_ = source_.Read(buffer_);
    position_ = 0;
    return size_ > 0;
  }

  ByteSource& source_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
};

using namespace std::string_view_literals;

bool IsExifSection(const tSection& section) { return section.Holds(kMarkerApp1, "Exif\0"sv); }

bool IsJfifHeader(const tSection& section) { return section.Holds(kMarkerApp0, "JFIF\0"sv); }

bool IsXmp(const tSection& section) { return section.Holds(kMarkerApp1, "http://ns.adobe.com/xap/1.0/\0"sv); }

// Why a section is left out of a stamped photo: it describes the old picture and would be false
// for the new one. Empty for a section that is carried. Said to photographers (the wizard's
// summary, the command line's lines): what the section is for first, its name in parentheses.
// Why a stamped photo leaves `section` out: it describes the old picture and would be false for
// the stamped one. None: it is carried.
std::optional<DroppedSection> DropReason(const tSection& section) {
  if (section.Holds(kMarkerApp0, "JFXX\0"sv)) return DroppedSection::JfxxThumbnail;    // the picture unstamped
  if (section.Holds(kMarkerApp14, "Adobe"sv)) return DroppedSection::AdobeHint;        // how the old data was coded
  if (section.Holds(kMarkerApp11, "JP"sv)) return DroppedSection::ContentCredentials;  // signed for the old picture
  return std::nullopt;
}

bool IsCarriedMarker(int code) { return IsApplication(code) || code == kMarkerComment; }

void WriteSection(ByteSink& out, const tSection& section) {
  const std::uint8_t marker[2] = {kMarkerPrefix, static_cast<std::uint8_t>(section.markerCode & 0xFF)};
  out.Write(marker);
  out.Write(section.sectionBytes);
}

constexpr std::uint8_t kStartOfImage[2] = {kMarkerPrefix, kMarkerStartOfImage};

}  // namespace

TimgData::TimgData(int buildMask, ExifDecoder decodeExif) : buildMask(buildMask), decodeExif_(decodeExif) {
  ResetMetadata();
}

TimgData::~TimgData() = default;

void TimgData::ResetMetadata() {
  slotsUsed = 0;
  exifSlot = iptcSlot = commentSlot = headerSlot = nullptr;
  sections.clear();
  scanFault.clear();
  sourcePath.clear();
  sourceTime = {};
  sourceSize = 0;
  statusText.clear();
  diagnostic.clear();
  exifInfo.reset();
  iptcInfo.reset();
  bigEndian = false;
}

void TimgData::RecordFileFacts(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return;
  sourcePath = path;
  sourceTime = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  sourceSize = status.st_size;
}

bool TimgData::ReadPhotoMetadata(const std::string& path) {
  ResetMetadata();
  struct stat status {};
  // Only a regular file counts: a folder is none, and opening a pipe could wait for ever.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  RecordFileFacts(path);
  try {
    statusText = "Not an EXIF file";
    const std::string extension = LowerCaseExtension(path);
    bool found = false;
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") {
      found = ReadJpegFile(path);
    } else if (extension == ".tif" || extension == ".tiff" || extension == ".nef") {
      found = ReadTiffFile(path);
    } else {
      return false;
    }
    if (found) statusText = kNoStatus;
    return found;
  } catch (const std::exception& error) {
    statusText = "Illegal Exif construction";
    diagnostic = error.what();
    return false;
  }
}

bool TimgData::ReadOpenJpeg(const std::string& path, ByteSource& stream) {
  ResetMetadata();
  RecordFileFacts(path);
  statusText = "Not an EXIF file";
  tiffMode = false;
  const bool found = ScanGuarded(stream);
  if (found) statusText = kNoStatus;
  return found;
}

bool TimgData::ScanGuarded(ByteSource& stream) {
  try {
    return ScanJpegSections(stream);
  } catch (const std::exception& error) {
    diagnostic = error.what();
    return false;  // what was captured before the failure stays
  }
}

bool TimgData::ReadJpegFile(const std::string& path) {
  tiffMode = false;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw FileError("cannot open", path, errno);
  FileSource stream(file.get(), path);
  return ScanGuarded(stream);
}

// The scan follows the slot rules below up to the first start of scan, and goes on to it in any
// case to collect every APPn and COM section in `sections`:
//   - FF fill bytes before a marker code are skipped; any other byte is taken as the code (an FF
//     before it or not);
//   - every code takes the next slot, with the two bytes after it as its length, standalone
//     markers too;
//   - when slot 5 is reached without an EXIF, IPTC or comment section, the slots stop there;
//   - APP0 and COM: a later one replaces an earlier; APP13: the first is kept;
//   - APP1: the first one that holds EXIF data ("Exif\0") is the EXIF section, wherever it
//     stands; any other APP1 (XMP before the EXIF block, a second EXIF block) gives its slot back;
//   - 20 slots at most.
// Past the slots, the first EXIF section, the first APP13 and the last COM still take their
// reference when the slots gave them none, and make the result true.
// A failure while the EXIF section is decoded makes the result false but does not stop the
// capture. A stream that ends early (or inside a section) ends the scan: the sections before
// that point stay and the result is as if the scan had stopped there normally. A malformed
// length fails the scan while the slot rules run; past them it only ends the scan.
bool TimgData::ScanJpegSections(ByteSource& stream) {
  StreamReader buffered(stream);
  SegmentReader reader(buffered, {.prefix = MarkerPrefix::Optional, .lengths = SegmentLengths::EveryMarker});
  if (!reader.ReadStartOfImage()) return false;
  slotsUsed = 0;

  bool slotsDone = false;
  bool result = false;
  bool decodingFailed = false;
  bool foundPastSlots = false;
  bool commentPastSlots = false;
  std::size_t sectionBytes = 0;
  const auto outcome = [&] {
    return ((slotsDone ? result : HasMetadataSection()) || foundPastSlots) && !decodingFailed;
  };
  const auto decodeExif = [&](tSection& section) {
    exifSlot = &section;
    dataBuffer = section.sectionBytes;
    exifInfo = std::make_unique<TImageInfo>(this, buildMask);
    try {
      decodeExif_(*exifInfo);
    } catch (const std::exception& error) {
      diagnostic = error.what();
      decodingFailed = true;
    }
  };
  const auto fail = [&](std::string why) {
    scanFault = std::move(why);
    diagnostic = scanFault;
    // Once the slot rules have given their result, a fault further on cannot take it back.
    if (slotsDone) return outcome();
    throw DecodingError(scanFault);
  };
  for (;;) {
    std::optional<Segment> segment = reader.Next();
    if (!segment) {
      if (reader.refusal().kind == SegmentRefusal::Kind::BadLength) return fail(reader.refusal().reason);
      return outcome();  // the data ended
    }
    const int code = segment->marker;
    tSection section{code, segment->length(), std::move(segment->bytes), segment->offset};

    tSection* kept = nullptr;
    if (IsCarriedMarker(code)) {
      sectionBytes += section.sectionBytes.size();
      if (sectionBytes > kMostCarriedBytes) return fail("metadata sections larger than 64 MiB");
      kept = &sections.emplace_back(section);
    }

    bool referenced = false;  // the slot rules gave this section a reference
    if (!slotsDone) {
      ++slotsUsed;
      tSection& slot = Slot(slotsUsed);
      slot = section;
      if (slotsUsed == 5 && !HasMetadataSection()) {
        slotsDone = true;
        result = false;
      } else {
        switch (code) {
          case kMarkerEndOfImage:
          case kMarkerStartOfScan:
            slotsDone = true;
            result = HasMetadataSection();
            break;
          case kMarkerApp0:
            headerSlot = &slot;
            referenced = true;
            break;
          case kMarkerApp1:
            if (exifSlot || !IsExifSection(slot)) {
              --slotsUsed;
              break;
            }
            referenced = true;
            decodeExif(slot);
            break;
          case kMarkerApp13:
            if (!iptcSlot) {
              iptcSlot = &slot;
              iptcInfo = std::make_unique<TIPTCdata>(this);
              referenced = true;
            }
            break;
          case kMarkerComment:
            commentSlot = &slot;
            referenced = true;
            break;
          default: break;
        }
        if (!slotsDone && slotsUsed == kSlotCount) {
          slotsDone = true;
          result = HasMetadataSection();
        }
      }
    }
    if (slotsDone && !referenced && kept) {
      if (!exifSlot && IsExifSection(*kept)) {
        decodeExif(*kept);
        foundPastSlots = true;
      } else if (!iptcSlot && code == kMarkerApp13) {
        iptcSlot = kept;
        iptcInfo = std::make_unique<TIPTCdata>(this);
        foundPastSlots = true;
      } else if (code == kMarkerComment && (!commentSlot || commentPastSlots)) {
        commentSlot = kept;
        commentPastSlots = foundPastSlots = true;
      }
    }
    if (code == kMarkerStartOfScan || code == kMarkerEndOfImage) return outcome();
  }
}

bool TimgData::ReadTiffFile(const std::string& path) {
  tiffMode = true;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    tiffMode = false;
    throw FileError("cannot open", path, errno);
  }
  FileSource stream(file.get(), path);
  bool found = false;
  try {
    found = ScanTiffFile(stream);
  } catch (const std::exception& error) {
    diagnostic = error.what();
    found = false;
  }
  tiffMode = false;
  return found;
}

bool TimgData::ScanTiffFile(ByteSource& stream) {
  StreamReader reader(stream);
  std::uint8_t header[8];
  if (!reader.Read(header, 2)) return false;
  const bool motorola = header[0] == 'M' && header[1] == 'M';
  if (!motorola && !(header[0] == 'I' && header[1] == 'I')) return false;
  if (!reader.Read(header + 2, 6)) return false;

  tSection& slot = Slot(1);
  slot.sectionBytes.assign(kTiffBufferSize, 0);  // zeros past the end of a shorter file
  reader.ReadUpTo(slot.sectionBytes.data(), kTiffBufferSize);
  slotsUsed = 1;
  exifSlot = &slot;
  exifInfo = std::make_unique<TImageInfo>(this, buildMask);
  exifInfo->tiffMode = tiffMode;
  dataBuffer = slot.sectionBytes;
  exifInfo->dataBuffer = slot.sectionBytes;
  exifInfo->bigEndian = motorola;
  exifInfo->WalkDirectory(0, -8, MainDirectory, kTiffBufferSize);
  exifInfo->FinishFocalLength35();
  return true;
}

std::vector<const tSection*> TimgData::SectionsToWrite(Extras extras, std::span<const tSection> replacements,
                                                       MissingHeader missingHeader) const {
  if (exifSlot && exifSlot->markerCode != kMarkerApp1) {
    throw std::logic_error("a TIFF file's metadata has no JPEG sections to write");
  }
  const auto replaced = [&](const tSection* section) {
    if (!section) return section;
    const auto found = std::find_if(replacements.begin(), replacements.end(), [&](const tSection& replacement) {
      return replacement.fileOffset == section->fileOffset;
    });
    return found == replacements.end() ? section : &*found;
  };
  const tSection* header = exifSlot;
  if (!header) {
    for (const tSection& section : sections) {
      if (IsJfifHeader(section)) header = &section;
    }
  }
  std::vector<const tSection*> written;
  if (header || missingHeader == MissingHeader::Default || !StatesResolution()) written.push_back(replaced(header));
  for (const tSection& section : sections) {
    // The same section, whether the reference points at its slot or at it here.
    if (header && section.fileOffset == header->fileOffset) continue;
    if (IsJfifHeader(section) || DropReason(section)) continue;
    if (extras == Extras::Strip && IsMpfSection(section)) continue;
    written.push_back(replaced(&section));
  }
  return written;
}

std::vector<DroppedSection> TimgData::DroppedSections() const {
  std::vector<DroppedSection> dropped;
  for (const tSection& section : sections) {
    const std::optional<DroppedSection> reason = DropReason(section);
    if (reason && std::find(dropped.begin(), dropped.end(), *reason) == dropped.end()) dropped.push_back(*reason);
  }
  return dropped;
}

std::string TimgData::DescribeExtras() const {
  int images = 0;
  bool video = false, gainMap = false;
  for (const tSection& section : sections) {
    images += MpfListedImages(section);
    if (IsXmp(section)) {
      const std::string_view packet(reinterpret_cast<const char*>(section.sectionBytes.data()),
                                    section.sectionBytes.size());
      video = video || packet.find("MicroVideo") != packet.npos || packet.find("MotionPhoto") != packet.npos;
      gainMap = gainMap || packet.find("GainMap") != packet.npos || packet.find("hdrgm:") != packet.npos;
    }
  }
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (images > 0) add(std::to_string(images) + (images == 1 ? " extra image" : " extra images"));
  if (gainMap) add("a gain map");
  if (video) add("a motion-photo video");
  return text;
}

std::vector<std::uint8_t> TimgData::IptcBlock() const {
  std::vector<std::uint8_t> block;
  for (const tSection& section : sections) {
    if (!IsPhotoshopSection(section)) continue;
    // The first section whole, so the block reads as one section; of the others, the resource
    // data after their signature, which continues the first's.
    const std::size_t from = block.empty() ? 0 : 2 + kPhotoshopSignature.size();
    block.insert(block.end(), section.sectionBytes.begin() + static_cast<std::ptrdiff_t>(from),
                 section.sectionBytes.end());
  }
  if (block.empty() && iptcSlot) block = iptcSlot->sectionBytes;
  return block;
}

std::uint64_t TimgData::WriteCapturedSections(ByteSink& out, Extras extras, std::span<const tSection> replacements,
                                              MissingHeader missingHeader) const {
  const std::vector<const tSection*> written = SectionsToWrite(extras, replacements, missingHeader);
  out.Write(kStartOfImage);
  std::uint64_t count = 0;
  for (const tSection* section : written) {
    if (section) {
      WriteSection(out, *section);
      count += 2 + section->sectionBytes.size();
    } else {
      const std::span<const std::uint8_t> header =
          missingHeader == MissingHeader::Default ? std::span(DefaultJfifHeader) : std::span(EncoderJfifHeader);
      out.Write(header);
      count += header.size();
    }
  }
  return count;
}

bool TimgData::StatesResolution() const {
  for (const tSection& section : sections) {
    if (!IsPhotoshopSection(section)) continue;
    for (const ImageResource& resource : ImageResources(section)) {
      if (resource.id == kResolutionInfoResource) return true;
    }
  }
  return false;
}

std::optional<std::size_t> FindBodyStart(std::span<const std::uint8_t> picture, bool complete) {
  std::size_t p = 2;
  for (const int code : {kMarkerApp0, kMarkerApp1, kMarkerApp13, kMarkerComment}) {
    if (p + 3 >= picture.size()) {
      if (!complete) return std::nullopt;
      continue;  // nothing left to test
    }
    MemorySource rest(picture.subspan(p));
    SegmentReader reader(rest);
    if (reader.ReadMarker() != code) continue;
    if (reader.ReadSegment(static_cast<std::uint8_t>(code))) {
      p += static_cast<std::size_t>(reader.offset());
    } else if (reader.refusal().kind == SegmentRefusal::Kind::EndOfData) {
      if (!complete) return std::nullopt;
      p = picture.size();
    }
    // A length under 2 moves nothing: the body starts there.
  }
  return p;
}

void TimgData::SpliceEncodedPicture(std::span<const std::uint8_t> picture, const std::string& destination) const {
  MemorySource header(picture);
  JpegDecoder parse(header, kHeaderMemory);  // raises JpegError when it is no JPEG
  ReplacementFile out(destination);
  WriteCapturedSections(out);
  out.Write(picture.subspan(*FindBodyStart(picture, /*complete=*/true)));
  out.Commit();
}

void TimgData::SpliceMetadataInto(const std::string& destination) const {
  if (sourcePath.empty()) throw FileError("cannot read", "(no photo)", ENOENT);
  FileDescriptor file(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw FileError("cannot open", sourcePath, errno);
  FileSource source(file.get(), sourcePath);
  SpliceEncodedPicture(ReadBytes(source), destination);
}

void PictureBodySink::Write(std::span<const std::uint8_t> bytes) {
  if (started_) {
    next_.Write(bytes);
    return;
  }
  head_.insert(head_.end(), bytes.begin(), bytes.end());
  if (const std::optional<std::size_t> start = FindBodyStart(head_, /*complete=*/false)) {
    started_ = true;
    next_.Write(std::span(head_).subspan(*start));
    head_ = {};
  }
}

void PictureBodySink::Finish() {
  if (started_) return;
  started_ = true;
  next_.Write(std::span(head_).subspan(*FindBodyStart(head_, /*complete=*/true)));
  head_ = {};
}

}  // namespace marquelle
