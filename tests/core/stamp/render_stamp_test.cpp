/*
 * Checks how a stamp is measured, placed and blended into a picture. Tables pin down the rounding
 * and placement rules with worked numbers. A slow reference renderer then gives the pixels that
 * StampPlan must match when it is applied in bands, and the plan's own upright result serves as
 * the yardstick for the eight EXIF orientations. The remaining tests look at single effects, such
 * as opacity, borders, special text colours and overhanging text. Most pictures come from Scene,
 * which returns the same pixels for the same size and format, so a second call gives an untouched
 * copy to compare with.
 */
#include "stamp/render_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace marquelle {
namespace {

// The renderer written out pixel by pixel, with a layer the size of the picture: what the
// StampPlan's band-wise shortcuts must reproduce exactly.
void RenderPixelByPixel(const RasterView& target, int width, int height, const StampSettings& settings) {
  RasterImage layer(width, height, PixelFormat::Rgb24);
  // Text goes on a layer of its own, filled with the key colour, so that the loop further down can
  // tell glyph pixels from ground by comparing colours.
  FillRect(layer.View(), {0, 0, width, height}, kLayerKeyColour);
  const Font font(settings.Font);
  const int textWidth = GetTextExtentPoint32A(font, settings.Text).cx;
  // The line height is measured on a fixed letter and not on the text, so an empty text still has
  // a box with a height.
  const int lineHeight = GetTextExtentPoint32A(font, "a").cy;
  const Rect rect = TextRectangle(settings, width, height, textWidth, lineHeight);
  if (settings.Back == 1) {
    // The setting is an opacity and TransparencyLevel runs the other way: 50 % gives level 128, so
    // the box is blended with alpha 127. The box comes first, because the text and then the border
    // are drawn over it.
    AlphaBlend(target, rect, settings.BackCol, static_cast<std::uint8_t>(255 - TransparencyLevel(settings.OpacBack)));
  }
  DrawTextExA(layer.View(), font, settings.Text, rect, DT_WORDBREAK | DT_NOPREFIX, settings.Font.Color,
              kLayerKeyColour);
  const auto textAlpha = static_cast<std::uint8_t>(255 - TransparencyLevel(settings.OpacText));
  // Smooth edges are used only for a plain colour. The key colour, and a colour with anything in
  // its top byte such as 0x80000008, go through the layer comparison below even when Smooth is
  // set.
  if (settings.Smooth && settings.Font.Color != kLayerKeyColour && settings.Font.Color >> 24 == 0) {
    // Each pixel by its coverage, the alpha scaled to the nearest step.
    const TextMask coverage =
        RasterizeText(font, settings.Text, rect, DT_WORDBREAK | DT_NOPREFIX, {0, 0, width, height}, GlyphEdges::Smooth);
    for (int y = coverage.area.Top; y < coverage.area.Bottom; ++y) {
      for (int x = coverage.area.Left; x < coverage.area.Right; ++x) {
        const int covered = coverage.Row(y)[x - coverage.area.Left];
        // Adding 127 before dividing by 255 rounds to the nearest step. With a text alpha of 179
        // and a coverage of 128, 179 * 128 = 22912, and (22912 + 127) / 255 gives 90.
        const auto alpha = static_cast<std::uint8_t>((textAlpha * covered + 127) / 255);
        if (covered != 0) AlphaBlend(target, {x, y, x + 1, y + 1}, settings.Font.Color, alpha);
      }
    }
  } else {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // When the text has the key colour, the untouched ground of the layer matches as well, so
        // the blend covers the whole picture. A colour with a top byte matches no pixel, so no
        // text appears.
        if (GetPixel(layer.View(), x, y) == settings.Font.Color) {
          AlphaBlend(target, {x, y, x + 1, y + 1}, settings.Font.Color, textAlpha);
        }
      }
    }
  }
  if (settings.Bor == 1) {
    FrameRect(target, rect, settings.BorCol);
    // Here the level is used as the alpha without subtracting it from 255, so the border's opacity
    // runs backwards: 100 gives alpha 0 and only the frame shows, 0 gives alpha 255 and solid
    // bars.
    const auto barAlpha = static_cast<std::uint8_t>(TransparencyLevel(settings.OpacBor));
    // The four bars overlap in the 4 x 4 corners, which are therefore blended twice. A shortcut
    // that blended each border pixel once would differ there.
    AlphaBlend(target, RectOfSize(rect.Left, rect.Top, rect.Width(), 4), settings.BorCol, barAlpha);
    AlphaBlend(target, RectOfSize(rect.Left, rect.Top, 4, rect.Height()), settings.BorCol, barAlpha);
    AlphaBlend(target, RectOfSize(rect.Right - 4, rect.Top, 4, rect.Height()), settings.BorCol, barAlpha);
    AlphaBlend(target, RectOfSize(rect.Left, rect.Bottom - 4, rect.Width(), 4), settings.BorCol, barAlpha);
  }
}

