/*
 * Checks how a photo's orientation is read from its EXIF block and how pixels, sizes and
 * rectangles map between the stored grid and the upright picture. The reading tests build a JPEG
 * in memory, scan its sections into a TimgData and only then ask for the orientation, which falls
 * back to Normal when no usable value is found. The geometry tests share one 6 × 4 stored grid: a
 * table of corners pins down the direction of each mapping, and round trips over pixels and
 * rectangles then check that both directions agree.
 */
#include "stamp/orientation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "metadata/img_data.h"
#include "support/jpeg_builder.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

constexpr std::uint16_t kOrientation = 0x0112, kExifOffset = 0x8769;

// The orientation a photo with this EXIF block reads as.
Orientation ReadOrientation(const TiffBuilder& tiff) {
  // The scan has to come before the query, because PhotoOrientation works only from what data
  // holds.
  TimgData data(255);
  const Bytes jpeg = JpegBuilder().Add(tiff.ExifSection()).Picture({.width = 8, .height = 8}).Build();
  MemorySource stream(jpeg);
  data.ScanJpegSections(stream);
  return PhotoOrientation(data);
}

TEST(PhotoOrientation, ReadsTheFirstDirectorysValueAndTakesAnythingElseAsStored) {
  // Puts another entry ahead of the one under test, so a reader that looks only at a directory's
  // first entry fails. The tags also stay in ascending order, as TIFF requires.
  const auto field = [](Field value) { return std::vector<Field>{Ascii(0x010F, "Maker"), std::move(value)}; };
  // Byte, short and long values from 1 to 8 count; text and rational are refused even where they
  // spell 6. The value 2^32 - 2 becomes -2 in a signed 32-bit integer, so a check against the
  // upper limit alone would let it through. In the last row four shorts need 8 bytes, more than
  // the 4 that fit inside a TIFF entry, so the offset is followed and points far past the small
  // block.
  const struct {
    const char* what;
    ByteOrder order;
    std::vector<Field> fields;
    Orientation expected;
  } cases[] = {
      {"short 6", ByteOrder::Intel, field(Short(kOrientation, {6})), Orientation::Rotate90},
      {"short 8, Motorola", ByteOrder::Motorola, field(Short(kOrientation, {8})), Orientation::Rotate270},
      {"long 3", ByteOrder::Motorola, field(Long(kOrientation, {3})), Orientation::Rotate180},
      {"byte 5", ByteOrder::Intel, field(Byte(kOrientation, {5})), Orientation::MirrorHorizontalRotate270},
      {"two items, the first counts", ByteOrder::Intel, field(Short(kOrientation, {7, 1})),
       Orientation::MirrorHorizontalRotate90},
      {"no tag", ByteOrder::Intel, {Ascii(0x010F, "Maker")}, Orientation::Normal},
      {"0", ByteOrder::Intel, field(Short(kOrientation, {0})), Orientation::Normal},
      {"9", ByteOrder::Intel, field(Short(kOrientation, {9})), Orientation::Normal},
      {"65535", ByteOrder::Motorola, field(Short(kOrientation, {65535})), Orientation::Normal},
      {"long 2^32 - 2", ByteOrder::Intel, field(Long(kOrientation, {0xFFFFFFFE})), Orientation::Normal},
      {"text \"6\"", ByteOrder::Intel, field(Ascii(kOrientation, "6")), Orientation::Normal},
      {"rational 6/1", ByteOrder::Intel, field(Rational(kOrientation, {{6, 1}})), Orientation::Normal},
      {"no items", ByteOrder::Intel, field(Field{.tag = kOrientation, .format = 3, .items = {}, .count = 0}),
       Orientation::Normal},
      {"value outside the data", ByteOrder::Intel,
       field(Field{.tag = kOrientation, .format = 3, .items = {}, .count = 4, .offset = 0x7FFF0}), Orientation::Normal},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    TiffBuilder tiff(test.order);
    tiff.Directory(test.fields);
    EXPECT_EQ(ReadOrientation(tiff), test.expected);
  }
}

