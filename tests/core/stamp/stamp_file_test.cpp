/*
 * Tests stamping a photo file on disk, mostly by comparing the bytes StampFile leaves with those
 * of a simple reference that decodes, stamps and encodes the whole picture in memory. Each test
 * gets its own temporary folder and a stamp with text, box and border, puts input files there,
 * runs StampFile and reads back both the files and the folder's entries, so a leftover temporary
 * file fails the test as well. The later tests provoke failures: corrupt or oversized headers in
 * the test process itself, and missing permissions or a file size limit in a child process, so
 * that the restriction does not bind the test program.
 */
#include "stamp/stamp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "platform/files.h"
#include "stamp/render_stamp.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeJpeg;
using testing::PhotoShape;
using testing::ReadFile;
using testing::WriteFile;

// Switches on text, box and border together, each with its own colour and partial opacity, so one
// byte comparison covers the blending of all three. The text begins with a two-byte UTF-8
// character and contains an ampersand, which is ordinary text here.
StampSettings RedStampWithBoxAndBorder() {
  StampSettings settings;
  settings.Text = "\xC2\xA9 J&ane Doe";
  settings.Font.lfHeight = -14;
  settings.Font.Color = MakeColour(230, 20, 20);
  settings.OpacText = 80;
  settings.Back = 1;
  settings.BackCol = MakeColour(20, 20, 160);
  settings.OpacBack = 50;
  settings.Bor = 1;
  settings.BorCol = MakeColour(250, 200, 0);
  settings.OpacBor = 30;
  return settings;
}

// What stamping gives when the whole picture is decoded, stamped and encoded in one piece.
Bytes StampWholePicture(const Bytes& photo, const StampSettings& settings) {
  MemorySource source(photo);
  RasterImage picture = DecodeJpeg(source, kPhotoMemoryLimit);
  RenderStamp(picture.View(), picture.width(), picture.height(), settings);
  MemorySink sink;
  EncodeJpeg(picture, sink);
  return sink.bytes();
}

// A default Frame, with marker 0, means no frame header was found; tests that patch the header
// assert the marker first, because offset 0 would send their writes to the start of the file.
struct Frame {
  int marker = 0;  // the SOFn marker's second byte
  int components = 0;
  std::size_t offset = 0;  // of the marker
};

// The first frame header of a JPEG.
Frame FrameOf(const Bytes& jpeg) {
  // Skips the two-byte start-of-image marker. Adding each section's size then keeps this at the
  // file offset of the next section's marker, which holds only while the sections follow one
  // another without gaps.
  std::size_t at = 2;
  for (const Bytes& section : testing::SectionsOf(jpeg)) {
    // A section holds the marker in bytes 0 and 1, its length in 2 and 3, sample precision in 4,
    // height in 5 and 6, width in 7 and 8 and the component count in 9, hence the check for more
    // than nine bytes.
    if (IsStartOfFrame(section[1]) && section.size() > 9) return {section[1], section[9], at};
    at += section.size();
  }
  return {};
}

class StampFileTest : public ::testing::Test {
 protected:
  // Writes under a name relative to the test's folder and returns the full path. Tests that name a
  // subfolder create it first.
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = folder / name;
    WriteFile(path, bytes);
    return path;
  }

  testing::TemporaryFolder folder;
  StampSettings settings = RedStampWithBoxAndBorder();
};

TEST_F(StampFileTest, LeavesAFileThatIsNotAJpegAsItWas) {
  // A different file type, an empty file, a single byte, and the right two markers in the wrong
  // order: a check that reads two bytes without looking at the size, or looks for the start marker
  // anywhere, would fail here.
  const Bytes cases[] = {
      testing::MakePngLikeBytes(), {}, {0xFF}, {kMarkerPrefix, kMarkerEndOfImage, kMarkerPrefix, kMarkerStartOfImage}};
  for (const Bytes& bytes : cases) {
    const std::string path = Put("IMG_1.jpg", bytes);
    const StampResult result = StampFile(path, settings);
    EXPECT_FALSE(result.stamped());
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});
  }
}

