#include "stamp/render_stamp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "stamp/logo.h"
#include "stamp/text_effects.h"

namespace marquelle {

int TransparencyLevel(int percent) {
  const int scaled = (100 - std::clamp(percent, 0, 100)) * 255;
  int level = scaled / 100;
  const int remainder = scaled % 100;
  if (remainder > 50 || (remainder == 50 && level % 2 == 1)) ++level;
  return level;
}

int CustomOffset(int percent, int size) {
  // The position is defined by the rounding of the x87 80-bit format: the product can land a
  // hair above or below a half (30 / 100 * 95 lands above 28.5, 42 / 100 * 75 below 31.5).
  static_assert(std::numeric_limits<long double>::digits == 64,
                "custom positions need the x87 80-bit extended format as long double");
  const long double scale = static_cast<long double>(size) / 100.0L;
  const long double product = static_cast<long double>(percent) * scale;
  return static_cast<int>(std::nearbyintl(product));  // default rounding: to nearest, ties to even
}

namespace {

// Where the text sits along one side of the picture.
enum class Align { Start, Centre, End };

struct GridPlace {
  StampPosition position;
  Align horizontal;
  Align vertical;
};

// clang-format off
constexpr GridPlace kGridPlaces[] = {
    {StampPosition::TopLeft,      Align::Start,  Align::Start},
    {StampPosition::TopCentre,    Align::Centre, Align::Start},
    {StampPosition::TopRight,     Align::End,    Align::Start},
    {StampPosition::MiddleLeft,   Align::Start,  Align::Centre},
    {StampPosition::MiddleCentre, Align::Centre, Align::Centre},
    {StampPosition::MiddleRight,  Align::End,    Align::Centre},
    {StampPosition::BottomLeft,   Align::Start,  Align::End},
    {StampPosition::BottomCentre, Align::Centre, Align::End},
    {StampPosition::BottomRight,  Align::End,    Align::End},
};
// clang-format on

// The text's first pixel along a side of `size` pixels. The margin is kept from the edge the text
// is flush with; a centred text (each half truncated, as the bottom centre always was) has none.
int Offset(Align align, int size, int textSize, int margin) {
  switch (align) {
    case Align::Start: return margin;
    case Align::Centre: return size / 2 - textSize / 2;
    case Align::End: return size - textSize - margin;
  }
  return 0;
}

}  // namespace

Rect TextRectangle(const StampSettings& settings, int width, int height, int textWidth, int textHeight) {
  int left = 0;
  int top = 0;
  if (settings.Pos == StampPosition::Custom) {
    left = CustomOffset(settings.CustomLeft, width);
    top = CustomOffset(settings.CustomTop, height);
  }
  for (const GridPlace& place : kGridPlaces) {
    if (place.position != settings.Pos) continue;
    const int margin = settings.Margin.InPixels(width, height);
    left = Offset(place.horizontal, width, textWidth, margin);
    top = Offset(place.vertical, height, textHeight, margin);
  }
  return {left, top, left + textWidth, top + textHeight};
}

LogFontA StampDrawingFont(const StampSettings& settings, int width, int height) {
  LogFontA font = settings.Font;
  if (settings.SizePercent > 0) {
    const PictureLength size{settings.SizePercent, PictureLength::Unit::PercentOfShorterSide};
    font.lfHeight = -std::max(1, size.InPixels(width, height));  // negative: the character height
  }
  return font;
}

namespace {

// The mask of text drawn on the upright picture, as the stored grid holds its pixels.
TextMask StoredMask(TextMask shown, Orientation orientation, PixelSize stored) {
  if (orientation == Orientation::Normal) return shown;
  TextMask mask;
  mask.area = StoredRect(orientation, stored, shown.area);
  mask.covered.resize(shown.covered.size());
  for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
    std::uint8_t* row = mask.covered.data() + (y - mask.area.Top) * mask.area.Width();
    for (int x = mask.area.Left; x < mask.area.Right; ++x) {
      const PixelPoint at = DisplayedPixel(orientation, stored, {x, y});
      row[x - mask.area.Left] = shown.Row(at.y)[at.x - shown.area.Left];
    }
  }
  return mask;
}

// The logo placed at `area` of the upright picture, as the stored grid holds the pixels of its
// part `clipped`, with its colour and alpha scaled by `percent`.
std::vector<std::uint8_t> StoredLogo(const PremultipliedImage& logo, const Rect& area, const Rect& clipped, int percent,
                                     Orientation orientation, PixelSize stored) {
  const Rect storedArea = StoredRect(orientation, stored, clipped);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(storedArea.Width()) * storedArea.Height() * 4);
  std::uint8_t* out = pixels.data();
  for (int y = storedArea.Top; y < storedArea.Bottom; ++y) {
    for (int x = storedArea.Left; x < storedArea.Right; ++x, out += 4) {
      const PixelPoint at = DisplayedPixel(orientation, stored, {x, y});
      const std::uint8_t* in = logo.Row(at.y - area.Top) + (at.x - area.Left) * 4;
      for (int channel = 0; channel < 4; ++channel) {
        out[channel] = static_cast<std::uint8_t>((in[channel] * percent + 50) / 100);
      }
    }
  }
  return pixels;
}