TEST(PhotoOrientation, IgnoresAnOrientationOutsideTheFirstDirectory) {
  TiffBuilder inExif(ByteOrder::Intel);
  inExif.Directory({Pointer(kExifOffset, 1)});
  inExif.Directory({Short(kOrientation, {6})});
  EXPECT_EQ(ReadOrientation(inExif), Orientation::Normal);

  // With 8 in the first directory and 3 in the one behind the pointer, a reader that let the later
  // value win would return Rotate180.
  TiffBuilder both(ByteOrder::Intel);
  both.Directory({Short(kOrientation, {8}), Pointer(kExifOffset, 1)});
  both.Directory({Short(kOrientation, {3})});
  EXPECT_EQ(ReadOrientation(both), Orientation::Rotate270);
}

TEST(PhotoOrientation, IsAsStoredForAPhotoWithoutExif) {
  TimgData data(255);
  const Bytes jpeg = JpegBuilder().Add(Comment("no EXIF")).Picture().Build();
  MemorySource stream(jpeg);
  data.ScanJpegSections(stream);
  // Makes sure the Normal below comes from having no EXIF at all, not from a block that lacks the
  // tag; ASSERT ends the test if that premise fails.
  ASSERT_EQ(data.exifInfo, nullptr);
  EXPECT_EQ(PhotoOrientation(data), Orientation::Normal);
}

TEST(OrientationText, UsesExiftoolsWords) {
  EXPECT_EQ(OrientationText(Orientation::Normal), "Horizontal (normal)");
  EXPECT_EQ(OrientationText(Orientation::Rotate90), "Rotate 90 CW");
  EXPECT_EQ(OrientationText(Orientation::MirrorHorizontalRotate270), "Mirror horizontal and rotate 270 CW");
  EXPECT_EQ(OrientationText(Orientation::Rotate270), "Rotate 270 CW");
}

// In the order of the tag values 1 to 8. The loops below cover only what is listed here.
constexpr Orientation kAll[] = {Orientation::Normal,
                                Orientation::MirrorHorizontal,
                                Orientation::Rotate180,
                                Orientation::MirrorVertical,
                                Orientation::MirrorHorizontalRotate270,
                                Orientation::Rotate90,
                                Orientation::MirrorHorizontalRotate90,
                                Orientation::Rotate270};

// A stored grid of 6 × 4 pixels: wide, so that a missed swap of the sides shows.
constexpr PixelSize kStored{6, 4};

// The stored corner pixels, by name.
PixelPoint StoredCorner(std::string_view name) {
  // The first letter picks the row and the second the column, so "BR" gives (5, 3). Anything other
  // than T or L counts as bottom or right.
  return {name[1] == 'L' ? 0 : kStored.width - 1, name[0] == 'T' ? 0 : kStored.height - 1};
}

// Which stored corner a viewer shows at each corner of the upright picture, from the EXIF
// definition of each value (which side of the shown picture the stored row 0 and column 0 are).
TEST(OrientationGeometry, ShowsEachStoredCornerWhereTheTagSays) {
  // Rotate90, for example, turns the stored left column into the top row, with its lower end at
  // the left: the shown top left is the stored "BL", (0, 3).
  const struct {
    Orientation orientation;
    const char* topLeft;
    const char* topRight;
    const char* bottomLeft;
    const char* bottomRight;
  } cases[] = {
      {Orientation::Normal, "TL", "TR", "BL", "BR"},
      {Orientation::MirrorHorizontal, "TR", "TL", "BR", "BL"},
      {Orientation::Rotate180, "BR", "BL", "TR", "TL"},
      {Orientation::MirrorVertical, "BL", "BR", "TL", "TR"},
      {Orientation::MirrorHorizontalRotate270, "TL", "BL", "TR", "BR"},
      {Orientation::Rotate90, "BL", "TL", "BR", "TR"},
      {Orientation::MirrorHorizontalRotate90, "BR", "TR", "BL", "TL"},
      {Orientation::Rotate270, "TR", "BR", "TL", "BL"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.orientation));
    const PixelSize shown = DisplayedSize(test.orientation, kStored);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. This line only shows that DisplayedSize and SwapsSides agree; the corner checks
    // below test the swap itself.
    EXPECT_EQ(shown, (SwapsSides(test.orientation) ? PixelSize{4, 6} : kStored));
    EXPECT_EQ(StoredSize(test.orientation, shown), kStored);
    const int right = shown.width - 1, bottom = shown.height - 1;
    EXPECT_EQ(StoredPixel(test.orientation, kStored, {0, 0}), StoredCorner(test.topLeft));
    EXPECT_EQ(StoredPixel(test.orientation, kStored, {right, 0}), StoredCorner(test.topRight));
    EXPECT_EQ(StoredPixel(test.orientation, kStored, {0, bottom}), StoredCorner(test.bottomLeft));
    EXPECT_EQ(StoredPixel(test.orientation, kStored, {right, bottom}), StoredCorner(test.bottomRight));
  }
}

