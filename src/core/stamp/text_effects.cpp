#include "stamp/text_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace marquelle {

int CharacterHeight(const LogFontA& font) {
  constexpr int kDefaultCellHeight = 16;
  constexpr int kLargestHeight = 4096;  // as a Font caps it
  if (font.lfHeight == 0) return kDefaultCellHeight;
  return std::min(std::abs(font.lfHeight), kLargestHeight);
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

// Each value the sum of the values within `radius` of it, values beyond the ends being 0: a box
// blur left undivided, so that three of them in a row stay whole numbers.
void BoxSums(std::vector<std::int64_t>& values, int radius, std::vector<std::int64_t>& scratch) {
  const int count = static_cast<int>(values.size());
  scratch = values;
  std::int64_t sum = 0;
  for (int i = 0; i < std::min(radius, count); ++i) sum += scratch[i];
  for (int i = 0; i < count; ++i) {
    if (i + radius < count) sum += scratch[i + radius];
    values[i] = sum;
    if (i - radius >= 0) sum -= scratch[i - radius];
  }
}

// `sum` divided by `divisor`, halves up.
std::int64_t Divided(std::int64_t sum, std::int64_t divisor) { return (sum + divisor / 2) / divisor; }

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
  // into, no further than `blur` from them (each pass's values there take in no more). Box blurs
  // along the rows and down the columns are apart, so the three passes along each row are run
  // first, one row at a time, and their results kept, in 1/256 steps, for the mask's columns:
  // all that the passes down them need. In whole numbers, the result is the same wherever the
  // picture clips the shadow.
  const Rect spread = Grown(moved, blur).Intersect(Grown(mask.area, blur));
  int radii[3];
  std::int64_t spans = 1;
  for (int pass = 0; pass < 3; ++pass) {
    radii[pass] = blur / 3 + (blur % 3 > pass ? 1 : 0);  // adding up to `blur`: the edge reaches that far
    spans *= 2 * radii[pass] + 1;
  }
  const int unit = edges == GlyphEdges::Cut ? 255 : 1;  // a cut mask holds 1 for a pixel covered whole
  const int columns = mask.area.Width();
  std::vector<std::uint16_t> across(static_cast<std::size_t>(columns) * spread.Height());
  std::vector<std::int64_t> line, scratch;
  const Rect taken = moved.Intersect(spread);
  for (int y = spread.Top; y < spread.Bottom; ++y) {
    line.assign(static_cast<std::size_t>(spread.Width()), 0);
    if (y >= taken.Top && y < taken.Bottom) {
      const std::uint8_t* from = source.Row(y - down) + (taken.Left - right - source.area.Left);
      for (int x = taken.Left; x < taken.Right; ++x) line[x - spread.Left] = from[x - taken.Left] * unit;
    }
    for (const int radius : radii) BoxSums(line, radius, scratch);
    std::uint16_t* to = across.data() + static_cast<std::size_t>(y - spread.Top) * columns;
    for (int x = 0; x < columns; ++x) {
      to[x] = static_cast<std::uint16_t>(Divided(line[x + mask.area.Left - spread.Left] * 256, spans));
    }
  }
  for (int x = 0; x < columns; ++x) {
    line.resize(static_cast<std::size_t>(spread.Height()));
    for (int y = 0; y < spread.Height(); ++y) line[y] = across[static_cast<std::size_t>(y) * columns + x];
    for (const int radius : radii) BoxSums(line, radius, scratch);
    for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
      mask.covered[static_cast<std::size_t>(y - mask.area.Top) * columns + x] =
          static_cast<std::uint8_t>(std::min<std::int64_t>(255, Divided(line[y - spread.Top], spans * 256)));
    }
  }
  return mask;
}

}  // namespace marquelle
