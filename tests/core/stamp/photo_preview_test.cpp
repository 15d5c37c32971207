/*
 * Checks what a PhotoPreview shows of a JPEG file: its size inside a square, its orientation, the
 * stamp drawn on it, and the error raised for a file it cannot show. The tests build a JPEG in
 * memory, splice in an EXIF section where one is needed, write the bytes to a temporary folder and
 * open the preview on that path. Results are then judged by their pixels. Photo colours have been
 * through JPEG coding and a reduction, so they are compared with a tolerance, while the stamp is
 * painted on the decoded picture and can be looked for by its exact colour.
 */
#include "stamp/photo_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "platform/files.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_fixtures.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using testing::Bytes;
using testing::MakeJpeg;
using testing::TemporaryFolder;
using testing::WriteFile;

// The expected sizes below depend on this side: a 1200 x 800 photo is scaled by 329 / 1200, and
// 800 * 329 / 1200 = 219.3 gives 219 rows.
constexpr int kSquare = 329;
constexpr ColorRef kRed = MakeColour(255, 0, 0);
constexpr ColorRef kBlue = MakeColour(0, 0, 255);
constexpr ColorRef kGreen = MakeColour(0, 255, 0);

// `picture` encoded, with an EXIF block giving `orientation` right after the start of image
// (0: no EXIF block).
Bytes PhotoOf(RasterImage& picture, int orientation = 0) {
  MemorySink sink;
  EncodeJpeg(picture, sink);
  Bytes jpeg = sink.bytes();
  if (orientation != 0) {
    testing::TiffBuilder tiff(testing::ByteOrder::Intel);
    // 0x0112 is the TIFF Orientation tag, which EXIF stores as a single SHORT.
    tiff.Directory({testing::Short(0x0112, {static_cast<std::uint64_t>(orientation)})});
    const Bytes exif = tiff.ExifSection();
    // The first two bytes are the start-of-image marker, which has to stay in front, so the
    // section goes in at offset 2.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  }
  return jpeg;
}

// A stored grid whose left half is red and right half blue.
Bytes HalvesPhoto(int width, int height, int orientation) {
  RasterImage picture(width, height, PixelFormat::Rgb24);
  FillRect(picture.View(), {0, 0, width / 2, height}, kRed);
  FillRect(picture.View(), {width / 2, 0, width, height}, kBlue);
  return PhotoOf(picture, orientation);
}

// Compares channel by channel, because JPEG coding and the reduction both shift a pure colour by
// some levels.
bool Near(ColorRef colour, ColorRef wanted, int tolerance = 40) {
  return std::abs(RedOf(colour) - RedOf(wanted)) <= tolerance &&
         std::abs(GreenOf(colour) - GreenOf(wanted)) <= tolerance &&
         std::abs(BlueOf(colour) - BlueOf(wanted)) <= tolerance;
}

// The mean of every channel of a picture, grey widened to three.
std::array<double, 3> Mean(RasterImage& picture) {
  std::array<double, 3> sums{};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const ColorRef colour = GetPixel(picture.View(), x, y);
      sums[0] += RedOf(colour), sums[1] += GreenOf(colour), sums[2] += BlueOf(colour);
    }
  }
  // The cast makes the pixel count a double before the multiplication, so the division keeps its
  // fraction. A picture without pixels would divide zero by zero.
  for (double& sum : sums) sum /= double(picture.width()) * picture.height();
  return sums;
}

// The smallest rectangle holding every pixel of exactly `colour`.
Rect Bounds(RasterImage& picture, ColorRef colour) {
  // Starts inside out, so that the first match sets all four sides. If no pixel matches, this
  // inverted rectangle is what the caller gets. Right and Bottom are exclusive, hence the + 1
  // below.
  Rect bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (GetPixel(picture.View(), x, y) != colour) continue;
      bounds = {std::min(bounds.Left, x), std::min(bounds.Top, y), std::max(bounds.Right, x + 1),
                std::max(bounds.Bottom, y + 1)};
    }
  }
  return bounds;
}