TEST_F(StampFileTest, StreamsToTheSameBytesAsWholePictureProcessing) {
  // 333 x 217 is a multiple of 8 in neither direction (333 = 41 * 8 + 5, 217 = 27 * 8 + 1), so the
  // last blocks are partly filled at both edges. The one-row picture is the smallest height there
  // is.
  const struct {
    const char* name;
    Bytes photo;
  } cases[] = {
      {"colour, odd size", MakeJpeg({.width = 333, .height = 217})},
      {"grey", MakeJpeg({.width = 101, .height = 37, .components = 1})},
      {"progressive", MakeJpeg({.width = 250, .height = 130, .progressive = true})},
      {"one row", MakeJpeg({.width = 77, .height = 1})},
      {"camera photo", testing::ReadTestData("olympus-c750uz.jpg")},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = Put("photo.jpg", test.photo);
    const StampResult result = StampFile(path, settings);
    ASSERT_TRUE(result.stamped());
    EXPECT_EQ(result.OutputPath, path);
    const Bytes stamped = ReadFile(path);
    // Equal bytes demand the same decoded pixels, the same stamp and the same encoder settings, so
    // a seam between separately processed rows would show here.
    EXPECT_EQ(stamped, StampWholePicture(test.photo, settings));
    EXPECT_EQ(FrameOf(stamped).marker, kMarkerStartOfFrame0) << "baseline";
    // Holds for the grey photo too: its one component becomes three in the output.
    EXPECT_EQ(FrameOf(stamped).components, 3);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"photo.jpg"});
  }
}

TEST_F(StampFileTest, StampsAJpegWhateverItsName) {
  const Bytes photo = MakeJpeg({.width = 40, .height = 30});
  const std::string path = Put("holiday.png", photo);
  ASSERT_TRUE(StampFile(path, settings).stamped());
  EXPECT_EQ(ReadFile(path), StampWholePicture(photo, settings));
}

TEST_F(StampFileTest, ARewrittenPhotoEndsWithItsNewJpeg) {
  Bytes photo = MakeJpeg({.width = 48, .height = 32});
  const Bytes picture = photo;
  // The expected result is made from the picture without this tail. Equality therefore shows that
  // the tail is not carried over and that nothing of the longer old file remains behind the
  // shorter new one.
  photo.insert(photo.end(), 100000, 0x55);  // a long tail after the picture
  const std::string path = Put("IMG_2.jpg", photo);
  ASSERT_TRUE(StampFile(path, settings).stamped());
  EXPECT_EQ(ReadFile(path), StampWholePicture(picture, settings));
}

TEST_F(StampFileTest, GreyPhotosAreStampedInGreys) {
  const std::string path = Put("grey.jpg", MakeJpeg({.width = 120, .height = 40, .components = 1}));
  ASSERT_TRUE(StampFile(path, settings).stamped());
  const Bytes stamped = ReadFile(path);
  EXPECT_EQ(FrameOf(stamped).components, 3);
  MemorySource source(stamped);
  RasterImage picture = DecodeJpeg(source, kPhotoMemoryLimit);
  ASSERT_EQ(picture.format(), PixelFormat::Rgb24);
  // A red stamp on a grey photo: any colour that was not mapped to a grey would show here.
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Three bytes a pixel, which the Rgb24 assertion above guarantees.
      const std::uint8_t* pixel = picture.Row(y) + x * 3;
      // ASSERT rather than EXPECT ends the test at the first coloured pixel instead of reporting
      // thousands.
      ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << x << "," << y;
    }
  }
}

