#include "stamp/text_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace marquelle {

int CharacterHeight(const LogFontA& font) {
  constexpr int kDefaultCellHeight = 16;
  if (font.lfHeight == 0) return kDefaultCellHeight;
  return std::abs(font.lfHeight);
}

EffectLengths EffectLengthsFor(const StampSettings& settings, const LogFontA& drawing) {
  const int height = CharacterHeight(drawing);
  const double scale = static_cast<double>(height) / CharacterHeight(settings.Font);
  const auto scaled = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
  const auto part = [height](int parts) { return std::max(1, static_cast<int>(std::lround(height / double(parts)))); };
  EffectLengths lengths;
  const std::vector<int>& outline = settings.Outline.lengths;
  lengths.outlineWidth = std::min(outline.empty() ? part(16) : std::max(1, scaled(outline[0])), height);
  const std::vector<int>& shadow = settings.Shadow.lengths;
  if (shadow.size() >= 2) {
    lengths.shadowRight = scaled(shadow[0]);
    lengths.shadowDown = scaled(shadow[1]);
  } else {
    lengths.shadowRight = lengths.shadowDown = part(12);
  }
  if (shadow.size() >= 3) lengths.shadowBlur = std::clamp(scaled(shadow[2]), 0, height);
  // An offset past the picture's sides casts the shadow off it, as any offset there would.
  const int farthest = kLargestPictureSide + 1;
  lengths.shadowRight = std::clamp(lengths.shadowRight, -farthest, farthest);
  lengths.shadowDown = std::clamp(lengths.shadowDown, -farthest, farthest);
  return lengths;
}

namespace {

Rect Grown(const Rect& area, int by) { return {area.Left - by, area.Top - by, area.Right + by, area.Bottom + by}; }

TextMask EmptyMask(const Rect& area) {
  TextMask mask;
  mask.area = area.IsEmpty() ? Rect{} : area;
  mask.covered.assign(static_cast<std::size_t>(mask.area.Width()) * mask.area.Height(), 0);
  return mask;
}

}  // namespace

TextMask OutlineMask(const TextMask& text, int width, const Rect& clip, GlyphEdges edges) {
  TextMask mask = EmptyMask(Grown(text.area, width).Intersect(clip));
  if (mask.area.IsEmpty() || text.area.IsEmpty()) return mask;
  const int w = mask.area.Width();
  const int h = mask.area.Height();
  // The distance from each pixel to the nearest glyph pixel: first down each column, cut off past
  // the outline's reach, then along each row as the lower envelope of the parabolas the columns'
  // distances stand on (Felzenszwalb and Huttenlocher's transform), linear in the area whatever
  // the width.
  const int far = width + 2;
  const std::uint8_t least = edges == GlyphEdges::Cut ? 1 : 128;
  std::vector<std::uint16_t> vertical(static_cast<std::size_t>(w) * h, static_cast<std::uint16_t>(far));
  for (int x = std::max(mask.area.Left, text.area.Left); x < std::min(mask.area.Right, text.area.Right); ++x) {
    const auto seed = [&](int y) { return text.area.Contains(x, y) && text.Row(y)[x - text.area.Left] >= least; };
    const auto at = [&](int y) -> std::uint16_t& {
      return vertical[static_cast<std::size_t>(y - mask.area.Top) * w + (x - mask.area.Left)];
    };
    int distance = far;
    for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
      distance = seed(y) ? 0 : std::min(far, distance + 1);
      at(y) = static_cast<std::uint16_t>(distance);
    }
    distance = far;
    for (int y = mask.area.Bottom - 1; y >= mask.area.Top; --y) {
      distance = seed(y) ? 0 : std::min(far, distance + 1);
      at(y) = std::min(at(y), static_cast<std::uint16_t>(distance));
    }
  }
  const std::int64_t cutSquared = std::int64_t{width} * width + width;  // below (width + 1/2)², in whole numbers
  std::vector<int> apex(static_cast<std::size_t>(w));                   // the parabolas of the envelope
  std::vector<double> from(static_cast<std::size_t>(w) + 1);            // where each starts to be lowest
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* column = vertical.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* out = mask.covered.data() + static_cast<std::size_t>(y) * w;
    const auto height = [column](int q) { return double(column[q]) * column[q] + double(q) * q; };
    int count = 0;
    for (int q = 0; q < w; ++q) {
      if (column[q] >= far) continue;  // no glyph pixel within reach of this column
      double start = -std::numeric_limits<double>::infinity();
      while (count > 0) {
        const int p = apex[count - 1];
        start = (height(q) - height(p)) / (2.0 * (q - p));
        if (start > from[count - 1]) break;
        --count;
        start = -std::numeric_limits<double>::infinity();
      }
      apex[count] = q;
      from[count] = start;
      ++count;
    }
    for (int x = 0, k = 0; x < w; ++x) {
      if (count == 0) break;
      while (k + 1 < count && from[k + 1] <= x) ++k;
      const std::int64_t dx = x - apex[k];
      const std::int64_t nearest = dx * dx + std::int64_t{column[apex[k]]} * column[apex[k]];
      if (edges == GlyphEdges::Cut) {
        out[x] = nearest <= cutSquared ? 1 : 0;
      } else {
        const double cover = std::clamp(width + 0.5 - std::sqrt(double(nearest)), 0.0, 1.0);
        out[x] = static_cast<std::uint8_t>(std::lround(cover * 255));
      }
    }
  }
  return mask;
}

