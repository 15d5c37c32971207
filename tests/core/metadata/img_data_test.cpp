/*
 * Checks how a JPEG is split into sections, which of them become the header, EXIF, IPTC and
 * comment of a photo, and how whole files are read. The scan tests build a byte stream, pass it
 * through Scan and compare the slot references, the list of collected sections and the result. A
 * section can be referred to from one of the numbered slots or from the longer sections list,
 * which goes on when the slots do not. The file tests write photos to a temporary folder and use
 * ReadPhotoMetadata, which also sets the status text and the source fields. The last test covers
 * the reading of numbers in both byte orders.
 */
#include "metadata/img_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "jpeg/markers.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

// The slot a reference points at; 0 for none, -1 for a section past the slots.
int SlotNumber(const TimgData& data, const tSection* slot) {
  for (int number = 1; number <= TimgData::kSlotCount; ++number) {
    // Addresses are compared, not contents, so two sections with equal bytes stay distinct. Slot
    // numbers start at 1 and array indexes at 0.
    if (slot == &data.sectionSlots[static_cast<std::size_t>(number - 1)]) return number;
  }
  return slot ? -1 : 0;
}

// A DecodingError passes through to the caller, which the test of a length below two relies on.
// The stream ends with this call, while data is inspected afterwards.
bool Scan(TimgData& data, const Bytes& jpeg) {
  MemorySource stream(jpeg);
  return data.ScanJpegSections(stream);
}

// One row of the slot test: the bytes to scan and the state expected afterwards. slotsUsed counts
// sections of other kinds too, such as tables, whereas sections counts only APPn and COM, so the
// two numbers differ in most rows.
struct ScanCase {
  const char* name;
  Bytes jpeg;
  bool result;
  int slotsUsed;
  int header, exif, iptc, comment;  // slot numbers, 0 for none, -1 past the slots
  std::size_t sections;             // APPn and COM sections collected
};

Bytes Repeat(const Bytes& section, int times) {
  Bytes bytes;
  for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), section.begin(), section.end());
  return bytes;
}

