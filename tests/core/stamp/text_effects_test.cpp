#include "stamp/text_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "stamp/render_stamp.h"

namespace marquelle {
namespace {

// A mask of `rows`, one string a row, '#' a glyph pixel (1, or 255 with `full`), with its top-left
// pixel at `left`, `top`.
TextMask Fixture(int left, int top, const std::vector<std::string>& rows, std::uint8_t full = 1) {
  TextMask mask;
  mask.area = {left, top, left + static_cast<int>(rows[0].size()), top + static_cast<int>(rows.size())};
  for (const std::string& row : rows) {
    for (const char pixel : row) mask.covered.push_back(pixel == '#' ? full : 0);
  }
  return mask;
}

int Value(const TextMask& mask, int x, int y) { return mask.area.Contains(x, y) ? mask.Row(y)[x - mask.area.Left] : 0; }

TEST(OutlineMask, RingsTheGlyphsWithADiscOfTheWidth) {
  const TextMask text = Fixture(10, 10, {"...", ".#.", "..."});  // one pixel at 11,11
  const Rect picture{0, 0, 40, 40};
  for (const int width : {1, 2, 5}) {
    SCOPED_TRACE(width);
    const TextMask outline = OutlineMask(text, width, picture, GlyphEdges::Cut);
    EXPECT_EQ(outline.area, (Rect{10 - width, 10 - width, 13 + width, 13 + width}));
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int dx = x - 11, dy = y - 11;
        const bool inside = dx * dx + dy * dy <= (width + 0.5) * (width + 0.5);
        EXPECT_EQ(Value(outline, x, y), inside ? 1 : 0) << x << "," << y;
      }
    }
  }
  // A bar: the outline reaches W past each end and side, its glyph pixels included.
  const TextMask bar = OutlineMask(Fixture(5, 5, {"####"}), 3, picture, GlyphEdges::Cut);
  EXPECT_EQ(Value(bar, 2, 5), 1);
  EXPECT_EQ(Value(bar, 1, 5), 0);
  EXPECT_EQ(Value(bar, 8, 8), 1);
  EXPECT_EQ(Value(bar, 8, 9), 0);
  EXPECT_EQ(Value(bar, 6, 5), 1);
}

