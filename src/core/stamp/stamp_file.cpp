#include "stamp/stamp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "metadata/img_data.h"
#include "platform/files.h"
#include "stamp/render_stamp.h"

namespace marquelle {

namespace {

// Rows per band: the decoder's and encoder's own unit (an MCU row of 2x2 subsampled colour).
constexpr int kBandRows = 16;

std::string Gibibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

}  // namespace

PictureTooLargeError::PictureTooLargeError(const std::string& path, int width, int height,
                                           std::uint64_t bytes)
    : std::runtime_error("cannot stamp " + path + ": its " + std::to_string(width) + " x " +
                         std::to_string(height) + " picture would need " + Gibibytes(bytes) +
                         " of memory, more than the " + Gibibytes(kPhotoMemoryLimit) +
                         " allowed for one photo") {}

PhotoChangedError::PhotoChangedError(const std::string& path)
    : std::runtime_error("cannot stamp " + path + ": it changed while being stamped, and is left as it now is") {}

std::string OutputPath(const std::string& path, const StampSettings& settings) {
  if (!settings.Copy) return path;
  const std::size_t separator = path.rfind('/');
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, nameStart) + settings.Append + path.substr(nameStart);
}

namespace {

// The photo, open, with what it was when it was opened.
struct OpenedPhoto {
  FileDescriptor file;
  FileIdentity identity;
};

OpenedPhoto OpenPhoto(const std::string& path, const StampSettings& settings) {
  // Read and write access when the photo is rewritten in place (so a photo the user may not
  // write is refused at once); a copy only needs to read it.
  const bool inPlace = OutputPath(path, settings) == path;
  OpenedPhoto photo;
  photo.file = FileDescriptor(::open(path.c_str(), (inPlace ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!photo.file) throw FileError("cannot open", path, errno);
  photo.identity = IdentityOf(photo.file.get(), path);
  return photo;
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

StampResult StampOpenPhoto(const OpenedPhoto& opened, const std::string& path, const StampSettings& settings,
                           const TimgData* metadata) {
  const int photo = opened.file.get();
  FileSource source(photo, path);
  JpegDecoder decoder(source, kPhotoMemoryLimit);
  const JpegHeader& header = decoder.header();
  if (header.workingBytes > kPhotoMemoryLimit) {
    throw PictureTooLargeError(path, header.width, header.height, header.workingBytes);
  }

  StampResult result{true, OutputPath(path, settings), {}};
  // A link where a copy goes may lead anywhere (a file outside the folder): never follow it. The
  // photo itself may be a link, rewritten in place: its target is replaced and the link kept.
  ReplacementFile output(result.OutputPath, result.OutputPath == path ? LinkAtTarget::Follow : LinkAtTarget::Refuse);
  const StampPlan plan(settings, header.width, header.height);
  if (metadata && metadata->HasSectionsToCarry()) {
    metadata->WriteCapturedSections(output);
    metadata->WriteCarriedSections(output);
    PictureBodySink body(output);
    RecodeJpeg(decoder, &plan, body);
    body.Finish();
  } else {
    RecodeJpeg(decoder, &plan, output);
  }
  output.Commit([&] { CheckUnchanged(opened, path); });
  return result;
}

}  // namespace

StampResult StampFile(const std::string& path, const StampSettings& settings) {
  const OpenedPhoto photo = OpenPhoto(path, settings);
  if (!StartsLikeJpeg(photo.file.get(), path)) return {};
  return StampOpenPhoto(photo, path, settings, nullptr);
}

StampResult StampPhoto(const std::string& path, const StampSettings& settings, TimgData& metadata) {
  const OpenedPhoto photo = OpenPhoto(path, settings);
  if (!StartsLikeJpeg(photo.file.get(), path)) return {};
  FileSource sections(photo.file.get(), path);
  metadata.ReadOpenJpeg(path, sections);
  return StampOpenPhoto(photo, path, settings, &metadata);
}

void RecodeJpeg(JpegDecoder& decoder, const StampPlan* plan, ByteSink& sink) {
  const JpegHeader& header = decoder.header();
  JpegEncoder encoder(sink, header.width, header.height);
  RasterImage band(header.width, std::min(kBandRows, header.height), header.format);
  for (int top = 0; top < header.height; top += band.height()) {
    RasterView rows = band.View();
    rows.top = top;
    rows.rowCount = std::min(band.height(), header.height - top);
    decoder.ReadRows(rows);
    if (plan) plan->Apply(rows);
    encoder.WriteRows(rows);
  }
  decoder.Finish();
  encoder.Finish();
}

}  // namespace marquelle