std::vector<ScanCase> ScanCases() {
  const Bytes app3 = Other(kMarkerApp0 + 3);
  // The builder starts its output with the two-byte start marker. It is cut off below so that the
  // three sections can be put in the middle of another JPEG.
  const Bytes tables = JpegBuilder()
                           .Add(Other(kMarkerQuantisationTables))
                           .Add(Other(kMarkerQuantisationTables))
                           .Add(Other(kMarkerStartOfFrame0))
                           .Build();
  const Bytes afterTables(tables.begin() + 2, tables.end());  // DQT, DQT, SOF0 without FF D8
  // Slots taken by the picture's own sections. Rows with + p ran on into the picture; those with a
  // plain 5 or 20 stopped using slots at a limit.
  const int p = kPictureSections;
  // The replacement row shows the slot rules at work: APP0, comment and IPTC fill slots 1 to 3,
  // and a second set fills 4 to 6. The header moves to 4 and the comment to 5, but the IPTC
  // reference stays at 3. A JFIF header alone doesn't hold off the stop at slot 5, while a comment
  // in slot 1 does, so that EXIF can land in slot 6.
  return {
      {"all four", JpegBuilder().Add(Jfif()).Add(Exif()).Add(Iptc()).Add(Comment("c")).Picture().Build(), true, 4 + p,
       1, 2, 3, 4, 4},
      {"EXIF past the slot-5 stop is still found",
       JpegBuilder().Add(Jfif()).Add(afterTables).Add(Exif()).Picture().Build(), true, 5, 1, -1, 0, 0, 2},
      {"IPTC past the slot-5 stop is still found",
       JpegBuilder().Add(Jfif()).Add(afterTables).Add(Iptc()).Add(Iptc("second")).Picture().Build(), true, 5, 1, 0, -1,
       0, 3},
      {"comment past 20 slots is still found",
       JpegBuilder().Add(Exif()).Add(Repeat(app3, 25)).Add(Comment("late")).Picture().Build(), true, 20, 0, 1, 0, -1,
       27},
      {"XMP after EXIF uses no slot",
       JpegBuilder().Add(Jfif()).Add(Exif()).Add(Xmp()).Add(ExtendedXmp()).Picture().Build(), true, 2 + p, 1, 2, 0, 0,
       4},
      {"XMP before EXIF gives its slot back", JpegBuilder().Add(Xmp()).Add(Exif()).Picture().Build(), true, 1 + p, 0, 1,
       0, 0, 2},
      {"an APP1 that is not EXIF is no EXIF section",
       JpegBuilder().Add(Jfif()).Add(Other(kMarkerApp1, "QVCI")).Picture().Build(), false, 5, 1, 0, 0, 0, 2},
      {"EXIF in slot 6 is the EXIF section",
       JpegBuilder().Add(Comment("c")).Add(Repeat(app3, 4)).Add(Exif()).Picture().Build(), true, 6 + p, 0, 6, 0, 1, 6},
      {"later COM and APP0 replace, first APP13 stays",
       JpegBuilder()
           .Add(Jfif())
           .Add(Comment("a"))
           .Add(Iptc("a"))
           .Add(Jfif())
           .Add(Comment("b"))
           .Add(Iptc("b"))
           .Picture()
           .Build(),
       true, 6 + p, 4, 0, 3, 5, 6},
      {"only APP0", JpegBuilder().Add(Jfif()).Picture().Build(), false, 5, 1, 0, 0, 0, 1},
      {"fill bytes before markers",
       JpegBuilder().Add({0xFF, 0xFF, 0xFF}).Add(Exif()).Add({0xFF}).Add(Comment("c")).Picture().Build(), true, 2 + p,
       0, 1, 0, 2, 2},
      {"20 slots at most",
       JpegBuilder().Add(Comment("c")).Add(Repeat(app3, 25)).Add(IccProfile(1, 1)).Picture().Build(), true, 20, 0, 0, 0,
       1, 27},
      {"every APPn collected in order",
       JpegBuilder().Add(Exif()).Add(IccProfile(1, 2)).Add(Mpf()).Add(Adobe()).Add(IccProfile(2, 2)).Picture().Build(),
       true, 5 + p, 0, 1, 0, 0, 5},
      {"ends inside a section",
       [] {
         Bytes jpeg = JpegBuilder().Add(Jfif()).Add(Exif()).Add(Comment("a long comment cut short")).Build();
         // The comment's length field now promises more bytes than are left. The unfinished
         // section gets neither a slot nor a place in the list, and the EXIF section before it
         // still makes the scan succeed.
         jpeg.resize(jpeg.size() - 5);
         return jpeg;
       }(),
       true, 2, 1, 2, 0, 0, 2},
      {"ends after a marker code", JpegBuilder().Add(Comment("c")).Add({kMarkerPrefix, kMarkerApp1}).Build(), true, 1,
       0, 0, 0, 1, 1},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G'}, false, 0, 0, 0, 0, 0, 0},
  };
}

TEST(ScanJpegSections, FollowsTheSlotRules) {
  for (const ScanCase& test : ScanCases()) {
    SCOPED_TRACE(test.name);
    TimgData data(255);
    EXPECT_EQ(Scan(data, test.jpeg), test.result);
    EXPECT_EQ(data.slotsUsed, test.slotsUsed);
    EXPECT_EQ(SlotNumber(data, data.headerSlot), test.header);
    EXPECT_EQ(SlotNumber(data, data.exifSlot), test.exif);
    EXPECT_EQ(SlotNumber(data, data.iptcSlot), test.iptc);
    EXPECT_EQ(SlotNumber(data, data.commentSlot), test.comment);
    EXPECT_EQ(data.sections.size(), test.sections);
    if (data.exifSlot) {
      // dataBuffer holds the same bytes as the EXIF section even when that section lies past the
      // slots.
      EXPECT_EQ(data.dataBuffer, data.exifSlot->sectionBytes);
      EXPECT_TRUE(data.exifInfo);
    }
    // Decoded IPTC data exists exactly when an IPTC section was found, so code may test either
    // one.
    EXPECT_EQ(data.iptcInfo != nullptr, data.iptcSlot != nullptr);
  }
}