// Lays premultiplied pixels over `count` target pixels.
void BlendPremultiplied(PixelFormat format, std::uint8_t* pixels, const std::uint8_t* logo, int count) {
  for (int i = 0; i < count; ++i, logo += 4) {
    const int alpha = logo[3];
    if (alpha == 0 && logo[0] == 0 && logo[1] == 0 && logo[2] == 0) {
      pixels += BytesPerPixel(format);
      continue;
    }
    const auto over = [&](int channel, int target) {
      return static_cast<std::uint8_t>(logo[channel] + (target * (255 - alpha) + 127) / 255);
    };
    if (format == PixelFormat::Grey8) {
      pixels[0] = NearestGrey(over(0, pixels[0]), over(1, pixels[0]), over(2, pixels[0]));
      pixels += 1;
    } else {
      for (int channel = 0; channel < 3; ++channel) pixels[channel] = over(channel, pixels[channel]);
      pixels += 3;
    }
  }
}

}  // namespace

StampPlan::StampPlan(const StampSettings& settings, int width, int height, Orientation orientation)
    : width_(width), height_(height), orientation_(orientation) {
  const PixelSize shown = DisplayedSize(orientation, {width, height});
  const Font font(StampDrawingFont(settings, shown.width, shown.height));
  const int textWidth = GetTextExtentPoint32A(font, settings.Text).cx;
  const int lineHeight = GetTextExtentPoint32A(font, "a").cy;
  const Rect picture{0, 0, shown.width, shown.height};
  if (settings.Logo.empty()) {
    textRect_ = TextRectangle(settings, shown.width, shown.height, textWidth, lineHeight);
  } else {
    PlaceLogo(settings, font, textWidth, lineHeight, {width, height});
  }
  const Rect textArea = settings.Logo.empty() ? textRect_ : textArea_;

  if (settings.Back == 1) Add(textRect_, settings.BackCol, 255 - TransparencyLevel(settings.OpacBack));
  if (!logoPixels_.empty()) {
    steps_.push_back({logoArea_, ColourBlend(0, 0), Cover::Logo});
  }

  const int textAlpha = 255 - TransparencyLevel(settings.OpacText);
  const ColorRef fontColour = settings.Font.Color;
  if (fontColour == kLayerKeyColour) {
    // Every layer pixel, drawn or not, has the font colour.
    Add(picture, fontColour, textAlpha);
  } else if ((fontColour >> 24) == 0) {
    // A colour with high bits set (a system-colour reference) never equals a layer pixel.
    // A stamp has no keyboard mnemonics: "Smith & Jones" is stamped as typed.
    const GlyphEdges edges = settings.Smooth ? GlyphEdges::Smooth : GlyphEdges::Cut;
    const Cover cover = settings.Smooth ? Cover::Coverage : Cover::Text;
    TextMask mask = RasterizeText(font, settings.Text, textArea, DT_WORDBREAK | DT_NOPREFIX, picture, edges);
    const EffectLengths lengths = EffectLengthsFor(settings, StampDrawingFont(settings, shown.width, shown.height));
    TextMask outline;
    if (settings.Outline.on) outline = OutlineMask(mask, lengths.outlineWidth, picture, edges);
    if (settings.Shadow.on) {
      // The outlined text casts the shadow.
      const TextMask outlined = settings.Outline.on ? CombinedMask(outline, mask) : TextMask{};
      const TextMask& caster = settings.Outline.on ? outlined : mask;
      const int blur = lengths.shadowBlur;
      AddMasked(ShadowMask(caster, lengths.shadowRight, lengths.shadowDown, blur, picture, edges),
                settings.Shadow.colour, 255 - TransparencyLevel(settings.Shadow.opacity),
                blur > 0 ? Cover::Coverage : cover);
    }
    if (settings.Outline.on) {
      AddMasked(std::move(outline), settings.Outline.colour, 255 - TransparencyLevel(settings.Outline.opacity), cover);
    }
    AddMasked(std::move(mask), fontColour, textAlpha, cover);
  }

  if (settings.Bor == 1) {
    const Rect& r = textRect_;
    if (!r.IsEmpty()) {  // the frame, at full strength
      Add({r.Left, r.Top, r.Right, r.Top + 1}, settings.BorCol, 255);
      Add({r.Left, r.Bottom - 1, r.Right, r.Bottom}, settings.BorCol, 255);
      Add({r.Left, r.Top, r.Left + 1, r.Bottom}, settings.BorCol, 255);
      Add({r.Right - 1, r.Top, r.Right, r.Bottom}, settings.BorCol, 255);
    }
    const int barAlpha = TransparencyLevel(settings.OpacBor);
    const int bar = kBorderBarThickness;
    Add(RectOfSize(r.Left, r.Top, r.Width(), bar), settings.BorCol, barAlpha);
    Add(RectOfSize(r.Left, r.Top, bar, r.Height()), settings.BorCol, barAlpha);
    Add(RectOfSize(r.Right - bar, r.Top, bar, r.Height()), settings.BorCol, barAlpha);
    Add(RectOfSize(r.Left, r.Bottom - bar, r.Width(), bar), settings.BorCol, barAlpha);
  }
  // The whole text was measured, so every character of it has been met.
  missingCharacters_ = font.missingCharacters();
}