// Against the distance to every glyph pixel, on scattered glyph pixels.
TEST(OutlineMask, TakesTheNearestGlyphPixelWhereverTheyLie) {
  std::vector<std::string> rows;
  unsigned state = 12345;
  for (int y = 0; y < 15; ++y) {
    std::string row;
    for (int x = 0; x < 23; ++x) {
      state = state * 1103515245u + 12345u;
      row += (state >> 16) % 9 == 0 ? '#' : '.';
    }
    rows.push_back(row);
  }
  const TextMask text = Fixture(30, 20, rows, 255);
  for (const int width : {1, 3, 7}) {
    for (const GlyphEdges edges : {GlyphEdges::Cut, GlyphEdges::Smooth}) {
      SCOPED_TRACE(testing::Message() << width << (edges == GlyphEdges::Cut ? " cut" : " smooth"));
      const TextMask outline = OutlineMask(text, width, {0, 0, 80, 60}, edges);
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
          int nearest = 1 << 20;
          for (int gy = 20; gy < 35; ++gy) {
            for (int gx = 30; gx < 53; ++gx) {
              if (Value(text, gx, gy) != 0) nearest = std::min(nearest, (gx - x) * (gx - x) + (gy - y) * (gy - y));
            }
          }
          const double cover = std::clamp(width + 0.5 - std::sqrt(double(nearest)), 0.0, 1.0);
          const int expected = edges == GlyphEdges::Cut ? (cover > 0 ? 1 : 0) : int(std::lround(cover * 255));
          ASSERT_EQ(Value(outline, x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

TEST(OutlineMask, IsClippedToThePicture) {
  const TextMask outline = OutlineMask(Fixture(0, 0, {"#"}), 3, {0, 0, 10, 10}, GlyphEdges::Cut);
  EXPECT_EQ(outline.area, (Rect{0, 0, 4, 4}));
  EXPECT_EQ(Value(outline, 3, 0), 1);
  EXPECT_EQ(Value(outline, 3, 3), 0);
}

TEST(OutlineMask, SmoothEdgesFadeOverTheOuterPixel) {
  const TextMask text = Fixture(10, 10, {"#"}, 255);
  const TextMask outline = OutlineMask(text, 2, {0, 0, 30, 30}, GlyphEdges::Smooth);
  EXPECT_EQ(Value(outline, 10, 10), 255);
  EXPECT_EQ(Value(outline, 12, 10), 128);  // 2 away: half of the pixel inside width + 1/2
  EXPECT_EQ(Value(outline, 11, 11), 255);
  EXPECT_EQ(Value(outline, 12, 11), std::lround((2.5 - std::sqrt(5.0)) * 255));
  EXPECT_EQ(Value(outline, 13, 10), 0);
  // A glyph's faint edge pixel casts no outline of its own.
  EXPECT_EQ(Value(OutlineMask(Fixture(10, 10, {"#"}, 100), 2, {0, 0, 30, 30}, GlyphEdges::Smooth), 10, 10), 0);
}

TEST(ShadowMask, MovesTheMaskAndSpreadsItsEdgeByTheBlur) {
  const TextMask text = Fixture(10, 10, {"##", "##"});
  const Rect picture{0, 0, 40, 40};
  const TextMask moved = ShadowMask(text, 3, -2, 0, picture, GlyphEdges::Cut);
  EXPECT_EQ(moved.area, (Rect{13, 8, 15, 10}));
  EXPECT_EQ(moved.covered, text.covered);  // still a 0/1 mask

  const TextMask soft = ShadowMask(text, 3, 4, 5, picture, GlyphEdges::Cut);
  EXPECT_EQ(soft.area, (Rect{8, 9, 20, 21}));
  long total = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) total += Value(soft, x, y);
  }
  EXPECT_NEAR(total, 4 * 255, 30);                      // the blur keeps the shadow's weight, spread out
  EXPECT_GT(Value(soft, 13, 14), Value(soft, 10, 14));  // densest where the glyph was
  EXPECT_GT(Value(soft, 9, 14), 0);                     // reaching 5 past the edge,
  EXPECT_EQ(Value(soft, 13, 14), Value(soft, 14, 15));  // symmetric about the moved block
  EXPECT_EQ(Value(soft, 9, 14), Value(soft, 18, 15));

  // Clipped to the picture, where it is as it would be on a larger one, and off it entirely.
  for (const Rect& clip : {Rect{0, 0, 12, 40}, Rect{15, 0, 40, 14}, Rect{19, 20, 40, 40}}) {
    const TextMask clipped = ShadowMask(text, 3, 4, 5, clip, GlyphEdges::Cut);
    EXPECT_EQ(clipped.area, soft.area.Intersect(clip));
    for (int y = clipped.area.Top; y < clipped.area.Bottom; ++y) {
      for (int x = clipped.area.Left; x < clipped.area.Right; ++x) {
        EXPECT_EQ(Value(clipped, x, y), Value(soft, x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(ShadowMask(text, 100, 0, 0, picture, GlyphEdges::Cut).area.IsEmpty());
}

TEST(EffectLengths, FollowTheCharacterHeightAndScaleGivenLengthsWithARelativeSize) {
  StampSettings settings;
  settings.Font.lfHeight = -48;
  EffectLengths lengths = EffectLengthsFor(settings, settings.Font);
  EXPECT_EQ(lengths.outlineWidth, 3);  // 48 / 16
  EXPECT_EQ(lengths.shadowRight, 4);   // 48 / 12
  EXPECT_EQ(lengths.shadowDown, 4);
  EXPECT_EQ(lengths.shadowBlur, 0);
  settings.Font.lfHeight = -5;  // never thinner than a pixel
  EXPECT_EQ(EffectLengthsFor(settings, settings.Font).outlineWidth, 1);
  EXPECT_EQ(EffectLengthsFor(settings, settings.Font).shadowRight, 1);

  // Given lengths are pixels at the font's height: as they are when it is drawn at it, in
  // proportion when a percentage of the photo sets the drawing height.
  settings.Font.lfHeight = -20;
  settings.Outline.lengths = {2};
  settings.Shadow.lengths = {-3, 4, 6};
  LogFontA drawing = settings.Font;
  lengths = EffectLengthsFor(settings, drawing);
  EXPECT_EQ(lengths.outlineWidth, 2);
  EXPECT_EQ(lengths.shadowRight, -3);
  EXPECT_EQ(lengths.shadowDown, 4);
  EXPECT_EQ(lengths.shadowBlur, 6);
  drawing.lfHeight = -200;
  lengths = EffectLengthsFor(settings, drawing);
  EXPECT_EQ(lengths.outlineWidth, 20);
  EXPECT_EQ(lengths.shadowRight, -30);
  EXPECT_EQ(lengths.shadowDown, 40);
  EXPECT_EQ(lengths.shadowBlur, 60);
  drawing.lfHeight = -2;
  EXPECT_EQ(EffectLengthsFor(settings, drawing).outlineWidth, 1);  // an outline asked for stays

  // The width and the blur are at most the character height.
  settings.Outline.lengths = {50};
  settings.Shadow.lengths = {-500, 500, 50};
  lengths = EffectLengthsFor(settings, settings.Font);
  EXPECT_EQ(lengths.outlineWidth, 20);
  EXPECT_EQ(lengths.shadowBlur, 20);
  EXPECT_EQ(lengths.shadowRight, -500);
  drawing.lfHeight = -65535;  // a percentage of a vast photo: no more than a font draws
  settings.Outline.lengths = {1000};
  EXPECT_EQ(EffectLengthsFor(settings, drawing).outlineWidth, 4096);
}

TEST(TextEffectText, ParsesWhatItWritesAndRejectsTheRest) {
  const std::optional<TextOutline> outline = ParseOutline("#ff8000:3");
  ASSERT_TRUE(outline);
  EXPECT_TRUE(outline->on);
  EXPECT_EQ(outline->colour, MakeColour(255, 128, 0));
  EXPECT_EQ(outline->opacity, 100);
  EXPECT_EQ(outline->lengths, std::vector<int>{3});
  EXPECT_EQ(TextEffectText(*outline), "FF8000@100:3");
  EXPECT_EQ(ParseOutline(TextEffectText(*outline)), outline);
  const std::optional<TextShadow> shadow = ParseShadow("000000@40:-2,3,5");
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->opacity, 40);
  EXPECT_EQ(shadow->lengths, (std::vector<int>{-2, 3, 5}));
  EXPECT_EQ(ParseShadow(TextEffectText(*shadow)), shadow);
  EXPECT_EQ(ParseShadow(""), TextShadow{});  // off
  EXPECT_EQ(TextEffectText(TextShadow{}), "");
  EXPECT_TRUE(ParseShadow("000000@0"));
  EXPECT_TRUE(ParseOutline("FFFFFF:1000"));
  for (const char* bad : {"FFF", "FFFFFF@", "FFFFFF@101", "FFFFFF:", "FFFFFF:0", "FFFFFF:-1", "FFFFFF:1,2",
                          "FFFFFF:1001", "FFFFFF@50:x", " FFFFFF"}) {
    EXPECT_FALSE(ParseOutline(bad)) << bad;
  }
  for (const char* bad : {"000000:1", "000000:1,2,-3", "000000:1,2,3,4", "000000:1,,2", "000000:-1001,0"}) {
    EXPECT_FALSE(ParseShadow(bad)) << bad;
  }
}

TEST(ScaledStampSettings, ScalesTheEffectsLengthsWithTheFont) {
  StampSettings settings;
  settings.Font.lfHeight = -80;
  settings.Outline = *ParseOutline("000000:8");
  settings.Shadow = *ParseShadow("000000:10,-20,30");
  const StampSettings scaled = ScaledStampSettings(settings, 0.1);
  EXPECT_EQ(scaled.Outline.lengths, std::vector<int>{1});
  EXPECT_EQ(scaled.Shadow.lengths, (std::vector<int>{1, -2, 3}));
  EXPECT_EQ(ScaledStampSettings(settings, 0.01).Outline.lengths, std::vector<int>{1});  // never none
}

}  // namespace
}  // namespace marquelle
