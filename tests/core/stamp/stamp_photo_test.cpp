#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/photo_notes.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

StampSettings AStamp() {
  StampSettings settings;
  settings.Text = "\xC2\xA9 Jane Doe";
  settings.Font.lfHeight = -12;
  settings.Font.Color = MakeColour(255, 255, 255);
  settings.Back = 1;
  return settings;
}

// What stamping and then splicing as two separate writes leaves at the output.
Bytes StampThenSplice(const std::string& path, const StampSettings& settings) {
  TimgData metadata(255);
  metadata.ReadPhotoMetadata(path);
  const StampResult result = StampFile(path, settings);
  if (metadata.HasSectionsToCarry()) {
    if (result.OutputPath == path) {
      metadata.SpliceMetadataInto(result.OutputPath);
    } else {
      metadata.SpliceEncodedPicture(ReadFile(result.OutputPath), result.OutputPath);
    }
  }
  return ReadFile(result.OutputPath);
}

// A section a stamped photo keeps byte for byte: every APPn and COM section but the JFIF header
// (the stamped photo's own stands for it, or the EXIF section does) and those that describe the
// old encoding.
bool IsKept(const Bytes& section) {
  const auto startsWith = [&](int marker, std::string_view signature) {
    return section[1] == marker && section.size() >= 4 + signature.size() &&
           std::equal(signature.begin(), signature.end(), section.begin() + 4);
  };
  const bool metadata = IsApplication(section[1]) || section[1] == kMarkerComment;
  return metadata && !startsWith(kMarkerApp0, std::string_view("JFIF\0", 5)) &&
         !startsWith(kMarkerApp0, std::string_view("JFXX\0", 5)) && !startsWith(kMarkerApp14, "Adobe") &&
         !startsWith(kMarkerApp11, "JP");
}

// Where a JPEG's picture ends: just after the end-of-image marker libjpeg stops at.
std::size_t PictureEnd(const Bytes& jpeg) {
  MemorySource source(jpeg);
  JpegDecoder decoder(source, kPhotoMemoryLimit);
  RasterImage picture(decoder.header().width, decoder.header().height, decoder.header().format);
  decoder.ReadRows(picture.View());
  decoder.Finish();
  return static_cast<std::size_t>(decoder.BytesConsumed());
}

class StampPhotoTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  TemporaryFolder folder;
  StampSettings settings = AStamp();
};

TEST_F(StampPhotoTest, WritesOnceWhatStampingThenSplicingWouldLeave) {
  const struct {
    const char* name;
    Bytes photo;
  } cases[] = {
      {"APP0, EXIF, IPTC, COM", JpegBuilder().Add(Jfif()).Add(Exif()).Add(Iptc()).Add(Comment("c")).Picture().Build()},
      {"APP0 and IPTC", JpegBuilder().Add(Jfif()).Add(Iptc()).Picture({.components = 1}).Build()},
      {"ICC and XMP", JpegBuilder().Add(Exif()).Add(Xmp()).Add(IccProfile(1, 1)).Picture().Build()},
      {"nothing to keep", JpegBuilder().Add(Jfif()).Picture().Build()},
      {"canon-eos-1d", ReadTestData("canon-eos-1d.jpg")},
      {"sony-cybershot", ReadTestData("sony-cybershot.jpg")},
  };
  // Stamping then splicing never knew the thumbnail; here it is left as it is too.
  settings.KeepThumbnail = true;
  for (const auto& test : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(::testing::Message() << test.name << (copy ? ", copy" : ", in place"));
      settings.Copy = copy;
      settings.Append = "x_";
      const Bytes expected = StampThenSplice(Put("a.jpg", test.photo), settings);
      TimgData metadata(255);
      const StampResult result = StampPhoto(Put("b.jpg", test.photo), settings, metadata);
      ASSERT_TRUE(result.stamped());
      EXPECT_EQ(result.OutputPath, folder / (copy ? "x_b.jpg" : "b.jpg"));
      EXPECT_EQ(ReadFile(result.OutputPath), expected);
      if (copy) {
        EXPECT_EQ(ReadFile(folder / "b.jpg"), test.photo);
      }
    }
  }
}

