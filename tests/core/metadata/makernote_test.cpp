#include "metadata/makernote.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "metadata/image_info.h"
#include "metadata/img_data.h"
#include "support/jpeg_builder.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;
namespace fs = std::filesystem;

std::string Lines(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "|");
  return text;
}

// A maker-note directory with inline values at note position 0, in the given order.
Bytes Directory(ByteOrder order, std::vector<Field> fields) {
  TiffBuilder tiff(order);
  tiff.Directory(std::move(fields));
  const Bytes bytes = tiff.Tiff();
  return Bytes(bytes.begin() + 8, bytes.end());
}

Bytes Concat(std::string_view head, const Bytes& tail) {
  Bytes bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Scans a JPEG whose EXIF section holds a make, a model, an EXIF version and a maker note.
struct NoteRead {
  NoteRead(ByteOrder order, std::string make, std::string version, const Bytes& note, std::string model = "X")
      : data(255) {
    TiffBuilder tiff(order);
    tiff.Directory({Ascii(0x010F, make), Ascii(0x0110, model), Pointer(0x8769, 1)});
    std::vector<Field> exif;
    if (!version.empty()) exif.push_back(Undefined(0x9000, version));
    exif.push_back(Undefined(0x927C, std::string_view(reinterpret_cast<const char*>(note.data()), note.size())));
    tiff.Directory(exif);
    const Bytes jpeg = JpegBuilder().Add(tiff.ExifSection()).Picture({.width = 8, .height = 8}).Build();
    MemorySource stream(jpeg);
    data.ScanJpegSections(stream);
  }
  const TImageInfo& info() const { return *data.exifInfo; }
  TimgData data;
};

TEST(DecodeMakerNote, ChoosesTheLayoutByMakeVersionAndNote) {
  const Bytes canonDirectory = Directory(ByteOrder::Intel, {Short(0x0006, {7})});
  const struct {
    const char* name;
    ByteOrder order;
    std::string make, version;
    Bytes note;
    std::string listing;
  } cases[] = {
      {"Nikon, newer layout", ByteOrder::Intel, "NIKON CORPORATION", "0220",
       Concat(std::string_view("Nikon\0\x02\x10\0\0", 10),
              [] {
                TiffBuilder t(ByteOrder::Intel);
                t.Directory({Short(0x0002, {0, 200})});
                return t.Tiff();
              }()),
       "|ISO Speed = 0, 200"},
      {"Nikon, old layout", ByteOrder::Intel, "Nikon", "0210",
       Concat(std::string_view("Nikon\0\x01\0", 8), Directory(ByteOrder::Intel, {Short(0x0003, {5})})),
       "|Quality = SXGA Normal"},
      {"Nikon, headerless", ByteOrder::Motorola, "NIKON", "0210", Directory(ByteOrder::Motorola, {Short(0x0004, {1})}),
       "|Quality = 1"},
      {"Olympus", ByteOrder::Intel, "OLYMPUS OPTICAL CO.,LTD", "0210",
       Concat(std::string_view("OLYMP\0\x01\0", 8),
              Directory(ByteOrder::Intel, {Short(0x0200, {1}), Short(0x0201, {2})})),
       "|SpecialMode = 1|JpegQual = HQ"},
      {"Casio QVC", ByteOrder::Motorola, "CASIO COMPUTER CO.,LTD.", "0220",
       Concat(std::string_view("QVC\0\0\0", 6), Directory(ByteOrder::Motorola, {Short(0x3001, {1})})),
       "|Self Timer = On"},
      {"Casio", ByteOrder::Motorola, "CASIO", "0210", Directory(ByteOrder::Motorola, {Short(0x0002, {3})}),
       "|Quality = Fine"},
      {"Fujifilm in a Motorola file", ByteOrder::Motorola, "FUJIFILM", "0210",
       Concat(std::string_view("FUJIFILM\x0C\0\0\0", 12),
              Directory(ByteOrder::Intel, {Undefined(0x0000, "0130"), Short(0x1001, {3})})),
       "|Version = \"0130\"|Sharpness = Normal"},
      {"Canon, skip rows and unknown tags", ByteOrder::Intel, "Canon", "0220",
       Directory(ByteOrder::Intel, {Short(0x0000, {1}), Short(0x0006, {7}), Short(0x000A, {1}), Short(0x0099, {4})}),
       "|ImageType = 7|Unknown = 4"},
      {"Seiko skip", ByteOrder::Intel, "SEIKO EPSON CORP.", "0210",
       Concat(std::string_view("EPSON\0\x01\0", 8),
              Directory(ByteOrder::Intel, {Short(0x0F00, {1}), Short(0x020B, {640})})),
       "|Width = 640"},
      {"Sanyo", ByteOrder::Intel, "SANYO Electric Co.,Ltd.", "0200",
       Concat(std::string_view("SANYO\0\x01\0", 8), Directory(ByteOrder::Intel, {Short(0x0201, {4})})),
       "|JpegQuality = 4"},
      {"Minolta", ByteOrder::Intel, "MINOLTA CO.,LTD", "0210", Directory(ByteOrder::Intel, {Undefined(0x0000, "MLT0")}),
       "|ModelID = \"MLT0\""},
      {"a maker without a layout", ByteOrder::Intel, "ACME", "0220", canonDirectory, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const NoteRead read(test.order, test.make, test.version, test.note);
    EXPECT_EQ(Lines(read.info().makerNoteListing), test.listing);
    EXPECT_EQ(read.data.statusText, "");
    EXPECT_EQ(read.info().bigEndian, test.order == ByteOrder::Motorola);  // Fujifilm's order put back
  }
}

TEST(DecodeMakerNote, KeepsEntriesOfKnownTagsOnly) {
  const NoteRead canon(ByteOrder::Intel, "Canon", "0220",
                       Directory(ByteOrder::Intel, {Short(0x0000, {1}), Short(0x0006, {7}), Short(0x0099, {4})}));
  const TTagEntry type = canon.info().GetEntry("ImageType");
  EXPECT_EQ(type.makerNoteEntry, 1);
  EXPECT_EQ(type.valueText, "7");
  EXPECT_EQ(canon.info().FindEntry("Unknown"), -1);
  const NoteRead fuji(
      ByteOrder::Intel, "FUJIFILM", "0210",
      Concat(std::string_view("FUJIFILM\x0C\0\0\0", 12), Directory(ByteOrder::Intel, {Undefined(0x0000, "0130")})));
  EXPECT_EQ(fuji.info().FindEntry("Version"), -1);  // tag 0 gives a line but no entry
}

TEST(DecodeMakerNote, ANikonTiffWithoutExifVersionTakesTheNewerLayout) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  info.tiffMode = true;
  info.cameraMake = "NIKON";
  info.cameraModel = "NIKON D70";
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Short(0x0002, {0, 400})});
  info.makerNoteBytes = Concat(std::string_view("Nikon\0\x02\x10\0\0", 10), tiff.Tiff());
  TmsInfo(true, info).DecodeMakerNote();
  EXPECT_EQ(Lines(info.makerNoteListing), "|ISO Speed = 0, 400");
}

