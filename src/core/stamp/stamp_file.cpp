#include "stamp/stamp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "jpeg/jpeg_transcoder.h"
#include "metadata/img_data.h"
#include "metadata/iptc.h"
#include "metadata/mpf.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "stamp/render_stamp.h"
#include "stamp/text_template.h"
#include "stamp/thumbnail.h"

namespace marquelle {

namespace {

std::string Gibibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

}  // namespace

PictureTooLargeError::PictureTooLargeError(const std::string& path, int width, int height, std::uint64_t bytes)
    : std::runtime_error("cannot stamp " + path + ": its " + std::to_string(width) + " x " + std::to_string(height) +
                         " picture would need " + Gibibytes(bytes) + " of memory, more than the " +
                         Gibibytes(kPhotoMemoryLimit) + " allowed for one photo") {}

PhotoChangedError::PhotoChangedError(const std::string& path)
    : std::runtime_error("cannot stamp " + path + ": it changed while being stamped, and is left as it now is") {}

std::string CopyPath(const std::string& path, const std::string& prefix) {
  const std::size_t separator = path.rfind('/');
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, nameStart) + prefix + path.substr(nameStart);
}

std::string OutputPath(const std::string& path, const StampSettings& settings) {
  return settings.Copy ? CopyPath(path, settings.Append) : path;
}

namespace {

// The photo, open, with what it was when it was opened.
struct OpenedPhoto {
  FileDescriptor file;
  FileIdentity identity;
};

OpenedPhoto OpenPhoto(const std::string& path, const StampSettings& settings,
                      const OutputDestination* destination = nullptr) {
  // Read and write access when the photo is rewritten in place (so a photo the user may not
  // write is refused at once); a copy only needs to read it.
  const bool inPlace = !destination && OutputPath(path, settings) == path;
  OpenedPhoto photo;
  photo.file = FileDescriptor(::open(path.c_str(), (inPlace ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!photo.file) throw FileError("cannot open", path, errno);
  photo.identity = IdentityOf(photo.file.get(), path);
  return photo;
}

// Passes bytes on and counts them, so that the place of what was written is known.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& next) : next_(next) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    next_.Write(bytes);
    count_ += bytes.size();
  }
  std::uint64_t count() const { return count_; }

 private:
  ByteSink& next_;
  std::uint64_t count_ = 0;
};

// Copies the photo's bytes from `offset` to its end to `out`, or with no `out` only counts them;
// returns how many there were.
std::uint64_t CopyTail(int photo, const std::string& path, std::uint64_t offset, ByteSink* out) {
  if (!out) {
    struct stat status {};
    if (::fstat(photo, &status) != 0) throw FileError("cannot read", path, errno);
    return static_cast<std::uint64_t>(status.st_size) > offset ? static_cast<std::uint64_t>(status.st_size) - offset
                                                               : 0;
  }
  FileSource source(photo, path, offset);
  std::vector<std::uint8_t> block(std::size_t{1} << 16);
  std::uint64_t copied = 0;
  for (std::size_t count; (count = source.Read(block)) > 0; copied += count) {
    out->Write(std::span(block).first(count));
  }
  return copied;
}

// Where each MPF section of `written` lands in the output (the offset of its length bytes),
// given that the sections follow the two bytes of the start of image.
std::vector<std::pair<const tSection*, std::uint64_t>> MpfPlaces(const std::vector<const tSection*>& written) {
  std::vector<std::pair<const tSection*, std::uint64_t>> places;
  std::uint64_t at = 2;
  for (const tSection* section : written) {
    if (section && IsMpfSection(*section)) places.emplace_back(section, at + 2);
    at += section ? 2 + section->sectionBytes.size() : EncoderJfifHeader.size();
  }
  return places;
}

// The stamped picture is in `output`, `pictureEnd` bytes from its start: what followed the
// photo's picture comes after it (or is left out, as asked), the MPF index is brought up to date
// and the photo's notes say so.
void CarryExtras(int photo, const std::string& path, const TimgData& metadata, Extras extras,
                 std::span<const tSection> replacements, std::uint64_t sourcePictureEnd, std::uint64_t pictureEnd,
                 ReplacementFile& output, StampResult& result) {
  const bool keep = extras == Extras::Keep;
  const std::uint64_t extraBytes = CopyTail(photo, path, sourcePictureEnd, keep ? &output : nullptr);
  if (keep) {
    for (const auto& [section, at] :
         MpfPlaces(metadata.SectionsToWrite(extras, replacements, MissingHeader::Encoder))) {
      output.Overwrite(at, MovedMpfSection(*section, sourcePictureEnd, at, pictureEnd));
    }
  }
  for (const DroppedSection dropped : metadata.DroppedSections()) {
    switch (dropped) {
      case DroppedSection::JfxxThumbnail: result.notes.push_back({NoteKind::DroppedJfxxThumbnail}); break;
      case DroppedSection::AdobeHint: result.notes.push_back({NoteKind::DroppedAdobeHint}); break;
      case DroppedSection::ContentCredentials: result.notes.push_back({NoteKind::DroppedContentCredentials}); break;
    }
  }
  if (extraBytes > 0) {
    result.notes.push_back({keep ? NoteKind::KeptExtras : NoteKind::DroppedExtras, metadata.DescribeExtras()});
  }
}

// "日 (U+65E5), 本 (U+672C)": the characters drawn as the face draws what it lacks. A text of a
// script no font has is named by its first few.
PhotoNote MissingCharactersNote(const std::u32string& characters) {
  constexpr std::size_t kNamed = 8;
  std::string note;
  for (std::size_t i = 0; i < std::min(characters.size(), kNamed); ++i) {
    if (i > 0) note += ", ";
    AppendUtf8(note, characters[i]);
    char code[16];
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(characters[i]));
    note += code;
  }
  if (characters.size() > kNamed) note += " and " + std::to_string(characters.size() - kNamed) + " more";
  return {NoteKind::MissingCharacters, std::move(note)};
}