TEST(OutputPath, PutsAppendInFrontOfTheFileName) {
  // Append counts only when Copy is set, and goes after the last slash, so dots in folder names or
  // at the start of a file name make no difference. An empty Append yields the photo's own path;
  // OutputPath just computes it, and refusing it is left to StampFile.
  const struct {
    const char* path;
    bool copy;
    const char* append;
    const char* expected;
  } cases[] = {
      {"/photos/IMG_1.jpg", false, "x_", "/photos/IMG_1.jpg"},
      {"/photos/IMG_1.jpg", true, "x_", "/photos/x_IMG_1.jpg"},
      {"/photos/IMG_1.jpg", true, "", "/photos/IMG_1.jpg"},
      {"IMG_1.jpg", true, "stamped-", "stamped-IMG_1.jpg"},
      {"/a.b/c/.hidden.JPG", true, "(c) ", "/a.b/c/(c) .hidden.JPG"},
  };
  for (const auto& test : cases) {
    StampSettings settings;
    settings.Copy = test.copy;
    settings.Append = test.append;
    EXPECT_EQ(OutputPath(test.path, settings), test.expected);
  }
}

TEST_F(StampFileTest, CopyLeavesThePhotoAndReplacesAnExistingCopy) {
  const Bytes photo = MakeJpeg({.width = 64, .height = 40});
  const std::string path = Put("IMG_1.jpg", photo);
  // The old copy is filled with bytes that are no JPEG, so the comparison below fails unless it is
  // replaced completely.
  Put("x_IMG_1.jpg", Bytes(5000, 1));
  settings.Copy = true;
  settings.Append = "x_";
  const StampResult result = StampFile(path, settings);
  EXPECT_TRUE(result.stamped());
  EXPECT_EQ(result.OutputPath, folder / "x_IMG_1.jpg");
  EXPECT_EQ(ReadFile(path), photo);
  EXPECT_EQ(ReadFile(result.OutputPath), StampWholePicture(photo, settings));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"IMG_1.jpg", "x_IMG_1.jpg"}));
}

TEST_F(StampFileTest, RefusesACopyNamedLikeThePhotoOrInAnotherFolder) {
  fs::create_directory(folder.path() / "trip");
  const Bytes photo = MakeJpeg({.width = 64, .height = 40});
  const Bytes above = MakeJpeg({.width = 32, .height = 16});
  const std::string path = Put("trip/IMG_1.jpg", photo);
  Put("IMG_1.jpg", above);  // what "../" would write over
  settings.Copy = true;
  // For trip/IMG_1.jpg these give the photo itself, the photo spelled trip//IMG_1.jpg, IMG_1.jpg
  // one folder up, and a file in a subfolder that does not exist. Comparing path strings alone
  // would miss the second.
  for (const char* append : {"", "/", "../", "sub/x_"}) {
    SCOPED_TRACE(append);
    settings.Append = append;
    EXPECT_THROW(StampFile(path, settings), CopyNameError);
    TimgData metadata(255);
    EXPECT_THROW(StampPhoto(path, settings, metadata), CopyNameError);
    EXPECT_EQ(ReadFile(path), photo);
    EXPECT_EQ(ReadFile(folder / "IMG_1.jpg"), above);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"IMG_1.jpg", "trip"}));
  }
  settings.Copy = false;  // a name only counts for a copy
  // Append still holds "sub/x_" from the last pass, yet stamping in place succeeds.
  EXPECT_TRUE(StampFile(path, settings).stamped());
}

TEST_F(StampFileTest, KeepsPermissionsAndSymbolicLinks) {
  fs::create_directory(folder.path() / "originals");
  const std::string real = Put("originals/IMG_3.jpg", MakeJpeg({.width = 40, .height = 30}));
  ::chmod(real.c_str(), 0640);
  const std::string link = folder / "IMG_3.jpg";
  // The target is relative, so it is resolved from the link's own folder, not from the working
  // directory.
  fs::create_symlink("originals/IMG_3.jpg", link);
  const Bytes before = ReadFile(real);

  ASSERT_TRUE(StampFile(link, settings).stamped());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "originals/IMG_3.jpg");
  EXPECT_EQ(ReadFile(real), StampWholePicture(before, settings));
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(fs::directory_iterator(folder.path() / "originals")->path().filename(), "IMG_3.jpg");
  // Together with the line above this proves the photo is alone in its folder: a temporary file
  // made beside the link's target would raise the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "originals"), fs::directory_iterator()), 1);
}