// A picture with a different value in every pixel and channel, so no blend hides in a flat area.
RasterImage Scene(int width, int height, PixelFormat format) {
  RasterImage image(width, height, format);
  for (int y = 0; y < height; ++y) {
    // `i` counts bytes and not pixels, so neighbouring channels differ by 7 and neighbouring rows
    // by 13, wrapping at 256. The second pixel of the top row is 21, 28, 35 in colour.
    for (int i = 0; i < width * BytesPerPixel(format); ++i) image.Row(y)[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
  }
  return image;
}

StampSettings Stamp(std::string text) {
  StampSettings settings;
  settings.Text = std::move(text);
  settings.Font.lfHeight = -16;
  settings.Font.Color = MakeColour(250, 240, 20);
  // Gives a text alpha of 179, so text pixels keep part of the ground and a wrong blend shows up.
  settings.OpacText = 70;
  return settings;
}

TEST(TransparencyLevel, RoundsHalvesToEven) {
  // At 10 % the exact value is 229.5, which goes up to 230, while 30 % is 178.5 and goes down to
  // 178. Percentages outside 0 to 100 are held at the ends, so -5 acts as 0 and 150 as 100.
  const std::pair<int, int> cases[] = {
      {100, 0}, {0, 255}, {10, 230}, {30, 178}, {50, 128}, {70, 76}, {90, 26},  // the halves
      {1, 252}, {99, 3},  {33, 171}, {-5, 255}, {150, 0},                       // and the rest
  };
  for (const auto& [percent, level] : cases) EXPECT_EQ(TransparencyLevel(percent), level) << percent;
  // The text alphas that follow from them.
  const std::pair<int, int> textAlphas[] = {{50, 127}, {30, 77}, {70, 179}, {10, 25}, {90, 229}};
  for (const auto& [percent, alpha] : textAlphas) EXPECT_EQ(255 - TransparencyLevel(percent), alpha) << percent;
}

// Exact halves going to even would not be enough here: 28.5 would give 28 and 31.5 would give 32,
// where 29 and 31 are wanted. The last bits of the product decide, so rewriting the calculation in
// another order or precision can break these cases.
TEST(CustomOffset, RoundsTheExtendedPrecisionProduct) {
  const struct {
    int percent, size, offset;
  } cases[] = {
      {50, 329, 164},  // 164.5 in extended precision lands on the tie: even
      {95, 30, 29},    // a hair above 28.5
      {75, 42, 31},    // a hair below 31.5
      {0, 329, 0},    {100, 329, 329}, {99, 100, 99}, {50, 3, 2}, {33, 1000, 330},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(CustomOffset(test.percent, test.size), test.offset) << test.percent << "% of " << test.size;
  }
}

TEST(TextRectangle, PlacesTheTextByPosition) {
  using Unit = PictureLength::Unit;
  // The text is 100 x 20 in a 329 x 329 picture. Flush right with a margin of 6, the left side is
  // 329 - 6 - 100 = 223. A centred one takes half the picture in whole pixels, 164, less half the
  // text. A custom place of 50 and 10 % starts at 164 and 33, the offsets CustomOffset gives.
  const struct {
    StampPosition position;
    int customLeft, customTop;
    PictureLength margin;
    Rect expected;
  } cases[] = {
      {StampPosition::BottomLeft, 0, 0, {}, {0, 309, 100, 329}},
      {StampPosition::BottomRight, 0, 0, {}, {229, 309, 329, 329}},
      {StampPosition::BottomCentre, 0, 0, {}, {114, 309, 214, 329}},  // 164 - 50
      {StampPosition::Custom, 50, 10, {}, {164, 33, 264, 53}},
      {StampPosition::Custom, 0, 100, {}, {0, 329, 100, 349}},        // top on the bottom edge: all outside
      {static_cast<StampPosition>(99), 50, 50, {}, {0, 0, 100, 20}},  // no known position: top left
      // The nine places, 6 pixels in from the edges they are flush with; a centred side has none.
      {StampPosition::TopLeft, 0, 0, {6}, {6, 6, 106, 26}},
      {StampPosition::TopCentre, 0, 0, {6}, {114, 6, 214, 26}},
      {StampPosition::TopRight, 0, 0, {6}, {223, 6, 323, 26}},
      {StampPosition::MiddleLeft, 0, 0, {6}, {6, 154, 106, 174}},  // 164 - 10
      {StampPosition::MiddleCentre, 0, 0, {6}, {114, 154, 214, 174}},
      {StampPosition::MiddleRight, 0, 0, {6}, {223, 154, 323, 174}},
      {StampPosition::BottomLeft, 0, 0, {6}, {6, 303, 106, 323}},
      {StampPosition::BottomCentre, 0, 0, {6}, {114, 303, 214, 323}},
      {StampPosition::BottomRight, 0, 0, {6}, {223, 303, 323, 323}},
      {StampPosition::TopLeft, 0, 0, {}, {0, 0, 100, 20}},
      {StampPosition::MiddleRight, 0, 0, {}, {229, 154, 329, 174}},
      // 2 % of 329 is 6.58: 7 pixels.
      {StampPosition::TopRight, 0, 0, {2, Unit::PercentOfShorterSide}, {222, 7, 322, 27}},
      // The custom corner is where the user put it, margin or not.
      {StampPosition::Custom, 50, 10, {6}, {164, 33, 264, 53}},
  };
  for (const auto& test : cases) {
    StampSettings settings;
    settings.Pos = test.position;
    settings.CustomLeft = test.customLeft;
    settings.CustomTop = test.customTop;
    settings.Margin = test.margin;
    EXPECT_EQ(TextRectangle(settings, 329, 329, 100, 20), test.expected)
        << static_cast<int>(test.position) << ", margin " << test.margin.value;
  }
  // The rectangle is not pulled back into the picture: 50 - 80 = -30, so a text that is too wide
  // loses its start and keeps its end.
  StampSettings right;
  EXPECT_EQ(TextRectangle(right, 50, 40, 80, 10).Left, -30);  // wider than the picture
}

TEST(PictureLength, TakesAPercentageOfTheShorterSideToTheNearestPixel) {
  using Unit = PictureLength::Unit;
  // 5 % of a 480 pixel side is 24, whichever way the picture lies. The last row takes the largest
  // side a JPEG can have, so the product of percentage and size must not overflow.
  const struct {
    PictureLength length;
    int width, height, pixels;
  } cases[] = {
      {{12, Unit::Pixels}, 640, 480, 12},
      {{5, Unit::PercentOfShorterSide}, 640, 480, 24},
      {{5, Unit::PercentOfShorterSide}, 480, 640, 24},  // portrait: the same look
      {{5, Unit::PercentOfShorterSide}, 6000, 4000, 200},
      {{5, Unit::PercentOfShorterSide}, 330, 900, 17},  // 16.5: halves up
      {{5, Unit::PercentOfShorterSide}, 329, 900, 16},  // 16.45
      {{0, Unit::PercentOfShorterSide}, 640, 480, 0},
      {{100, Unit::PercentOfShorterSide}, 65535, 65535, 65535},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(test.length.InPixels(test.width, test.height), test.pixels)
        << test.length.value << " on " << test.width << "x" << test.height;
  }
}

// The nine places on a drawn picture, each rule checked on the pixels the stamp changed rather
// than on the rectangle the code computed: the box's gaps to the picture's edges.
TEST(RenderStamp, PutsTheStampAtEachOfTheNinePlacesWithItsMargin) {
  using Unit = PictureLength::Unit;
  // The sides differ, so a percentage taken from the wrong one gives 15 pixels where 9 are
  // expected.
  const int width = 150, height = 90;
  const ColorRef ground = MakeColour(90, 90, 90);
  const struct {
    PictureLength margin;
    int pixels;
  } margins[] = {{{0}, 0}, {{7}, 7}, {{10, Unit::PercentOfShorterSide}, 9}};  // 10 % of 90, not of 150
  const struct {
    StampPosition position;
    char horizontal, vertical;  // 's'tart, 'c'entre or 'e'nd
  } places[] = {
      {StampPosition::TopLeft, 's', 's'},      {StampPosition::TopCentre, 'c', 's'},
      {StampPosition::TopRight, 'e', 's'},     {StampPosition::MiddleLeft, 's', 'c'},
      {StampPosition::MiddleCentre, 'c', 'c'}, {StampPosition::MiddleRight, 'e', 'c'},
      {StampPosition::BottomLeft, 's', 'e'},   {StampPosition::BottomCentre, 'c', 'e'},
      {StampPosition::BottomRight, 'e', 'e'},
  };
  // Gaps before and after the stamp along one side, against the rule for that side.
  const auto check = [](char align, int before, int after, int margin, const char* side) {
    if (align == 's') {
      EXPECT_EQ(before, margin) << side;
    } else if (align == 'e') {
      EXPECT_EQ(after, margin) << side;
    } else {
      // A centred stamp can be one pixel off, because an odd remainder cannot be split evenly.
      EXPECT_LE(std::abs(before - after), 1) << side;
    }
  };
  for (const auto& margin : margins) {
    for (const auto& place : places) {
      SCOPED_TRACE(testing::Message() << "position " << static_cast<int>(place.position) << ", margin "
                                      << margin.margin.value << (margin.margin.unit == Unit::Pixels ? "px" : "%"));
      StampSettings settings = Stamp("Quay");
      settings.Pos = place.position;
      settings.Margin = margin.margin;
      // Without the box only the glyphs would change pixels, and the gaps measured below would be
      // those of the letters and not of the stamp's rectangle.
      settings.Back = 1;
      settings.BackCol = MakeColour(250, 0, 0);
      RasterImage picture(width, height, PixelFormat::Rgb24);
      FillRect(picture.View(), {0, 0, width, height}, ground);
      RenderStamp(picture.View(), width, height, settings);

      // Starts inside out, so the first changed pixel sets every side. If the stamp changed no
      // pixel it stays empty and the assertion below stops the test before the gaps are judged.
      Rect stamp{width, height, 0, 0};
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (GetPixel(picture.View(), x, y) == ground) continue;
          stamp = {std::min(stamp.Left, x), std::min(stamp.Top, y), std::max(stamp.Right, x + 1),
                   std::max(stamp.Bottom, y + 1)};
        }
      }
      ASSERT_FALSE(stamp.IsEmpty());
      // The box is one line high, measured on the same letter the renderer uses. This also shows
      // that the text did not wrap.
      EXPECT_EQ(stamp.Height(), GetTextExtentPoint32A(Font(settings.Font), "a").cy);
      check(place.horizontal, stamp.Left, width - stamp.Right, margin.pixels, "horizontally");
      check(place.vertical, stamp.Top, height - stamp.Bottom, margin.pixels, "vertically");
    }
  }
}