TEST(OrientationGeometry, MapsEveryPixelOntoItsOwnStoredPixelAndBack) {
  for (const Orientation orientation : kAll) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const PixelSize shown = DisplayedSize(orientation, kStored);
    // Holds distinct stored pixels, so two shown pixels landing on the same one leave the set
    // short of 24. Together with the bounds check, a full count proves that the mapping is one to
    // one and leaves no stored pixel out.
    std::set<std::pair<int, int>> reached;
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        const PixelPoint stored = StoredPixel(orientation, kStored, {x, y});
        EXPECT_TRUE((Rect{0, 0, kStored.width, kStored.height}.Contains(stored.x, stored.y))) << x << "," << y;
        reached.insert({stored.x, stored.y});
        EXPECT_EQ(DisplayedPixel(orientation, kStored, stored), (PixelPoint{x, y}));
      }
    }
    EXPECT_EQ(reached.size(), std::size_t(kStored.width * kStored.height));
  }
}

// A rectangle maps onto the stored rectangle that holds exactly its pixels, so a stamp's box
// drawn in the stored grid covers what the upright box covers, and maps back unchanged.
TEST(OrientationGeometry, MapsARectangleOntoTheStoredPixelsItCovers) {
  // All four fit a 4 × 6 picture, but where the sides aren't swapped the picture is only 4 high
  // and two of them reach below it. The mapping must therefore not clip: Rotate180 takes {3, 5, 4,
  // 6} to {2, -2, 3, -1}.
  const Rect rectangles[] = {{1, 2, 3, 5}, {0, 0, 4, 1}, {3, 5, 4, 6}, {2, 2, 2, 4}};  // the last is empty
  for (const Orientation orientation : kAll) {
    for (const Rect& shown : rectangles) {
      SCOPED_TRACE(std::to_string(static_cast<int>(orientation)) + ": " + std::to_string(shown.Left) + "," +
                   std::to_string(shown.Top) + "," + std::to_string(shown.Right) + "," + std::to_string(shown.Bottom));
      // Right and Bottom are exclusive, so mapping the corners as if they were pixels would be off
      // by one. Rotate90 takes {1, 2, 3, 5} to {2, 1, 5, 3}: the top is 4 - 3 and the bottom 4 -
      // 1.
      const Rect stored = StoredRect(orientation, kStored, shown);
      EXPECT_EQ(DisplayedRect(orientation, kStored, stored), shown);
      EXPECT_EQ(stored.IsEmpty(), shown.IsEmpty());
      // Equal areas, along with the loop below finding each shown pixel inside, mean the stored
      // rectangle holds no extra pixels. The empty rectangle skips the loop and rests on the
      // checks up to here.
      EXPECT_EQ(std::int64_t{stored.Width()} * stored.Height(), std::int64_t{shown.Width()} * shown.Height());
      for (int y = shown.Top; y < shown.Bottom; ++y) {
        for (int x = shown.Left; x < shown.Right; ++x) {
          const PixelPoint pixel = StoredPixel(orientation, kStored, {x, y});
          EXPECT_TRUE(stored.Contains(pixel.x, pixel.y)) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace marquelle