TEST_F(StampFileTest, NeverWritesACopyThroughALink) {
  // t/a.jpg is the photo; where its copy goes, a link leads out of the folder.
  fs::create_directory(folder.path() / "t");
  fs::create_directory(folder.path() / "outside");
  const Bytes photo = MakeJpeg({.width = 40, .height = 30});
  const std::string path = Put("t/a.jpg", photo);
  Put("outside/notes.txt", {'m', 'i', 'n', 'e'});
  settings.Copy = true;
  settings.Append = "s_";
  // The first link leads to an existing file, the second to none. A check that follows links would
  // report the second as absent and could create new.jpg outside the folder.
  for (const char* destination : {"../outside/notes.txt", "../outside/new.jpg"}) {
    SCOPED_TRACE(destination);
    const std::string link = folder / "t/s_a.jpg";
    fs::create_symlink(destination, link);
    try {
      StampFile(path, settings);
      ADD_FAILURE() << "written through the link";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot write " + link + ": it is a symbolic link, and a new file is never written through one");
    }
    EXPECT_EQ(fs::read_symlink(link), destination);
    // The next pass creates its link at the same path, which fails if this one is still there.
    fs::remove(link);
  }
  EXPECT_EQ(ReadFile(folder / "outside/notes.txt"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(folder / "outside/new.jpg"));
  EXPECT_EQ(ReadFile(path), photo);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "t"), fs::directory_iterator()), 1);
}

// Failures: each must leave every file as it was and no temporary file behind.

TEST_F(StampFileTest, ACorruptJpegRaisesJpegError) {
  Bytes photo = MakeJpeg({.width = 40, .height = 30});
  const Frame frame = FrameOf(photo);
  ASSERT_EQ(frame.marker, kMarkerStartOfFrame0);
  // Offset 4 skips the marker and the length field, two bytes each. The rest of the file stays
  // well formed, so the error comes from the frame header alone.
  photo[frame.offset + 4] = 7;  // sample precision 7: libjpeg refuses it
  const Bytes cases[] = {
      photo, {kMarkerPrefix, kMarkerStartOfImage, 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}};
  for (const Bytes& bytes : cases) {
    const std::string path = Put("IMG_4.jpg", bytes);
    try {
      StampFile(path, settings);
      ADD_FAILURE() << "no error";
    } catch (const JpegError& error) {
      EXPECT_EQ(std::string(error.what()),
                "JPEG error #" + std::to_string(error.messageCode()) + " (" + error.detail() + ")");
      EXPECT_FALSE(error.detail().empty());
    }
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_4.jpg"});
  }
}

TEST_F(StampFileTest, RefusesACmykPhotoRatherThanChangeItsColours) {
  const Bytes photo = MakeJpeg({.width = 32, .height = 16, .components = 4});
  const std::string path = Put("print.jpg", photo);
  EXPECT_THROW(StampFile(path, settings), UnsupportedPictureError);
  EXPECT_EQ(ReadFile(path), photo);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"print.jpg"});
}

TEST_F(StampFileTest, RefusesAPictureTooLargeForMemoryBeforeWriting) {
  // A small progressive photo whose header claims 65500 x 65500 pixels, the most libjpeg takes:
  // its coefficient buffer alone would take 12 GiB.
  Bytes photo = MakeJpeg({.width = 64, .height = 64, .progressive = true});
  const Frame frame = FrameOf(photo);
  ASSERT_EQ(frame.marker, 0xC2);
  // Both fields are two bytes, high byte first: 65500 is 0xFFDC, written as 0xFF then 0xDC.
  for (const std::size_t at : {frame.offset + 5, frame.offset + 7}) {  // height, width
    photo[at] = 65500 >> 8;
    photo[at + 1] = 65500 & 0xFF;
  }
  const std::string path = Put("huge.jpg", photo);
  // With a copy asked for, the folder listing at the end also shows that no output file was begun.
  settings.Copy = true;
  settings.Append = "x_";
  try {
    StampFile(path, settings);
    ADD_FAILURE() << "no error";
  } catch (const PictureTooLargeError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("65500 x 65500"), std::string::npos) << message;
  }
  EXPECT_EQ(ReadFile(path), photo);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"huge.jpg"});
}

