#pragma once

// A photo's EXIF Orientation and the geometry between the picture a viewer shows (turned
// upright by the tag) and the pixel grid the file stores.
//
//   value  stored grid shown as           stored row 0 is the shown   stored column 0 is the shown
//   1      as it is                       top                         left
//   2      mirrored left to right         top                         right
//   3      turned 180°                    bottom                      right
//   4      mirrored top to bottom         bottom                      left
//   5      mirrored, turned 270° CW       left                        top
//   6      turned 90° CW                  right                       top
//   7      mirrored, turned 90° CW        right                       bottom
//   8      turned 270° CW                 left                        bottom
//
// For 5-8 the shown picture is the stored one with width and height swapped.

#include <string_view>

#include "platform/geometry.h"

namespace marquelle {

class TimgData;

enum class Orientation : int {
  Normal = 1,
  MirrorHorizontal = 2,
  Rotate180 = 3,
  MirrorVertical = 4,
  MirrorHorizontalRotate270 = 5,
  Rotate90 = 6,
  MirrorHorizontalRotate90 = 7,
  Rotate270 = 8,
};

// The orientation a tag value stands for; any value but 1-8 is Normal, "as stored".
Orientation OrientationFromTag(int value);

// The photo's IFD0 Orientation as its metadata read decoded it; Normal for a photo without
// EXIF data or without a readable value of 1-8.
Orientation PhotoOrientation(const TimgData& data);

// The words exiftool shows for the value ("Rotate 90 CW").
std::string_view OrientationText(Orientation orientation);

// Whether the shown picture's width is the stored picture's height.
bool SwapsSides(Orientation orientation);

struct PixelSize {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size of the shown picture of a stored grid, and the reverse (the same swap either way).
PixelSize DisplayedSize(Orientation orientation, PixelSize stored);
PixelSize StoredSize(Orientation orientation, PixelSize displayed);

// A rectangle of the shown picture as the rectangle of the stored grid that holds its pixels,
// and the reverse. `stored` is the size of the stored grid. Edges map as lines, so a rectangle
// keeps its area and an empty one stays empty.
Rect StoredRect(Orientation orientation, PixelSize stored, const Rect& displayed);
Rect DisplayedRect(Orientation orientation, PixelSize stored, const Rect& storedRect);

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The stored pixel that shows as pixel `displayed`, and the reverse.
PixelPoint StoredPixel(Orientation orientation, PixelSize stored, PixelPoint displayed);
PixelPoint DisplayedPixel(Orientation orientation, PixelSize stored, PixelPoint storedPixel);

}  // namespace marquelle
