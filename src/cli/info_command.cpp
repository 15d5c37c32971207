#include "cli/info_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "metadata/value_text.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "stamp/orientation.h"
#include "stamp/stamp_file.h"
#include "stamp/text_template.h"

namespace marquelle::cli {

namespace {

// Keys in the order written, so the output reads top to bottom as a listing does.
using json = nlohmann::ordered_json;

std::string LocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Reads a file as the stamp command would take it: a JPEG by its content, a TIFF by its name.
// Raises FileError when the file cannot be read at all.
void ReadFile(const std::string& path, TimgData& data) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw FileError("cannot read", path, errno);
  if (S_ISDIR(status.st_mode)) throw FileError("cannot read", path, EISDIR);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) throw FileError("cannot open", path, errno);
  if (StartsLikeJpeg(file.get(), path)) {
    FileSource stream(file.get(), path);
    data.ReadOpenJpeg(path, stream);
  } else {
    data.ReadPhotoMetadata(path);
  }
}

// The size of the picture in a JPEG file, from its frame header; nullopt for a TIFF file or a
// picture whose header libjpeg refuses.
std::optional<PixelSize> PictureSize(const std::string& path, const TimgData& data) {
  if (data.tiffMode) return std::nullopt;
  try {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return std::nullopt;
    FileSource source(file.get(), path);
    const JpegDecoder decoder(source, kPhotoMemoryLimit);
    return PixelSize{decoder.header().width, decoder.header().height};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json EntryJson(const TTagEntry& entry) {
  json item = {{"key", ToUtf8(entry.keyName)},
               {"label", ToUtf8(entry.label)},
               {"tag", entry.tagNumber},
               {"format", entry.formatCode},
               {"text", ToUtf8(entry.valueText)},
               {"number", NumericValue(entry.bigEndian, entry.rawBytes, entry.formatCode)},
               {"values", ItemValues(entry.bigEndian, entry.rawBytes, entry.formatCode)}};
  if (entry.makerNoteEntry) item["makerNote"] = true;
  return item;
}

// The EXIF and maker-note entries in the order the walk met them: the kept ones, the named
// tags of number 0 (GPSVersionID) among them, and the tags no table names only when asked for.
// The text and the JSON both list these, so that they never disagree.
json ExifEntries(const TImageInfo& info, bool unknown) {
  json exif = json::array();
  auto unkept = info.unkeptEntries.begin();
  const auto addUnkeptBefore = [&](int position) {
    for (; unkept != info.unkeptEntries.end() && unkept->position <= position; ++unkept) {
      if (unkept->entry.keyName != FallbackRow().keyName || unknown) exif.push_back(EntryJson(unkept->entry));
    }
  };
  for (int index = 0; index < info.entryCount; ++index) {
    addUnkeptBefore(index);
    exif.push_back(EntryJson(info.entries[static_cast<std::size_t>(index)]));
  }
  addUnkeptBefore(info.entryCount);
  return exif;
}

json Describe(const std::string& path, const TimgData& data, bool unknown) {
  json sections = json::array();
  if (!data.tiffMode && !(data.exifSlot && data.exifSlot->markerCode == 0)) {
    for (int slot = 0; slot < data.slotsUsed; ++slot) {
      const tSection& section = data.sectionSlots[static_cast<std::size_t>(slot)];
      sections.push_back({{"marker", MarkerName(section.markerCode)}, {"length", section.lengthField}});
    }
  }
  json exif = json::array();
  json summary = json::object();
  if (const TImageInfo* info = data.exifInfo.get()) {
    if (const std::optional<PixelSize> picture = PictureSize(path, data)) {
      summary["pictureWidth"] = picture->width;
      summary["pictureHeight"] = picture->height;
    }
    summary["imageWidth"] = info->imageWidth;
    summary["imageHeight"] = info->imageHeight;
    summary["cameraMake"] = ToUtf8(info->cameraMake);
    summary["cameraModel"] = ToUtf8(info->cameraModel);
    summary["exifVersion"] = ToUtf8(info->exifVersion);
    summary["orientation"] = static_cast<int>(PhotoOrientation(data));
    exif = ExifEntries(*info, unknown);
  }
  json iptc = json::array();
  if (data.iptcInfo) {
    for (int index = 0; index < data.iptcInfo->entryCount; ++index) {
      const TTagEntry entry = data.iptcInfo->EntryAt(index);
      iptc.push_back({{"key", entry.keyName},
                      {"label", entry.label},
                      {"record", entry.recordNumber},
                      {"dataset", entry.tagNumber},
                      {"text", data.iptcInfo->TextAsUtf8(entry.valueText)}});
    }
  }
  json file = {{"path", ToUtf8(path)},
               {"size", data.sourceSize},
               {"modified", LocalTime(data.sourceTime)},
               {"status", data.statusText == kNoStatus ? json(nullptr) : json(ToUtf8(data.statusText))}};
  // Only where a read failed: which read of the data it was.
  if (!data.diagnostic.empty()) file["diagnostic"] = ToUtf8(data.diagnostic);
  file["sections"] = sections;
  file["summary"] = summary;
  file["exif"] = exif;
  file["iptc"] = iptc;
  return file;
}

// A text of the JSON description as a terminal may show it: no control character of a photo's
// text (or of a file name) reaches the terminal as a command.
std::string Shown(const json& text) { return PrintableUtf8(text.get<std::string>()); }

void PrintText(const json& file, const TimgData& data) {
  std::cout << Shown(file["path"]) << "\n";
  std::cout << "  size: " << file["size"] << " bytes, modified " << Shown(file["modified"]) << "\n";
  std::cout << "  status: " << (file["status"].is_null() ? kNoStatus : Shown(file["status"])) << "\n";
  if (file.contains("diagnostic")) std::cout << "  diagnostic: " << Shown(file["diagnostic"]) << "\n";
  if (!file["sections"].empty()) {
    std::cout << "  sections:";
    for (const json& section : file["sections"]) {
      std::cout << " " << Shown(section["marker"]) << "(" << section["length"] << ")";
    }
    std::cout << "\n";
  }
  if (!file["iptc"].empty()) {
    std::cout << "  IPTC:\n";
    for (const json& entry : file["iptc"]) {
      std::cout << "  " << Shown(entry["label"]) << " = " << Shown(entry["text"]) << "\n";
    }
  }
  if (!data.exifInfo) return;
  const json& summary = file["summary"];
  std::cout << "  picture: ";
  const json exifSize = {summary["imageWidth"], summary["imageHeight"]};
  if (summary.contains("pictureWidth")) {
    const json pictureSize = {summary["pictureWidth"], summary["pictureHeight"]};
    std::cout << pictureSize[0] << " x " << pictureSize[1];
    if (exifSize != pictureSize && exifSize != json{0, 0}) {
      std::cout << " (EXIF " << exifSize[0] << " x " << exifSize[1] << ")";
    }
  } else {
    std::cout << exifSize[0] << " x " << exifSize[1];
  }
  std::cout << ", make: " << Shown(summary["cameraMake"]) << ", model: " << Shown(summary["cameraModel"])
            << ", EXIF version: " << Shown(summary["exifVersion"])
            << ", orientation: " << OrientationText(PhotoOrientation(data)) << " (" << summary["orientation"] << ")\n";
  bool makerNote = false;
  for (const json& entry : file["exif"]) {
    if (entry.contains("makerNote") && !makerNote) {
      makerNote = true;
      std::cout << "  maker note:\n";
    }
    std::cout << "  " << Shown(entry["label"]) << " = " << Shown(entry["text"]) << "\n";
  }
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* info = app.add_subcommand(
      "info", "List the metadata of photos: sections, summary (size, camera, orientation) and EXIF tags");
  info->add_option("files", options.files, "Photos (JPEG by content) or TIFF files (.tif, .tiff, .nef)")->required();
  info->add_flag("--json", options.json, "Write a JSON array with one object per file");
  info->add_flag("--unknown", options.unknown,
                 "Also list the tags no table names (\"Unknown\"), of which a damaged directory may hold thousands");
  info->add_option("--template", options.templateText,
                   "Print \"PATH: TEXT\", the text each photo would get with --fields, instead of its metadata")
      ->excludes("--json");
  return info;
}

int RunInfo(const InfoOptions& options) {
  int status = 0;
  json all = json::array();
  for (const std::string& path : options.files) {
    TimgData data(255);
    try {
      ReadFile(path, data);
    } catch (const std::exception& error) {
      std::cerr << error.what() << "\n";
      status = 1;
      continue;
    }
    // The IPTC sections the read captured, as one block, decoded as a file's IPTC read decodes it.
    if (data.iptcInfo) data.iptcInfo->ParseIptcSection(data.IptcBlock());
    if (options.templateText) {
      const FilledTemplate filled =
          FillTemplate(*options.templateText, data, std::filesystem::path(path).filename().string());
      for (const std::string& field : filled.missing) std::cerr << path << ": no " << field << " in this photo\n";
      std::cout << path << ": " << filled.text << "\n";
      continue;
    }
    const json file = Describe(path, data, options.unknown);
    if (options.json) {
      all.push_back(file);
    } else {
      PrintText(file, data);
    }
  }
  if (options.json) std::cout << all.dump(2) << "\n";
  return status;
}

}  // namespace marquelle::cli