TEST(ScanJpegSections, CollectsTheSectionsAsTheyStoodInTheFile) {
  const Bytes jpeg = JpegBuilder().Add(Jfif()).Add({0xFF}).Add(Comment("c")).Add(Iptc()).Picture().Build();
  TimgData data(255);
  ASSERT_TRUE(Scan(data, jpeg));
  ASSERT_EQ(data.sections.size(), 3u);
  // fileOffset is the place of the length field, not of the marker: 2 bytes of start marker and 2
  // of APP0 marker come before it.
  EXPECT_EQ(data.sections[0].fileOffset, 4u);
  // Jfif() includes its marker, so size - 2 is the distance from its length field to its end. One
  // fill byte and the next marker follow.
  EXPECT_EQ(data.sections[1].fileOffset, 4u + Jfif().size() - 2 + 1 + 2);  // past one fill byte
  const Bytes comment = Comment("c");
  EXPECT_EQ(data.sections[1].sectionBytes, Bytes(comment.begin() + 2, comment.end()));
  EXPECT_EQ(data.sections[2].markerCode, 0xED);
}

// Once 20 slots have decided the result, a malformed section further on ends the scan without
// taking the result back; the fault is kept, for the stamp to refuse the photo.
TEST(ScanJpegSections, AMalformedLengthPastTheSlotsKeepsTheResult) {
  // The comment and 25 APP3 sections make 26 and fill the slots long before the bad section. A
  // length of 1 can't be right, as the field counts its own two bytes.
  const Bytes jpeg = JpegBuilder()
                         .Add(Comment("c"))
                         .Add(Repeat(Other(kMarkerApp0 + 3), 25))
                         .Add(SectionWithLength(kMarkerComment, 1, ""))
                         .Picture()
                         .Build();
  TimgData data(255);
  EXPECT_TRUE(Scan(data, jpeg));
  EXPECT_NE(data.scanFault.find("length field is 1"), std::string::npos) << data.scanFault;
  EXPECT_EQ(data.sections.size(), 26u);
}

TEST(ScanJpegSections, KeepsSectionBytesAsTheyStand) {
  TimgData data(255);
  ASSERT_TRUE(Scan(data, JpegBuilder().Add(Jfif()).Add(Exif("x")).Add(Comment("hi")).Picture().Build()));
  const Bytes exif = Exif("x");
  EXPECT_EQ(data.exifSlot->markerCode, 0xE1);
  // The length counts itself and the data but not the marker. The stored bytes likewise begin with
  // the length field, so offsets into sectionBytes include those two bytes.
  EXPECT_EQ(data.exifSlot->lengthField, static_cast<int>(exif.size()) - 2);
  EXPECT_EQ(data.exifSlot->sectionBytes, Bytes(exif.begin() + 2, exif.end()));
  EXPECT_EQ(data.dataBuffer, data.exifSlot->sectionBytes);
  ASSERT_TRUE(data.exifInfo);
  // The decoded info points back to the TimgData it belongs to, which must therefore stay in place
  // while the info is used.
  EXPECT_EQ(data.exifInfo->ownerData, &data);
  EXPECT_EQ(data.exifInfo->buildMask, 255);
  EXPECT_TRUE(data.iptcInfo == nullptr);
}