// Another program may write to the photo (a slow copy from a card still growing it) or move a
// file over it while it is stamped; the stamped picture of what was read must then not replace
// what is there now.
void CheckUnchanged(const OpenedPhoto& photo, const std::string& path) {
  const FileIdentity now = IdentityOf(photo.file.get(), path);
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 && errno != ENOENT) throw FileError("cannot read", path, errno);
  if (now.size != photo.identity.size || now.modifiedNanoseconds != photo.identity.modifiedNanoseconds ||
      named.st_dev != photo.identity.device || named.st_ino != photo.identity.inode) {
    throw PhotoChangedError(path);
  }
}

}  // namespace

// When the photo's scan cannot be spliced, every coefficient is read, and the rows of the stamp's
// MCU box are decoded from another reading (the decoder needs the rows above them for its
// upsampling context), stamped, and their blocks replace the photo's.
KeptBlocks RewriteStampedBlocks(JpegSplicer& splicer, const StampPlan& plan, const Reread& reread, ByteSink& sink,
                                std::uint64_t memoryLimit) {
  const Rect box = splicer.McuBox(plan.Extent());
  KeptBlocks kept;
  {
    const std::unique_ptr<ByteSource> first = reread(), again = reread();
    const auto stamp = [&](const RasterView& rows) { plan.Apply(rows); };
    kept.transcoded = splicer.Splice(box, stamp, *first, *again, sink);
    if (!kept.transcoded) {
      kept.fittedBlocks = splicer.fittedBlocks();
      kept.pictureEnd = splicer.BytesConsumed();
      return kept;
    }
  }
  const std::unique_ptr<ByteSource> photo = reread();
  JpegTranscoder transcoder(*photo, memoryLimit);
  transcoder.ReadCoefficients();
  if (!box.IsEmpty()) {
    const std::unique_ptr<ByteSource> pixels = reread();
    JpegDecoder decoder(*pixels, memoryLimit);
    const JpegHeader& header = decoder.header();
    decoder.ReadBands(box.Top, [](const RasterView&) {});  // the rows above the box, passed
    RasterImage boxRows(header.width, box.Height(), header.format);
    RasterView rows = boxRows.View();
    rows.top = box.Top;
    decoder.ReadRows(rows);
    plan.Apply(rows);
    transcoder.ReplaceBlocks(box, rows);
  }
  transcoder.Write(sink);
  kept.pictureEnd = transcoder.BytesConsumed();
  return kept;
}

