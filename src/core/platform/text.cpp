#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/ascii.h"
#include "platform/text_encoding.h"

namespace marquelle {

std::string_view LogFontA::FaceName() const {
  const auto end = std::find(lfFaceName.begin(), lfFaceName.end(), '\0');
  return {lfFaceName.data(), static_cast<std::size_t>(end - lfFaceName.begin())};
}

void LogFontA::SetFaceName(std::string_view name) {
  lfFaceName.fill('\0');
  std::size_t length = std::min(name.size(), lfFaceName.size() - 1);
  // A character cut by the limit is dropped whole.
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(lfFaceName.data(), name.data(), length);
}

namespace {

constexpr double kDefaultCellHeight = 16;
constexpr double kLargestEmPixels = 4096;
constexpr unsigned char kCoveredAtLeastHalf = 128;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

const char* GenericFamily(std::uint8_t pitchAndFamily) {
  if ((pitchAndFamily & 0x0F) == 1) return "monospace";
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return "serif";       // FF_ROMAN
    case 0x20: return "sans-serif";  // FF_SWISS
    case 0x30: return "monospace";   // FF_MODERN
    case 0x40: return "cursive";     // FF_SCRIPT
    case 0x50: return "fantasy";     // FF_DECORATIVE
    default: return nullptr;
  }
}

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

struct CharSetDeleter {
  void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetDeleter>;

// A font file fontconfig chose, and how to synthesise a style it lacks.
struct FaceChoice {
  std::string file;
  int index = 0;
  bool embolden = false;
  bool slanted = false;
  FcMatrix slant{};
};

// A font fontconfig offers for what the matched face lacks, with the characters it has.
struct FallbackFace {
  FaceChoice choice;
  CharSetPtr characters;
};

// What fontconfig chose for a LOGFONTA.
struct FontMatch {
  FaceChoice face;
  std::string family;                   // the matched face's
  bool faceNamed = true;                // false: fontconfig found no font by the face name asked for
  std::vector<FallbackFace> fallbacks;  // in fontconfig's order, the matched face left out
};

// The names fontconfig's configuration resolves to the system's choice of a kind of face.
constexpr std::string_view kGenericFamilies[] = {"sans-serif", "sans",    "serif",     "monospace", "mono",
                                                 "cursive",    "fantasy", "system-ui", "emoji",     "math"};

bool IsGenericFamily(std::string_view face) {
  return std::any_of(std::begin(kGenericFamilies), std::end(kGenericFamilies),
                     [&](std::string_view generic) { return EqualIgnoringAsciiCase(face, generic); });
}

// The file of a font pattern fontconfig prepared for drawing, and its synthesised style.
std::optional<FaceChoice> ChoiceOf(FcPattern* prepared) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(prepared, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FaceChoice choice;
  choice.file = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(prepared, FC_INDEX, 0, &choice.index);
  FcBool embolden = FcFalse;
  FcPatternGetBool(prepared, FC_EMBOLDEN, 0, &embolden);
  choice.embolden = embolden == FcTrue;
  // A slant fontconfig asks for when the face has no italic of its own.
  FcMatrix* slant = nullptr;
  if (FcPatternGetMatrix(prepared, FC_MATRIX, 0, &slant) == FcResultMatch && slant) {
    choice.slanted = true;
    choice.slant = *slant;
  }
  return choice;
}

bool NamesFamilyOf(FcPattern* match, const std::string& face) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.c_str())) == 0) return true;
  }
  return false;
}

