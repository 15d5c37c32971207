/*
 * Converts sizes, rectangles and pixels between the picture as shown and the grid as stored, with
 * one table row for each orientation. Going to the stored grid swaps the axes first and mirrors
 * second; coming back mirrors first and swaps second, so each direction undoes the other. Single
 * pixels are converted as rectangles of 1 x 1. Nothing here keeps state.
 */
#include "stamp/orientation.h"

#include <algorithm>
#include <array>

#include "metadata/img_data.h"

namespace marquelle {

namespace {

// How a point of the shown picture becomes a point of the stored grid: first, for 5-8, x and y
// trade places; then each axis may run the other way along its stored side.
struct Turn {
  bool swapAxes;
  bool mirrorX;  // stored x = stored width - x
  bool mirrorY;  // stored y = stored height - y
};

// clang-format off
constexpr std::array<Turn, 8> kTurns = {{
    // swap   mirror x  mirror y
    {false,  false,    false},  // 1
    {false,  true,     false},  // 2
    {false,  true,     true },  // 3
    {false,  false,    true },  // 4
    {true,   false,    false},  // 5
    {true,   false,    true },  // 6
    {true,   true,     true },  // 7
    {true,   true,     false},  // 8
}};
// clang-format on

// Exiftool's words for the values, in value order.
constexpr std::array<std::string_view, 8> kTexts = {
    "Horizontal (normal)",
    "Mirror horizontal",
    "Rotate 180",
    "Mirror vertical",
    "Mirror horizontal and rotate 270 CW",
    "Rotate 90 CW",
    "Mirror horizontal and rotate 90 CW",
    "Rotate 270 CW",
};

// The value less one is the index and nothing checks it, so an orientation must be 1 to 8.
// OrientationFromTag ensures that for values read from a file.
const Turn& TurnOf(Orientation orientation) { return kTurns[static_cast<std::size_t>(orientation) - 1]; }

// Mirroring reverses a pair of edges: 10 and 30 in a width of 100 become 90 and 70. Sorting them
// puts left before right and top before bottom again.
Rect Ordered(int x0, int y0, int x1, int y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

Orientation OrientationFromTag(int value) {
  return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Normal;
}

Orientation PhotoOrientation(const TimgData& data) {
  return data.exifInfo ? OrientationFromTag(data.exifInfo->orientation) : Orientation::Normal;
}

std::string_view OrientationText(Orientation orientation) { return kTexts[static_cast<std::size_t>(orientation) - 1]; }

bool SwapsSides(Orientation orientation) { return TurnOf(orientation).swapAxes; }

PixelSize DisplayedSize(Orientation orientation, PixelSize stored) {
  return SwapsSides(orientation) ? PixelSize{stored.height, stored.width} : stored;
}

PixelSize StoredSize(Orientation orientation, PixelSize displayed) { return DisplayedSize(orientation, displayed); }

// With orientation 6 and a stored grid of 400 x 300, the shown rectangle (0, 0, 50, 20) is swapped
// to (0, 0, 20, 50). Mirroring y in 300 then gives (0, 250, 20, 300).
Rect StoredRect(Orientation orientation, PixelSize stored, const Rect& displayed) {
  const Turn& turn = TurnOf(orientation);
  Rect rect = displayed;
  if (turn.swapAxes) rect = {displayed.Top, displayed.Left, displayed.Bottom, displayed.Right};
  const int x0 = turn.mirrorX ? stored.width - rect.Left : rect.Left;
  const int x1 = turn.mirrorX ? stored.width - rect.Right : rect.Right;
  const int y0 = turn.mirrorY ? stored.height - rect.Top : rect.Top;
  const int y1 = turn.mirrorY ? stored.height - rect.Bottom : rect.Bottom;
  return Ordered(x0, y0, x1, y1);
}

// The same example backwards: (0, 250, 20, 300) mirrors to y from 50 to 0, and swapping the axes
// gives (0, 0, 50, 20). Swapping first would mirror the wrong axis for 6 and 8.
Rect DisplayedRect(Orientation orientation, PixelSize stored, const Rect& storedRect) {
  const Turn& turn = TurnOf(orientation);
  const int x0 = turn.mirrorX ? stored.width - storedRect.Left : storedRect.Left;
  const int x1 = turn.mirrorX ? stored.width - storedRect.Right : storedRect.Right;
  const int y0 = turn.mirrorY ? stored.height - storedRect.Top : storedRect.Top;
  const int y1 = turn.mirrorY ? stored.height - storedRect.Bottom : storedRect.Bottom;
  return turn.swapAxes ? Ordered(y0, x0, y1, x1) : Ordered(x0, y0, x1, y1);
}

// Going through a rectangle keeps a mirrored pixel inside the grid. In a width of 400, x = 0 taken
// as a point would land on 400, but its edges 0 and 1 become 400 and 399, and the left one, 399,
// is the pixel.
PixelPoint StoredPixel(Orientation orientation, PixelSize stored, PixelPoint displayed) {
  const Rect pixel = StoredRect(orientation, stored, RectOfSize(displayed.x, displayed.y, 1, 1));
  return {pixel.Left, pixel.Top};
}

PixelPoint DisplayedPixel(Orientation orientation, PixelSize stored, PixelPoint storedPixel) {
  const Rect pixel = DisplayedRect(orientation, stored, RectOfSize(storedPixel.x, storedPixel.y, 1, 1));
  return {pixel.Left, pixel.Top};
}

}  // namespace marquelle