TEST(WalkMakerNote, FindsValuesByTheLayoutsOffsetRule) {
  // An ASCII value of 8 bytes at offset 2000 in the main directories' terms, with the note
  // starting at buffer offset 1000: note position 992 in a TIFF file, 1008 in a JPEG section.
  for (const bool tiffMode : {true, false}) {
    TimgData owner(255);
    TImageInfo info(&owner, 255);
    info.tiffMode = tiffMode;
    info.makerNoteStart = 1000;
    Bytes note = Directory(ByteOrder::Intel, {Ascii(0x0008, "1234567")});
    note[2 + 8] = 0xD0, note[2 + 9] = 0x07;  // offset 2000 instead of an inline value
    note.resize(1100, 0);
    const std::size_t position = tiffMode ? 992 : 1008;
    std::copy_n("FOCUS!!", 8, note.begin() + static_cast<std::ptrdiff_t>(position));
    info.WalkMakerNote(note, NikonOldTags(), 0, MakerOffsetRule::ExifOrigin);
    EXPECT_EQ(Lines(info.makerNoteListing), "|Focus = \"FOCUS!!\"") << (tiffMode ? "TIFF" : "JPEG");
  }
}

TEST(WalkMakerNote, ReadsToTheNotesEndAndStopsCleanlyPastIt) {
  TimgData owner(255);
  owner.dataBuffer = Bytes(64, 'b');
  TImageInfo info(&owner, 255);
  info.dataBuffer = owner.dataBuffer;
  Bytes note = Directory(ByteOrder::Intel, {Ascii(0x0207, "ab"), Ascii(0x0209, "cdefgh")});
  const std::size_t end = note.size();
  note[2 + 12 + 8] = static_cast<std::uint8_t>(end), note[2 + 12 + 9] = 0;  // the second value: 6 bytes at the end
  note.insert(note.end(), {'c', 'd', 'e', 'f', 'g', 'h', 0});
  info.WalkMakerNote(note, OlympusTags(), 0, MakerOffsetRule::NoteOrigin0);
  EXPECT_EQ(Lines(info.makerNoteListing), "|Firmware = \"ab\"|Camera ID = \"cdefgh\"");
  EXPECT_EQ(info.dataBuffer, owner.dataBuffer);  // the walk's buffer put back

  Bytes broken = Directory(ByteOrder::Intel, {Ascii(0x0207, "ab")});
  broken[0] = 5;  // five entries, one there
  info.makerNoteListing.clear();
  info.WalkMakerNote(broken, OlympusTags(), 0, MakerOffsetRule::NoteOrigin0);
  EXPECT_EQ(Lines(info.makerNoteListing), "|Firmware = \"ab\"");
  EXPECT_EQ(owner.statusText.rfind("Error Detected = ", 0), 0u) << owner.statusText;
  EXPECT_EQ(info.dataBuffer, owner.dataBuffer);
}