namespace {

StampResult StampOpenPhoto(const OpenedPhoto& opened, const std::string& path, const StampSettings& settings,
                           const TimgData* metadata, const OutputDestination* destination = nullptr) {
  const int photo = opened.file.get();
  if (metadata && !metadata->scanFault.empty()) {
    throw DecodingError("cannot stamp " + path + ": its metadata sections cannot all be read (" + metadata->scanFault +
                        "), and stamping it would lose those that follow");
  }
  FileSource source(photo, path);
  std::optional<JpegDecoder> decoder;
  std::optional<JpegSplicer> splicer;
  if (settings.Lossless) {
    splicer.emplace(source, kPhotoMemoryLimit);
  } else {
    decoder.emplace(source, kPhotoMemoryLimit);
  }
  const JpegHeader& header = splicer ? splicer->header() : decoder->header();
  if (header.workingBytes > kPhotoMemoryLimit) {
    throw PictureTooLargeError(path, header.width, header.height, header.workingBytes);
  }

  StampResult result{StampStatus::Stamped, OutputPath(path, settings), {}};
  std::optional<ReplacementFile> written;
  if (destination) {
    result.OutputPath = (destination->folder.path() / destination->relativePath).string();
    written.emplace(destination->folder, destination->relativePath, destination->existing);
  } else {
    // A link where a copy goes may lead anywhere (a file outside the folder): never follow it. The
    // photo itself may be a link, rewritten in place: its target is replaced and the link kept.
    written.emplace(result.OutputPath, result.OutputPath == path ? LinkAtTarget::Follow : LinkAtTarget::Refuse);
  }
  ReplacementFile& output = *written;
  CountingSink counted(output);
  const Orientation orientation = StampOrientation(settings, metadata);
  const StampPlan plan(settings, header.width, header.height, orientation);
  const Extras extras = settings.StripExtras ? Extras::Strip : Extras::Keep;
  // The thumbnails are small and stamped whole before the picture streams.
  const StampedCopies copies = metadata && !settings.KeepThumbnail
                                   ? StampThumbnails(*metadata, settings, {header.width, header.height}, orientation)
                                   : StampedCopies{};
  std::optional<SpliceRefusal> transcoded;
  int fittedBlocks = 0;
  std::uint64_t sourcePictureEnd = 0;  // where the photo's picture ended
  const auto writePicture = [&](ByteSink& sink) {
    if (splicer) {
      const KeptBlocks kept = RewriteStampedBlocks(
          *splicer, plan, [&] { return std::make_unique<FileSource>(photo, path); }, sink, kPhotoMemoryLimit);
      transcoded = kept.transcoded;
      fittedBlocks = kept.fittedBlocks;
      sourcePictureEnd = kept.pictureEnd;
    } else {
      RecodeJpeg(*decoder, &plan, sink);
      sourcePictureEnd = decoder->BytesConsumed();
    }
  };
  if (metadata && metadata->HasSectionsToCarry()) {
    metadata->WriteCapturedSections(counted, extras, copies.replacements, MissingHeader::Encoder);
    PictureBodySink body(counted);
    writePicture(body);
    body.Finish();
  } else {
    writePicture(counted);
  }
  if (metadata) {
    const std::uint64_t pictureEnd = counted.count();
    CarryExtras(photo, path, *metadata, extras, copies.replacements, sourcePictureEnd, pictureEnd, output, result);
    result.notes.insert(result.notes.end(), copies.notes.begin(), copies.notes.end());
    if (extras == Extras::Keep && !settings.KeepThumbnail) {
      // Each preview in its own bytes: what follows the picture keeps its place after it.
      const StampedPreviews previews = StampMpfPreviews(*metadata, settings, {header.width, header.height}, orientation,
                                                        photo, path, sourcePictureEnd);
      for (const StampedPreview& preview : previews.previews) {
        output.Overwrite(preview.fileOffset - sourcePictureEnd + pictureEnd, preview.bytes);
      }
      result.notes.insert(result.notes.end(), previews.notes.begin(), previews.notes.end());
    }
  }
  if (!plan.missingCharacters().empty()) {
    result.notes.insert(result.notes.begin(), MissingCharactersNote(plan.missingCharacters()));
  }
  if (transcoded) result.notes.push_back({NoteKind::Transcoded, std::string(SpliceRefusalText(*transcoded))});
  if (fittedBlocks > 0) result.notes.push_back({.kind = NoteKind::FittedToTables, .count = fittedBlocks});
  output.Commit([&] { CheckUnchanged(opened, path); });
  return result;
}

}  // namespace

Orientation StampOrientation(const StampSettings& settings, const TimgData* metadata) {
  return metadata && !settings.IgnoreOrientation ? PhotoOrientation(*metadata) : Orientation::Normal;
}

StampResult StampFile(const std::string& path, const StampSettings& settings) {
  CheckCopyName(settings);
  const OpenedPhoto photo = OpenPhoto(path, settings);
  if (!StartsLikeJpeg(photo.file.get(), path)) return {};  // NotJpeg
  return StampOpenPhoto(photo, path, settings, nullptr);
}

StampResult StampPhoto(const std::string& path, const StampSettings& settings, TimgData& metadata,
                       const OutputDestination* destination) {
  if (!destination) CheckCopyName(settings);
  const OpenedPhoto photo = OpenPhoto(path, settings, destination);
  if (!StartsLikeJpeg(photo.file.get(), path)) return {};
  FileSource sections(photo.file.get(), path);
  metadata.ReadOpenJpeg(path, sections);
  if (!settings.FillFields) return StampOpenPhoto(photo, path, settings, &metadata, destination);
  if (metadata.iptcInfo) metadata.iptcInfo->ParseIptcSection(metadata.IptcBlock());
  const FilledTemplate filled = FillTemplate(settings.Text, metadata, std::filesystem::path(path).filename().string());
  std::vector<PhotoNote> notes;
  for (const std::string& field : filled.missing) notes.push_back({NoteKind::MissingField, field});
  if (filled.text.empty() && settings.Back == 0 && settings.Bor == 0 && settings.Logo.empty()) {
    StampResult skipped;
    skipped.status = StampStatus::NothingToStamp;
    skipped.notes = std::move(notes);
    return skipped;
  }
  StampSettings filledSettings = settings;
  filledSettings.Text = filled.text;
  StampResult result = StampOpenPhoto(photo, path, filledSettings, &metadata, destination);
  result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
  return result;
}

void RecodeJpeg(JpegDecoder& decoder, const StampPlan* plan, ByteSink& sink) {
  const JpegHeader& header = decoder.header();
  JpegEncoder encoder(sink, header.width, header.height);
  decoder.ReadBands(header.height, [&](const RasterView& rows) {
    if (plan) plan->Apply(rows);
    encoder.WriteRows(rows);
  });
  decoder.Finish();
  encoder.Finish();
}

}  // namespace marquelle