TEST(ScanJpegSections, FailsAtALengthBelowTwoKeepingWhatCameBefore) {
  TimgData data(255);
  const Bytes jpeg =
      JpegBuilder().Add(Exif()).Add(SectionWithLength(kMarkerComment, 1, "")).Add(Iptc()).Picture().Build();
  // Unlike a bad length past the slots, this one throws. The EXIF section before it stays recorded
  // and the IPTC section after it is not reached.
  EXPECT_THROW(Scan(data, jpeg), DecodingError);
  EXPECT_TRUE(data.HasExifSection());
  EXPECT_EQ(data.iptcSlot, nullptr);
}

TEST(ScanJpegSections, GoesOnPastAnExifBlockThatFailsToDecode) {
  // The second argument takes the place of the EXIF decoding step and makes it fail. The scan then
  // returns false but still collects all four sections, and IPTC and comment get slots 2 and 3.
  TimgData data(255, [](TImageInfo&) { throw DecodingError("Illegally sized directory"); });
  const Bytes jpeg = JpegBuilder().Add(Exif()).Add(Iptc()).Add(Comment("after")).Add(Xmp()).Picture().Build();
  EXPECT_FALSE(Scan(data, jpeg));
  EXPECT_TRUE(data.HasExifSection());
  EXPECT_EQ(SlotNumber(data, data.iptcSlot), 2);
  EXPECT_EQ(SlotNumber(data, data.commentSlot), 3);
  EXPECT_EQ(data.sections.size(), 4u);
}

// Each test gets a new fixture, and with it its own folder and an unused data object.
class ReadPhotoMetadataTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  TemporaryFolder folder;
  TimgData data{255};
};