// Settings under a name, so that a failure in the loops can be traced to its case.
struct PlanCase {
  const char* name;
  StampSettings settings;
};

// The cases cover the branches of the renderer one by one and in combination: box, border, font
// styles, special colours, smooth edges, and text that runs past the picture's sides. The tests
// apply them to a small 61 x 37 picture, where overhang is easy to reach.
std::vector<PlanCase> PlanCases() {
  std::vector<PlanCase> cases;
  const auto add = [&](const char* name, StampSettings settings) { cases.push_back({name, std::move(settings)}); };
  add("defaults", [] {
    StampSettings s;
    s.Text = "© Jo";
    return s;
  }());
  add("text only", Stamp("Marquelle"));
  add("box and border", [] {
    StampSettings s = Stamp("J&o & Co");
    s.Back = 1, s.BackCol = MakeColour(0, 0, 128), s.OpacBack = 50;
    s.Bor = 1, s.BorCol = MakeColour(255, 0, 0), s.OpacBor = 30;
    return s;
  }());
  add("opaque border band", [] {
    StampSettings s = Stamp("edge");
    // Opacity 0 makes the bars solid, since the border's opacity runs backwards.
    s.Bor = 1, s.BorCol = MakeColour(9, 200, 9), s.OpacBor = 0;
    return s;
  }());
  add("centre, bold italic underlined", [] {
    StampSettings s = Stamp("Quay");
    s.Pos = StampPosition::BottomCentre;
    s.Font.lfWeight = 700, s.Font.lfItalic = 1, s.Font.lfUnderline = 1, s.Font.lfStrikeOut = 1;
    return s;
  }());
  add("custom, partly outside", [] {
    StampSettings s = Stamp("overhang text");
    // On 61 x 37 this puts the corner at about 49, 33, so the text, the box and the border's bars
    // all run over the right and bottom edges.
    s.Pos = StampPosition::Custom, s.CustomLeft = 80, s.CustomTop = 90;
    s.Back = 1, s.BackCol = MakeColour(200, 200, 200), s.OpacBack = 70;
    s.Bor = 1, s.OpacBor = 50;
    return s;
  }());
  add("top centre with a margin, wider than the picture", [] {
    StampSettings s = Stamp("a text far wider than this small picture");
    s.Pos = StampPosition::TopCentre, s.Margin = {3};
    s.Back = 1, s.OpacBack = 60, s.Bor = 1, s.OpacBor = 20;
    return s;
  }());
  add("wider than the picture", [] {
    StampSettings s = Stamp("a text far wider than this small picture");
    s.Back = 1, s.OpacBack = 90, s.Bor = 1, s.OpacBor = 10;
    return s;
  }());
  add("key colour", [] {
    StampSettings s = Stamp("key");
    // The text cannot be told from the layer's ground, so the blend takes in every pixel of the
    // picture and not just those inside the text rectangle.
    s.Font.Color = kLayerKeyColour;
    s.OpacText = 50;
    return s;
  }());
  add("system colour", [] {
    StampSettings s = Stamp("system");
    // The top byte is set, so no layer pixel equals this colour and only the box is drawn.
    s.Font.Color = 0x80000008;
    s.Back = 1, s.BackCol = MakeColour(30, 60, 90);
    return s;
  }());
  add("empty text", [] {
    StampSettings s = Stamp("");
    // There are no glyphs and no width, but the box and the border are still asked for, which
    // tests rectangles narrower than the bars.
    s.Back = 1, s.Bor = 1, s.OpacBor = 0;
    return s;
  }());
  add("smooth, box and border", [] {
    StampSettings s = Stamp("J&o © Co");
    s.Smooth = true;
    s.Back = 1, s.BackCol = MakeColour(0, 0, 128), s.OpacBack = 50;
    s.Bor = 1, s.BorCol = MakeColour(255, 0, 0), s.OpacBor = 30;
    return s;
  }());
  add("smooth, opaque, underlined, partly outside", [] {
    StampSettings s = Stamp("overhang text");
    s.Smooth = true, s.OpacText = 100, s.Font.lfUnderline = 1;
    s.Pos = StampPosition::Custom, s.CustomLeft = 70, s.CustomTop = 80;
    return s;
  }());
  add("zero opacities", [] {
    StampSettings s = Stamp("none");
    // Text and box are both blended with alpha 0, which has to leave the picture as it was.
    s.OpacText = 0, s.Back = 1, s.OpacBack = 0;
    return s;
  }());
  return cases;
}