// GoogleTest builds a new fixture for each test, so each has a folder of its own. Within one test,
// Put under the same name writes to the same path again, as the loops below do with the default
// name.
class PhotoPreviewTest : public ::testing::Test {
 protected:
  std::string Put(const Bytes& bytes, const std::string& name = "photo.jpg") {
    const std::string path = folder / name;
    WriteFile(path, bytes);
    return path;
  }

  TemporaryFolder folder;
};

TEST_F(PhotoPreviewTest, FitsThePictureInsideTheSquareKeepingItsAspectAndItsColours) {
  // The longer side becomes 329 and the other follows: 600 x 1000 gives 197.4, so 197, and 400 x
  // 100 gives 82.25, so 82. The one-column photo would come to 0.3 pixels wide and is held at 1.
  const struct {
    const char* what;
    testing::PhotoShape shape;
    PixelSize fitted;
  } cases[] = {
      {"landscape", {.width = 1200, .height = 800}, {329, 219}},
      {"portrait", {.width = 600, .height = 1000}, {197, 329}},
      {"grey, wide", {.width = 400, .height = 100, .components = 1}, {329, 82}},
      {"progressive, square", {.width = 500, .height = 500, .progressive = true}, {329, 329}},
      {"one column", {.width = 1, .height = 1000}, {1, 329}},
      {"smaller than the square: never enlarged", {.width = 64, .height = 48}, {64, 48}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Bytes jpeg = MakeJpeg(test.shape);
    const PhotoPreview preview(Put(jpeg), kSquare);
    RasterImage picture = preview.StampedPicture({});
    EXPECT_EQ((PixelSize{picture.width(), picture.height()}), test.fitted);

    // An average of the whole photo: the reduced picture's colours are the photo's.
    MemorySource source(jpeg);
    RasterImage full = DecodeJpeg(source, kPhotoMemoryLimit);
    const auto reduced = Mean(picture), whole = Mean(full);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(reduced[channel], whole[channel], 3.0) << channel;

    // Centred on the ground, which shows only where the picture leaves room.
    RasterImage shown = preview.Render({});
    // These must stop the test, since the pixels read next are addressed on the assumption of a
    // full square.
    ASSERT_EQ(shown.width(), kSquare);
    ASSERT_EQ(shown.height(), kSquare);
    // For the landscape case the picture is 329 x 219, so left is 0 and top is (329 - 219) / 2 =
    // 55.
    const int left = (kSquare - picture.width()) / 2, top = (kSquare - picture.height()) / 2;
    EXPECT_EQ(GetPixel(shown.View(), left + picture.width() / 2, top + picture.height() / 2),
              GetPixel(picture.View(), picture.width() / 2, picture.height() / 2));
    EXPECT_EQ(GetPixel(shown.View(), left, top), GetPixel(picture.View(), 0, 0));
    // Compares two truths: the corner has the ground colour exactly when there is a gap on the
    // left or at the top. The 500 x 500 photo fills the square, so there the corner must not be
    // ground.
    EXPECT_EQ(GetPixel(shown.View(), 0, 0) == kPreviewGround, left > 0 || top > 0);
  }
}

TEST_F(PhotoPreviewTest, TurnsThePictureUprightByItsOrientationUnlessTheSettingsIgnoreIt) {
  // The stored grid is red on its left, blue on its right; where a viewer shows the red half:
  const struct {
    int orientation;
    bool ignore;
    const char* redSide;
  } cases[] = {
      {0, false, "left"},  {1, false, "left"},  {6, false, "top"}, {8, false, "bottom"},
      {3, false, "right"}, {2, false, "right"}, {6, true, "left"}, {5, false, "top"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.orientation) + (test.ignore ? ", ignored" : ""));
    const PhotoPreview preview(Put(HalvesPhoto(480, 320, test.orientation)), kSquare);
    StampSettings settings;
    settings.IgnoreOrientation = test.ignore;
    RasterImage picture = preview.StampedPicture(settings);
    // True when the turn swaps the sides: 480 x 320 is then shown as 320 x 480 and fits as 219 x
    // 329.
    const bool upright = std::string(test.redSide) == "top" || std::string(test.redSide) == "bottom";
    ASSERT_EQ((PixelSize{picture.width(), picture.height()}), (upright ? PixelSize{219, 329} : PixelSize{329, 219}));
    const int w = picture.width(), h = picture.height();
    // Each sample sits in the middle of its half, away from the line where red and blue mix. With
    // red on the left, the top and bottom samples fall on that line, which is why only the red
    // side and its opposite are checked.
    const std::pair<const char*, PixelPoint> halves[] = {{"left", {w / 4, h / 2}},
                                                         {"right", {3 * w / 4, h / 2}},
                                                         {"top", {w / 2, h / 4}},
                                                         {"bottom", {w / 2, 3 * h / 4}}};
    const auto opposite = [](const std::string& side) {
      return side == "left" ? "right" : side == "right" ? "left" : side == "top" ? "bottom" : "top";
    };
    for (const auto& [side, point] : halves) {
      const ColorRef colour = GetPixel(picture.View(), point.x, point.y);
      if (side == std::string(test.redSide)) {
        EXPECT_TRUE(Near(colour, kRed)) << side << " " << std::hex << colour;
      }
      if (side == std::string(opposite(test.redSide))) {
        EXPECT_TRUE(Near(colour, kBlue)) << side << " " << std::hex << colour;
      }
    }
  }
}