TEST_F(ReadPhotoMetadataTest, ChoosesTheReaderByExtension) {
  const Bytes jpeg = JpegBuilder().Add(Exif()).Picture().Build();
  // The extension picks the reader and its case does not matter, but the content must agree with
  // it. A good JPEG named .jfif is refused, as is PNG data named .jpg, while a bare 8-byte TIFF
  // header is enough for .TIF.
  const struct {
    const char* name;
    Bytes bytes;
    bool result;
    const char* status;
  } cases[] = {
      {"IMG_1.JPG", jpeg, true, "<none>"},
      {"IMG_1.jpe", jpeg, true, "<none>"},
      {"IMG_1.jpeg", JpegBuilder().Add(Jfif()).Picture().Build(), false, "Not an EXIF file"},
      {"IMG_1.jfif", jpeg, false, "Not an EXIF file"},
      {"IMG_1.png", MakePngLikeBytes(), false, "Not an EXIF file"},
      {"IMG_1.jpg", MakePngLikeBytes(), false, "Not an EXIF file"},
      {"scan.TIF", {'I', 'I', 42, 0, 8, 0, 0, 0}, true, "<none>"},
      {"scan.tiff", {'X', 'X', 42, 0, 8, 0, 0, 0}, false, "Not an EXIF file"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = Put(test.name, test.bytes);
    // One data object serves all rows, so a status left over from the row before would show. Path
    // and size are set for refused files too.
    EXPECT_EQ(data.ReadPhotoMetadata(path), test.result);
    EXPECT_EQ(data.statusText, test.status);
    EXPECT_EQ(data.sourcePath, path);
    EXPECT_EQ(data.sourceSize, static_cast<std::int64_t>(test.bytes.size()));
  }
}

TEST_F(ReadPhotoMetadataTest, FindsNothingWhereThereIsNoFile) {
  // A missing file and a folder leave the status empty, which tells them apart from a file that
  // exists but holds no EXIF data.
  for (const std::string& path : {folder / "missing.jpg", folder.path().string()}) {
    EXPECT_FALSE(data.ReadPhotoMetadata(path));
    EXPECT_EQ(data.statusText, "");
    EXPECT_EQ(data.sourcePath, "");
  }
}

TEST_F(ReadPhotoMetadataTest, AFileThatCannotBeOpenedIsAnIllegalConstruction) {
  const std::string path = Put("locked.jpg", JpegBuilder().Add(Exif()).Picture().Build());
  ::chmod(path.c_str(), 0);
  ::chmod(folder.path().c_str(), 0755);
  // Mode 0 does not keep the superuser out, so the read runs in a child process as an ordinary
  // user; mode 0755 on the folder lets that user reach the file. The child's memory is its own, so
  // the outcome comes back as text, with "0" for false.
  const ChildOutcome outcome = RunInChild({.asUser = true}, [&] {
    TimgData child(255);
    return std::to_string(child.ReadPhotoMetadata(path)) + " " + child.statusText;
  });
  EXPECT_EQ(outcome.report, "0 Illegal Exif construction");
}

TEST_F(ReadPhotoMetadataTest, ASecondReadForgetsTheFirst) {
  ASSERT_TRUE(data.ReadPhotoMetadata(Put("a.jpg", JpegBuilder().Add(Exif()).Add(Iptc()).Picture().Build())));
  // A comment alone is enough for success. Whatever the first file left behind must be gone, or
  // its EXIF and IPTC data would be taken for this photo's.
  ASSERT_TRUE(data.ReadPhotoMetadata(Put("b.jpg", JpegBuilder().Add(Comment("b")).Picture().Build())));
  EXPECT_EQ(data.exifSlot, nullptr);
  EXPECT_EQ(data.iptcSlot, nullptr);
  EXPECT_EQ(data.exifInfo, nullptr);
  EXPECT_EQ(data.iptcInfo, nullptr);
  EXPECT_EQ(SlotNumber(data, data.commentSlot), 1);
  EXPECT_EQ(data.sourcePath, folder / "b.jpg");
}

TEST_F(ReadPhotoMetadataTest, TakesATiffHeadAsItsExifData) {
  Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0xAB, 0xCD};
  ASSERT_TRUE(data.ReadPhotoMetadata(Put("scan.tif", tiff)));
  ASSERT_TRUE(data.exifInfo);
  EXPECT_TRUE(data.exifInfo->bigEndian);
  // The byte order from the TIFF header goes to the decoded info only; the owner's own flags keep
  // their defaults.
  EXPECT_FALSE(data.bigEndian);
  EXPECT_FALSE(data.tiffMode);
  EXPECT_EQ(data.slotsUsed, 1);
  EXPECT_EQ(SlotNumber(data, data.exifSlot), 1);
  // The section has a fixed size however short the file is. It starts after the 8-byte header, so
  // its first byte is the file's ninth, 0xAB.
  ASSERT_EQ(data.exifSlot->sectionBytes.size(), 256000u);
  EXPECT_EQ(data.exifSlot->sectionBytes[0], 0xAB);
  EXPECT_EQ(data.exifSlot->sectionBytes[1], 0xCD);
  EXPECT_EQ(data.exifSlot->sectionBytes[2], 0);  // zeros past the file's end
  EXPECT_EQ(data.exifInfo->dataBuffer, data.exifSlot->sectionBytes);
}

TEST(EndInd, ReadsBothByteOrdersAndFailsOutsideTheBuffer) {
  TimgData data(255);
  data.dataBuffer = {0x12, 0x34, 0x56, 0x78};
  // Bytes 1 and 2 are 0x34 and 0x56: 0x5634 with the low byte first, 0x3456 with the high byte
  // first.
  EXPECT_EQ(data.ReadWord(1), 0x5634);
  EXPECT_EQ(data.ReadLong(0), 0x78563412u);
  data.bigEndian = true;
  EXPECT_EQ(data.ReadWord(1), 0x3456);
  EXPECT_EQ(data.ReadLong(0), 0x12345678u);
  EXPECT_THROW(data.ReadWord(3), DecodingError);
  EXPECT_THROW(data.ReadLong(1), DecodingError);
  // Adding 4 to the largest 64-bit offset wraps round to 3, which would look like a place inside
  // the 4-byte buffer. The range check has to hold for such an offset as well.
  EXPECT_THROW(data.ReadLong(~std::uint64_t{0}), DecodingError);
}

}  // namespace
}  // namespace marquelle