TEST(StampPlan, MatchesThePixelByPixelRuleInEveryBanding) {
  // 37 rows divide evenly by neither 5 nor 16, so the last bands are shorter, with 2 and 5 rows.
  // That exercises a band cut off by the end of the picture.
  const int width = 61, height = 37;
  for (const PlanCase& test : PlanCases()) {
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Grey8}) {
      SCOPED_TRACE(testing::Message() << test.name << (format == PixelFormat::Grey8 ? ", grey" : ", colour"));
      RasterImage expected = Scene(width, height, format);
      RenderPixelByPixel(expected.View(), width, height, test.settings);
      // One plan serves all the bandings below, so Apply must not leave anything behind that
      // changes a later call.
      const StampPlan plan(test.settings, width, height);
      for (const int bandRows : {1, 5, 16, height}) {
        RasterImage picture = Scene(width, height, format);
        for (int top = 0; top < height; top += bandRows) {
          RasterView band = picture.View();
          // A band is the view of the whole picture narrowed to some rows: `data` points at its
          // first row, `top` gives that row's place in the picture, and `rowCount` ends it. The
          // three must agree, or the stamp lands at the wrong height or runs past the band.
          band.data = picture.Row(top);
          band.top = top;
          band.rowCount = std::min(bandRows, height - top);
          plan.Apply(band);
        }
        // Equality is exact, with no tolerance, so a rounding difference of one level in one
        // channel fails.
        EXPECT_EQ(picture, expected) << "bands of " << bandRows << " rows";
      }
    }
  }
}

