#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "metadata/img_data.h"
#include "platform/jpeg_codec.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"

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

bool IsMetadata(const Bytes& section) {
  const auto startsWith = [&](int marker, std::string_view signature) {
    return section[1] == marker && section.size() >= 4 + signature.size() &&
           std::equal(signature.begin(), signature.end(), section.begin() + 4);
  };
  return section[1] == 0xED || section[1] == 0xFE || startsWith(0xE1, "Exif") || startsWith(0xE1, "http://ns.adobe.com/") ||
         startsWith(0xE2, "ICC_PROFILE");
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
      {"comment only", JpegBuilder().Add(Comment("only")).Picture({.width = 30, .height = 17}).Build()},
      {"APP0 and IPTC", JpegBuilder().Add(Jfif()).Add(Iptc()).Picture({.components = 1}).Build()},
      {"ICC and XMP", JpegBuilder().Add(Exif()).Add(Xmp()).Add(IccProfile(1, 1)).Picture().Build()},
      {"nothing to keep", JpegBuilder().Add(Jfif()).Picture().Build()},
      {"canon-eos-1d", ReadTestData("canon-eos-1d.jpg")},
      {"sony-cybershot", ReadTestData("sony-cybershot.jpg")},
  };
  for (const auto& test : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(::testing::Message() << test.name << (copy ? ", copy" : ", in place"));
      settings.Copy = copy;
      settings.Append = "x_";
      const Bytes expected = StampThenSplice(Put("a.jpg", test.photo), settings);
      TimgData metadata(255);
      const StampResult result = StampPhoto(Put("b.jpg", test.photo), settings, metadata);
      ASSERT_TRUE(result.success);
      EXPECT_EQ(result.OutputPath, folder / (copy ? "x_b.jpg" : "b.jpg"));
      EXPECT_EQ(ReadFile(result.OutputPath), expected);
      if (copy) {
        EXPECT_EQ(ReadFile(folder / "b.jpg"), test.photo);
      }
    }
  }
}

// Stamps a photo and checks that every metadata section of it is in the stamped file byte for
// byte and that the picture changed; returns how many sections it checked.
int ExpectStampedWithEverySection(const std::string& path, const Bytes& photo, const StampSettings& settings) {
  TimgData metadata(255);
  EXPECT_TRUE(StampPhoto(path, settings, metadata).success);
  const Bytes stamped = ReadFile(path);
  const std::vector<Bytes> after = SectionsOf(stamped);
  int kept = 0;
  for (const Bytes& section : SectionsOf(photo)) {
    if (!IsMetadata(section)) continue;
    ++kept;
    EXPECT_NE(std::find(after.begin(), after.end(), section), after.end())
        << "section FF " << std::hex << int(section[1]) << " lost";
  }
  MemorySource before(photo), now(stamped);
  EXPECT_NE(DecodeJpeg(before, kPhotoMemoryLimit).pixels(), DecodeJpeg(now, kPhotoMemoryLimit).pixels());
  return kept;
}

TEST_F(StampPhotoTest, KeepsEveryMetadataSectionOfRealCameraPhotos) {
  for (const char* name : {"apple-iphone-xr.jpg", "canon-eos-1d.jpg", "canon-powershot-s330.jpg", "nikon-d1x.jpg",
                           "olympus-c750uz.jpg", "olympus-e420.jpg", "sony-cybershot.jpg", "sony-dsc-p12.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes photo = ReadTestData(name);
    EXPECT_GT(ExpectStampedWithEverySection(Put(name, photo), photo, settings), 0);
  }
}

// The whole shared set of camera files, where this checkout has it beside it.
TEST_F(StampPhotoTest, KeepsEveryMetadataSectionOfTheSharedCameraFiles) {
  const std::filesystem::path shared = MARQUELLE_CAMERA_FIXTURES;
  if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no camera files at " << shared;
  int photos = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    if (entry.path().extension() != ".jpg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes photo = ReadFile(entry.path());
    ExpectStampedWithEverySection(Put(entry.path().filename().string(), photo), photo, settings);
    ++photos;
  }
  EXPECT_GT(photos, 0);
}

TEST_F(StampPhotoTest, KeepsTheSectionsOfAJpegWhateverItsName) {
  const Bytes photo = JpegBuilder().Add(Iptc()).Add(Comment("mine")).Picture().Build();
  for (const char* name : {"IMG_1.jfif", "IMG_1"}) {
    const std::string path = Put(name, photo);
    TimgData metadata(255);
    ASSERT_TRUE(StampPhoto(path, settings, metadata).success);
    const std::vector<Bytes> after = SectionsOf(ReadFile(path));
    EXPECT_EQ(after[1], Iptc()) << name;
    EXPECT_EQ(after[2], Comment("mine")) << name;
  }
}

TEST_F(StampPhotoTest, LeavesAFileThatIsNotAJpeg) {
  const std::string path = Put("IMG_1.jpg", MakePngLikeBytes());
  TimgData metadata(255);
  EXPECT_FALSE(StampPhoto(path, settings, metadata).success);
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
      std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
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
