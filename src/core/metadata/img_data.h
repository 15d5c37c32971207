#pragma once

// The photo metadata object: the JPEG marker sections a photo's metadata lives in, captured so
// they can be put back in front of a re-encoded picture, with the file's facts and the decoders
// of the EXIF and IPTC data.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/end_ind.h"
#include "metadata/image_info.h"
#include "metadata/iptc.h"
#include "metadata/section.h"
#include "platform/byte_stream.h"

namespace marquelle {

// The APP0 section written when neither an EXIF nor an APP0 section was captured: JFIF 1.02,
// 300 dots per inch, no thumbnail.
inline constexpr std::array<std::uint8_t, 18> DefaultJfifHeader = {kMarkerPrefix, kMarkerApp0, 0x00, 0x10, 'J',  'F',
                                                                   'I',           'F',         0x00, 0x01, 0x02, 0x01,
                                                                   0x01,          0x2C,        0x01, 0x2C, 0x00, 0x00};

// The APP0 section libjpeg's encoder writes for a picture: JFIF 1.01, no density unit, pixels
// of aspect 1:1, no thumbnail. It says nothing about the picture's density.
inline constexpr std::array<std::uint8_t, 18> EncoderJfifHeader = {kMarkerPrefix, kMarkerApp0, 0x00, 0x10, 'J',  'F',
                                                                   'I',           'F',         0x00, 0x01, 0x01, 0x00,
                                                                   0x00,          0x01,        0x00, 0x01, 0x00, 0x00};

// The header a photo's sections start with when it has neither an EXIF section nor a JFIF
// header of its own.
enum class MissingHeader {
  // DefaultJfifHeader, as the splice writes it.
  Default,
  // EncoderJfifHeader, the one the photo would have got from the encoder alone, so that a stamped
  // photo claims no density it never had; none at all when the photo's Photoshop resources give
  // its resolution, which a reader would otherwise find contradicted.
  Encoder,
};

// What a stamped photo keeps of the data after its picture (a motion-photo video, the further
// images of an MPF file, a gain map) and of the MPF index that points into it.
enum class Extras { Keep, Strip };

// The sections a stamped photo leaves out because they describe the old picture and would be
// false for the stamped one.
enum class DroppedSection {
  JfxxThumbnail,       // a JFXX thumbnail (APP0): the picture without the stamp
  AdobeHint,           // APP14 "Adobe": how the old picture data was colour-coded
  ContentCredentials,  // APP11 JUMBF: a signed history of the old picture
};

// The outcome text of a read that found metadata without a fault.
inline constexpr const char* kNoStatus = "<none>";

class TimgData : public tEndInd {
 public:
  static constexpr int kSlotCount = 20;
  // Decodes a captured EXIF section; the default runs TImageInfo::DecodeExifSection.
  using ExifDecoder = void (*)(TImageInfo&);
  static void DecodeExif(TImageInfo& info) { info.DecodeExifSection(); }

  explicit TimgData(int buildMask, ExifDecoder decodeExif = DecodeExif);
  ~TimgData();
  TimgData(const TimgData&) = delete;
  TimgData& operator=(const TimgData&) = delete;

  std::array<tSection, kSlotCount> sectionSlots;  // slot n is sectionSlots[n - 1]
  int slotsUsed = 0;
  tSection* exifSlot = nullptr;
  tSection* iptcSlot = nullptr;
  tSection* commentSlot = nullptr;
  tSection* headerSlot = nullptr;
  bool tiffMode = false;
  int buildMask;
  std::string sourcePath;
  std::chrono::system_clock::time_point sourceTime{};
  std::int64_t sourceSize = 0;
  std::string statusText;  // kNoStatus when the read found metadata and nothing went wrong
  // The message of the failure that cut the last read's decoding short, where one did ("read of
  // 4 bytes at offset 70000 outside a buffer of 1200"): the outcome in statusText stays what it
  // always was, this says which read of the data failed. The last such failure when several
  // did; empty when none did.
  std::string diagnostic;
  std::unique_ptr<TImageInfo> exifInfo;
  std::unique_ptr<TIPTCdata> iptcInfo;

  // Every APPn and COM section in front of the picture's first start of scan, in file order,
  // wherever the slot rules stop. The references above point here for a section the slot rules
  // pass over (an EXIF, IPTC or comment section past slot 20, or after the fifth slot found
  // nothing); a deque, so that they stay valid while the scan adds sections.
  std::deque<tSection> sections;
  // Why the scan stopped before the picture: a malformed length or more sections than a photo
  // can hold. Empty when the scan reached the picture or the data ended first.
  std::string scanFault;