// The shown picture of a stored grid of `orientation`, as a viewer turns it upright.
RasterImage Upright(const RasterImage& stored, Orientation orientation) {
  const PixelSize storedSize{stored.width(), stored.height()};
  // Orientations that turn the picture by a quarter swap its width and height, so the result needs
  // the shown size and not the stored one.
  const PixelSize shown = DisplayedSize(orientation, storedSize);
  RasterImage upright(shown.width, shown.height, stored.format());
  const int bytes = BytesPerPixel(stored.format());
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      // Each stored pixel has exactly one place in the shown picture, so walking the stored grid
      // fills the upright one completely.
      const PixelPoint at = DisplayedPixel(orientation, storedSize, {x, y});
      std::copy_n(stored.Row(y) + x * bytes, bytes, upright.Row(at.y) + at.x * bytes);
    }
  }
  return upright;
}

// A photo whose EXIF orientation has viewers turn it: the stamp drawn into its stored grid (band
// by band, as the photo streams) shows exactly as the stamp drawn on the upright picture.
TEST(StampPlan, DrawsOnThePictureAViewerShowsForEachOrientation) {
  const int width = 61, height = 37;  // as shown
  for (const PlanCase& test : PlanCases()) {
    RasterImage expected = Scene(width, height, PixelFormat::Rgb24);
    // The expected picture comes from the plan itself without an orientation, which the test above
    // holds to the reference renderer.
    StampPlan(test.settings, width, height).Apply(expected.View());
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << test.name << ", orientation " << value);
      const Orientation orientation = OrientationFromTag(value);
      const PixelSize stored = StoredSize(orientation, {width, height});
      // The stored grid of the scene: turned back the other way, it is the scene.
      RasterImage picture(stored.width, stored.height, PixelFormat::Rgb24);
      const RasterImage scene = Scene(width, height, PixelFormat::Rgb24);
      for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
          const PixelPoint at = DisplayedPixel(orientation, stored, {x, y});
          // Copies the other way from Upright: the stored pixel receives the colour found at the
          // place where a viewer would show it.
          std::copy_n(scene.Row(at.y) + at.x * 3, 3, picture.Row(y) + x * 3);
        }
      }
      const StampPlan plan(test.settings, stored.width, stored.height, orientation);
      // The text rectangle is given in shown coordinates, so it is the same for every orientation.
      EXPECT_EQ(plan.textRect(), StampPlan(test.settings, width, height).textRect());
      // Bands run over stored rows. In a quarter-turned grid those are columns of the shown
      // picture, so a band there cuts across the text instead of along it.
      for (int top = 0; top < stored.height; top += 16) {
        RasterView band = picture.View();
        band.data = picture.Row(top);
        band.top = top;
        band.rowCount = std::min(16, stored.height - top);
        plan.Apply(band);
      }
      EXPECT_EQ(Upright(picture, orientation), expected);
    }
  }
}

std::vector<PlanCase> EffectCases() {
  std::vector<PlanCase> cases;
  const auto add = [&](const char* name, const char* outline, const char* shadow, bool smooth) {
    StampSettings s = Stamp("Hq jo");
    s.Pos = StampPosition::MiddleCentre;
    s.Smooth = smooth;
    s.Back = 1, s.BackCol = MakeColour(0, 0, 128), s.OpacBack = 30;
    // In the outline the number after the colon is its width in pixels. In the shadow the first
    // two numbers move it right and down, and negative ones move it left and up.
    s.Outline = *ParseOutline(outline);
    s.Shadow = *ParseShadow(shadow);
    cases.push_back({name, s});
  };
  add("outline", "102030@80:2", "", false);
  add("shadow", "", "405060:3,-2", false);
  add("blurred shadow under an outline", "102030", "405060@60:-2,3,4", false);
  add("smooth outline and shadow", "102030@70:3", "405060:2,2", true);
  // The shadow is moved 30 right and 25 down from a stamp in the middle of a 61 x 37 picture, so
  // much of it falls outside and has to be clipped.
  add("outline and shadow past the picture's edges", "102030:9", "405060:30,25,6", true);
  return cases;
}

