/*
 * Builds small TIFF blocks with chosen tags, wraps each in the EXIF section of a JPEG and checks
 * what the directory walk makes of it. A test fills a TiffBuilder, may bend single fields or
 * bytes, and usually hands it to Read, which runs the scan. The checks then compare the products
 * of one walk: the text listing, the stored entries and summary fields such as cameraMake.
 * Directories refer to each other by the order they were added in, so offsets in the expected
 * texts follow from the layout. For broken input, the result, statusText and diagnostic show how
 * far the damage reached.
 */
#include <gtest/gtest.h>

#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "support/jpeg_builder.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

// Reads a JPEG made of the EXIF section and a picture, as the photo metadata reader does.
struct Read {
  // The whole scan runs in the constructor, so a Read can be inspected as soon as it exists. The
  // default mask sets all eight low bits, among them 2 for the listing and 4 for the entries.
  explicit Read(const TiffBuilder& tiff, int buildMask = 255) : data(buildMask) {
    const Bytes jpeg = JpegBuilder().Add(tiff.ExifSection()).Picture({.width = 8, .height = 8}).Build();
    MemorySource stream(jpeg);
    result = data.ScanJpegSections(stream);
  }
  // exifInfo is dereferenced unchecked, here and in Listing, so Read suits only blocks that the
  // scanner accepts as EXIF.
  const TImageInfo& info() const { return *data.exifInfo; }
  std::string Listing() const {
    std::string text = data.exifInfo->listing;
    // A line break precedes each listed line, hence the leading bar in the expected texts.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "|");
    return text;
  }
  TimgData data;
  bool result = false;
};

constexpr std::uint16_t kMake = 0x010F, kImageWidth = 0x0100, kExifOffset = 0x8769, kInterop = 0xA005;

TEST(WalkDirectory, DecodesTheSameInBothByteOrders) {
  for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola}) {
    TiffBuilder tiff(order);
    tiff.Directory(
        {Short(kImageWidth, {640}), Ascii(kMake, "Canon"), Rational(0x011A, {{72, 1}}), Pointer(kExifOffset, 1)});
    tiff.Directory({Rational(0x829A, {{1, 125}}), Undefined(0x9000, "0220"), Short(0x9207, {3}), Long(0xA002, {1600})});
    const Read read(tiff);
    SCOPED_TRACE(order == ByteOrder::Intel ? "Intel" : "Motorola");
    EXPECT_TRUE(read.result);
    // Exif Offset = 62 is where the second directory starts: 8 bytes of TIFF header, 2 of entry
    // count, 4 entries of 12 bytes and 4 for the link to a next directory. In the listing the
    // pointer's line comes before the lines of the directory it leads to.
    EXPECT_EQ(read.Listing(),
              "|Image Width = 640|Make = Canon|XResolution = 72.00|Exif Offset = 62|Exposure Time = 1/125 sec"
              "|Exif Version = \"0220\"|Metering Mode = Spot|Exif Image Width = 1600");
    EXPECT_EQ(read.info().cameraMake, "Canon");
    // The listing puts quotes round this undefined value, while the summary field holds the bare
    // characters.
    EXPECT_EQ(read.info().exifVersion, "0220");
    EXPECT_EQ(read.info().imageWidth, 1600);  // the Exif directory's width comes later and wins
    ASSERT_EQ(read.info().entryCount, 8);
    // Nested entries before the pointer's own entry.
    EXPECT_EQ(read.info().entries[3].keyName, "ExposureTime");
    // Image Width, Make and XResolution take indexes 0 to 2 and the four nested tags 3 to 6, so
    // the pointer ends up at 7, unlike its place in the listing.
    EXPECT_EQ(read.info().entries[7].keyName, "ExifOffset");
    EXPECT_EQ(read.info().EntryText("make"), "Canon");
    // Compared exactly, so the number must come from the rational itself and not from rounded
    // text.
    EXPECT_EQ(read.info().EntryNumber("ExposureTime"), 1.0 / 125);
  }
}

TEST(WalkDirectory, ReadsAFirstDirectoryOffsetOfZeroAsEight) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(kMake, "Nikon")});
  // The directory still lies at offset 8, right behind the header; only the header's reference to
  // it is changed.
  tiff.FirstDirectoryOffset(0);
  EXPECT_EQ(Read(tiff).info().cameraMake, "Nikon");
}