void StampPlan::PlaceLogo(const StampSettings& settings, const Font& font, int textWidth, int lineHeight,
                          PixelSize stored) {
  const PixelSize shown = DisplayedSize(orientation_, stored);
  const std::shared_ptr<const Logo> logo = LoadLogo(settings.Logo);
  const bool withText = !settings.Text.empty();
  const int height = settings.LogoSize.value > 0       ? settings.LogoSize.InPixels(shown.width, shown.height)
                     : LogoKeepsItsOwnHeight(settings) ? logo->height()
                                                       : lineHeight;
  PixelSize size = logo->SizeAtHeight(height);
  const auto pixelsOf = [](PixelSize of) { return std::uint64_t{static_cast<std::uint32_t>(of.width)} * of.height; };
  if (pixelsOf(size) > kLargestLogoPixels) {
    // Far larger than any photo shows whole: held at a size that cannot exhaust memory.
    const double pixels = static_cast<double>(pixelsOf(size));
    size = logo->SizeAtHeight(static_cast<int>(size.height * std::sqrt(kLargestLogoPixels / pixels)));
    // A logo so wide that its width stays held at the largest side a picture has: its height
    // alone gives way.
    if (pixelsOf(size) > kLargestLogoPixels) {
      size = logo->SizeAtHeight(static_cast<int>(kLargestLogoPixels / static_cast<std::uint32_t>(size.width)));
    }
  }
  const int gap = withText ? GetTextExtentPoint32A(font, " ").cx : 0;
  const int stampWidth = size.width + (withText ? gap + textWidth : 0);
  const int stampHeight = withText ? std::max(size.height, lineHeight) : size.height;
  textRect_ = TextRectangle(settings, shown.width, shown.height, stampWidth, stampHeight);
  textArea_ = RectOfSize(textRect_.Right - (withText ? textWidth : 0), textRect_.Top + (stampHeight - lineHeight) / 2,
                         withText ? textWidth : 0, lineHeight);

  const Rect area =
      RectOfSize(textRect_.Left, textRect_.Top + (stampHeight - size.height) / 2, size.width, size.height);
  const Rect clipped = area.Intersect({0, 0, shown.width, shown.height});
  const int percent = std::clamp(settings.OpacLogo, 0, 100);
  if (clipped.IsEmpty() || percent == 0) return;
  logoArea_ = StoredRect(orientation_, stored, clipped);
  logoPixels_ = StoredLogo(*logo->Scaled(size), area, clipped, percent, orientation_, stored);
}

void StampPlan::Add(const Rect& area, ColorRef colour, int alpha, Cover cover) {
  // `area` is on the upright picture. An empty area draws nothing, and alpha 0 leaves every
  // pixel as it is.
  const PixelSize stored{width_, height_};
  const PixelSize shown = DisplayedSize(orientation_, stored);
  const Rect clipped = area.Intersect({0, 0, shown.width, shown.height});
  if (area.IsEmpty() || clipped.IsEmpty() || alpha == 0) return;
  steps_.push_back(
      {StoredRect(orientation_, stored, clipped), ColourBlend(colour, static_cast<std::uint8_t>(alpha)), cover});
}

