#include "metadata/img_data.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/jpeg_codec.h"

namespace marquelle {

namespace {

constexpr std::size_t kTiffBufferSize = 256000;
// What libjpeg may take to parse a picture's header: tables only, no picture memory.
constexpr std::uint64_t kHeaderMemory = 1u << 20;
// More than any real photo carries in front of its picture; a file claiming more is hostile.
constexpr std::size_t kMostCarriedBytes = 64u << 20;

// Reads a stream a byte or a block at a time; false when the stream ends first.
class StreamReader {
 public:
  explicit StreamReader(ByteSource& source) : source_(source) {}

  bool ReadByte(std::uint8_t& byte) {
    if (position_ == size_ && !Refill()) return false;
    byte = buffer_[position_++];
    return true;
  }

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

bool BodyStartsWith(const tSection& section, std::string_view signature) {
  return section.sectionBytes.size() >= 2 + signature.size() &&
         std::equal(signature.begin(), signature.end(), section.sectionBytes.begin() + 2);
}

// Sections worth carrying that the captured layout does not write.
bool IsCarried(const tSection& section) {
  using namespace std::string_view_literals;
  if (section.markerCode == kMarkerApp2) return BodyStartsWith(section, "ICC_PROFILE\0"sv);
  if (section.markerCode == kMarkerApp1) {
    return BodyStartsWith(section, "Exif\0"sv) || BodyStartsWith(section, "http://ns.adobe.com/xap/1.0/\0"sv) ||
           BodyStartsWith(section, "http://ns.adobe.com/xmp/extension/\0"sv);
  }
  return false;
}

void WriteSection(ByteSink& out, const tSection& section) {
  const std::uint8_t marker[2] = {0xFF, static_cast<std::uint8_t>(section.markerCode & 0xFF)};
  out.Write(marker);
  out.Write(section.sectionBytes);
}

constexpr std::uint8_t kStartOfImage[2] = {0xFF, 0xD8};

}  // namespace

TimgData::TimgData(int buildMask, ExifDecoder decodeExif) : buildMask(buildMask), decodeExif_(decodeExif) {
  ResetMetadata();
}

TimgData::~TimgData() = default;

void TimgData::ResetMetadata() {
  slotsUsed = 0;
  exifSlot = iptcSlot = commentSlot = headerSlot = nullptr;
  carriedSections.clear();
  sourcePath.clear();
  sourceTime = {};
  sourceSize = 0;
  statusText.clear();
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
    if (found) statusText = "<none>";
    return found;
  } catch (const std::exception&) {
    statusText = "Illegal Exif construction";
    return false;
  }
}

bool TimgData::ReadOpenJpeg(const std::string& path, ByteSource& stream) {
  ResetMetadata();
  RecordFileFacts(path);
  statusText = "Not an EXIF file";
  tiffMode = false;
  const bool found = ScanGuarded(stream);
  if (found) statusText = "<none>";
  return found;
}

bool TimgData::ScanGuarded(ByteSource& stream) {
  try {
    return ScanJpegSections(stream);
  } catch (const std::exception&) {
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
// case to collect the sections to carry:
//   - FF fill bytes before a marker code are skipped; any other byte is taken as the code;
//   - every code takes the next slot, with the two bytes after it as its length;
//   - when slot 5 is reached without an EXIF, IPTC or comment section, the slots stop there;
//   - APP0 and COM: a later one replaces an earlier; APP13: the first is kept;
//   - APP1: the first one in slots 1-5 is the EXIF section, whatever it holds; any other APP1
//     gives its slot back;
//   - 20 slots at most.
// A failure while the EXIF section is decoded makes the result false but does not stop the
// capture. A stream that ends early (or inside a section) ends the scan: the sections before
// that point stay and the result is as if the scan had stopped there normally.
bool TimgData::ScanJpegSections(ByteSource& stream) {
  StreamReader reader(stream);
  std::uint8_t start[2];
  if (!reader.Read(start, 2) || start[0] != 0xFF || start[1] != 0xD8) return false;
  slotsUsed = 0;

  bool slotsDone = false;
  bool result = false;
  bool decodingFailed = false;
  std::size_t carriedBytes = 0;
  const auto endedEarly = [&] { return slotsDone ? result : HasMetadataSection() && !decodingFailed; };
  for (;;) {
    std::uint8_t code = 0;
    do {
      if (!reader.ReadByte(code)) return endedEarly();
    } while (code == 0xFF);
    std::uint8_t length[2];
    if (!reader.Read(length, 2)) return endedEarly();
    tSection section{code, length[0] << 8 | length[1], {}};
    if (section.lengthField < 2) {
      throw DecodingError("a section's length field is " + std::to_string(section.lengthField));
    }
    section.sectionBytes.resize(static_cast<std::size_t>(section.lengthField));
    section.sectionBytes[0] = length[0];
    section.sectionBytes[1] = length[1];
    if (!reader.Read(section.sectionBytes.data() + 2, section.sectionBytes.size() - 2)) return endedEarly();

    bool captured = false;  // written by WriteCapturedSections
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
            break;
          case kMarkerApp1:
            if (slotsUsed > 5 || exifSlot) {
              --slotsUsed;
              break;
            }
            exifSlot = &slot;
            captured = true;
            dataBuffer = slot.sectionBytes;
            exifInfo = std::make_unique<TImageInfo>(this, buildMask);
            try {
              decodeExif_(*exifInfo);
            } catch (const std::exception&) {
              decodingFailed = true;
            }
            break;
          case kMarkerApp13:
            if (!iptcSlot) {
              iptcSlot = &slot;
              iptcInfo = std::make_unique<TIPTCdata>(this);
            }
            break;
          case kMarkerComment:
            commentSlot = &slot;
            break;
          default:
            break;
        }
        if (!slotsDone && slotsUsed == kSlotCount) {
          slotsDone = true;
          result = HasMetadataSection();
        }
      }
    }
    if (decodingFailed) result = false;

    if (!captured && IsCarried(section)) {
      carriedBytes += section.sectionBytes.size();
      if (carriedBytes > kMostCarriedBytes) throw DecodingError("metadata sections larger than 64 MiB");
      carriedSections.push_back(std::move(section));
    }
    if (code == kMarkerStartOfScan || code == kMarkerEndOfImage) return slotsDone ? result : false;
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
  } catch (const std::exception&) {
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

std::uint64_t TimgData::WriteCapturedSections(ByteSink& out) const {
  if (exifSlot && exifSlot->markerCode != kMarkerApp1) {
    throw std::logic_error("a TIFF file's metadata has no JPEG sections to write");
  }
  out.Write(kStartOfImage);
  std::uint64_t written = 0;
  const auto write = [&](const tSection& section) {
    WriteSection(out, section);
    written += 2 + section.sectionBytes.size();
  };
  if (exifSlot) {
    write(*exifSlot);
  } else if (headerSlot) {
    write(*headerSlot);
  } else {
    out.Write(DefaultJfifHeader);
    written += DefaultJfifHeader.size();
  }
  if (iptcSlot) write(*iptcSlot);
  if (commentSlot) write(*commentSlot);
  return written;
}

void TimgData::WriteCarriedSections(ByteSink& out) const {
  for (const tSection& section : carriedSections) WriteSection(out, section);
}

std::optional<std::size_t> FindBodyStart(std::span<const std::uint8_t> picture, bool complete) {
  std::size_t p = 2;
  for (const int code : {kMarkerApp0, kMarkerApp1, kMarkerApp13, kMarkerComment}) {
    if (p + 3 >= picture.size()) {
      if (!complete) return std::nullopt;
      continue;  // nothing left to test
    }
    if (picture[p + 1] == code) p += (picture[p + 2] << 8 | picture[p + 3]) + 2;
  }
  if (p > picture.size()) {
    if (!complete) return std::nullopt;
    p = picture.size();
  }
  return p;
}

void TimgData::SpliceEncodedPicture(std::span<const std::uint8_t> picture, const std::string& destination) const {
  MemorySource header(picture);
  JpegDecoder parse(header, kHeaderMemory);  // raises JpegError when it is no JPEG
  ReplacementFile out(destination);
  WriteCapturedSections(out);
  WriteCarriedSections(out);
  out.Write(picture.subspan(*FindBodyStart(picture, /*complete=*/true)));
  out.Commit();
}

void TimgData::SpliceMetadataInto(const std::string& destination) const {
  if (sourcePath.empty()) throw FileError("cannot read", "(no photo)", ENOENT);
  FileDescriptor file(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw FileError("cannot open", sourcePath, errno);
  std::vector<std::uint8_t> picture;
  FileSource source(file.get(), sourcePath);
  std::array<std::uint8_t, 65536> block;
  for (std::size_t count; (count = source.Read(block)) > 0;) picture.insert(picture.end(), block.begin(), block.begin() + count);
  SpliceEncodedPicture(picture, destination);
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