// A photo with neither an EXIF section nor a JFIF header of its own gets the header the encoder
// writes (no density unit, pixels 1:1) in front of its sections, not one claiming 300 dpi, and
// none when its Photoshop resources give its resolution; its own JFIF header is kept as it was.
TEST_F(StampPhotoTest, ClaimsNoDensityThePhotoNeverHad) {
  using namespace std::string_view_literals;
  const Bytes encoderJfif(EncoderJfifHeader.begin(), EncoderJfifHeader.end());
  // ResolutionInfo (1005): 200 dpi across and down, in inches.
  const Bytes resolution = Section(kMarkerApp13,
                                   "Photoshop 3.0\0"
                                   "8BIM\x03\xED\0\0\0\0\0\x10"
                                   "\0\xC8\0\0\0\x01\0\x01\0\xC8\0\0\0\x01\0\x01"sv);
  const Bytes ownJfif = Section(kMarkerApp0, "JFIF\0\x01\x02\x01\0\x48\0\x48\0\0"sv);
  const struct {
    const char* name;
    std::vector<Bytes> sections;
    std::vector<Bytes> expected;
  } cases[] = {
      {"a comment", {Comment("c")}, {encoderJfif, Comment("c")}},
      {"IPTC", {Iptc()}, {encoderJfif, Iptc()}},
      {"IPTC and a resolution", {resolution, Comment("c")}, {resolution, Comment("c")}},
      {"its own JFIF header", {Comment("c"), ownJfif}, {ownJfif, Comment("c")}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    JpegBuilder photo;
    for (const Bytes& section : test.sections) photo.Add(section);
    const std::string path = Put("a.jpg", photo.Picture().Build());
    TimgData metadata(255);
    ASSERT_TRUE(StampPhoto(path, settings, metadata).stamped());
    std::vector<Bytes> written;
    for (const Bytes& section : SectionsOf(ReadFile(path))) {
      if (IsApplication(section[1]) || section[1] == kMarkerComment) written.push_back(section);
    }
    EXPECT_EQ(written, test.expected);
  }
}

// Stamps a photo and checks that the stamped file holds every section of it that is kept, byte
// for byte and in order (an EXIF section first), then the stamped picture, then every byte that
// followed the photo's picture; returns how many sections it checked.
int ExpectStampedWithEverySection(const std::string& path, const Bytes& photo, const StampSettings& settings) {
  TimgData metadata(255);
  EXPECT_TRUE(StampPhoto(path, settings, metadata).stamped());
  const Bytes stamped = ReadFile(path);
  std::vector<Bytes> expected, kept;
  for (const Bytes& section : SectionsOf(photo)) {
    if (IsKept(section)) expected.push_back(section);
  }
  const auto exif = std::find_if(expected.begin(), expected.end(), [](const Bytes& section) {
    return section[1] == kMarkerApp1 && section.size() > 9 &&
           std::equal(section.begin() + 4, section.begin() + 9, "Exif");
  });
  std::rotate(expected.begin(), exif, exif == expected.end() ? exif : exif + 1);  // the first EXIF block leads
  for (const Bytes& section : SectionsOf(stamped)) {
    if (IsKept(section)) kept.push_back(section);
  }
  EXPECT_EQ(kept, expected);
  const std::size_t photoEnd = PictureEnd(photo), stampedEnd = PictureEnd(stamped);
  EXPECT_EQ(Bytes(stamped.begin() + static_cast<std::ptrdiff_t>(stampedEnd), stamped.end()),
            Bytes(photo.begin() + static_cast<std::ptrdiff_t>(photoEnd), photo.end()))
      << "the bytes after the picture";
  MemorySource before(photo), now(stamped);
  EXPECT_NE(DecodeJpeg(before, kPhotoMemoryLimit).pixels(), DecodeJpeg(now, kPhotoMemoryLimit).pixels());
  return static_cast<int>(expected.size());
}

// The EXIF section with its thumbnail stamped: thumbnail_test.cpp. Here the thumbnails are
// kept, so every section is the photo's, byte for byte.
TEST_F(StampPhotoTest, KeepsEveryMetadataSectionOfRealCameraPhotos) {
  settings.KeepThumbnail = true;
  int photos = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MARQUELLE_CAMERA_FIXTURES)) {
    if (entry.path().extension() != ".jpg") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const Bytes photo = ReadFile(entry.path());
    EXPECT_GT(ExpectStampedWithEverySection(Put(name, photo), photo, settings), 0);
    ++photos;
  }
  EXPECT_EQ(photos, 21);
}