TEST(MakerHooks, RenderTheirValues) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  EXPECT_EQ(NikonLensText(info, "180/10, 700/10, 35/10, 56/10"), "18.0-70.0(mm)  F3.5-F5.6");
  EXPECT_EQ(NikonColorModeText(info, "\"MODE2\""), "Mode 2 (Adobe RGB)");
  EXPECT_EQ(NikonColorModeText(info, "\"COLOR\""), "COLOR");
  EXPECT_EQ(ListItem("a, b,c", 2), " b");
  EXPECT_EQ(ListItem("a, b,c", 4), "");
  EXPECT_EQ(CountSeparators("a, b,c"), 2);

  EXPECT_EQ(Lines(CanonCustomText(info, "6, 257, 513, 1795")),
            "|Noise Reduction =  On|Shutter AE Lock Button = AE lock/AF|AEB Sequence = -, 0, + / Disabled");
  EXPECT_TRUE(info.settingsListed);
  EXPECT_EQ(info.EntryText("Noise Reduction"), " On");  // settings are kept and found by name

  TImageInfo listingOnly(&owner, 2);
  CanonCustomText(listingOnly, "257");
  EXPECT_EQ(listingOnly.entryCount, 0);
}

// Each Canon setting reads its own item of the array (item 0 is the array's size): an array
// whose items are 100 + their place shows which item each setting took.
TEST(MakerHooks, ReadCanonSettingsAtTheirOwnPlaces) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  std::string array = "92";
  for (int place = 1; place < 40; ++place) array += ", " + std::to_string(place == 1 ? 1 : 100 + place);
  const std::string settings = Lines(CanonSettingsText(info, array));
  for (const char* line : {"|Macro mode = Macro|", "|Self Timer =  102|", "|Long focal =  123|", "|Short focal =  124|",
                           "|Focal Units =  125|", "|Flash Details =  129|"}) {
    EXPECT_NE(settings.find(line), std::string::npos) << line << " in " << settings;
  }
  const std::string shotInfo = Lines(CanonShotInfoText(info, array));
  EXPECT_EQ(shotInfo,
            "|White balance = 0|Sequence Number =  109|OpticalZoom Step =  110|AF point =  114"
            "|Flash bias = 0|Distance =  119");
}

// Canon's decoded settings come before the Exif tags that follow MakerNote; a lookup by name
// still finds the EXIF tag, and the setting stays findable as the maker note's.
TEST(DecodeMakerNote, LeavesLookupsByNameToTheExifTags) {
  // The camera settings' first two items, inline; every coded setting gets an entry.
  const Bytes noteBytes = Directory(ByteOrder::Intel, {Short(0x0001, {92, 1})});
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x010F, "Canon"), Pointer(0x8769, 1)});
  tiff.Directory(
      {Undefined(0x927C, std::string_view(reinterpret_cast<const char*>(noteBytes.data()), noteBytes.size())),
       Short(0xA408, {2}), Short(0xA409, {0}), Short(0xA40A, {1})});
  const Bytes jpeg = JpegBuilder().Add(tiff.ExifSection()).Picture({.width = 8, .height = 8}).Build();
  TimgData data(255);
  MemorySource stream(jpeg);
  ASSERT_TRUE(data.ScanJpegSections(stream));
  const TImageInfo& info = *data.exifInfo;
  EXPECT_EQ(info.EntryText("Contrast"), "Hard");
  EXPECT_EQ(info.EntryText("saturation"), "Normal");
  EXPECT_EQ(info.GetEntry("Sharpness").tagNumber, 0xA40A);
  EXPECT_EQ(info.EntryNumber("Sharpness"), 1);
  const int setting = info.FindMakerNoteEntry("Contrast");
  ASSERT_GE(setting, 0);
  EXPECT_EQ(info.entries[static_cast<std::size_t>(setting)].tagNumber, 0xFFFF);
  EXPECT_LT(setting, info.FindEntry("Contrast"));    // listed first, found second
  EXPECT_EQ(info.EntryText("Macro mode"), "Macro");  // a setting no EXIF tag shares a name with
}