TEST(WalkDirectory, WalksEachDirectoryOnce) {
  TiffBuilder selfPointing(ByteOrder::Intel);
  // The pointer leads back to offset 8, the directory being walked. It keeps its own line, but
  // Make is not listed a second time.
  selfPointing.Directory({Ascii(kMake, "Loop"), Pointer(kExifOffset, 0)});
  EXPECT_EQ(Read(selfPointing).Listing(), "|Make = Loop|Exif Offset = 8");

  TiffBuilder mutual(ByteOrder::Motorola);
  // Directory 0 leads to 1, 1 to 2, and 2 back to 1. The last pointer is recorded but not
  // followed, which gives 1 + 2 + 2 = 5 entries.
  mutual.Directory({Pointer(kExifOffset, 1)});
  mutual.Directory({Short(0x9207, {1}), Pointer(kInterop, 2)});
  mutual.Directory({Ascii(0x0001, "R98"), Pointer(kExifOffset, 1)});
  const Read read(mutual);
  EXPECT_EQ(read.info().entryCount, 5);
  EXPECT_EQ(read.Listing(),
            "|Exif Offset = 26|Metering Mode = Average|Interoperability Offset = 56"
            "|Interoperability Index = R98|Exif Offset = 26");
}

TEST(WalkDirectory, StopsAChainOfDirectoriesTooDeepToBeReal) {
  TiffBuilder tiff(ByteOrder::Intel);
  // No directory repeats here, so the rule of walking each one once can't end the chain; only a
  // limit on depth does. At 30 bytes a directory the 1500 take 45000 bytes, which still fits a
  // JPEG section with its 16-bit length.
  for (int index = 0; index < 1500; ++index) tiff.Directory({Short(0x9207, {1}), Pointer(kExifOffset, index + 1)});
  tiff.Directory({Ascii(kMake, "bottom")});
  const Read read(tiff);
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.info().cameraMake, "");
  // Sixteen entries share this name and the lookup gives the first. The codes are stored on the
  // way down, at 0 to 15, and the pointers on the way back up, at 16 to 31.
  EXPECT_EQ(read.info().FindEntry("MeteringMode"), 0);
  EXPECT_EQ(read.info().entryCount, 16 * 2);  // sixteen levels, each a code and its pointer
}

TEST(WalkDirectory, RefusesAnOversizedDirectoryButKeepsTheSection) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(kMake, "Big")});
  Bytes section = tiff.ExifSection();
  // The index skips the marker and length (4), "Exif" with its two zeros (6) and the TIFF header
  // (8), and so hits the low byte of the Intel-order count. 255 entries would need 3060 bytes.
  section[4 + 6 + 8] = 0xFF;  // entry count 0x00FF, far more than the section holds
  TimgData data(255);
  const Bytes jpeg = JpegBuilder().Add(section).Add(Comment("after")).Picture().Build();
  MemorySource stream(jpeg);
  EXPECT_TRUE(data.ScanJpegSections(stream));
  // The scan still succeeds because the section was captured; only its decoding is given up, and
  // the comment behind it is found as well.
  EXPECT_EQ(data.statusText, "Illegally sized directory");
  EXPECT_EQ(data.exifInfo->entryCount, 0);
  EXPECT_NE(data.commentSlot, nullptr);
}

TEST(WalkDirectory, LeavesNoTraceOfEmptyOrUntypedEntries) {
  TiffBuilder tiff(ByteOrder::Intel);
  // The four fields fail in different ways: a count of zero, format 0, format 13 just above the
  // TIFF formats 1 to 12, and a pointer with no count, which must not be followed to the Software
  // tag.
  Field noCount = Ascii(kMake, "x");
  noCount.count = 0;
  Field untyped = Short(0x0112, {1});
  untyped.format = 0;
  Field beyond = Short(0x0128, {2});
  beyond.format = 13;
  Field pointerWithoutCount = Pointer(kExifOffset, 1);
  pointerWithoutCount.count = 0;
  tiff.Directory({noCount, untyped, beyond, pointerWithoutCount});
  tiff.Directory({Ascii(0x0131, "never reached")});
  const Read read(tiff);
  EXPECT_TRUE(read.result);  // nothing decoded, but the section is captured
  EXPECT_EQ(read.Listing(), "");
  EXPECT_EQ(read.info().entryCount, 0);
}

TEST(WalkDirectory, RendersUserCommentsAndUnknownTags) {
  TiffBuilder tiff(ByteOrder::Motorola);
  // The length of 17 is given because the text holds zero bytes: 8 for the character code, 7 for "
  // Hello " and 2 at the end. Code, blanks and zeros are all gone from the rendered value.
  tiff.Directory({Undefined(0x9286, std::string_view("ASCII\0\0\0 Hello \0\0", 17)), Short(0x1234, {7})});
  const Read read(tiff);
  EXPECT_EQ(read.Listing(), "|User Comment = Hello|Unknown = 7");
  // The unknown tag gets a line in the listing but no entry, so only the comment counts.
  EXPECT_EQ(read.info().entryCount, 1);
  EXPECT_EQ(read.info().EntryText("UserComment"), "Hello");
}

