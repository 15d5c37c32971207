/*
 * Checks blending and frame drawing on small pictures whose result can be written out by hand.
 * Blend arithmetic is tested first on single RGB and grey pixels, then the area functions on whole
 * images and on a band of a taller picture. Rectangles are given as left, top, right, bottom, with
 * right and bottom outside the area.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>

namespace marquelle {
namespace {

// Fills row by row through Row, so it does not depend on rows lying next to each other in memory.
// The count is in bytes, hence the factor for the format.
RasterImage Filled(int width, int height, PixelFormat format, std::uint8_t value) {
  RasterImage image(width, height, format);
  for (int y = 0; y < height; ++y) std::fill_n(image.Row(y), width * BytesPerPixel(format), value);
  return image;
}

struct BlendCase {
  ColorRef source;
  int alpha;
  std::uint8_t target;
  ColorRef expected;  // on an RGB pixel (target, target, target)
  std::uint8_t expectedGrey;
};

// (S * A + D * (255 - A)) / 255 rounded to nearest, worked by hand.
const BlendCase kBlendCases[] = {
    {MakeColour(200, 0, 255), 127, 100, MakeColour(150, 50, 177),
     126},                                                        // 38200/255=149.8, 12800/255=50.2, 45185/255=177.2
    {MakeColour(0, 0, 0), 255, 77, MakeColour(0, 0, 0), 0},       // full strength replaces
    {MakeColour(9, 99, 199), 0, 77, MakeColour(77, 77, 77), 77},  // zero alpha keeps the target
    {MakeColour(255, 0, 0), 255, 10, MakeColour(255, 0, 0), 85},  // grey of pure red: 255/3
    {MakeColour(255, 255, 255), 1, 0, MakeColour(1, 1, 1), 1},    // 255/255 = 1
    {MakeColour(255, 255, 255), 128, 0, MakeColour(128, 128, 128), 128},
    {MakeColour(1, 0, 0), 179, 255, MakeColour(77, 76, 76), 76},  // (179+19380)/255=76.7, 19380/255=76
};

// For grey pixels the source colour is averaged first and then blended: (200 + 0 + 255) / 3 rounds
// to 152, and (152 * 127 + 100 * 128) / 255 = 125.9 gives 126.
TEST(ColourBlend, MatchesTheFormulaOnRgbAndGreyPixels) {
  for (const BlendCase& test : kBlendCases) {
    SCOPED_TRACE(testing::Message() << "source " << std::hex << test.source << std::dec << " alpha " << test.alpha
                                    << " target " << int(test.target));
    const ColourBlend blend(test.source, static_cast<std::uint8_t>(test.alpha));
    std::uint8_t rgb[3] = {test.target, test.target, test.target};
    blend.Apply(PixelFormat::Rgb24, rgb, 1);
    EXPECT_EQ(MakeColour(rgb[0], rgb[1], rgb[2]), test.expected);
    std::uint8_t grey = test.target;
    blend.Apply(PixelFormat::Grey8, &grey, 1);
    EXPECT_EQ(grey, test.expectedGrey);
  }
}

TEST(AlphaBlend, ClipsToThePictureAndIgnoresEmptyAreas) {
  RasterImage image = Filled(6, 4, PixelFormat::Rgb24, 0);
  // Columns -3 to 1 and rows -2 to 0 are asked for, which leaves columns 0 and 1 of row 0.
  AlphaBlend(image.View(), {-3, -2, 2, 1}, MakeColour(255, 255, 255), 255);  // sticks out top left
  AlphaBlend(image.View(), {4, 3, 9, 9}, MakeColour(10, 10, 10), 255);       // sticks out bottom right
  AlphaBlend(image.View(), {1, 1, 1, 4}, MakeColour(99, 99, 99), 255);       // width 0
  AlphaBlend(image.View(), {3, 2, 1, 3}, MakeColour(99, 99, 99), 255);       // negative width
  const char* expected[] = {
      "WW....",
      "......",
      "......",
      "....dd",
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const ColorRef want = expected[y][x] == 'W'   ? MakeColour(255, 255, 255)
                            : expected[y][x] == 'd' ? MakeColour(10, 10, 10)
                                                    : 0;
      EXPECT_EQ(GetPixel(image.View(), x, y), want) << x << "," << y;
    }
  }
}

TEST(AlphaBlend, WorksOnABandInPictureCoordinates) {
  RasterImage band = Filled(4, 2, PixelFormat::Grey8, 0);
  RasterView view = band.View();
  view.top = 10;  // this band holds rows 10 and 11 of a taller picture
  // Covers picture rows 9 and 10. Row 9 lies above the band and is cut off, row 10 is its first
  // row, and row 11 is already outside the rectangle. The grey is (30 + 60 + 90) / 3 = 60.
  AlphaBlend(view, {0, 9, 2, 11}, MakeColour(30, 60, 90), 255);
  EXPECT_EQ(GetPixel(view, 0, 10), MakeColour(60, 60, 60));
  EXPECT_EQ(GetPixel(view, 1, 10), MakeColour(60, 60, 60));
  EXPECT_EQ(GetPixel(view, 2, 10), 0u);
  EXPECT_EQ(GetPixel(view, 0, 11), 0u);
}

TEST(FrameRect, DrawsTheInsideEdgeAtFullStrength) {
  RasterImage image = Filled(5, 5, PixelFormat::Rgb24, 0);
  // The frame runs through columns 1 to 4 and rows 1 to 3, so its right edge is column 4 and not
  // 5. The two pixels inside keep their old value.
  FrameRect(image.View(), {1, 1, 5, 4}, MakeColour(7, 8, 9));
  const char* expected[] = {
      ".....", ".####", ".#..#", ".####", ".....",
  };
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(GetPixel(image.View(), x, y), expected[y][x] == '#' ? MakeColour(7, 8, 9) : 0u) << x << "," << y;
    }
  }
  RasterImage untouched = image;
  FrameRect(image.View(), {2, 2, 2, 4}, MakeColour(1, 1, 1));  // empty: nothing
  EXPECT_EQ(image, untouched);
}

}  // namespace
}  // namespace marquelle