// The fonts fontconfig would draw a character of the request with when the matched face lacks it:
// its sorted list for the same pattern, each font prepared for drawing as the match is. Only
// fonts that have a character neither the matched face nor a font before them has are kept (as
// fontconfig trims the list, but among the fonts that can be drawn with), so the first kept font
// that has a character is the first of the whole order.
std::vector<FallbackFace> FallbacksFor(FcPattern* pattern, FcPattern* match, const FaceChoice& matched) {
  std::vector<FallbackFace> fallbacks;
  FcCharSet* matchedCharacters = nullptr;
  FcPatternGetCharSet(match, FC_CHARSET, 0, &matchedCharacters);
  CharSetPtr covered(matchedCharacters ? FcCharSetCopy(matchedCharacters) : FcCharSetCreate());
  FcResult result = FcResultNoMatch;
  const FontSetPtr sorted(FcFontSort(nullptr, pattern, FcFalse, nullptr, &result));
  if (!sorted || !covered) return fallbacks;  // out of memory: the matched face alone
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* characters = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable != FcTrue ||
        FcCharSetIsSubset(characters, covered.get())) {
      continue;
    }
    const PatternPtr prepared(FcFontRenderPrepare(nullptr, pattern, font));
    const std::optional<FaceChoice> choice = prepared ? ChoiceOf(prepared.get()) : std::nullopt;
    if (!choice || (choice->file == matched.file && choice->index == matched.index)) continue;
    CharSetPtr kept(FcCharSetCopy(characters));
    CharSetPtr widened(FcCharSetUnion(covered.get(), characters));
    if (!kept || !widened) break;  // out of memory: the fallbacks found so far
    fallbacks.push_back({*choice, std::move(kept)});
    covered = std::move(widened);
  }
  return fallbacks;
}

FontMatch MatchWithFontconfig(const LogFontA& logFont) {
  // Also loads the configuration and the font list the first time; out of memory it fails.
  if (FcInit() != FcTrue) throw FontError("cannot start fontconfig: out of memory, or no configuration");
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) throw FontError("cannot create a font pattern: out of memory");
  const std::string face(logFont.FaceName());
  if (!face.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  }
  if (const char* generic = GenericFamily(logFont.lfPitchAndFamily)) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  }
  if ((logFont.lfPitchAndFamily & 0x0F) == 1) {
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  }
  const int weight = logFont.lfWeight <= 0 ? 400 : std::min(logFont.lfWeight, 1000);
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) throw FontError("no font on this system matches \"" + face + "\"");

  FontMatch found;
  std::optional<FaceChoice> choice = ChoiceOf(match.get());
  if (!choice) throw FontError("no font file matches \"" + face + "\"");
  found.face = std::move(*choice);
  FcChar8* family = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch) {
    found.family = reinterpret_cast<const char*>(family);
  }
  found.faceNamed = face.empty() || IsGenericFamily(face) || NamesFamilyOf(match.get(), face);
  found.fallbacks = FallbacksFor(pattern.get(), match.get(), found.face);
  return found;
}

// Every font is matched once per process, under one lock, and kept. fontconfig's first
// initialisation must not be raced (two threads starting it at once crash it when memory runs
// short), and threads that stamp photos in parallel then never call fontconfig at all, but to ask
// a kept character set whether it has a character, which only reads it.
const FontMatch& MatchFont(const LogFontA& logFont) {
  using Key = std::tuple<std::string, std::uint8_t, std::int32_t, std::uint8_t>;
  static std::mutex lock;
  static std::map<Key, FontMatch> matches;  // entries never move: references stay good
  const Key key{std::string(logFont.FaceName()), logFont.lfPitchAndFamily, logFont.lfWeight, logFont.lfItalic};
  const std::lock_guard guard(lock);
  if (const auto found = matches.find(key); found != matches.end()) return found->second;
  return matches.emplace(key, MatchWithFontconfig(logFont)).first->second;
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

namespace {

// One face of a Font, opened from fontconfig's choice at the font's size.
struct LoadedFace {
  FacePtr face;
  std::string file;
  bool embolden = false;
};

// Opens the face `choice` names, with the slant fontconfig asks for. Raises FontError when the
// file cannot be read or has no outlines.
LoadedFace OpenFace(FT_Library library, const FaceChoice& choice) {
  LoadedFace loaded;
  loaded.file = choice.file;
  loaded.embolden = choice.embolden;
  FT_Face face = nullptr;
  if (FT_New_Face(library, choice.file.c_str(), choice.index, &face) != 0) {
    throw FontError("cannot open font file " + choice.file);
  }
  loaded.face.reset(face);
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    throw FontError("font file " + choice.file + " is not scalable");
  }
  if (choice.slanted) {
    const FcMatrix& slant = choice.slant;
    FT_Matrix matrix{static_cast<FT_Fixed>(slant.xx * 0x10000), static_cast<FT_Fixed>(slant.xy * 0x10000),
                     static_cast<FT_Fixed>(slant.yx * 0x10000), static_cast<FT_Fixed>(slant.yy * 0x10000)};
    FT_Set_Transform(face, &matrix, nullptr);
  }
  return loaded;
}

}  // namespace

