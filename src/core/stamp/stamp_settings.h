#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/text.h"

namespace marquelle {

// The places of the three-by-three grid and the custom corner. The numbers 0..3 are the four the
// Position page shows, stored under "Pos"; every number is stored under "Place" (settings_schema).
enum class StampPosition : int {
  BottomLeft = 0,
  BottomCentre = 1,
  BottomRight = 2,
  Custom = 3,
  TopLeft = 4,
  TopCentre = 5,
  TopRight = 6,
  MiddleLeft = 7,
  MiddleCentre = 8,
  MiddleRight = 9,
};

// The one of the first four places that stands for `place` where only those are known: the
// bottom place of its column; the first four stand for themselves.
StampPosition BottomPlaceOf(StampPosition place);

// A length on the picture: whole pixels, or a percentage of the picture's shorter side, so that
// photos of any size and either way round get the same look.
struct PictureLength {
  enum class Unit { Pixels, PercentOfShorterSide };

  int value = 0;
  Unit unit = Unit::Pixels;

  // In pixels on a width x height picture; a percentage is rounded to the nearest pixel, halves
  // up.
  int InPixels(int width, int height) const;

  friend bool operator==(const PictureLength&, const PictureLength&) = default;
};

inline constexpr int kLargestPictureSide = 65535;  // a JPEG's largest side

// A length as it is written: "N" pixels (0 to kLargestPictureSide) or "N%" of the shorter side
// (0% to 100%); none for any other text.
std::optional<PictureLength> ParsePictureLength(std::string_view text);
std::string PictureLengthText(const PictureLength& length);

// A line around the glyphs or a shadow under them, as "RRGGBB[@N][:LENGTHS]" writes it: a
// colour, its opacity in percent (100 = opaque, the text's own default) and the lengths after
// the colon. The lengths are pixels at the font's own height: when SizePercent sets the height
// on each photo, they grow and shrink with it. Without lengths they follow the character
// height (an outline 1/16 of it wide, a shadow 1/12 of it to the right and down).
struct TextEffect {
  bool on = false;
  ColorRef colour = 0;
  int opacity = 100;
  std::vector<int> lengths;

  friend bool operator==(const TextEffect&, const TextEffect&) = default;
};
// The outline's one length is its width W (1 or more).
struct TextOutline : TextEffect {};
// The shadow's lengths are DX,DY (how far right and down it is cast; negative: left, up) and
// then BLUR (0 or more: how far its edge is spread), or none.
struct TextShadow : TextEffect {};

inline constexpr int kLargestEffectLength = 1000;

// "RRGGBB" or "#RRGGBB" as a colour; none for any other text.
std::optional<ColorRef> ParseColourText(std::string_view text);

// The effect a text writes, or none when it is no such text; an empty text is the effect off.
std::optional<TextOutline> ParseOutline(std::string_view text);
std::optional<TextShadow> ParseShadow(std::string_view text);
// The text that parses back to `effect`: "" when it is off.
std::string TextEffectText(const TextEffect& effect);

// The LOGFONTA fields of the stamp's font, followed by its colour.
struct StampFont : LogFontA {
  ColorRef Color = 0;

  friend bool operator==(const StampFont&, const StampFont&) = default;
};

// Black 8-point "MS Sans Serif" (11 pixels high at 96 pixels per inch) in the default character set.
StampFont DefaultStampFont();

// The face a stamp's font names that this system lacks, with the family drawn in its place: what
// is said to the user once, before anything is stamped with it. None for the faces
// SubstitutedFace finds none for, and none for the default face, which no user chose and which
// here stands for the system's sans face.
std::optional<FaceSubstitute> ChosenFaceSubstitute(const LogFontA& font);

// Every option that shapes a stamp and the file it is written to. Defaults are the values in
// force when nothing has been loaded.
struct StampSettings {
  std::string Text;  // one line, UTF-8
  StampFont Font = DefaultStampFont();
  int OpacText = 100;  // percent, 100 = opaque
  // Anti-aliased text: each pixel blended by how much of it the glyphs cover, instead of the
  // pixels covered at least half blended whole.
  bool Smooth = false;
  // `{Field}` names in Text are filled from each photo's metadata (FillTemplate).
  bool FillFields = false;
  TextOutline Outline;  // a line around each glyph, blended under the text
  TextShadow Shadow;    // the text's (and outline's) shadow, blended under both
  StampPosition Pos = StampPosition::BottomRight;
  int CustomLeft = 0;    // percent of the width, for StampPosition::Custom
  int CustomTop = 0;     // percent of the height, from the top, for Custom
  PictureLength Margin;  // between the text and the edges it is placed at; not for Custom
  // 1..100: the character height is this percent of the picture's shorter side, in place of the
  // font's own height; 0: the font's height.
  int SizePercent = 0;
  std::int16_t PosUD = 100;  // vertical arrow control: 100 - CustomTop
  std::int16_t PosLR = 1;    // horizontal arrow control: CustomLeft once stepped
  int Back = 0;              // 1: a box behind the text
  ColorRef BackCol = 0;
  int OpacBack = 100;
  int Bor = 0;  // 1: a border around the text rectangle
  ColorRef BorCol = 0;
  int OpacBor = 100;         // runs the other way: 100 hides the bars, 0 makes them opaque
  bool Copy = false;         // write a new file instead of over the photo
  std::string Append;        // put in front of the file name of the new file
  bool StripExtras = false;  // drop the data after the picture and the MPF index into it
  // Stamp the stored pixel grid as it is, even when EXIF says a viewer turns it upright.
  bool IgnoreOrientation = false;
  // Leave the photo's thumbnails and previews as they are: unstamped copies of the picture.
  bool KeepThumbnail = false;
  // A PNG or JPEG file stamped at the left of the text, or alone when there is no text; empty:
  // none. The text's box and border enclose both.
  std::string Logo;
  int OpacLogo = 100;  // percent, 100 = the logo's own alpha
  // The logo's height; 0: the text's line height when there is text, else the logo's own.
  PictureLength LogoSize;
  // Re-encode only the MCUs the stamp touches and keep every other block's quantised
  // coefficients exactly (StampPhoto); false: the whole picture is re-encoded.
  bool Lossless = false;

  friend bool operator==(const StampSettings&, const StampSettings&) = default;
};

// Settings that ask for a new copy under a name that is no new file beside the photo.
class CopyNameError : public std::invalid_argument {
 public:
  CopyNameError();
};

// Raises CopyNameError when the settings ask for a copy (Copy) and Append is empty, which names
// the photo itself, or holds a "/", which leads into another folder ("../" writes over a photo
// one folder up). Every way to a stamp checks this before anything is written, whatever the
// settings came from.
void CheckCopyName(const StampSettings& settings);

}  // namespace marquelle