TEST(WalkDirectory, SurvivesSubDirectoriesAndValuesOutsideTheData) {
  TiffBuilder tiff(ByteOrder::Intel);
  Field far = Pointer(kExifOffset, 0);
  // With pointsTo at -1 the offset set below stands as written, instead of being worked out from a
  // directory's index.
  far.pointsTo = -1;
  far.offset = 0x7FFFFFF0;
  // Eight bytes times 0xFFFFFFFF, cut to 32 bits, is 0xFFFFFFF8, or -8 when signed. A size held
  // that way would pass for a value of at most 4 bytes stored inline.
  Field huge = Rational(0x829A, {{1, 2}});
  huge.count = 0xFFFFFFFF;  // 32 GiB of rationals: neither inline nor read past the end
  tiff.Directory({Ascii(kMake, "Far"), huge, far, Pointer(0x8825, 1)});
  Field negative = Ascii(0x0002, "wherever");
  negative.offset = 0xFFFFFFF0;  // before the start of the data
  tiff.Directory({negative});
  const Read read(tiff);
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.info().cameraMake, "Far");
  // The entry is kept in its place after Make even though its value can't be read in full; its raw
  // bytes are bounded by the section's size.
  EXPECT_EQ(read.info().FindEntry("ExposureTime"), 1);
  EXPECT_LE(read.info().GetEntry("ExposureTime").rawBytes.size(), read.data.exifSlot->sectionBytes.size());
  EXPECT_GE(read.info().FindEntry("GPSLatitude"), 0);
}

TEST(WalkDirectory, BuildsWhatTheMaskAsks) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(kMake, "Mask"), Short(kImageWidth, {5})});
  const Read listingOnly(tiff, 2);
  EXPECT_EQ(listingOnly.Listing(), "|Make = Mask|Image Width = 5");
  EXPECT_EQ(listingOnly.info().entryCount, 0);
  const Read entriesOnly(tiff, 4);
  EXPECT_EQ(entriesOnly.Listing(), "");
  ASSERT_EQ(entriesOnly.info().entryCount, 2);
  // With mask 4 alone the entries are stored without rendered text, so code that needs valueText
  // must ask for more than this bit.
  EXPECT_EQ(entriesOnly.info().entries[0].valueText, "");
  EXPECT_EQ(entriesOnly.info().imageWidth, 5);  // summary fields whatever the mask
}

TEST(DecodeExifSection, TestsTheHeaderAndByteOrder) {
  TimgData data(255);
  // "XX" stands where "II" or "MM" belongs. The section still counts as EXIF by its first six
  // bytes, so the scan returns true with nothing decoded.
  const Bytes jpeg =
      JpegBuilder().Add(Section(kMarkerApp1, std::string("Exif\0\0XX*\0\x08\0\0\0", 14))).Picture().Build();
  MemorySource stream(jpeg);
  EXPECT_TRUE(data.ScanJpegSections(stream));
  EXPECT_EQ(data.statusText, "Invalid Exif alignment marker");
  EXPECT_EQ(data.exifInfo->entryCount, 0);

  // Only an APP1 that holds EXIF data is decoded as such; any other is carried unread.
  for (const Bytes& section : {Section(kMarkerApp1, "Exif"), Section(kMarkerApp1, "http://ns.adobe.com/xap/1.0/")}) {
    // The first section has the four letters but not the two zero bytes that must follow them. A
    // new TimgData for each case makes sure that a null exifInfo is not left from the one before.
    TimgData other(255);
    const Bytes photo = JpegBuilder().Add(section).Picture().Build();
    MemorySource source(photo);
    EXPECT_FALSE(other.ScanJpegSections(source));
    EXPECT_EQ(other.exifInfo, nullptr);
    EXPECT_EQ(other.sections.size(), 1u);
  }
}

// A value its hook cannot read (a Flash tag of two items, a Windows title stored as ASCII)
// costs that value its words only: it is shown as rendered, and every later tag is read.
TEST(WalkDirectory, GoesOnPastAValueItsHookCannotRead) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Short(0x9209, {0, 0}), Ascii(0x9C9B, "title"), Ascii(0x0131, "first"), Pointer(kExifOffset, 1)});
  tiff.Directory({Short(0x9207, {3}), Short(0x9209, {16, 1}), Short(0xA408, {2})});
  const Read read(tiff);
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.Listing(),
            "|Flash = 0, 0|Title = title|Software = first|Exif Offset = 62"
            "|Metering Mode = Spot|Flash = 16, 1|Contrast = Hard");
  EXPECT_EQ(read.info().EntryText("Contrast"), "Hard");
}

