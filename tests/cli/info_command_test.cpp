#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "jpeg/markers.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using nlohmann::json;

// What `marquelle-cli info` writes to stdout for these arguments.
std::string RunInfo(std::vector<std::string> arguments, int expectedExit) {
  arguments.insert(arguments.begin(), {MARQUELLE_CLI, "info"});
  TemporaryFolder folder;
  const std::string output = folder / "out.txt";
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
  return std::string(bytes.begin(), bytes.end());
}

json Info(const std::vector<std::string>& files, int expectedExit = 0) {
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  return json::parse(RunInfo(arguments, expectedExit));
}

const json* Entry(const json& file, const std::string& key) {
  for (const json& entry : file["exif"]) {
    if (entry["key"] == key) return &entry;
  }
  return nullptr;
}

const json* MakerNoteEntry(const json& file, const std::string& key) {
  for (const json& entry : file["exif"]) {
    if (entry["key"] == key && entry.contains("makerNote")) return &entry;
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

std::vector<std::string> Items(const json& value);

// Compares what info reports with exiftool's reading of the same file.
void ExpectAgreesWithExiftool(const fs::path& photo, const fs::path& reference) {
  SCOPED_TRACE(photo.filename().string());
  const json file = Info({photo.string()})[0];
  const Bytes bytes = ReadFile(reference);
  const json expected = json::parse(bytes.begin(), bytes.end())[0];
  // clang-format off
  const struct {
    const char* key;
    const char* exiftool;
  } texts[] = {{"Make", "IFD0:Make"},
               {"Model", "IFD0:Model"},
               {"Software", "IFD0:Software"},
               {"Artist", "IFD0:Artist"},
               {"ImageDescription", "IFD0:ImageDescription"},
               {"DateTime", "IFD0:ModifyDate"},
               {"DateTimeOriginal", "ExifIFD:DateTimeOriginal"},
               {"LensMake", "ExifIFD:LensMake"},
               {"LensModel", "ExifIFD:LensModel"}},
    numbers[] = {{"ExposureTime", "ExifIFD:ExposureTime"},       {"FNumber", "ExifIFD:FNumber"},
                 {"FocalLength", "ExifIFD:FocalLength"},         {"ISOSpeedRatings", "ExifIFD:ISO"},
                 {"ExifImageWidth", "ExifIFD:ExifImageWidth"},   {"ExifImageLength", "ExifIFD:ExifImageHeight"},
                 {"Orientation", "IFD0:Orientation"},           {"Flash", "ExifIFD:Flash"}},
    // Maker-note values in the byte order the note was read in (a Fujifilm note is Intel in a
    // Motorola file too).
    makerNoteNumbers[] = {{"Sharpness", "FujiFilm:Sharpness"},     {"WhiteBalance", "FujiFilm:WhiteBalance"},
                          {"PictureMode", "FujiFilm:PictureMode"}, {"FlashMode", "FujiFilm:FujiFlashMode"},
                          {"Macro", "FujiFilm:Macro"}},
    // Canon's plain settings, each read at its own place in the array.
    canonSettings[] = {{"Self Timer", "Canon:SelfTimer"},         {"Sequence Number", "Canon:SequenceNumber"},
                       {"Focal Units", "Canon:FocalUnits"},       {"Flash Details", "Canon:FlashBits"},
                       {"OpticalZoom Step", "Canon:OpticalZoomCode"}},
    // APEX values, shown as the f-numbers they stand for.
    apertures[] = {{"ApertureValue", "ExifIFD:ApertureValue"}, {"MaxApertureValue", "ExifIFD:MaxApertureValue"}};
  // clang-format on
  int compared = 0;
  for (const auto& [key, tag] : texts) {
    if (!expected.contains(tag) || !expected[tag].is_string()) continue;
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
  if (expected.contains("IFD0:Orientation")) {
    EXPECT_EQ(file["summary"]["orientation"], expected["IFD0:Orientation"]);
    ++compared;
  }
  for (const auto& [key, tag] : makerNoteNumbers) {
    if (!expected.contains(tag)) continue;
    const json* entry = MakerNoteEntry(file, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ((*entry)["number"], expected[tag].get<double>()) << key;
    ++compared;
  }
  for (const auto& [key, tag] : canonSettings) {
    if (!expected.contains(tag)) continue;
    const json* entry = MakerNoteEntry(file, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(std::stod((*entry)["text"].get<std::string>()), expected[tag].get<double>()) << key;
    ++compared;
  }
  // exiftool scales the focal lengths by the focal units; the array holds them unscaled.
  if (expected.contains("Canon:MaxFocalLength") && expected.contains("Canon:FocalUnits")) {
    const double units = expected["Canon:FocalUnits"].get<double>();
    EXPECT_EQ(std::stod((*MakerNoteEntry(file, "Long focal"))["text"].get<std::string>()),
              expected["Canon:MaxFocalLength"].get<double>() * units);
    EXPECT_EQ(std::stod((*MakerNoteEntry(file, "Short focal"))["text"].get<std::string>()),
              expected["Canon:MinFocalLength"].get<double>() * units);
    compared += 2;
  }
  for (const auto& [key, tag] : apertures) {
    if (!expected.contains(tag)) continue;
    const json* entry = Entry(file, key);
    ASSERT_NE(entry, nullptr) << key;
    char fNumber[32];
    std::snprintf(fNumber, sizeof fNumber, "F%.1f", expected[tag].get<double>());
    EXPECT_EQ((*entry)["text"], fNumber) << key;
    ++compared;
  }
  if (expected.contains("ExifIFD:LensInfo")) {
    const json* entry = Entry(file, "LensSpecification");
    ASSERT_NE(entry, nullptr);
    std::vector<double> values;
    for (const std::string& item : Items(expected["ExifIFD:LensInfo"])) values.push_back(std::stod(item));
    EXPECT_EQ((*entry)["values"], json(values));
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
  int photos = 0;
  for (const auto& entry : fs::directory_iterator(MARQUELLE_CAMERA_FIXTURES)) {
    // casio-qv7000sx.jpg holds no EXIF, which the comparison skips by itself.
    if (entry.path().extension() != ".jpg" || entry.path().filename() == "casio-qv7000sx.jpg") continue;
    ExpectAgreesWithExiftool(entry.path(), entry.path().string() + ".exiftool.json");
    ++photos;
  }
  EXPECT_EQ(photos, 20);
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
    const fs::path photo = fs::path(MARQUELLE_CAMERA_FIXTURES) / name;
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
    for (const auto& [key, tag] :
         std::vector<std::pair<std::string, std::string>>{{"ImageCaption", "IPTC:Caption-Abstract"},
                                                          {"ByLine", "IPTC:By-line"},
                                                          {"Copyright", "IPTC:CopyrightNotice"},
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
  EXPECT_EQ(files[0]["status"], nullptr);
  EXPECT_EQ(files[0]["sections"][0], (json{{"marker", "APP1"}, {"length", tiff.ExifSection().size() - 2}}));
  EXPECT_EQ(files[0]["sections"][1]["marker"], "COM");
  EXPECT_EQ(files[0]["summary"]["cameraMake"], "Caf\xC3\xA9");
  EXPECT_EQ(files[0]["summary"]["imageWidth"], 64);
  EXPECT_EQ(files[1]["status"], "Not an EXIF file");
  EXPECT_TRUE(files[1]["exif"].empty());
}

// The summary says how a viewer turns the picture, as a number in JSON and in exiftool's words
// in the text; a value outside 1-8 is shown as the "as stored" it is taken for.
TEST(InfoCommand, ShowsTheOrientationInTheSummary) {
  TemporaryFolder folder;
  const struct {
    const char* name;
    std::vector<Field> fields;
    int number;
    const char* text;
  } cases[] = {{"turned", {Ascii(0x010F, "Maker"), Short(0x0112, {6})}, 6, ", orientation: Rotate 90 CW (6)\n"},
               {"mirrored", {Short(0x0112, {5})}, 5, ", orientation: Mirror horizontal and rotate 270 CW (5)\n"},
               {"untagged", {Ascii(0x010F, "Maker")}, 1, ", orientation: Horizontal (normal) (1)\n"},
               {"out of range", {Short(0x0112, {10})}, 1, ", orientation: Horizontal (normal) (1)\n"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TiffBuilder tiff(ByteOrder::Intel);
    tiff.Directory(test.fields);
    const std::string photo = folder / test.name;
    WriteFile(photo, JpegBuilder().Add(tiff.ExifSection()).Picture().Build());
    EXPECT_EQ(Info({photo})[0]["summary"]["orientation"], test.number);
    const std::string text = RunInfo({photo}, 0);
    const std::size_t picture = text.find("  picture: ");
    ASSERT_NE(picture, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(", orientation: ", picture), std::strlen(test.text)), test.text) << text;
  }
}

// One IIM dataset: 0x1C, record, dataset, big-endian length, value.
std::string Dataset(int record, int dataset, std::string_view value) {
  return std::string{'\x1C', char(record), char(dataset), char(value.size() >> 8), char(value.size() & 0xFF)} +
         std::string(value);
}

Bytes IptcSection(const std::string& datasets) {
  return Other(kMarkerApp13, std::string("Photoshop 3.0\0008BIM\x04\x04\0\0", 22) + char(datasets.size() >> 24) +
                                 char(datasets.size() >> 16) + char(datasets.size() >> 8) + char(datasets.size()) +
                                 datasets);
}

// Text written by Windows programs is in their code page: 0x9F is "Ÿ" there, not a control
// character. IPTC text is UTF-8 where its envelope says so (1:90 "ESC % G"), else 8-bit.
TEST(InfoCommand, ReadsPhotoTextInTheEncodingItWasWrittenIn) {
  TemporaryFolder folder;
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Caf\xE9"),
                  Ascii(0x013B,
                        "Jens Tr\x9F"
                        "biger \x80"),
                  Ascii(0x8298, "\xC2\xA9 Jo")});
  WriteFile(folder / "windows.jpg", JpegBuilder()
                                        .Add(tiff.ExifSection())
                                        .Add(IptcSection(Dataset(2, 80,
                                                                 "Jens Tr\x9F"
                                                                 "biger") +
                                                         Dataset(2, 90, "Z\xC3\xBCrich")))
                                        .Picture()
                                        .Build());
  WriteFile(folder / "utf8.jpg", JpegBuilder()
                                     .Add(IptcSection(Dataset(1, 90, "\x1B%G") +
                                                      Dataset(2, 80,
                                                              "Jens Tr\xC3\xBC"
                                                              "biger") +
                                                      Dataset(2, 90, "Z\xFCrich")))
                                     .Picture()
                                     .Build());
  const json files = Info({folder / "windows.jpg", folder / "utf8.jpg"});
  const auto iptc = [&](const json& file, const std::string& key) -> json {
    for (const json& entry : file["iptc"]) {
      if (entry["key"] == key) return entry["text"];
    }
    return nullptr;
  };
  EXPECT_EQ(files[0]["summary"]["cameraMake"], "Caf\u00E9");
  EXPECT_EQ((*Entry(files[0], "Artist"))["text"], "Jens Tr\u0178biger \u20AC");
  EXPECT_EQ((*Entry(files[0], "Copyright"))["text"], "\u00A9 Jo");  // UTF-8 EXIF text stays as it is
  EXPECT_EQ(iptc(files[0], "ByLine"), "Jens Tr\u0178biger");
  EXPECT_EQ(iptc(files[0], "City"), "Z\u00C3\u00BCrich");  // no character set named: 8-bit, as exiftool reads it
  EXPECT_EQ(iptc(files[1], "ByLine"),
            "Jens Tr\u00FC"
            "biger");
  EXPECT_EQ(iptc(files[1], "City"), "Z\u00FCrich");  // a byte that is not UTF-8 is still not lost
}

// A photo's text must never drive the terminal: escape sequences (C0) and the 8-bit controls
// (C1) of IPTC and EXIF text alike are shown as ".".
TEST(InfoCommand, WritesNoControlCharactersToTheTerminal) {
  TemporaryFolder folder;
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Make\x1B]0;title\x07"), Ascii(0x013B,
                                                               "\xC2\x9B"
                                                               "2J")});
  WriteFile(folder / "photo.jpg",
            JpegBuilder()
                .Add(tiff.ExifSection())
                .Add(IptcSection(Dataset(1, 90, "\x1B%G") + Dataset(2, 120, "\x1B[31mred\r\nline") +
                                 Dataset(2, 80,
                                         "a\xC2\x9B"
                                         "b")))
                .Picture()
                .Build());
  const std::string text = RunInfo({folder / "photo.jpg"}, 0);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\n') << "control byte " << int(byte) << " in\n" << text;
  }
  EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
  EXPECT_NE(text.find("Image caption = .[31mred..line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ByLine = a.b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Artist = .2J\n"), std::string::npos) << text;
}

// A Fujifilm note is in Intel order inside a Motorola file: its numbers are read in the order
// the note was decoded in.
TEST(InfoCommand, GivesMakerNoteNumbersInTheNotesOwnByteOrder) {
  TemporaryFolder folder;
  TiffBuilder note(ByteOrder::Intel);
  note.Directory({Short(0x1001, {3}), Short(0x1031, {1, 256})});
  const Bytes noteTiff = note.Tiff();
  const std::string noteBytes =
      std::string("FUJIFILM\x0C\0\0\0", 12) + std::string(noteTiff.begin() + 8, noteTiff.end());
  TiffBuilder tiff(ByteOrder::Motorola);
  tiff.Directory({Ascii(0x010F, "FUJIFILM"), Pointer(0x8769, 1)});
  tiff.Directory({Short(0x9207, {3}), Undefined(0x927C, noteBytes)});
  WriteFile(folder / "fuji.jpg", JpegBuilder().Add(tiff.ExifSection()).Picture().Build());
  const json file = Info({folder / "fuji.jpg"})[0];
  const json* sharpness = Entry(file, "Sharpness");
  ASSERT_NE(sharpness, nullptr);
  EXPECT_EQ((*sharpness)["text"], "Normal");
  EXPECT_EQ((*sharpness)["number"], 3);  // not 768
  EXPECT_EQ((*Entry(file, "PictureMode"))["values"], json({1, 256}));
  EXPECT_EQ((*Entry(file, "MeteringMode"))["number"], 3);  // the file's own entries in the file's order
}

// IPTC wherever the photo holds it: over two APP13 sections (Photoshop splits its resources
// past 64 KB), after the slot rules stopped, in an EXIF block that follows an XMP block.
TEST(InfoCommand, FindsIptcAndExifWhereverThePhotoHoldsThem) {
  using namespace std::string_literals;
  const std::string caption = "A caption long enough to be cut in two";
  const std::string datasets = "\x1c\x02\x78\x00"s + char(caption.size()) + caption +
                               "\x1c\x02\x50\x00\x03"
                               "Ann"s;
  const std::string resource = "8BIM\x04\x04\x00\x00\x00\x00\x00"s + char(datasets.size()) + datasets;
  const std::string signature("Photoshop 3.0\0", 14);
  const std::size_t cut = resource.size() - 20;  // inside the caption
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Maker")});
  const Bytes tables = JpegBuilder()
                           .Add(Other(kMarkerQuantisationTables))
                           .Add(Other(kMarkerQuantisationTables))
                           .Add(Other(kMarkerHuffmanTables))
                           .Build();

  TemporaryFolder folder;
  WriteFile(folder / "split.jpg", JpegBuilder()
                                      .Add(Jfif())
                                      .Add(Section(kMarkerApp13, signature + resource.substr(0, cut)))
                                      .Add(Section(kMarkerApp13, signature + resource.substr(cut)))
                                      .Picture()
                                      .Build());
  WriteFile(folder / "late.jpg", JpegBuilder()
                                     .Add(Jfif())
                                     .Add(Bytes(tables.begin() + 2, tables.end()))
                                     .Add(Section(kMarkerApp13, signature + resource))
                                     .Picture()
                                     .Build());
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
  EXPECT_EQ(files[2]["status"], nullptr);
}

// A damaged EXIF block keeps its outcome text; the diagnostic beside it names the read that
// failed, in the JSON and in the listing. A photo without a failure has none.
TEST(InfoCommand, ShowsTheDiagnosticOfADamagedExifBlock) {
  TemporaryFolder folder;
  TiffBuilder damaged(ByteOrder::Motorola);
  damaged.Directory({Ascii(0x010F, "Maker")});
  damaged.FirstDirectoryOffset(0x1000);
  const Bytes section = damaged.ExifSection();
  WriteFile(folder / "damaged.jpg", JpegBuilder().Add(section).Picture().Build());
  TiffBuilder sound(ByteOrder::Motorola);
  sound.Directory({Ascii(0x010F, "Maker")});
  WriteFile(folder / "sound.jpg", JpegBuilder().Add(sound.ExifSection()).Picture().Build());

  const std::string expected =
      "read of 2 bytes at offset 4104 outside a buffer of " + std::to_string(section.size() - 2);
  const json files = Info({folder / "damaged.jpg", folder / "sound.jpg"});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["status"], "Not an EXIF file");
  EXPECT_EQ(files[0]["diagnostic"], expected);
  EXPECT_EQ(files[1]["status"], nullptr);
  EXPECT_FALSE(files[1].contains("diagnostic"));

  const std::string text = RunInfo({folder / "damaged.jpg"}, 0);
  EXPECT_NE(text.find("  status: Not an EXIF file\n  diagnostic: " + expected + "\n"), std::string::npos) << text;
  EXPECT_EQ(RunInfo({folder / "sound.jpg"}, 0).find("diagnostic"), std::string::npos);
}