// Adds a photo already on disk to the base fixture. Tests adjust permissions or settings first and
// then call StampInChild, whose lambda reads path and settings by reference at that moment.
class StampFileFailureTest : public StampFileTest {
 protected:
  void SetUp() override {
    photo = MakeJpeg({.width = 300, .height = 200});
    path = Put("IMG_5.jpg", photo);
    // An unprivileged child must be able to reach the folder.
    fs::permissions(folder.path(), fs::perms::all);
  }

  // Stamps the photo in a child process under `limits` and returns what it reported.
  testing::ChildOutcome StampInChild(const testing::ChildLimits& limits) {
    return testing::RunInChild(limits, [&] {
      StampFile(path, settings);
      return std::string("stamped");
    });
  }

  void ExpectNothingChanged(const std::vector<std::string>& entries = {"IMG_5.jpg"}) {
    // One test takes write permission off the folder, and entries cannot be removed from a folder
    // without it, so the owner's rights are put back first.
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(ReadFile(path), photo);
    EXPECT_EQ(folder.Entries(), entries);
  }

  Bytes photo;
  std::string path;
};

TEST_F(StampFileFailureTest, RefusesAPhotoWithoutWritePermission) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The child runs as an ordinary user because root is not held back by permission bits, and the
  // refusal would not happen.
  const testing::ChildOutcome outcome = StampInChild({.asUser = true});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.report;
  EXPECT_EQ(outcome.report, "cannot open " + path + ": Permission denied");
  ExpectNothingChanged();
}

TEST_F(StampFileFailureTest, ACopyOnlyNeedsToReadThePhoto) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  settings.Copy = true;
  settings.Append = "x_";
  const testing::ChildOutcome outcome = StampInChild({.asUser = true});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
  EXPECT_EQ(ReadFile(path), photo);
  // Works because SetUp opened the folder to everyone: creating the copy needs write permission on
  // the folder, not on the photo.
  EXPECT_EQ(ReadFile(folder / "x_IMG_5.jpg"), StampWholePicture(photo, settings));
}

TEST_F(StampFileFailureTest, RefusesAPhotoInAFolderWhereNoFileCanBeMade) {
  // The photo itself is fully writable, so the refusal can only come from the folder, which keeps
  // read and search permission but loses all three write bits.
  fs::permissions(path, fs::perms::all);
  fs::permissions(folder.path(),
                  fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
  const testing::ChildOutcome outcome = StampInChild({.asUser = true});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.report;
  EXPECT_EQ(outcome.report, "cannot write " + path + ": Permission denied");
  ExpectNothingChanged();
}

TEST_F(StampFileFailureTest, AWriteThatFailsPartWayLeavesThePhoto) {
  // 4096 bytes is less than the stamped 300 x 200 picture needs, so writing starts and then fails
  // with output already on disk.
  const testing::ChildOutcome outcome = StampInChild({.fileSizeLimit = 4096});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.report;
  EXPECT_EQ(outcome.report, "cannot write " + path + ": File too large");
  ExpectNothingChanged();
}

TEST_F(StampFileFailureTest, ACopyThatFailsPartWayLeavesTheOldCopy) {
  // The old copy is smaller than the limit and differs from any JPEG, so overwriting it directly,
  // even in part, would show in the comparison.
  const Bytes oldCopy(3000, 7);
  Put("x_IMG_5.jpg", oldCopy);
  settings.Copy = true;
  settings.Append = "x_";
  const testing::ChildOutcome outcome = StampInChild({.fileSizeLimit = 4096});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.report;
  EXPECT_EQ(ReadFile(folder / "x_IMG_5.jpg"), oldCopy);
  ExpectNothingChanged({"IMG_5.jpg", "x_IMG_5.jpg"});
}

}  // namespace
}  // namespace marquelle