// The outline and the shadow are worked out once on the upright picture: any banding of any
// orientation's stored grid shows the stamp the upright picture gets whole.
TEST(StampPlan, DrawsTheEffectsAlikeInEveryBandingAndOrientation) {
  const int width = 61, height = 37;  // as shown
  for (const PlanCase& test : EffectCases()) {
    RasterImage expected = Scene(width, height, PixelFormat::Rgb24);
    StampPlan(test.settings, width, height).Apply(expected.View());
    // Makes sure the stamp drew something. If it did not, all the comparisons below would hold
    // between untouched scenes.
    EXPECT_NE(expected, Scene(width, height, PixelFormat::Rgb24));
    for (int value = 1; value <= 8; ++value) {
      const Orientation orientation = OrientationFromTag(value);
      const PixelSize stored = StoredSize(orientation, {width, height});
      const RasterImage scene = Scene(width, height, PixelFormat::Rgb24);
      const StampPlan plan(test.settings, stored.width, stored.height, orientation);
      for (const int bandRows : {1, 5, 16}) {
        SCOPED_TRACE(testing::Message() << test.name << ", orientation " << value << ", bands of " << bandRows);
        // The stored grid is built afresh for each banding, because Apply blends into it and a
        // second pass would stamp it twice.
        RasterImage picture(stored.width, stored.height, PixelFormat::Rgb24);
        for (int y = 0; y < stored.height; ++y) {
          for (int x = 0; x < stored.width; ++x) {
            const PixelPoint at = DisplayedPixel(orientation, stored, {x, y});
            std::copy_n(scene.Row(at.y) + at.x * 3, 3, picture.Row(y) + x * 3);
          }
        }
        for (int top = 0; top < stored.height; top += bandRows) {
          RasterView band = picture.View();
          band.data = picture.Row(top);
          band.top = top;
          band.rowCount = std::min(bandRows, stored.height - top);
          plan.Apply(band);
        }
        EXPECT_EQ(Upright(picture, orientation), expected);
      }
    }
  }
}

// The pixels of `colour` in a picture, as a bounding rectangle and a count.
std::pair<Rect, int> PixelsOf(const RasterImage& picture, ColorRef colour) {
  // When the colour does not occur, this inverted box is returned with a count of 0, so callers
  // should look at the count before trusting the box.
  Rect box{picture.width(), picture.height(), 0, 0};
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Reads three bytes for each pixel, red first, so the picture has to be Rgb24.
      const std::uint8_t* p = picture.Row(y) + x * 3;
      if (MakeColour(p[0], p[1], p[2]) != colour) continue;
      box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
      ++count;
    }
  }
  return {box, count};
}

// White text on a white sky: the outline rings it, the shadow falls below and right of it as the
// viewer sees the photo, whichever way the camera stored it; the text is drawn over both.
TEST(StampPlan, LayersShadowOutlineAndTextAsTheViewerSeesThem) {
  // The sky is painted at 250 and the text at 255, so an exact match still tells the white glyph
  // from its ground. The grey of 90 is the 5A used in the shadow's text form.
  const ColorRef white = MakeColour(255, 255, 255), black = MakeColour(0, 0, 0), grey = MakeColour(90, 90, 90);
  StampSettings plain;
  plain.Text = "H";
  plain.Font.lfHeight = -20;
  plain.Font.Color = white;
  plain.Pos = StampPosition::MiddleCentre;
  const int width = 60, height = 40;
  // Stamps a plain sky in its stored form and returns it upright, so results for different
  // orientations can be compared directly. The sky has one colour, so it needs no turning
  // beforehand.
  const auto stamped = [&](const StampSettings& settings, Orientation orientation) {
    const PixelSize stored = StoredSize(orientation, {width, height});
    RasterImage picture(stored.width, stored.height, PixelFormat::Rgb24);
    FillRect(picture.View(), {0, 0, stored.width, stored.height}, MakeColour(250, 250, 250));
    StampPlan(settings, stored.width, stored.height, orientation).Apply(picture.View());
    return Upright(picture, orientation);
  };
  // The bare glyph is the measure for everything below: its box and pixel count must come out the
  // same under an outline or over a shadow.
  const auto [glyph, glyphPixels] = PixelsOf(stamped(plain, Orientation::Normal), white);
  ASSERT_GT(glyphPixels, 0);

  StampSettings outlined = plain;
  outlined.Outline = *ParseOutline("000000:2");
  StampSettings shadowed = plain;
  shadowed.Shadow = *ParseShadow("5A5A5A:4,3");
  StampSettings both = outlined;
  both.Shadow = shadowed.Shadow;
  for (const Orientation orientation : {Orientation::Normal, Orientation::Rotate90, Orientation::Rotate270}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const RasterImage withOutline = stamped(outlined, orientation);
    // The box and the count both match, so the outline neither covers part of the glyph nor eats
    // into its edges.
    EXPECT_EQ(PixelsOf(withOutline, white), std::make_pair(glyph, glyphPixels));
    const Rect ring = PixelsOf(withOutline, black).first;
    EXPECT_EQ(ring, (Rect{glyph.Left - 2, glyph.Top - 2, glyph.Right + 2, glyph.Bottom + 2}));

    const RasterImage withShadow = stamped(shadowed, orientation);
    EXPECT_EQ(PixelsOf(withShadow, white).second, glyphPixels);
    // The shadow's pixels that the glyph does not hide end 4 right and 3 down of the glyph's.
    const Rect shadow = PixelsOf(withShadow, grey).first;
    // Only the right and bottom sides are compared, because the shadow's left and top parts can be
    // hidden behind the glyph.
    EXPECT_EQ(shadow.Right, glyph.Right + 4);
    EXPECT_EQ(shadow.Bottom, glyph.Bottom + 3);

    // Both: the outlined glyph casts the shadow, under the outline.
    const RasterImage layered = stamped(both, orientation);
    // Adding the shadow leaves the black pixels as they were, so it lies under the outline. The
    // next two checks measure from the ring and not from the glyph: the shadow reaches 4 pixels
    // past the ring's right side and 3 below it.
    EXPECT_EQ(PixelsOf(layered, black), PixelsOf(withOutline, black));
    EXPECT_EQ(PixelsOf(layered, grey).first.Right, ring.Right + 4);
    EXPECT_EQ(PixelsOf(layered, grey).first.Bottom, ring.Bottom + 3);
  }
}