// The tags EXIF 2.3 added name the lens, its owner and the time zone; each is listed under its
// own name in the listing and the JSON, and a stamp's {LensModel} takes the lens.
TEST(InfoCommand, NamesTheTagsOfNewerExifVersions) {
  TemporaryFolder folder;
  TiffBuilder tiff(ByteOrder::Motorola);
  tiff.Directory({Ascii(0x010F, "Maker"), Pointer(0x8769, 1)});
  tiff.Directory({Undefined(0x9000, "0231"), Ascii(0x9010, "+02:00"), Rational(0x9400, {{215, 10}}),
                  Ascii(0xA430, "Ann"), Ascii(0xA431, "1234"), Rational(0xA432, {{18, 1}, {70, 1}, {35, 10}, {45, 10}}),
                  Ascii(0xA433, "Nikon"), Ascii(0xA434, "18.0-70.0 mm f/3.5-4.5"), Short(0xA460, {2}),
                  Rational(0xA500, {{22, 10}})});
  const std::string photo = folder / "lens.jpg";
  WriteFile(photo, JpegBuilder().Add(tiff.ExifSection()).Picture().Build());

  const json file = Info({photo})[0];
  const struct {
    const char* key;
    const char* label;
    const char* text;
  } cases[] = {{"OffsetTime", "Offset Time", "+02:00"},
               {"Temperature", "Temperature", "21.5 C"},
               {"CameraOwnerName", "Camera Owner Name", "Ann"},
               {"BodySerialNumber", "Body Serial Number", "1234"},
               {"LensSpecification", "Lens Specification", "18-70mm f/3.5-4.5"},
               {"LensMake", "Lens Make", "Nikon"},
               {"LensModel", "Lens Model", "18.0-70.0 mm f/3.5-4.5"},
               {"CompositeImage", "Composite Image", "General Composite Image"},
               {"Gamma", "Gamma", "2.2"}};
  const std::string text = RunInfo({photo}, 0);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.key);
    const json* entry = Entry(file, test.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["label"], test.label);
    EXPECT_EQ((*entry)["text"], test.text);
    EXPECT_NE(text.find(std::string("\n  ") + test.label + " = " + test.text + "\n"), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
  EXPECT_EQ(RunInfo({"--template", "{LensModel}", photo}, 0), photo + ": 18.0-70.0 mm f/3.5-4.5\n");
}