void StampPlan::AddMasked(TextMask shown, ColorRef colour, int alpha, Cover cover) {
  const std::size_t before = steps_.size();
  Add(shown.area, colour, alpha, cover);
  if (steps_.size() == before) return;
  steps_.back().mask = static_cast<int>(masks_.size());
  masks_.push_back(StoredMask(std::move(shown), orientation_, {width_, height_}));
}

void StampPlan::Apply(const RasterView& band) const {
  const Rect bandArea = band.Area().Intersect({0, 0, width_, height_});
  for (const Step& step : steps_) {
    const Rect rows = step.area.Intersect(bandArea);
    if (rows.IsEmpty()) continue;
    for (int y = rows.Top; y < rows.Bottom; ++y) {
      std::uint8_t* pixels = band.At(rows.Left, y);
      if (step.cover == Cover::Whole) {
        step.blend.Apply(band.format, pixels, rows.Width());
        continue;
      }
      if (step.cover == Cover::Logo) {
        const std::uint8_t* logo =
            logoPixels_.data() +
            (static_cast<std::size_t>(y - logoArea_.Top) * logoArea_.Width() + (rows.Left - logoArea_.Left)) * 4;
        BlendPremultiplied(band.format, pixels, logo, rows.Width());
        continue;
      }
      const TextMask& stepMask = masks_[static_cast<std::size_t>(step.mask)];
      const std::uint8_t* mask = stepMask.Row(y) + (rows.Left - stepMask.area.Left);
      if (step.cover == Cover::Text) {
        step.blend.ApplyMasked(band.format, pixels, mask, rows.Width());
      } else {
        step.blend.ApplyCoverage(band.format, pixels, mask, rows.Width());
      }
    }
  }
}

Rect StampPlan::Extent() const {
  Rect extent;
  const auto include = [&](int x, int y) {
    extent = extent.IsEmpty() ? Rect{x, y, x + 1, y + 1}
                              : Rect{std::min(extent.Left, x), std::min(extent.Top, y), std::max(extent.Right, x + 1),
                                     std::max(extent.Bottom, y + 1)};
  };
  for (const Step& step : steps_) {
    const Rect area = step.area.Intersect({0, 0, width_, height_});
    if (area.IsEmpty()) continue;
    if (step.cover == Cover::Whole) {
      include(area.Left, area.Top);
      include(area.Right - 1, area.Bottom - 1);
      continue;
    }
    // A text's or logo's rectangle has empty rows and columns around what it marks (the line's
    // ascent, the logo's transparent margin): only what is marked counts.
    for (int y = area.Top; y < area.Bottom; ++y) {
      for (int x = area.Left; x < area.Right; ++x) {
        bool marked;
        if (step.cover == Cover::Logo) {
          const std::uint8_t* logo =
              logoPixels_.data() +
              (static_cast<std::size_t>(y - logoArea_.Top) * logoArea_.Width() + (x - logoArea_.Left)) * 4;
          marked = (logo[0] | logo[1] | logo[2] | logo[3]) != 0;
        } else {
          marked = masks_[static_cast<std::size_t>(step.mask)].At(x, y);
        }
        if (marked) include(x, y);
      }
    }
  }
  return extent;
}

void RenderStamp(const RasterView& target, int width, int height, const StampSettings& settings) {
  StampPlan(settings, width, height).Apply(target);
}

StampSettings ScaledStampSettings(const StampSettings& settings, double factor) {
  StampSettings scaled = settings;
  const auto scale = [factor](int pixels) { return static_cast<int>(std::lround(pixels * factor)); };
  // The sign of the height says whether it counts the character or the cell; it is kept. A
  // height of 0, the default size, stays.
  const int height = std::max(1, scale(std::abs(settings.Font.lfHeight)));
  if (settings.Font.lfHeight != 0) scaled.Font.lfHeight = settings.Font.lfHeight < 0 ? -height : height;
  if (settings.Margin.unit == PictureLength::Unit::Pixels) scaled.Margin.value = scale(settings.Margin.value);
  // The effects' lengths are pixels at the font's height, which has just been scaled.
  for (int& length : scaled.Shadow.lengths) length = scale(length);
  for (int& width : scaled.Outline.lengths) width = std::max(1, scale(width));
  if (!settings.Logo.empty() && settings.LogoSize.unit == PictureLength::Unit::Pixels) {
    // A logo of its own height (alone, no size given) has that height in pixels on the picture.
    const int height = settings.LogoSize.value > 0       ? settings.LogoSize.value
                       : LogoKeepsItsOwnHeight(settings) ? LoadLogo(settings.Logo)->height()
                                                         : 0;
    if (height > 0) scaled.LogoSize.value = std::max(1, scale(height));
  }
  return scaled;
}

}  // namespace marquelle
