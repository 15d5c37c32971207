#pragma once

// The stamp renderer. A stamp is drawn in four steps: measure the text in the drawing font,
// place the text rectangle, rasterise the glyphs, and blend the box, the text and the border
// with constant alphas. The first three happen once per picture size in a StampPlan; the
// blending is applied to any band of rows, so a photo can be stamped while it streams through
// the codec. Every pixel ends exactly as this per-pixel rule gives:
//
//   layer = picture-sized, filled with the key colour 1 (red 1); the text drawn into it in the
//           font colour, clipped to the text rectangle;
//   box   : BackCol blended over the rectangle with 255 - T(OpacBack), when Back is 1;
//   logo  : with a Logo, the logo's premultiplied pixel (C, A), its colour and alpha each times
//           OpacLogo / 100 rounded (halves up), laid over each pixel D of its place:
//           C + (D * (255 - A) + 127) / 255 per channel (on a grey picture, the nearest grey);
//   shadow: when Shadow is on, its colour blended with 255 - T(its opacity) over the text (with
//           its outline) moved and blurred (ShadowMask);
//   outline: when Outline is on, likewise over the text's outline (OutlineMask), glyphs included;
//   text  : every pixel whose layer colour equals Font.Color (raw 32-bit compare) blended
//           toward Font.Color with 255 - T(OpacText); with Smooth, each pixel the glyphs touch
//           blended with that alpha times the glyphs' coverage of it;
//   border: when Bor is 1, a 1-pixel frame of BorCol on the rectangle's inside edge, then four
//           4-pixel bars (top, left, right, bottom) each blended with T(OpacBor) itself, so
//           the corners are blended twice.
//
// With a logo, the rectangle that is placed (and that the box and border take) holds the logo at
// its left, a space of the font, and the text, each centred on the taller; without text, the
// logo alone.
//
// The outline and the shadow reach beyond the text rectangle, clipped to the picture; the box and
// the border stay on the rectangle. Only the clipped text rectangle is ever rasterised; the single
// case where every pixel counts, a font colour equal to the key colour, needs no layer at all.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/raster.h"
#include "platform/text.h"
#include "stamp/orientation.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

inline constexpr ColorRef kLayerKeyColour = 1;
inline constexpr int kBorderBarThickness = 4;

// (100 - percent) * 255 / 100 rounded to the nearest integer, halves to even; percentages
// outside 0..100 are taken as the nearest end of the range.
int TransparencyLevel(int percent);

// The integer nearest to percent * (size / 100), the division first, both in x87 extended
// precision, ties to even.
int CustomOffset(int percent, int size);

// Where the text goes in a width x height picture, for a text TW wide and TH high: at one of the
// nine places of a three-by-three grid, Margin away from the edges it is flush with, or with its
// top-left corner at CustomLeft % and CustomTop % of the picture (no margin: the user placed the
// corner). A value that is none of them leaves the text at the top left. The rectangle may reach
// outside the picture (a text wider than it, a large margin); whoever draws clips it.
Rect TextRectangle(const StampSettings& settings, int width, int height, int textWidth, int textHeight);

// The drawing font of a stamp on a picture whose shown size is width x height: the settings'
// font, at SizePercent of the shorter side when that is set (never less than a pixel).
LogFontA StampDrawingFont(const StampSettings& settings, int width, int height);

class StampPlan {
 public:
  // Measures and rasterises the text; raises FontError if the font cannot be made. width x
  // height is the stored pixel grid; `orientation` is how a viewer turns it upright. The stamp
  // is placed and drawn on the upright picture and each of its pixels lands on the stored pixel
  // that shows there, so the viewer sees it upright at its place.
  StampPlan(const StampSettings& settings, int width, int height, Orientation orientation = Orientation::Normal);

  // The text rectangle on the upright picture (with a logo, logo and text).
  const Rect& textRect() const { return textRect_; }

  // The characters of the text that no installed font has (Font::missingCharacters): drawn as
  // the face draws what it lacks.
  const std::u32string& missingCharacters() const { return missingCharacters_; }

  // Stamps the rows of `band` (any run of the picture's rows, in picture coordinates).
  void Apply(const RasterView& band) const;

  // The smallest rectangle of the stored grid holding every pixel Apply may change (empty when
  // it changes none): the marked pixels of masks and logo, the whole of boxes and bars.
  Rect Extent() const;

 private:
  // What of a step's area is blended.
  enum class Cover {
    Whole,     // every pixel
    Text,      // the pixels the text mask marks; `area` is then the mask's
    Coverage,  // every pixel by the mask's coverage of it (smooth text); `area` is the mask's
    Logo,      // every pixel under the logo's; `area` is the logo's
  };
  struct Step {
    Rect area;  // already clipped to the picture
    ColourBlend blend;
    Cover cover;
    int mask = -1;  // for Text and Coverage: which of masks_
  };
  void Add(const Rect& area, ColorRef colour, int alpha, Cover cover = Cover::Whole);
  // Adds a step over the mask `shown` of the upright picture.
  void AddMasked(TextMask shown, ColorRef colour, int alpha, Cover cover);
  // Places the logo and the text beside it, and takes the logo's pixels at its size.
  void PlaceLogo(const StampSettings& settings, const Font& font, int textWidth, int lineHeight, PixelSize stored);

  int width_;  // of the stored grid
  int height_;
  Orientation orientation_;
  Rect textRect_;
  Rect textArea_;                // with a logo, where the text itself is drawn in textRect_
  std::vector<TextMask> masks_;  // in the stored grid
  // The logo's pixels over logoArea_ in the stored grid, premultiplied, with OpacLogo applied.
  Rect logoArea_;
  std::vector<std::uint8_t> logoPixels_;
  std::vector<Step> steps_;
  std::u32string missingCharacters_;
};

// Composites the stamp into the first width x height pixels of `target`.
void RenderStamp(const RasterView& target, int width, int height, const StampSettings& settings);

// The settings for a copy of the picture `factor` times its size (a thumbnail, a preview), so
// the stamp keeps its proportion: the lengths in pixels (the font's height, a margin in pixels)
// are scaled to the nearest pixel, the font and an outline's width to at least one; percentages
// stay as they are.
StampSettings ScaledStampSettings(const StampSettings& settings, double factor);

}  // namespace marquelle