struct Font::Impl {
  LibraryPtr library;  // first: the faces are done before it
  const FontMatch* match = nullptr;
  LoadedFace primary;
  // The primary's character size, in 26.6 pixels; a fallback face takes the same, so its
  // characters stand as high and as wide as the primary's would.
  FT_F26Dot6 charWidth = 0;
  FT_F26Dot6 charHeight = 0;
  int ascent = 0;
  int lineHeight = 0;
  bool underline = false;
  bool strikeOut = false;
  int underlineTop = 0;  // rows below the baseline
  int underlineThickness = 1;
  int strikeOutTop = 0;  // rows above the baseline (positive up)
  int strikeOutThickness = 1;
  mutable std::unordered_map<char32_t, int> advances;
  // A Font belongs to one thread: what it learns of its characters is kept without a lock.
  mutable std::unordered_map<char32_t, const LoadedFace*> faces;  // each character's
  mutable std::vector<std::unique_ptr<LoadedFace>> fallbacks;     // by match->fallbacks
  mutable std::vector<bool> fallbackTried;                        // opened, or found unusable
  mutable std::u32string missing;

  // The fallback `index` of the match, opened and sized on first use; null when it cannot be
  // used (a file gone or damaged since fontconfig listed it), and the next one is asked.
  const LoadedFace* Fallback(std::size_t index) const {
    if (fallbacks.empty()) {
      fallbacks.resize(match->fallbacks.size());
      fallbackTried.resize(match->fallbacks.size());
    }
    if (!fallbackTried[index]) {
      fallbackTried[index] = true;
      try {
        LoadedFace loaded = OpenFace(library.get(), match->fallbacks[index].choice);
        if (FT_Set_Char_Size(loaded.face.get(), charWidth, charHeight, 72, 72) == 0) {
          fallbacks[index] = std::make_unique<LoadedFace>(std::move(loaded));
        }
      } catch (const FontError&) {
      }
    }
    return fallbacks[index].get();
  }

  // The face that draws `character`: the primary when it has it, else the first fallback that
  // has it, else the primary again, whose drawing of a character it lacks stands for it.
  const LoadedFace& FaceFor(char32_t character) const {
    if (const auto found = faces.find(character); found != faces.end()) return *found->second;
    const LoadedFace* chosen = &primary;
    if (!IsControlCharacter(character) && FT_Get_Char_Index(primary.face.get(), character) == 0) {
      chosen = nullptr;
      for (std::size_t i = 0; i < match->fallbacks.size() && !chosen; ++i) {
        if (!FcCharSetHasChar(match->fallbacks[i].characters.get(), character)) continue;
        const LoadedFace* fallback = Fallback(i);
        if (fallback && FT_Get_Char_Index(fallback->face.get(), character) != 0) chosen = fallback;
      }
      if (!chosen) {
        chosen = &primary;
        missing.push_back(character);
      }
    }
    faces.emplace(character, chosen);
    return *chosen;
  }

  // Loads the glyph of `character` into the slot of the face that draws it.
  const LoadedFace& LoadGlyph(char32_t character) const {
    const LoadedFace& loaded = FaceFor(character);
    FT_Face face = loaded.face.get();
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
      throw FontError("cannot load a glyph of " + loaded.file);
    }
    if (loaded.embolden) FT_GlyphSlot_Embolden(face->glyph);
    return loaded;
  }
};