// The stamp on the preview is the stamp of the full photo made small: its rectangle is the full
// photo's rectangle times the preview's scale, whether the font counts pixels or a percentage.
TEST_F(PhotoPreviewTest, DrawsTheStampAtTheProportionItHasOnTheFullPhoto) {
  RasterImage grey(1200, 800, PixelFormat::Rgb24);
  FillRect(grey.View(), {0, 0, 1200, 800}, MakeColour(90, 90, 90));
  const std::string path = Put(PhotoOf(grey, 8));  // shown 800 x 1200
  const PhotoPreview preview(path, kSquare);

  StampSettings base;
  base.Text = "Marquelle 2026";
  base.Font.SetFaceName("DejaVu Sans");
  base.Font.Color = kGreen;
  // A box in the text's own green fills the whole text rectangle, so Bounds finds that rectangle
  // and not just the extent of the glyphs.
  base.Back = 1;
  base.BackCol = kGreen;
  StampSettings pixels = base;
  pixels.Font.lfHeight = -80;
  pixels.Margin = {40, PictureLength::Unit::Pixels};
  StampSettings percent = base;
  // 6 % of the shown photo's shorter side, 800, is 48 pixels. The preview takes its percentage
  // from its own shorter side, 219.
  percent.SizePercent = 6;
  percent.Pos = StampPosition::MiddleCentre;
  StampSettings custom = base;
  custom.Font.lfHeight = -60;
  custom.Pos = StampPosition::Custom;
  custom.CustomLeft = 10;
  custom.CustomTop = 70;
  const std::pair<const char*, StampSettings> cases[] = {
      {"pixel font, bottom right, pixel margin", pixels},
      {"percent of the shorter side, middle", percent},
      {"custom place", custom},
  };
  for (const auto& [what, settings] : cases) {
    SCOPED_TRACE(what);
    // The plan is given the stored size, 1200 x 800, and the orientation, but its rectangle is in
    // shown coordinates, 800 x 1200. With the 40 pixel margin its right side is at 760, which the
    // preview should show near 760 * 329 / 1200 = 208.4.
    const Rect full = StampPlan(settings, 1200, 800, Orientation::Rotate270).textRect();
    const double scale = preview.Scale();
    EXPECT_NEAR(scale, 329.0 / 1200, 1e-9);
    RasterImage picture = preview.StampedPicture(settings);
    const Rect drawn = Bounds(picture, kGreen);
    // Glyphs rounded to whole pixels at the small size make the text a little wider or narrower.
    const double across = 2 + 0.05 * full.Width() * scale, down = 2 + 0.05 * full.Height() * scale;
    EXPECT_NEAR(drawn.Left, full.Left * scale, across);
    EXPECT_NEAR(drawn.Right, full.Right * scale, across);
    EXPECT_NEAR(drawn.Top, full.Top * scale, down);
    EXPECT_NEAR(drawn.Bottom, full.Bottom * scale, down);
  }
}