// A portrait photo from a phone: stored 64 x 48 with the tag that has viewers turn it 90° right.
// The stamp asked for at the top left is at the top left of what the viewer shows, and with
// IgnoreOrientation at the top left of the stored grid, as before orientation was read.
TEST_F(StampPhotoTest, PutsTheStampWhereTheViewerOfARotatedPhotoSeesIt) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Short(0x0112, {6})});
  const Bytes photo = JpegBuilder().Add(tiff.ExifSection()).Picture({64, 48}).Build();
  settings.Text = "MMMM";
  settings.Pos = StampPosition::TopLeft;
  settings.BackCol = MakeColour(255, 0, 0);
  settings.OpacBack = 100;
  const auto isRed = [](ColorRef colour) {
    const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    return red > 200 && green < 70 && blue < 70;
  };
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "as stored" : "as shown");
    settings.IgnoreOrientation = ignore;
    const std::string path = Put(ignore ? "stored.jpg" : "shown.jpg", photo);
    TimgData metadata(255);
    StampPhoto(path, settings, metadata);
    const Bytes stamped = ReadFile(path);
    MemorySource source(stamped);
    RasterImage picture = DecodeJpeg(source, kPhotoMemoryLimit);
    ASSERT_EQ(picture.width(), 64);
    // Turned 90° clockwise for the viewer, the stored bottom-left corner is the shown top left.
    const RasterView view = picture.View();
    EXPECT_EQ(isRed(GetPixel(view, 1, 46)), !ignore);
    EXPECT_EQ(isRed(GetPixel(view, 1, 1)), ignore);
    EXPECT_FALSE(isRed(GetPixel(view, 62, 1)));
    EXPECT_FALSE(isRed(GetPixel(view, 62, 46)));
  }
}

// A phone's motion photo: the video follows the picture, and the XMP finds it by counting from
// the end of the file, so it must stay the file's last bytes.
TEST_F(StampPhotoTest, KeepsTheVideoOfAMotionPhotoAtTheEndOfTheFile) {
  Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
  for (int i = 0; i < 70000; ++i) video.push_back(static_cast<std::uint8_t>(i * 7));
  const Bytes xmp = Xmp("<x:xmpmeta><rdf:Description GCamera:MicroVideo=\"1\" GCamera:MicroVideoOffset=\"" +
                        std::to_string(video.size()) + "\"/></x:xmpmeta>");
  const Bytes photo = JpegBuilder().Add(Exif()).Add(xmp).Add(Comment("c")).Picture().Add(video).Build();
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "in place");
    settings.Copy = copy;
    settings.Append = "x_";
    TimgData metadata(255);
    const StampResult result = StampPhoto(Put("PXL_1.MP.jpg", photo), settings, metadata);
    const Bytes stamped = ReadFile(result.OutputPath);
    ASSERT_GT(stamped.size(), video.size());
    EXPECT_EQ(Bytes(stamped.end() - static_cast<std::ptrdiff_t>(video.size()), stamped.end()), video);
    EXPECT_EQ(PictureEnd(stamped), stamped.size() - video.size());
    EXPECT_EQ(SectionsOf(stamped)[1], xmp);
    EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
              std::vector<std::string>{"kept what follows the picture: a motion-photo video"});
  }

  settings.Copy = false;
  settings.StripExtras = true;
  TimgData metadata(255);
  const StampResult result = StampPhoto(Put("PXL_2.MP.jpg", photo), settings, metadata);
  const Bytes stamped = ReadFile(result.OutputPath);
  EXPECT_EQ(PictureEnd(stamped), stamped.size());
  EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
            std::vector<std::string>{"dropped what follows the picture, as asked: a motion-photo video"});
}