TEST(StampPlan, SizesTheTextInPercentOfTheShownPicturesShorterSide) {
  StampSettings settings = Stamp("Hg");
  settings.SizePercent = 5;
  // The height is negative because the font structure counts a character height that way. 5 % of
  // 480 is 24, so -24.
  EXPECT_EQ(StampDrawingFont(settings, 640, 480).lfHeight, -24);
  EXPECT_EQ(StampDrawingFont(settings, 480, 640).lfHeight, -24);  // portrait: the same look
  EXPECT_EQ(StampDrawingFont(settings, 6000, 4000).lfHeight, -200);
  // 5 % of 9 is 0.45, which would round to 0 and is held at one pixel.
  EXPECT_EQ(StampDrawingFont(settings, 20, 9).lfHeight, -1);  // never less than a pixel
  settings.SizePercent = 0;
  EXPECT_EQ(StampDrawingFont(settings, 6000, 4000).lfHeight, -16);  // the font's own height

  // The plan draws in it, on the picture as shown: an orientation-6 photo stored 480 x 640
  // gets the text of a 640 x 480 one.
  settings.SizePercent = 5;
  StampSettings pixels = Stamp("Hg");
  pixels.Font.lfHeight = -24;
  const Rect expected = StampPlan(pixels, 640, 480).textRect();
  EXPECT_EQ(StampPlan(settings, 640, 480).textRect(), expected);
  // The plan has to turn the size before it takes the percentage and places the text. The
  // rectangle then equals that of the 640 x 480 picture.
  EXPECT_EQ(StampPlan(settings, 480, 640, Orientation::Rotate90).textRect(), expected);
}

TEST(ScaledStampSettings, KeepsTheStampsProportionOnASmallerCopy) {
  StampSettings settings = Stamp("x");
  settings.Font.lfHeight = -80;
  settings.Margin = {50, PictureLength::Unit::Pixels};
  settings.SizePercent = 0;
  // At a tenth of the size, the font height of -80 becomes -8 and the margin of 50 pixels becomes
  // 5.
  StampSettings scaled = ScaledStampSettings(settings, 0.1);
  EXPECT_EQ(scaled.Font.lfHeight, -8);
  EXPECT_EQ(scaled.Margin.value, 5);
  // -80 * 0.001 is -0.08, which would round to 0, so the height is held at one pixel and keeps its
  // sign.
  EXPECT_EQ(ScaledStampSettings(settings, 0.001).Font.lfHeight, -1);  // at least a pixel
  settings.Font.lfHeight = 30;                                        // a cell height stays one
  // The sign tells a cell height from a character height, so scaling must keep it: 30 becomes 15
  // and not -15.
  EXPECT_EQ(ScaledStampSettings(settings, 0.5).Font.lfHeight, 15);

  settings.Margin = {3, PictureLength::Unit::PercentOfShorterSide};
  settings.SizePercent = 4;
  scaled = ScaledStampSettings(settings, 0.1);
  EXPECT_EQ(scaled.Margin, settings.Margin);  // percentages are proportions already
  EXPECT_EQ(scaled.SizePercent, 4);
}

// Pixels of `after` that differ from `before`.
int ChangedPixels(const RasterImage& before, const RasterImage& after) {
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      // GetPixel needs a view, and View is called on a non-const picture. The casts serve only to
      // read, and neither picture is written to.
      RasterImage& b = const_cast<RasterImage&>(before);
      RasterImage& a = const_cast<RasterImage&>(after);
      changed += GetPixel(b.View(), x, y) != GetPixel(a.View(), x, y);
    }
  }
  return changed;
}

TEST(RenderStamp, BlendsTheBoxWithItsOpacity) {
  StampSettings settings = Stamp("");
  settings.Text = "  ";  // a box with no glyphs in it
  settings.Back = 1;
  settings.BackCol = MakeColour(200, 100, 0);
  settings.OpacBack = 50;  // alpha 127
  RasterImage picture(40, 30, PixelFormat::Rgb24);
  FillRect(picture.View(), {0, 0, 40, 30}, MakeColour(100, 100, 100));
  RenderStamp(picture.View(), 40, 30, settings);
  const Rect rect = StampPlan(settings, 40, 30).textRect();
  // For red, (200 * 127 + 100 * 128) / 255 = 149.8, which is stored as 150. Green stays at 100,
  // because box and ground agree there.
  EXPECT_EQ(GetPixel(picture.View(), rect.Left, rect.Top), MakeColour(150, 100, 50));  // (S*127 + 100*128)/255
  // The column just left of the box keeps its colour, so the blend does not spill over the edge.
  EXPECT_EQ(GetPixel(picture.View(), rect.Left - 1, rect.Top), MakeColour(100, 100, 100));
}