// The camera files: notes whose layout the table reads right decode cleanly; notes it
// reads with the wrong layout or byte order (a Canon note left in Intel order in a Motorola
// file, a newer Nikon note with ExifVersion 0210, the newer Olympus note) end their walk with
// "Error Detected" or with nothing read, and the rest of the read goes on.
TEST(DecodeMakerNote, ReadsTheSharedCameraFiles) {
  const fs::path shared = MARQUELLE_CAMERA_FIXTURES;
  ASSERT_TRUE(fs::is_directory(shared)) << shared;
  const std::set<std::string> misread = {"canon-powershot-s330.jpg", "nikon-e5700.jpg", "olympus-e420.jpg"};
  for (const auto& file : fs::directory_iterator(shared)) {
    if (file.path().extension() != ".jpg") continue;
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    const Bytes photo = ReadFile(file.path());
    TimgData data(255);
    MemorySource stream(photo);
    // casio-qv7000sx.jpg's only APP1 holds Casio's own "QVCI" data, no EXIF (exiftool agrees).
    EXPECT_EQ(data.ScanJpegSections(stream), name != "casio-qv7000sx.jpg");
    if (!misread.count(name)) {
      EXPECT_EQ(data.statusText.find("Error Detected"), std::string::npos) << data.statusText;
    }
  }

  // Values exiftool reads too.
  const auto entry = [&](const char* name, const char* key) {
    TimgData data(255);
    const Bytes photo = ReadFile(shared / name);
    MemorySource stream(photo);
    data.ScanJpegSections(stream);
    return data.exifInfo->EntryText(key);
  };
  EXPECT_EQ(entry("canon-ixus-v3.jpg", "Macro mode"), "Normal");  // Canon:MacroMode 2
  EXPECT_EQ(entry("canon-ixus-v3.jpg", "Focus Mode"), "Single");  // Canon:FocusMode 4
  EXPECT_EQ(entry("canon-ixus-v3.jpg", "Image Size"), "Large");   // Canon:CanonImageSize 0
  EXPECT_EQ(entry("canon-ixus-v3.jpg", "Self Timer"), " 0");      // Canon:SelfTimer 0
  EXPECT_EQ(entry("canon-ixus-v3.jpg", "Long focal"), " 346");    // Canon:MaxFocalLength 10.8125 x 32 units
  EXPECT_EQ(entry("canon-eos-1d.jpg", "Sequence Number"), " 3");  // Canon:SequenceNumber 3
  EXPECT_EQ(entry("nikon-d1x.jpg", "LensInformation"), "17.0-35.0(mm)  F2.8-F2.8");  // Nikon:Lens 17 35 2.8 2.8
  EXPECT_EQ(entry("fujifilm-finepix6800zoom.jpg", "Sharpness"), "Normal");           // FujiFilm:Sharpness 3
  EXPECT_EQ(entry("fujifilm-finepix6800zoom.jpg", "WhiteBalance"), "Auto");          // FujiFilm:WhiteBalance 0
  EXPECT_EQ(entry("fujifilm-finepix6800zoom.jpg", "Focusmode"), "Auto Focus");       // FujiFilm:FocusMode 0
  EXPECT_EQ(entry("olympus-c2040z.jpg", "JpegQual"), "SQ");                          // Olympus:Quality 1
  EXPECT_EQ(entry("olympus-c2040z.jpg", "Macro"), "Normal");                         // Olympus:Macro 0
  EXPECT_EQ(entry("casio-qv3000ex.jpg", "Quality"), "Fine");                         // Casio:Quality 3
  EXPECT_EQ(entry("casio-qv3000ex.jpg", "FocusingMode"), "Macro");                   // Casio:FocusMode 2
}

}  // namespace
}  // namespace marquelle