// An MPF photo with the other eye's view after its picture: the MP index still finds the view,
// and gives the stamped picture's size. (Previews of the picture are stamped: thumbnail_test.cpp.)
TEST_F(StampPhotoTest, KeepsTheImagesOfAnMpfPhotoWithTheirIndexUpToDate) {
  const Bytes preview = MakeJpeg({.width = 16, .height = 8});
  const auto build = [&](std::uint32_t pictureEnd, std::uint32_t previewOffset) {
    return JpegBuilder()
        .Add(Exif())
        .Add(MpfIndex({{pictureEnd, 0}, {std::uint32_t(preview.size()), previewOffset, 0x020002}}))
        .Picture();
  };
  const Bytes primary = build(0, 0).Build();
  const std::size_t headerAt = ReadMpfIndex(primary).headerAt;
  const auto pictureEnd = static_cast<std::uint32_t>(primary.size());
  const Bytes photo = build(pictureEnd, static_cast<std::uint32_t>(pictureEnd - headerAt)).Add(preview).Build();
  ASSERT_EQ(ReadMpfIndex(photo).images[1].offset + headerAt, pictureEnd);

  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "in place");
    settings.Copy = copy;
    settings.Append = "x_";
    TimgData metadata(255);
    const StampResult result = StampPhoto(Put("DSC_1.jpg", photo), settings, metadata);
    const Bytes stamped = ReadFile(result.OutputPath);
    const MpIndexRead index = ReadMpfIndex(stamped);
    ASSERT_EQ(index.images.size(), 2u);
    EXPECT_EQ(index.images[0].size, stamped.size() - preview.size());
    EXPECT_EQ(index.images[0].offset, 0u);
    EXPECT_EQ(index.images[1].size, preview.size());
    EXPECT_EQ(
        Bytes(stamped.begin() + static_cast<std::ptrdiff_t>(index.headerAt + index.images[1].offset), stamped.end()),
        preview);
    EXPECT_EQ(PictureEnd(stamped), index.images[0].size);
    EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
              std::vector<std::string>{"kept what follows the picture: 1 extra image"});
  }

  settings.Copy = false;
  settings.StripExtras = true;
  TimgData metadata(255);
  const StampResult result = StampPhoto(Put("DSC_2.jpg", photo), settings, metadata);
  const Bytes stamped = ReadFile(result.OutputPath);
  EXPECT_TRUE(ReadMpfIndex(stamped).images.empty());
  EXPECT_EQ(PictureEnd(stamped), stamped.size());
  EXPECT_EQ(SectionsOf(stamped)[0], Exif());
}

// The characters no installed font has are named once each, in the order the text has them,
// before what became of the sections; a character a fallback font draws is no note. Without the
// metadata read, the photo's notes say the same.
TEST_F(StampPhotoTest, NamesTheCharactersNoInstalledFontHas) {
  settings.Text = "\u65E5\u672C \u2605 \u65E5 \u00A9";
  settings.Font.SetFaceName("Liberation Sans");
  const Bytes photo = JpegBuilder().Add(Adobe()).Picture().Build();
  TimgData metadata(255);
  EXPECT_EQ(marquelle::testing::NoteTexts(StampPhoto(Put("a.jpg", photo), settings, metadata).notes),
            (std::vector<std::string>{
                "no installed font has \u65E5 (U+65E5), \u672C (U+672C)",
                "dropped the colour-conversion hint (Adobe): it described the picture data before the stamp"}));
  EXPECT_EQ(marquelle::testing::NoteTexts(StampFile(Put("b.jpg", JpegBuilder().Picture().Build()), settings).notes),
            std::vector<std::string>{"no installed font has \u65E5 (U+65E5), \u672C (U+672C)"});

  settings.Text = "\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09";
  EXPECT_EQ(marquelle::testing::NoteTexts(StampFile(Put("c.jpg", JpegBuilder().Picture().Build()), settings).notes),
            std::vector<std::string>{
                "no installed font has \u4E00 (U+4E00), \u4E01 (U+4E01), \u4E02 (U+4E02), \u4E03 (U+4E03), "
                "\u4E04 (U+4E04), \u4E05 (U+4E05), \u4E06 (U+4E06), \u4E07 (U+4E07) and 2 more"});
}