// With fields filled, the preview shows the text this photo would get; the sample, the names.
TEST_F(PhotoPreviewTest, FillsTheFieldsFromThePhoto) {
  RasterImage grey(600, 400, PixelFormat::Rgb24);
  FillRect(grey.View(), {0, 0, 600, 400}, MakeColour(90, 90, 90));
  Bytes photo = PhotoOf(grey);
  testing::TiffBuilder tiff(testing::ByteOrder::Intel);
  // 0x013B is the TIFF Artist tag. PhotoOf writes only an orientation, so this section is inserted
  // by hand in the same place.
  tiff.Directory({testing::Ascii(0x013B, "Ann Example")});
  const Bytes exif = tiff.ExifSection();
  photo.insert(photo.begin() + 2, exif.begin(), exif.end());
  const PhotoPreview preview(Put(photo, "IMG_7.jpg"), kSquare);

  StampSettings settings;
  settings.Font.SetFaceName("DejaVu Sans");
  settings.Font.lfHeight = -60;
  settings.Font.Color = kGreen;
  settings.Text = "{Artist} {FileName}";
  settings.FillFields = true;
  StampSettings filled = settings;
  filled.Text = "Ann Example IMG_7.jpg";
  filled.FillFields = false;
  StampSettings typed = settings;
  typed.FillFields = false;
  // Copies out three bytes for each pixel, row by row, so two stamped pictures can be compared as
  // plain vectors.
  const auto pixels = [&](const StampSettings& stamp) {
    const RasterImage picture = preview.StampedPicture(stamp);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.height(); ++y)
      bytes.insert(bytes.end(), picture.Row(y), picture.Row(y) + picture.width() * 3);
    return bytes;
  };
  EXPECT_EQ(pixels(settings), pixels(filled));
  // Guards the check above: if fields were left as typed, or no text were drawn, both comparisons
  // would see equal pictures.
  EXPECT_NE(pixels(settings), pixels(typed));
}

TEST_F(PhotoPreviewTest, APhotoThatCannotBeShownRaisesTheReadsError) {
  const std::string missing = folder / "missing.jpg";
  // Only the type of `kind` matters: decltype turns it into the exception to expect, and its
  // contents are not looked at. The expected type is caught first, so that the handler for
  // std::exception reports just the others.
  const auto raises = [](const std::string& path, auto kind) {
    try {
      const PhotoPreview preview(path, kSquare);
      ADD_FAILURE() << "no error";
    } catch (const decltype(kind)&) {
    } catch (const std::exception& error) {
      ADD_FAILURE() << "another error: " << error.what();
    }
  };
  raises(missing, FileError("", "", 0));
  // The name ends in .jpg but the bytes do not start as a JPEG does, so the error has to come from
  // the content.
  raises(Put(testing::MakePngLikeBytes(), "png.jpg"), JpegError(0, ""));
  raises(Put({kMarkerPrefix, kMarkerStartOfImage}, "start.jpg"), JpegError(0, ""));
  // Four components are valid in a JPEG, so this is reported as a picture that is not supported
  // and not as a damaged file.
  raises(Put(MakeJpeg({.width = 40, .height = 30, .components = 4}), "cmyk.jpg"), UnsupportedPictureError(""));
}

}  // namespace
}  // namespace marquelle