Font::Font(const LogFontA& logFont) : impl_(std::make_unique<Impl>()) {
  const FontMatch& match = MatchFont(logFont);
  impl_->match = &match;

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw FontError("cannot start FreeType");
  impl_->library.reset(library);
  impl_->primary = OpenFace(library, match.face);
  FT_Face face = impl_->primary.face.get();
  const std::string& file = impl_->primary.file;

  // Cell metrics as Windows takes them: the OS/2 table's Windows ascent and descent.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const bool windowsMetrics = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
  const double cellAscent = windowsMetrics ? os2->usWinAscent : face->ascender;
  const double cellDescent = windowsMetrics ? os2->usWinDescent : -face->descender;
  const double cellUnits = std::max(1.0, cellAscent + cellDescent);
  const double unitsPerEm = face->units_per_EM;

  const double requestedCell = logFont.lfHeight > 0 ? double(logFont.lfHeight) : kDefaultCellHeight;
  double emPixels = logFont.lfHeight < 0 ? -double(logFont.lfHeight) : requestedCell * unitsPerEm / cellUnits;
  emPixels = std::clamp(emPixels, 1.0, kLargestEmPixels);
  double emWidthPixels = emPixels;
  if (logFont.lfWidth != 0) {
    const double averageUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : unitsPerEm / 2;
    emWidthPixels = std::clamp(std::abs(double(logFont.lfWidth)) * unitsPerEm / averageUnits, 1.0, kLargestEmPixels);
  }
  impl_->charWidth = Round(emWidthPixels * 64);
  impl_->charHeight = Round(emPixels * 64);
  if (FT_Set_Char_Size(face, impl_->charWidth, impl_->charHeight, 72, 72) != 0) {
    throw FontError("cannot size font " + file);
  }

  const double scale = emPixels / unitsPerEm;
  impl_->ascent = Round(cellAscent * scale);
  const bool exactCell = logFont.lfHeight > 0 && requestedCell * unitsPerEm / cellUnits <= kLargestEmPixels;
  impl_->lineHeight = exactCell ? logFont.lfHeight : Round(cellUnits * scale);
  const int descent = std::max(0, impl_->lineHeight - impl_->ascent);

  impl_->underline = logFont.lfUnderline != 0;
  impl_->strikeOut = logFont.lfStrikeOut != 0;
  impl_->underlineThickness = std::max(1, Round(face->underline_thickness * scale));
  impl_->underlineTop = Round(-face->underline_position * scale - impl_->underlineThickness / 2.0);
  // Keep the underline inside the cell, where the text rectangle does not clip it away.
  impl_->underlineTop = std::clamp(impl_->underlineTop, 1, std::max(1, descent - impl_->underlineThickness));
  const bool strikeMetrics = os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0;
  impl_->strikeOutThickness =
      strikeMetrics ? std::max(1, Round(os2->yStrikeoutSize * scale)) : impl_->underlineThickness;
  impl_->strikeOutTop = strikeMetrics ? Round(os2->yStrikeoutPosition * scale) : Round(cellAscent * scale * 0.3);
}

void PrepareFont(const LogFontA& logFont) { MatchFont(logFont); }

std::optional<FaceSubstitute> SubstitutedFace(const LogFontA& logFont) {
  const FontMatch& match = MatchFont(logFont);
  if (match.faceNamed) return std::nullopt;
  return FaceSubstitute{std::string(logFont.FaceName()), match.family};
}

Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

int Font::ascent() const { return impl_->ascent; }
int Font::lineHeight() const { return impl_->lineHeight; }
const std::string& Font::file() const { return impl_->primary.file; }
const std::u32string& Font::missingCharacters() const { return impl_->missing; }

int Font::Advance(char32_t character) const {
  if (const auto found = impl_->advances.find(character); found != impl_->advances.end()) {
    return found->second;
  }
  const LoadedFace& loaded = impl_->LoadGlyph(character);
  const int advance = static_cast<int>((loaded.face->glyph->advance.x + 32) >> 6);
  impl_->advances.emplace(character, advance);
  return advance;
}

TextSize GetTextExtentPoint32A(const Font& font, std::string_view text) {
  int width = 0;
  for (const char32_t character : DecodeText(text)) width += font.Advance(character);
  return {width, font.lineHeight()};
}