TEST(RenderStamp, BorderOpacityRunsTheOtherWay) {
  StampSettings settings = Stamp("  ");
  settings.Bor = 1;
  settings.BorCol = MakeColour(0, 0, 255);
  RasterImage blank(60, 40, PixelFormat::Rgb24);
  const Rect rect = StampPlan(settings, 60, 40).textRect();
  const ColorRef blue = MakeColour(0, 0, 255);

  settings.OpacBor = 100;  // bars invisible: only the 1-pixel frame
  RasterImage frameOnly = blank;
  RenderStamp(frameOnly.View(), 60, 40, settings);
  // Samples are taken at 5 rows or more below the top, clear of the 4 pixel bar there, so they see
  // the left side alone.
  EXPECT_EQ(GetPixel(frameOnly.View(), rect.Left, rect.Top + 5), blue);
  EXPECT_EQ(GetPixel(frameOnly.View(), rect.Left + 1, rect.Top + 5), 0u);
  EXPECT_EQ(GetPixel(frameOnly.View(), rect.Right - 2, rect.Bottom - 2), 0u);

  settings.OpacBor = 0;  // bars opaque: a band 4 pixels wide
  RasterImage band = blank;
  RenderStamp(band.View(), 60, 40, settings);
  for (int inset = 0; inset < 4; ++inset) {
    EXPECT_EQ(GetPixel(band.View(), rect.Left + inset, rect.Top + 6), blue) << inset;
    EXPECT_EQ(GetPixel(band.View(), rect.Right - 1 - inset, rect.Top + 6), blue) << inset;
  }
  // The fifth pixel in is still black, so the band is exactly 4 wide.
  EXPECT_EQ(GetPixel(band.View(), rect.Left + 4, rect.Top + 6), 0u);

  settings.OpacBor = 50;  // the corners take the bar blend twice
  RasterImage half = blank;
  RenderStamp(half.View(), 60, 40, settings);
  // One blend with alpha 128 over black gives 128. The corner pixel on the next line lies under
  // both the top and the left bar, so it is blended a second time.
  EXPECT_EQ(GetPixel(half.View(), rect.Left + 2, rect.Top + 6), MakeColour(0, 0, 128));
  EXPECT_EQ(GetPixel(half.View(), rect.Left + 2, rect.Top + 2), MakeColour(0, 0, 192));  // 128 + 127*128/255
}

TEST(RenderStamp, KeyColourTextBlendsTheWholePicture) {
  StampSettings settings = Stamp("x");
  settings.Font.Color = kLayerKeyColour;
  // Full opacity means alpha 255, so each blended pixel takes the key colour exactly and the loop
  // can test for equality.
  settings.OpacText = 100;
  RasterImage picture = Scene(30, 20, PixelFormat::Rgb24);
  RenderStamp(picture.View(), 30, 20, settings);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(GetPixel(picture.View(), x, y), kLayerKeyColour) << x << "," << y;
  }
}

TEST(RenderStamp, SystemColourTextDrawsNothingButTheBox) {
  StampSettings settings = Stamp("Mmmm");
  settings.Font.Color = 0x80000008;
  RasterImage before = Scene(60, 30, PixelFormat::Rgb24);
  RasterImage after = before;
  RenderStamp(after.View(), 60, 30, settings);
  // `after` is still untouched at this point, so it can be stamped again below, this time with the
  // box.
  EXPECT_EQ(after, before);
  settings.Back = 1;
  RenderStamp(after.View(), 60, 30, settings);
  const Rect rect = StampPlan(settings, 60, 30).textRect();
  // The count equals the area of the box, so the box changed every pixel it covers and the text
  // changed none outside it. The width is clipped to the picture, since the text may be wider than
  // 60 pixels.
  EXPECT_EQ(ChangedPixels(before, after), rect.Intersect({0, 0, 60, 30}).Width() * rect.Height());
}

// A stamp has no keyboard mnemonics: "&" is drawn as typed, never taken for a prefix that
// hides itself and underlines the next character.
TEST(RenderStamp, DrawsAmpersandsAsTyped) {
  // Counts how many pixels a text changes on the same scene, which allows texts to be compared by
  // the amount of ink.
  const auto changed = [](const std::string& text) {
    RasterImage picture = Scene(60, 30, PixelFormat::Rgb24);
    const RasterImage before = picture;
    RenderStamp(picture.View(), 60, 30, Stamp(text));
    return ChangedPixels(before, picture);
  };
  const int one = changed("&");
  EXPECT_GT(one, 0);
  // With prefixes taken into account, a double ampersand would draw as a single one and change
  // about as many pixels as `one`.
  EXPECT_GT(changed("&&"), one * 3 / 2);  // two of them, not one
  // The two texts differ only by the ampersand between the spaces, so the extra changed pixels
  // come from its glyph.
  EXPECT_GT(changed("a & b"), changed("a  b"));
}

TEST(RenderStamp, TextWiderThanThePictureIsCutAtTheLeftEdge) {
  StampSettings wide = Stamp("MMMMMMMMMMMMMMMMMMMM");
  RasterImage picture = Scene(40, 30, PixelFormat::Rgb24);
  const RasterImage before = picture;
  RenderStamp(picture.View(), 40, 30, wide);
  // The stamp is placed from the right side by default, so the excess width goes past the left
  // edge and the rectangle starts below 0. The visible part must still be drawn.
  EXPECT_LT(StampPlan(wide, 40, 30).textRect().Left, 0);
  EXPECT_GT(ChangedPixels(before, picture), 0);
}

}  // namespace
}  // namespace marquelle
