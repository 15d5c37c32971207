#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/jpeg_builder.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using nlohmann::json;

json Info(const std::vector<std::string>& files, int expectedExit = 0) {
  std::vector<std::string> arguments = {MARQUELLE_CLI, "info", "--json"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  TemporaryFolder folder;
  const std::string output = folder / "out.json";
  // stdout goes to a file through a shell-free redirect: the child's stdout is our file.
  const ChildOutcome outcome = RunInChild({}, [&] {
    FILE* file = std::freopen(output.c_str(), "w", stdout);
    if (!file) throw std::runtime_error("cannot redirect");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return std::string("exec failed");
  });
  EXPECT_EQ(outcome.exitCode, expectedExit) << outcome.report;
  const Bytes bytes = ReadFile(output);
  return json::parse(bytes.begin(), bytes.end());
}

const json* Entry(const json& file, const std::string& key) {
  for (const json& entry : file["exif"]) {
    if (entry["key"] == key) return &entry;
  }
  return nullptr;
}

// Text without trailing blanks and padding. Cameras pad fixed-size text fields with zero bytes
// after the terminator; the reader drops only the last one and shows the others as ".", as its
// listing rule says, while exiftool drops them all.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0' || text.back() == '.')) text.pop_back();
  return text;
}

// Compares what info reports with exiftool's reading of the same file.
void ExpectAgreesWithExiftool(const fs::path& photo, const fs::path& reference) {
  SCOPED_TRACE(photo.filename().string());
  const json file = Info({photo.string()})[0];
  const Bytes bytes = ReadFile(reference);
  const json expected = json::parse(bytes.begin(), bytes.end())[0];
  const struct {
    const char* key;
    const char* exiftool;
  } texts[] = {{"Make", "IFD0:Make"},
               {"Model", "IFD0:Model"},
               {"DateTime", "IFD0:ModifyDate"},
               {"DateTimeOriginal", "ExifIFD:DateTimeOriginal"}},
    numbers[] = {{"ExposureTime", "ExifIFD:ExposureTime"},       {"FNumber", "ExifIFD:FNumber"},
                 {"FocalLength", "ExifIFD:FocalLength"},         {"ISOSpeedRatings", "ExifIFD:ISO"},
                 {"ExifImageWidth", "ExifIFD:ExifImageWidth"},   {"ExifImageLength", "ExifIFD:ExifImageHeight"},
                 {"Orientation", "IFD0:Orientation"}};
  int compared = 0;
  for (const auto& [key, tag] : texts) {
    if (!expected.contains(tag)) continue;
    const json* entry = Entry(file, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(Trimmed((*entry)["text"]), Trimmed(expected[tag].get<std::string>())) << key;
    ++compared;
  }
  for (const auto& [key, tag] : numbers) {
    if (!expected.contains(tag) || !expected[tag].is_number()) continue;
    const json* entry = Entry(file, key);
    ASSERT_NE(entry, nullptr) << key;
    const double want = expected[tag].get<double>();
    EXPECT_NEAR((*entry)["values"][0].get<double>(), want, std::abs(want) * 1e-6) << key;
    ++compared;
  }
  for (const char* axis : {"Latitude", "Longitude"}) {
    const std::string tag = std::string("GPS:GPS") + axis;
    if (!expected.contains(tag)) continue;
    const json* entry = Entry(file, std::string("GPS") + axis);
    ASSERT_NE(entry, nullptr) << axis;
    const json& values = (*entry)["values"];
    const double degrees = values[0].get<double>() + values[1].get<double>() / 60 + values[2].get<double>() / 3600;
    EXPECT_NEAR(degrees, expected[tag].get<double>(), 1e-6) << axis;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(InfoCommand, AgreesWithExiftoolOnCameraPhotos) {
  for (const auto& entry : fs::directory_iterator(MARQUELLE_TEST_DATA)) {
    if (entry.path().extension() != ".jpg") continue;
    ExpectAgreesWithExiftool(entry.path(), entry.path().string() + ".exiftool.json");
  }
}

// The whole shared set of camera files, where this checkout has it beside it.
TEST(InfoCommand, AgreesWithExiftoolOnTheSharedCameraFiles) {
  const fs::path shared = MARQUELLE_CAMERA_FIXTURES;
  if (!fs::is_directory(shared)) GTEST_SKIP() << "no camera files at " << shared;
  for (const auto& entry : fs::directory_iterator(shared)) {
    // casio-qv7000sx.jpg holds no EXIF, which the comparison skips by itself. The TIFF file is
    // read only through its first 256000 bytes, which end before its Exif directory, so only
    // its first directory could agree: it is left to the listing test below.
    if (entry.path().extension() != ".jpg" || entry.path().filename() == "casio-qv7000sx.jpg") continue;
    ExpectAgreesWithExiftool(entry.path(), entry.path().string() + ".exiftool.json");
  }
}

// The comma-list items of a value, or of exiftool's list or string.
std::vector<std::string> Items(const json& value) {
  std::vector<std::string> items;
  const auto split = [&](const std::string& text) {
    std::string item;
    for (const char c : text + ",") {
      if (c == ',' || c == ' ') {
        if (!item.empty()) items.push_back(item);
        item.clear();
      } else {
        item += c;
      }
    }
  };
  if (value.is_array()) {
    for (const json& item : value) split(item.get<std::string>());
  } else {
    split(value.get<std::string>());
  }
  return items;
}

TEST(InfoCommand, AgreesWithExiftoolOnIptcDatasets) {
  for (const char* name : {"canon-eos-1d.jpg", "nikon-d1x.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path photo = fs::path(MARQUELLE_TEST_DATA) / name;
    const json file = Info({photo.string()})[0];
    const Bytes bytes = ReadFile(photo.string() + ".exiftool.json");
    const json expected = json::parse(bytes.begin(), bytes.end())[0];
    const auto text = [&](const std::string& key) -> json {
      for (const json& entry : file["iptc"]) {
        if (entry["key"] == key) return entry["text"];
      }
      return nullptr;
    };
    int compared = 0;
    for (const auto& [key, tag] : std::vector<std::pair<std::string, std::string>>{
             {"ImageCaption", "IPTC:Caption-Abstract"}, {"ByLine", "IPTC:By-line"}, {"Copyright", "IPTC:CopyrightNotice"},
             {"City", "IPTC:City"}}) {
      if (!expected.contains(tag)) continue;
      EXPECT_EQ(text(key), expected[tag]) << key;
      ++compared;
    }
    // Lists are compared item by item: the reader splits keywords at blanks too.
    for (const auto& [key, tag] : std::vector<std::pair<std::string, std::string>>{
             {"Keywords", "IPTC:Keywords"}, {"SuppCategory", "IPTC:SupplementalCategories"}}) {
      if (!expected.contains(tag)) continue;
      ASSERT_FALSE(text(key).is_null()) << key;
      EXPECT_EQ(Items(text(key)), Items(expected[tag])) << key;
      ++compared;
    }
    EXPECT_GE(compared, 3);
  }
}

TEST(InfoCommand, ListsSectionsSummaryAndStatus) {
  TemporaryFolder folder;
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Caf\xE9"), Short(0x0100, {64})});  // a Latin-1 byte in the make
  WriteFile(folder / "photo", JpegBuilder().Add(tiff.ExifSection()).Add(Comment("c")).Picture().Build());
  WriteFile(folder / "plain.png", MakePngLikeBytes());
  const json files = Info({folder / "photo", folder / "plain.png"});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["status"], "<none>");
  EXPECT_EQ(files[0]["sections"][0], (json{{"marker", "APP1"}, {"length", tiff.ExifSection().size() - 2}}));
  EXPECT_EQ(files[0]["sections"][1]["marker"], "COM");
  EXPECT_EQ(files[0]["summary"]["cameraMake"], "Caf\xC3\xA9");
  EXPECT_EQ(files[0]["summary"]["imageWidth"], 64);
  EXPECT_EQ(files[1]["status"], "Not an EXIF file");
  EXPECT_TRUE(files[1]["exif"].empty());
}

// IPTC wherever the photo holds it: over two APP13 sections (Photoshop splits its resources
// past 64 KB), after the slot rules stopped, in an EXIF block that follows an XMP block.
TEST(InfoCommand, FindsIptcAndExifWhereverThePhotoHoldsThem) {
  using namespace std::string_literals;
  const std::string caption = "A caption long enough to be cut in two";
  const std::string datasets = "\x1c\x02\x78\x00"s + char(caption.size()) + caption + "\x1c\x02\x50\x00\x03" "Ann"s;
  const std::string resource = "8BIM\x04\x04\x00\x00\x00\x00\x00"s + char(datasets.size()) + datasets;
  const std::string signature("Photoshop 3.0\0", 14);
  const std::size_t cut = resource.size() - 20;  // inside the caption
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Maker")});
  const Bytes tables = JpegBuilder().Add(Other(0xDB)).Add(Other(0xDB)).Add(Other(0xC4)).Build();

  TemporaryFolder folder;
  WriteFile(folder / "split.jpg", JpegBuilder().Add(Jfif()).Add(Section(0xED, signature + resource.substr(0, cut)))
                                      .Add(Section(0xED, signature + resource.substr(cut))).Picture().Build());
  WriteFile(folder / "late.jpg", JpegBuilder().Add(Jfif()).Add(Bytes(tables.begin() + 2, tables.end()))
                                     .Add(Section(0xED, signature + resource)).Picture().Build());
  WriteFile(folder / "xmp-first.jpg", JpegBuilder().Add(Xmp()).Add(tiff.ExifSection()).Picture().Build());
  const json files = Info({folder / "split.jpg", folder / "late.jpg", folder / "xmp-first.jpg"});
  ASSERT_EQ(files.size(), 3u);
  for (const json& file : {files[0], files[1]}) {
    SCOPED_TRACE(file["path"].get<std::string>());
    ASSERT_EQ(file["iptc"].size(), 2u);
    EXPECT_EQ(file["iptc"][0]["text"], caption);
    EXPECT_EQ(file["iptc"][1]["text"], "Ann");
  }
  EXPECT_EQ(files[2]["summary"]["cameraMake"], "Maker");
  EXPECT_EQ(files[2]["status"], "<none>");
}

TEST(InfoCommand, FailsForWhatCannotBeRead) {
  TemporaryFolder folder;
  const json files = Info({folder / "missing.jpg", folder.path().string()}, 1);
  EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace marquelle