namespace {

struct PlacedCharacter {
  char32_t character;
  int x;  // from the line's left edge
  int advance;
  bool underlined;  // by a mnemonic prefix
};

struct Line {
  std::vector<PlacedCharacter> characters;
  int width = 0;
};

struct MarkedCharacter {
  char32_t character;
  bool underlined;
};

std::vector<MarkedCharacter> TakeMnemonicPrefixes(const std::u32string& text) {
  std::vector<MarkedCharacter> characters;
  bool prefixed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'&' && !prefixed) {
      prefixed = true;
      continue;
    }
    characters.push_back({text[i], prefixed && text[i] != U'&'});
    prefixed = false;
  }
  return characters;
}

Line MakeLine(const Font& font, const std::vector<MarkedCharacter>& characters, std::size_t begin, std::size_t end) {
  Line line;
  for (std::size_t i = begin; i < end; ++i) {
    const int advance = font.Advance(characters[i].character);
    line.characters.push_back({characters[i].character, line.width, advance, characters[i].underlined});
    line.width += advance;
  }
  return line;
}

// Greedy line filling of one paragraph, the way DT_WORDBREAK breaks lines.
void BreakParagraph(const Font& font, const std::vector<MarkedCharacter>& characters, std::size_t begin,
                    std::size_t end, int maximumWidth, bool wordBreak, std::vector<Line>& lines) {
  const auto isSpace = [&](std::size_t i) { return characters[i].character == U' '; };
  std::size_t start = begin;
  do {
    std::size_t lineEnd = end;
    std::size_t next = end;
    if (wordBreak) {
      int width = 0;
      std::size_t lastSpace = start;
      for (std::size_t i = start; i < end; ++i) {
        if (isSpace(i)) lastSpace = i;
        const int advance = font.Advance(characters[i].character);
        if (width + advance > maximumWidth && i > start) {
          if (isSpace(i)) {
            lineEnd = i;
          } else if (lastSpace > start) {
            lineEnd = lastSpace;
          } else {
            lineEnd = i;
            while (lineEnd < end && !isSpace(lineEnd)) ++lineEnd;
          }
          next = lineEnd;
          while (next < end && isSpace(next)) ++next;
          while (lineEnd > start && isSpace(lineEnd - 1)) --lineEnd;
          break;
        }
        width += advance;
      }
    }
    lines.push_back(MakeLine(font, characters, start, lineEnd));
    start = next;
  } while (start < end);
}

std::vector<Line> LayOutText(const Font& font, std::string_view text, int maximumWidth, unsigned format) {
  if ((format & ~(DT_WORDBREAK | DT_NOPREFIX)) != 0) {
    throw std::invalid_argument("DrawTextExA: only DT_WORDBREAK and DT_NOPREFIX are supported");
  }
  const std::u32string decoded = DecodeText(text);
  std::vector<MarkedCharacter> characters;
  if (format & DT_NOPREFIX) {
    for (const char32_t character : decoded) characters.push_back({character, false});
  } else {
    characters = TakeMnemonicPrefixes(decoded);
  }
  std::vector<Line> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= characters.size(); ++i) {
    const bool atEnd = i == characters.size();
    if (!atEnd && characters[i].character != U'\n' && characters[i].character != U'\r') continue;
    BreakParagraph(font, characters, begin, i, maximumWidth, (format & DT_WORDBREAK) != 0, lines);
    if (!atEnd && characters[i].character == U'\r' && i + 1 < characters.size() &&
        characters[i + 1].character == U'\n') {
      ++i;
    }
    begin = i + 1;
  }
  return lines;
}

}  // namespace

class TextRasterizer {
 public:
  TextRasterizer(const Font& font, TextMask& mask, GlyphEdges edges)
      : font_(*font.impl_), mask_(mask), whole_(edges == GlyphEdges::Cut ? 1 : 255) {}

  // Where glyphs overlap (a kerned pair, an underline), a pixel keeps the most any covers.
  void Mark(int x, int y, std::uint8_t coverage) {
    if (mask_.area.Contains(x, y)) {
      std::uint8_t& pixel = mask_.covered[(y - mask_.area.Top) * mask_.area.Width() + (x - mask_.area.Left)];
      pixel = std::max(pixel, coverage);
    }
  }