// The text and the JSON list the same entries: tags no table names ("Unknown", thousands of
// them in a damaged directory) only with --unknown, a named tag whose number is 0
// (GPSVersionID) always.
TEST(InfoCommand, ListsTheSameEntriesAsTextAndAsJson) {
  TemporaryFolder folder;
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Maker"), Short(0x1234, {0}), Short(0x4321, {7}), Pointer(0x8825, 1)});
  tiff.Directory({Byte(0x0000, {2, 3, 0, 0}), Ascii(0x0001, "N")});
  const std::string built = folder / "unknown.jpg";
  WriteFile(built, JpegBuilder().Add(tiff.ExifSection()).Picture().Build());
  std::vector<std::string> photos = {built};
  for (const auto& entry : fs::directory_iterator(MARQUELLE_CAMERA_FIXTURES)) {
    if (entry.path().extension() == ".jpg") photos.push_back(entry.path().string());
  }
  const auto lines = [](const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find(" = "); at != std::string::npos; at = text.find(" = ", text.find('\n', at)))
      ++count;
    return count;
  };
  int unknownSeen = 0;
  for (const std::string& photo : photos) {
    SCOPED_TRACE(photo);
    for (const bool unknown : {false, true}) {
      std::vector<std::string> arguments = {photo};
      if (unknown) arguments.insert(arguments.begin(), "--unknown");
      const std::string text = RunInfo(arguments, 0);
      arguments.insert(arguments.begin(), "--json");
      const json file = json::parse(RunInfo(arguments, 0))[0];
      EXPECT_EQ(lines(text), int(file["exif"].size() + file["iptc"].size())) << text;
      int unknowns = 0;
      for (const json& entry : file["exif"]) unknowns += entry["key"] == "Unknown";
      EXPECT_EQ(unknowns > 0, unknown && text.find("  Unknown = ") != std::string::npos) << text;
      unknownSeen += unknowns;
    }
  }
  const json file = json::parse(RunInfo({"--json", "--unknown", built}, 0))[0];
  ASSERT_NE(Entry(file, "GPSVersionID"), nullptr);
  EXPECT_EQ((*Entry(file, "GPSVersionID"))["text"], "2, 3, 0, 0");
  const json* unknown = Entry(file, "Unknown");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ((*unknown)["tag"], 0x1234);
  EXPECT_EQ((*unknown)["text"], "0");
  EXPECT_GT(unknownSeen, 300);  // olympus-e420.jpg alone has 324
}

