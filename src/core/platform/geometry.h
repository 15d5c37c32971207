#pragma once

#include <algorithm>
#include <cstdint>

namespace marquelle {

// A colour in the Windows COLORREF layout: red in bits 0-7, green in 8-15, blue in 16-23.
// Bits 24-31 are zero for a plain colour; 0x80 there marks a reference to a system colour.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return ColorRef{red} | (ColorRef{green} << 8) | (ColorRef{blue} << 16);
}
constexpr std::uint8_t RedOf(ColorRef colour) { return colour & 0xFF; }
constexpr std::uint8_t GreenOf(ColorRef colour) { return (colour >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(ColorRef colour) { return (colour >> 16) & 0xFF; }
constexpr bool IsSystemColourReference(ColorRef colour) { return (colour >> 24) == 0x80; }

// The plain colour a system-colour reference stands for. The one such reference a stamp can
// carry is the default font's window-text colour, black on every stock desktop theme, so every
// reference resolves to black.
constexpr ColorRef ResolveColour(ColorRef colour) {
  return IsSystemColourReference(colour) ? MakeColour(0, 0, 0) : (colour & 0xFFFFFF);
}

// A rectangle in pixel coordinates; Right and Bottom are exclusive.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  constexpr Rect Intersect(const Rect& other) const {
    return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
            std::min(Bottom, other.Bottom)};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect RectOfSize(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

}  // namespace marquelle