  void MarkRect(const Rect& rect) {
    const Rect clipped = rect.Intersect(mask_.area);
    for (int y = clipped.Top; y < clipped.Bottom; ++y) {
      for (int x = clipped.Left; x < clipped.Right; ++x) Mark(x, y, whole_);
    }
  }

  void DrawGlyph(char32_t character, int originX, int baseline) {
    const LoadedFace& loaded = font_.LoadGlyph(character);
    FT_GlyphSlot slot = loaded.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
    // Skip the rendering of glyphs wholly outside the area (their outline box tells).
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const Rect bounds{originX + int(box.xMin >> 6) - 1, baseline - int((box.yMax + 63) >> 6) - 1,
                      originX + int((box.xMax + 63) >> 6) + 1, baseline - int(box.yMin >> 6) + 1};
    if (bounds.Intersect(mask_.area).IsEmpty()) return;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      throw FontError("cannot render a glyph of " + loaded.file);
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      const int y = baseline - slot->bitmap_top + static_cast<int>(row);
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = originX + slot->bitmap_left + static_cast<int>(column);
        if (whole_ == 255) {
          Mark(x, y, coverage[column]);
        } else if (coverage[column] >= kCoveredAtLeastHalf) {
          Mark(x, y, whole_);
        }
      }
    }
  }

  void DrawLine(const Line& line, int left, int top) {
    const int baseline = top + font_.ascent;
    for (const PlacedCharacter& placed : line.characters) {
      DrawGlyph(placed.character, left + placed.x, baseline);
      if (placed.underlined) {
        MarkRect(RectOfSize(left + placed.x, baseline + font_.underlineTop, placed.advance, font_.underlineThickness));
      }
    }
    if (font_.underline) {
      MarkRect(RectOfSize(left, baseline + font_.underlineTop, line.width, font_.underlineThickness));
    }
    if (font_.strikeOut) {
      MarkRect(RectOfSize(left, baseline - font_.strikeOutTop, line.width, font_.strikeOutThickness));
    }
  }

 private:
  const Font::Impl& font_;
  TextMask& mask_;
  std::uint8_t whole_;  // the mark of a pixel covered whole
};

namespace {

template <typename EachLine>
void ForEachVisibleLine(const Font& font, const std::vector<Line>& lines, const Rect& rect, const Rect& area,
                        EachLine eachLine) {
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const long long top = rect.Top + static_cast<long long>(index) * font.lineHeight();
    if (top >= area.Bottom) break;
    eachLine(lines[index], static_cast<int>(top));
  }
}

}  // namespace

TextMask RasterizeText(const Font& font, std::string_view text, const Rect& rect, unsigned format, const Rect& clip,
                       GlyphEdges edges) {
  TextMask mask;
  mask.area = rect.Intersect(clip);
  if (mask.area.IsEmpty()) {
    mask.area = {};
    return mask;
  }
  mask.covered.assign(static_cast<std::size_t>(mask.area.Width()) * mask.area.Height(), 0);
  const std::vector<Line> lines = LayOutText(font, text, rect.Width(), format);
  TextRasterizer rasterizer(font, mask, edges);
  ForEachVisibleLine(font, lines, rect, mask.area,
                     [&](const Line& line, int top) { rasterizer.DrawLine(line, rect.Left, top); });
  return mask;
}

int DrawTextExA(const RasterView& target, const Font& font, std::string_view text, const Rect& rect, unsigned format,
                ColorRef textColour, ColorRef backgroundColour) {
  const std::vector<Line> lines = LayOutText(font, text, rect.Width(), format);
  const Rect area = rect.Intersect(target.Area());
  ForEachVisibleLine(font, lines, rect, area, [&](const Line& line, int top) {
    FillRect(target, RectOfSize(rect.Left, top, line.width, font.lineHeight()).Intersect(area),
             ResolveColour(backgroundColour));
  });
  const TextMask mask = RasterizeText(font, text, rect, format, target.Area());
  const ColourBlend paint(ResolveColour(textColour), 255);
  for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
    paint.ApplyMasked(target.format, target.At(mask.area.Left, y), mask.Row(y), mask.area.Width());
  }
  return static_cast<int>(lines.size()) * font.lineHeight();
}

}  // namespace marquelle