  void ResetMetadata();
  // Captures the metadata of the photo at `path`: a JPEG (".jpg", ".jpeg", ".jpe") or a TIFF
  // (".tif", ".tiff", ".nef") by its extension. True when metadata was found; statusText
  // tells the outcome.
  bool ReadPhotoMetadata(const std::string& path);
  // The same for a JPEG already open as `stream`, whatever its name: the photo is known to be a
  // JPEG by its content.
  bool ReadOpenJpeg(const std::string& path, ByteSource& stream);
  bool HasExifSection() const { return exifSlot != nullptr; }
  bool HasMetadataSection() const { return exifSlot || commentSlot || iptcSlot; }
  // True when a re-encoded picture needs sections put in front of it.
  bool HasSectionsToCarry() const { return HasMetadataSection() || !sections.empty(); }
  // The IPTC data as one block: the APP13 "Photoshop 3.0" sections joined (Photoshop splits its
  // resources over several sections past 64 KB), laid out as one section's bytes; else the
  // bytes of iptcSlot; empty when the photo has no APP13 section.
  std::vector<std::uint8_t> IptcBlock() const;

  void RecordFileFacts(const std::string& path);
  bool ReadJpegFile(const std::string& path);
  bool ScanJpegSections(ByteSource& stream);
  bool ReadTiffFile(const std::string& path);
  bool ScanTiffFile(ByteSource& stream);

  // The sections a stamped photo carries, in the order written after its start of image:
  //   1. the EXIF section, else the last JFIF APP0 section, else the missing header (nullptr;
  //      left out when MissingHeader::Encoder finds the photo's resolution in its sections);
  //   2. every other section in file order, except the JFIF headers (the first one stands for
  //      them), the sections that describe the old picture and would be false for the stamped
  //      one (DroppedSections), and with Extras::Strip the MPF index.
  // A section of `replacements` stands in for the captured section of its fileOffset: a changed
  // copy of it, such as the EXIF section with its thumbnail stamped.
  std::vector<const tSection*> SectionsToWrite(Extras extras = Extras::Keep,
                                               std::span<const tSection> replacements = {},
                                               MissingHeader missingHeader = MissingHeader::Default) const;
  // Each kind of section that SectionsToWrite leaves out on purpose, once, in file order.
  std::vector<DroppedSection> DroppedSections() const;
  // What the photo says about the data after its picture, in a photographer's words: "2 extra images, a
  // motion-photo video"; empty when its sections say nothing about it.
  std::string DescribeExtras() const;

  // Writes FF D8 and SectionsToWrite; returns the bytes written after FF D8.
  std::uint64_t WriteCapturedSections(ByteSink& out, Extras extras = Extras::Keep,
                                      std::span<const tSection> replacements = {},
                                      MissingHeader missingHeader = MissingHeader::Default) const;
  // True when a Photoshop APP13 section holds the resolution the picture was saved at.
  bool StatesResolution() const;
  // Writes the start of image, the sections and `picture` from its body start to `destination`,
  // replacing it whole only when everything is written. The picture is copied as it is, with
  // whatever follows it; the MPF index is written as it was read.
  void SpliceEncodedPicture(std::span<const std::uint8_t> picture, const std::string& destination) const;
  // SpliceEncodedPicture with the picture read from sourcePath (read whole before writing, so
  // the destination may be sourcePath itself).
  void SpliceMetadataInto(const std::string& destination) const;

 private:
  bool ScanGuarded(ByteSource& stream);
  tSection& Slot(int number) { return sectionSlots[static_cast<std::size_t>(number - 1)]; }

  ExifDecoder decodeExif_;
};

// Where the picture's own body starts after its start of image: past an APP0, then an APP1,
// then an APP13, then a COM section, each tested once in that order. A length that runs past
// the end takes the start to the end; a malformed one (under 2) ends the tests there. With
// `complete` false the bytes are the start of a longer picture, and nothing is returned while
// they are too few to decide.
std::optional<std::size_t> FindBodyStart(std::span<const std::uint8_t> picture, bool complete);

// Passes an encoded picture on without its start of image and leading header sections, so that
// it can follow sections already written.
class PictureBodySink final : public ByteSink {
 public:
  explicit PictureBodySink(ByteSink& next) : next_(next) {}
  void Write(std::span<const std::uint8_t> bytes) override;
  // Passes on what is still held back; call once the picture is complete.
  void Finish();

 private:
  ByteSink& next_;
  std::vector<std::uint8_t> head_;
  bool started_ = false;
};

}  // namespace marquelle