TEST_F(StampPhotoTest, SaysWhichSectionsItDroppedAndRefusesSectionsItCannotRead) {
  const Bytes photo = JpegBuilder()
                          .Add(Jfif())
                          .Add(Other(kMarkerApp0, std::string("JFXX\0\x10", 6)))
                          .Add(Adobe())
                          .Add(Adobe())
                          .Add(Other(kMarkerApp11, std::string_view("JP\0\x01"
                                                                    "c2pa",
                                                                    8)))
                          .Picture()
                          .Build();
  TimgData metadata(255);
  EXPECT_EQ(marquelle::testing::NoteTexts(StampPhoto(Put("a.jpg", photo), settings, metadata).notes),
            (std::vector<std::string>{
                "dropped a small copy of the picture (JFXX thumbnail): it would show the photo without the stamp",
                "dropped the colour-conversion hint (Adobe): it described the picture data before the stamp",
                "dropped the content credentials (signed history): the stamp would make them false"}));

  // Past 20 slots a malformed length ends the scan: what follows it could not be carried.
  Bytes many = JpegBuilder().Add(Comment("c")).Build();
  for (int i = 0; i < 25; ++i)
    many = JpegBuilder().Add(Bytes(many.begin() + 2, many.end())).Add(Other(kMarkerApp0 + 3)).Build();
  const Bytes malformed = JpegBuilder()
                              .Add(Bytes(many.begin() + 2, many.end()))
                              .Add(SectionWithLength(kMarkerApp0 + 4, 0, ""))
                              .Add(Iptc())
                              .Picture()
                              .Build();
  const std::string path = Put("b.jpg", malformed);
  try {
    StampPhoto(path, settings, metadata);
    ADD_FAILURE() << "stamped";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("length field is 0"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadFile(path), malformed);
}

TEST_F(StampPhotoTest, KeepsTheSectionsOfAJpegWhateverItsName) {
  const Bytes photo = JpegBuilder().Add(Iptc()).Add(Comment("mine")).Picture().Build();
  for (const char* name : {"IMG_1.jfif", "IMG_1"}) {
    const std::string path = Put(name, photo);
    TimgData metadata(255);
    ASSERT_TRUE(StampPhoto(path, settings, metadata).stamped());
    const std::vector<Bytes> after = SectionsOf(ReadFile(path));
    EXPECT_EQ(after[1], Iptc()) << name;
    EXPECT_EQ(after[2], Comment("mine")) << name;
  }
}

TEST_F(StampPhotoTest, LeavesAFileThatIsNotAJpeg) {
  const std::string path = Put("IMG_1.jpg", MakePngLikeBytes());
  TimgData metadata(255);
  EXPECT_FALSE(StampPhoto(path, settings, metadata).stamped());
  EXPECT_EQ(ReadFile(path), MakePngLikeBytes());
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});
}

TEST_F(StampPhotoTest, AFailedWriteLeavesThePhotoWithItsMetadata) {
  const Bytes photo = ReadTestData("nikon-d1x.jpg");
  const std::string path = Put("IMG_1.jpg", photo);
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  for (const ChildLimits limits : {ChildLimits{.fileSizeLimit = 30000}, ChildLimits{.asUser = true}}) {
    if (limits.asUser) {
      std::filesystem::permissions(path, std::filesystem::perms::all);
      std::filesystem::permissions(folder.path(),
                                   std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
    const ChildOutcome outcome = RunInChild(limits, [&] {
      TimgData metadata(255);
      StampPhoto(path, settings, metadata);
      return std::string("stamped");
    });
    EXPECT_EQ(outcome.exitCode, 1) << outcome.report;
    EXPECT_NE(outcome.report.find(path), std::string::npos) << outcome.report;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    EXPECT_EQ(ReadFile(path), photo);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});
  }
}

}  // namespace
}  // namespace marquelle