// Av is an APEX value: the f-number is 2^(Av/2).
TEST(WalkDirectory, ShowsApexAperturesAsFNumbers) {
  TiffBuilder tiff(ByteOrder::Motorola);
  // FNumber is a plain ratio, 28/10. The other two are converted: 2^(2.97/2) is 2.80 and 2^(3/2)
  // is 2.83, both shown as F2.8.
  tiff.Directory({Rational(0x829D, {{28, 10}}), Rational(0x9202, {{297, 100}}), Rational(0x9205, {{3, 1}})});
  EXPECT_EQ(Read(tiff).Listing(), "|FNumber = F2.8|Aperture Value = F2.8|Max Aperture Value = F2.8");
}

// The outcome text says what became of the read; the diagnostic says which read of the data
// failed, whether the failure ended the read or only a part of it.
TEST(WalkDirectory, KeepsTheFailingReadAsTheDiagnostic) {
  // Offsets in the diagnostics are 8 higher than those in the TIFF data, since the buffer starts
  // with the 2 length bytes and the 6 of the EXIF header: 0x1000 is 4096 and is reported as 4104.
  TiffBuilder firstFar(ByteOrder::Intel);
  firstFar.Directory({Ascii(kMake, "Far")});
  firstFar.FirstDirectoryOffset(0x1000);

  TiffBuilder exifFar(ByteOrder::Intel);
  Field far = Pointer(kExifOffset, 0);
  far.pointsTo = -1;
  far.offset = 0x7FFFFFF0;
  exifFar.Directory({Ascii(kMake, "Near"), far});

  // The note is 10 bytes long, 8 of header and 2 of entry count, so the first entry's tag would be
  // read at offset 10, exactly at the end.
  TiffBuilder noteCut(ByteOrder::Intel);
  const std::string note("\x05\0", 2);  // five entries, none there
  noteCut.Directory({Ascii(kMake, "OLYMPUS"), Pointer(kExifOffset, 1)});
  noteCut.Directory({Undefined(0x927C, std::string("OLYMP\0\x01\0", 8) + note)});

  TiffBuilder clean(ByteOrder::Intel);
  clean.Directory({Ascii(kMake, "Clean")});

  // The rows hold references to the builders above, which therefore have to live as long as the
  // table.
  const struct {
    const char* name;
    const TiffBuilder& tiff;
    bool result;
    std::string status, diagnostic;  // "@" stands for the section's size
  } cases[] = {
      {"the first directory outside the section", firstFar, false, "",
       "read of 2 bytes at offset 4104 outside a buffer of @"},
      {"the Exif directory outside the section", exifFar, true, "",
       "read of 2 bytes at offset 2147483640 outside a buffer of @"},
      {"a maker note cut short", noteCut, true, "Error Detected = read of 2 bytes at offset 10 outside a buffer of 10",
       "read of 2 bytes at offset 10 outside a buffer of 10"},
      {"nothing broken", clean, true, "", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Read read(test.tiff);
    std::string diagnostic = test.diagnostic;
    // The size is known only after the read, so it is filled in here. The maker note's row has no
    // "@", because its buffer is the note and not the section.
    if (const std::size_t at = diagnostic.find('@'); at != std::string::npos) {
      diagnostic.replace(at, 1, std::to_string(read.data.exifSlot->sectionBytes.size()));
    }
    EXPECT_EQ(read.result, test.result);
    EXPECT_EQ(read.data.statusText, test.status);
    EXPECT_EQ(read.data.diagnostic, diagnostic);
  }
}

TEST(WalkDirectory, DecodesGpsWithItsOwnTable) {
  TiffBuilder tiff(ByteOrder::Motorola);
  tiff.Directory({Pointer(0x8825, 1)});
  // 4038/100 is 40.38 minutes, shown as 40 minutes and 0.38 x 60 = 22.8, rounded to 23 seconds.
  // Tag 1 is the latitude reference here but the Interoperability Index in that directory, so the
  // table must go with the directory.
  tiff.Directory({Byte(0, {2, 2, 0, 0}), Ascii(1, "N"), Rational(2, {{35, 1}, {4038, 100}, {0, 1}}),
                  Rational(7, {{14, 1}, {5, 1}, {30, 1}})});
  const Read read(tiff);
  EXPECT_EQ(read.Listing(),
            "|GPSInfo = 26|GPSVersion ID = 2, 2, 0, 0|GPSLatitude Ref = N"
            "|GPSLatitude = 35 Degrees 40 Minutes 23 Seconds|GPSTime Stamp = 14:5:30");
  EXPECT_EQ(read.info().FindEntry("GPSVersionID"), -1);  // tag 0 is never kept
  EXPECT_GE(read.info().FindEntry("GPSLatitude"), 0);
}

}  // namespace
}  // namespace marquelle