// The summary's picture is the one the file holds; the size EXIF gives is shown beside it only
// where it says otherwise.
TEST(InfoCommand, GivesThePicturesOwnSize) {
  TemporaryFolder folder;
  const struct {
    const char* name;
    std::uint64_t width, height;
    const char* text;
  } cases[] = {{"resized", 4000, 3000, "  picture: 64 x 48 (EXIF 4000 x 3000), make"},
               {"same", 64, 48, "  picture: 64 x 48, make"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TiffBuilder tiff(ByteOrder::Motorola);
    tiff.Directory({Ascii(0x010F, "Maker"), Pointer(0x8769, 1)});
    tiff.Directory({Long(0xA002, {test.width}), Long(0xA003, {test.height})});
    const std::string photo = folder / test.name;
    WriteFile(photo, JpegBuilder().Add(tiff.ExifSection()).Picture().Build());
    const json summary = Info({photo})[0]["summary"];
    EXPECT_EQ(summary["pictureWidth"], 64);
    EXPECT_EQ(summary["pictureHeight"], 48);
    EXPECT_EQ(summary["imageWidth"], test.width);
    EXPECT_EQ(summary["imageHeight"], test.height);
    const std::string text = RunInfo({photo}, 0);
    EXPECT_NE(text.find(test.text), std::string::npos) << text;
  }
}

TEST(InfoCommand, FailsForWhatCannotBeRead) {
  TemporaryFolder folder;
  const json files = Info({folder / "missing.jpg", folder.path().string()}, 1);
  EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace marquelle

namespace marquelle {
namespace {

// One line per photo with the text it would get: fields filled from that photo, a missing one
// empty; names that are not fields and doubled braces as a user expects.
TEST(InfoCommand, PrintsTheTextATemplateGivesEachPhoto) {
  TemporaryFolder folder;
  TiffBuilder first(ByteOrder::Intel);
  first.Directory({Ascii(0x010F, "Caf\xE9"), Ascii(0x013B, "Ann")});
  TiffBuilder second(ByteOrder::Motorola);
  second.Directory({Ascii(0x010F, "Other")});
  WriteFile(folder / "a.jpg", JpegBuilder().Add(first.ExifSection()).Picture().Build());
  WriteFile(folder / "b.jpg", JpegBuilder().Add(second.ExifSection()).Picture().Build());
  const std::string output =
      RunInfo({"--template", "{Make} {{by}} {Artist} {Nope} {FileName}", folder / "a.jpg", folder / "b.jpg"}, 0);
  EXPECT_EQ(output, (folder / "a.jpg") + ": Caf\xC3\xA9 {by} Ann {Nope} a.jpg\n" + (folder / "b.jpg") +
                        ": Other {by} {Nope} b.jpg\n");
}

}  // namespace
}  // namespace marquelle