TextMask CombinedMask(const TextMask& outer, const TextMask& inner) {
  TextMask mask = outer;
  const Rect both = inner.area.Intersect(outer.area);
  for (int y = both.Top; y < both.Bottom; ++y) {
    std::uint8_t* row = mask.covered.data() + static_cast<std::size_t>(y - mask.area.Top) * mask.area.Width();
    for (int x = both.Left; x < both.Right; ++x) {
      row[x - mask.area.Left] = std::max(row[x - mask.area.Left], inner.Row(y)[x - inner.area.Left]);
    }
  }
  return mask;
}

namespace {

// A box blur of `radius` over `count` values `stride` apart, in place; values beyond the ends
// are 0.
void BoxBlur(float* values, int count, std::ptrdiff_t stride, int radius, std::vector<float>& line) {
  if (radius <= 0) return;
  line.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line[i] = values[i * stride];
  double sum = 0;
  for (int i = 0; i < std::min(radius, count); ++i) sum += line[i];
  const double span = 2.0 * radius + 1;
  for (int i = 0; i < count; ++i) {
    if (i + radius < count) sum += line[i + radius];
    values[i * stride] = static_cast<float>(sum / span);
    if (i - radius >= 0) sum -= line[i - radius];
  }
}

}  // namespace

TextMask ShadowMask(const TextMask& source, int right, int down, int blur, const Rect& clip, GlyphEdges edges) {
  const Rect moved{source.area.Left + right, source.area.Top + down, source.area.Right + right,
                   source.area.Bottom + down};
  TextMask mask = EmptyMask(Grown(moved, blur).Intersect(clip));
  if (mask.area.IsEmpty() || source.area.IsEmpty()) return mask;
  if (blur == 0) {
    for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
      const std::uint8_t* from = source.Row(y - down) + (mask.area.Left - right - source.area.Left);
      std::copy_n(from, mask.area.Width(),
                  mask.covered.data() + static_cast<std::size_t>(y - mask.area.Top) * mask.area.Width());
    }
    return mask;
  }
  // The blur runs over what reaches the kept pixels: the moved mask and the margin it spreads
  // into, no further than `blur` from them (each pass's values there take in no more).
  const Rect spread = Grown(moved, blur).Intersect(Grown(mask.area, blur));
  const int w = spread.Width();
  const int h = spread.Height();
  std::vector<float> values(static_cast<std::size_t>(w) * h, 0.0f);
  // A cut mask holds 1 for its pixels: they are covered whole.
  const float unit = edges == GlyphEdges::Cut ? 255.0f : 1.0f;
  const Rect taken = moved.Intersect(spread);
  for (int y = taken.Top; y < taken.Bottom; ++y) {
    const std::uint8_t* from = source.Row(y - down) + (taken.Left - right - source.area.Left);
    float* to = values.data() + static_cast<std::size_t>(y - spread.Top) * w + (taken.Left - spread.Left);
    for (int x = 0; x < taken.Width(); ++x) to[x] = from[x] * unit;
  }
  // Three passes whose radii add up to `blur`: the shadow's edge reaches exactly that far.
  std::vector<float> line;
  for (int pass = 0; pass < 3; ++pass) {
    const int radius = blur / 3 + (blur % 3 > pass ? 1 : 0);
    for (int y = 0; y < h; ++y) BoxBlur(values.data() + static_cast<std::size_t>(y) * w, w, 1, radius, line);
    for (int x = 0; x < w; ++x) BoxBlur(values.data() + x, h, w, radius, line);
  }
  for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
    const float* from = values.data() + static_cast<std::size_t>(y - spread.Top) * w + (mask.area.Left - spread.Left);
    std::uint8_t* to = mask.covered.data() + static_cast<std::size_t>(y - mask.area.Top) * mask.area.Width();
    for (int x = 0; x < mask.area.Width(); ++x) {
      to[x] = static_cast<std::uint8_t>(std::clamp(std::lround(from[x]), 0L, 255L));
    }
  }
  return mask;
}

}  // namespace marquelle
