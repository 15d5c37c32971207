#pragma once

// Text drawing over FreeType and fontconfig, standing in for the Windows font and text calls the
// stamp relies on: CreateFontIndirectA (a `Font` made from every LOGFONTA field),
// GetTextExtentPoint32A and DrawTextExA with DT_WORDBREAK.
//
// Glyph smoothing never leaves this file: a pixel counts as text when the glyph covers at least
// half of it, so text has hard edges and the same weight in every colour.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/raster.h"

namespace marquelle {

// The fields of the Windows LOGFONTA structure, in its order.
struct LogFontA {
  std::int32_t lfHeight = 0;  // < 0: character height in pixels; > 0: cell height; 0: default
  std::int32_t lfWidth = 0;   // average character width; 0 keeps the face's proportions
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;  // 400 normal, 700 bold; 0 means normal
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;  // low 4 bits: 0 default, 1 fixed, 2 variable pitch
  std::array<char, 32> lfFaceName{};  // NUL-terminated

  // The face name up to its NUL (all 32 bytes if a stored name lacks one).
  std::string_view FaceName() const;
  // Stores at most 31 bytes of the UTF-8 `name` (whole characters) and a NUL.
  void SetFaceName(std::string_view name);

  friend bool operator==(const LogFontA&, const LogFontA&) = default;
};

inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_NOPREFIX = 0x800;  // "&" is drawn as it is, not taken as a mnemonic prefix

struct TextSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A font made from every field of a LOGFONTA:
// - the face is matched by fontconfig, so a face this system lacks ("MS Sans Serif") falls back
//   to the system's face for that generic family (the pitch and family bits add "serif",
//   "sans-serif" or "monospace" as the next choice);
// - weight and italic select the face's style, synthesised by fontconfig's rules when missing;
// - lfHeight < 0 is the em (character) height, lfHeight > 0 the cell height (ascent + descent
//   from the face's Windows metrics), 0 a 16-pixel cell; heights are capped at 4096 pixels;
// - lfWidth != 0 stretches the face so its average character is |lfWidth| pixels wide;
// - underline and strike-out are drawn with the face's own positions and thicknesses.
// Escapement and orientation are not applied: text is always drawn horizontally. The character
// set, precisions and quality do not change the result here, since text is always taken at
// full strength without smoothing.
//
// A character the matched face lacks is drawn from the first font of fontconfig's fallback order
// for the same request that has it, sized, emboldened and slanted by the same rules, on the
// matched face's baseline: the line metrics, underline and strike-out stay the matched face's,
// so a text the face covers is laid out and drawn exactly as the face alone would. A character no
// installed font has is drawn as the face draws what it lacks, and remembered.
class Font {
 public:
  explicit Font(const LogFontA& logFont);
  ~Font();
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;

  int ascent() const;
  int lineHeight() const;
  // The font file fontconfig chose, for messages and tests.
  const std::string& file() const;

  // Horizontal advance of one character in whole pixels.
  int Advance(char32_t character) const;

  // The characters this font has measured or drawn that no installed font has, each once, in the
  // order met. Control characters are never among them: they are no characters to draw.
  const std::u32string& missingCharacters() const;

 private:
  friend class TextRasterizer;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts fontconfig and matches the font `logFont` asks for, once per process and font: a Font
// made later, on any thread, takes the match made here. Call it before threads that make fonts
// start. Raises FontError when fontconfig cannot start (out of memory) or no font matches.
void PrepareFont(const LogFontA& logFont);

// A face name no installed font bears, and the family fontconfig chose in its place.
struct FaceSubstitute {
  std::string asked;
  std::string used;
  friend bool operator==(const FaceSubstitute&, const FaceSubstitute&) = default;
};

// The family a Font made from `logFont` draws with, when it is not the face the font names (case
// aside). None for a face that
// is installed, for no face name, and for fontconfig's generic names ("sans-serif", "serif",
// "monospace", ...), which name no font but the system's choice. Matches as PrepareFont does.
std::optional<FaceSubstitute> SubstitutedFace(const LogFontA& logFont);

// Width of `text` in one row (no line breaks, no prefix handling) and the height of a line.
TextSize GetTextExtentPoint32A(const Font& font, std::string_view text);

// The pixels of `rect` clipped to `clip` that DrawTextExA would paint in the text colour.
struct TextMask {
  Rect area;                          // rect ∩ clip
  std::vector<std::uint8_t> covered;  // area.Width() x area.Height(), row by row; see GlyphEdges

  const std::uint8_t* Row(int y) const { return covered.data() + (y - area.Top) * area.Width(); }
  bool At(int x, int y) const { return area.Contains(x, y) && Row(y)[x - area.Left] != 0; }
};

// How a glyph's edge pixels are marked.
enum class GlyphEdges {
  Cut,     // as DrawTextExA paints: a pixel covered at least half is 1, any other 0
  Smooth,  // each pixel holds how much of it the glyphs cover, 0..255 (anti-aliased edges)
};

// Lays `text` out as DrawTextExA does and marks the pixels its glyphs cover:
// - `&` is a mnemonic prefix: it is not drawn and underlines the next character; `&&` is one `&`
//   (with DT_NOPREFIX every `&` is drawn as it is);
// - lines end at "\n", "\r\n" or "\r"; with DT_WORDBREAK a line is also broken between words
//   where the next word would pass the rectangle's right edge (a word wider than the rectangle
//   stands alone on its line); spaces at a break are dropped;
// - lines are stacked from the rectangle's top, one line height apart, left-aligned;
// - nothing outside `rect` or `clip` is touched.
// Supported formats: DT_WORDBREAK, DT_NOPREFIX, both or neither.
// Underlines and strike-outs cover their pixels whole.
TextMask RasterizeText(const Font& font, std::string_view text, const Rect& rect, unsigned format, const Rect& clip,
                       GlyphEdges edges = GlyphEdges::Cut);

// Draws `text` into `rect` of `target` in `textColour`, painting each line's cells opaquely in
// `backgroundColour` first, clipped to `rect` and to the view. Returns the height of the text.
int DrawTextExA(const RasterView& target, const Font& font, std::string_view text, const Rect& rect, unsigned format,
                ColorRef textColour, ColorRef backgroundColour);

}  // namespace marquelle
