#include "stamp/stamp_file.h"

#include <fcntl.h>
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

std::string OutputPath(const std::string& path, const StampSettings& settings) {
  if (!settings.Copy) return path;
  const std::size_t separator = path.rfind('/');
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, nameStart) + settings.Append + path.substr(nameStart);
}

namespace {

FileDescriptor OpenPhoto(const std::string& path) {
  // Read and write access, as rewriting the photo in place needs, also when it goes to a copy.
  FileDescriptor photo(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!photo) throw FileError("cannot open", path, errno);
  return photo;
}

StampResult StampOpenPhoto(int photo, const std::string& path, const StampSettings& settings,
                           const TimgData* metadata) {
  FileSource source(photo, path);
  JpegDecoder decoder(source, kPhotoMemoryLimit);
  const JpegHeader& header = decoder.header();
  if (header.workingBytes > kPhotoMemoryLimit) {
    throw PictureTooLargeError(path, header.width, header.height, header.workingBytes);
  }

  StampResult result{true, OutputPath(path, settings), {}};
  ReplacementFile output(result.OutputPath);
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
  output.Commit();
  return result;
}

}  // namespace

StampResult StampFile(const std::string& path, const StampSettings& settings) {
  CheckCopyName(settings);
  const FileDescriptor photo = OpenPhoto(path);
  if (!StartsLikeJpeg(photo.get(), path)) return {};
  return StampOpenPhoto(photo.get(), path, settings, nullptr);
}

StampResult StampPhoto(const std::string& path, const StampSettings& settings, TimgData& metadata) {
  CheckCopyName(settings);
  const FileDescriptor photo = OpenPhoto(path);
  if (!StartsLikeJpeg(photo.get(), path)) return {};
  FileSource sections(photo.get(), path);
  metadata.ReadOpenJpeg(path, sections);
  return StampOpenPhoto(photo.get(), path, settings, &metadata);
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
