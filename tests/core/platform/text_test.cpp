#include "platform/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "platform/ascii.h"
#include "platform/text_encoding.h"

namespace marquelle {

void PrintTo(const FaceSubstitute& substitute, std::ostream* out) {
  *out << '"' << substitute.asked << "\" as \"" << substitute.used << '"';
}

namespace {

LogFontA Sans(int height) {
  LogFontA font;
  font.lfHeight = height;
  font.lfWeight = 400;
  font.SetFaceName("MS Sans Serif");
  return font;
}

int CountCovered(const TextMask& mask) {
  int count = 0;
  for (const std::uint8_t covered : mask.covered) count += covered;
  return count;
}

// Rows of the mask that hold any text pixel.
std::vector<int> CoveredRows(const TextMask& mask) {
  std::vector<int> rows;
  for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
    for (int x = mask.area.Left; x < mask.area.Right; ++x) {
      if (mask.At(x, y)) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

const Rect kUnclipped{-10000, -10000, 10000, 10000};

// The tests' fontconfig file shows only the fonts the install script provides, so a machine with
// one more font installed (a face that a name could match better) gives the same results.
TEST(FontMatching, SeesOnlyTheFontsTheTestsProvide) {
  for (const char* face : {"Noto Mono", "Noto Sans Mono", "Ubuntu", "Cantarell", "Droid Sans"}) {
    LogFontA font = Sans(-11);
    font.SetFaceName(face);
    const std::string file = Font(font).file();
    EXPECT_TRUE(file.starts_with("/usr/share/fonts/truetype/dejavu/") ||
                file.starts_with("/usr/share/fonts/truetype/liberation2/"))
        << face << " matched " << file;
  }
}

// Names fold their ASCII letters only: a byte of a UTF-8 or Windows-1252 letter is never taken
// for another letter, and the neighbours of 'A'..'Z' stay as they are.
TEST(AsciiNames, FoldOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii("ExifVersion.JPG @[`{"), "exifversion.jpg @[`{");
  EXPECT_EQ(LowerAscii("\xC9t\xC3\x89"), "\xC9t\xC3\x89");
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Software\\Quorvale", "SOFTWARE\\quorvale", true},
      {"Make", "Mak", false},
      {"\xC9", "\xE9", false},
      {"@", "`", false},
      {"", "", true},
  };
  for (const auto& test : cases)
    EXPECT_EQ(EqualIgnoringAsciiCase(test.a, test.b), test.equal) << test.a << " / " << test.b;
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("DWord:0000002a", "dword:"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("dwor", "dword:"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("\xC9X", "\xE9"));
}

// Each set of blanks trims its own characters at the ends and nothing else: not a neighbouring
// byte, not a byte of a UTF-8 or Windows-1252 character, not a blank between words.
TEST(AsciiTrim, TrimsOnlyTheBlanksOfTheSetNamed) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::string_view blanks;
    std::string_view trimmed;
  } cases[] = {
      {"  42 ", kSpaces, "42"},
      {"\t42\r", kSpaces, "\t42\r"},
      {" \t\r\"a b\" \r", kLineBlanks, "\"a b\""},
      {"\n\"a\"\f", kLineBlanks, "\n\"a\"\f"},
      {"\0\x01\x1F Canon\0\0"sv, kControlsAndSpace, "Canon"},
      {"\x7F!\xA0\xC3\xA9\x85", kControlsAndSpace, "\x7F!\xA0\xC3\xA9\x85"},
      {" \0 "sv, kControlsAndSpace, ""},
      {"", kLineBlanks, ""},
  };
  for (const auto& test : cases) EXPECT_EQ(Trim(test.text, test.blanks), test.trimmed) << test.text;
  EXPECT_EQ(TrimStart(" \ta\t ", kLineBlanks), "a\t ");
  EXPECT_EQ(TrimEnd(" \ta\t ", kLineBlanks), " \ta");
}

TEST(DecodeText, ReadsUtf8AndTakesOtherTextAsWindows1252) {
  const struct {
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"ab", U"ab"},
      {"\xC2\xA9 Jo", U"\u00A9 Jo"},  // the © a user types on this system
      {"\xA9 Jo", U"\u00A9 Jo"},      // the same sign from a Windows system
      {"Jens Tr\x9F"
       "biger",
       U"Jens Tr\u0178biger"},  // 0x80-0x9F are letters and signs there
      {"\x80 5 \x85 \x99", U"\u20AC 5 \u2026 \u2122"},
      {"\x81\x8D\x8F\x90\x9D", U"\u0081\u008D\u008F\u0090\u009D"},  // its five undefined bytes
      {"\xE2\x82", U"\u00E2\u201A"},                                // a cut-off sequence: not UTF-8
      {"\xC0\xAF", U"\u00C0\u00AF"},                                // nor is an overlong form
      {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},                      // nor a surrogate
      {"\xC3\xA9 \xE9", U"\u00C3\u00A9 \u00E9"},                    // one text, one encoding
      {"\xF0\x9F\x93\xB7", U"\U0001F4F7"},
  };
  for (const auto& test : cases) EXPECT_EQ(DecodeText(test.bytes), test.characters) << test.bytes;
  EXPECT_EQ(ToUtf8("Tr\x9F"
                   "biger \x80"),
            "Tr\u0178biger \u20AC");
  EXPECT_EQ(ToUtf8("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(Windows1252ToUtf8("\xC3\xA9"), "\u00C3\u00A9");
}

// C0, DEL and C1 controls, in UTF-8 and in Windows-1252 text alike, never reach a terminal.
TEST(PrintableUtf8, ReplacesEveryControlCharacter) {
  const struct {
    std::string bytes, printable;
  } cases[] = {
      {"\x1B[31mred", ".[31mred"},
      {"a\tb\r\nc\x7F", "a.b..c."},
      {"\xC2\x9B"
       "31m \xC2\x85 \xC2\xA0",
       ".31m . \u00A0"},  // C1 written as UTF-8
      {"\x9B"
       "31m \x81\x9D \xE9",
       "\u203A"
       "31m .. \u00E9"},  // Windows-1252: 0x9B is a sign
      {"ok \u00E9", "ok \u00E9"},
  };
  for (const auto& test : cases) EXPECT_EQ(PrintableUtf8(test.bytes), test.printable) << test.bytes;
  // In the text's own encoding, as the EXIF values are kept.
  EXPECT_EQ(ReplaceControlCharacters("\xC2\x9B\xC3\xA9\x01"), ".\xC3\xA9.");
  EXPECT_EQ(ReplaceControlCharacters("\x81\xE9\x9F\x01"), ".\xE9\x9F.");
}

TEST(LogFontA, FaceNamesKeepWholeCharactersWithinTheirBytes) {
  LogFontA font;
  const std::string thirty(30, 'a');
  font.SetFaceName(thirty + "\xC3\xA9");  // the second byte of é would be the 32nd
  EXPECT_EQ(font.FaceName(), thirty);
  font.SetFaceName(thirty + "e\xC3\xA9");
  EXPECT_EQ(font.FaceName(), thirty + "e");
  font.SetFaceName("Caf\xC3\xA9");
  EXPECT_EQ(font.FaceName(), "Caf\xC3\xA9");
}

TEST(Font, MissingFacesFallBackToASystemFace) {
  const Font font(Sans(-11));
  EXPECT_FALSE(font.file().empty());
  EXPECT_GT(GetTextExtentPoint32A(font, "Marquelle").cx, 0);
}

LogFontA Face(const char* face, int height, int weight = 400, bool italic = false) {
  LogFontA font = Sans(height);
  font.SetFaceName(face);
  font.lfWeight = weight;
  font.lfItalic = italic ? 1 : 0;
  return font;
}

// The pixels `text` covers, counted from its origin on the baseline.
std::set<std::pair<int, int>> InkFromBaseline(const Font& font, std::string_view text) {
  const TextMask mask = RasterizeText(font, text, {0, 0, 400, 200}, DT_NOPREFIX, kUnclipped);
  std::set<std::pair<int, int>> ink;
  for (int y = mask.area.Top; y < mask.area.Bottom; ++y) {
    for (int x = mask.area.Left; x < mask.area.Right; ++x) {
      if (mask.At(x, y)) ink.emplace(x, y - font.ascent());
    }
  }
  return ink;
}

// Liberation Sans has no star; DejaVu Sans, next in fontconfig's order, has. The chosen face's
// star is DejaVu's, at the chosen size and style, standing on the chosen face's baseline.
TEST(Font, DrawsACharacterTheFaceLacksFromTheFirstFontThatHasIt) {
  const std::string star = "\u2605";
  const struct {
    int weight;
    bool italic;
  } styles[] = {{400, false}, {700, false}, {400, true}, {700, true}};
  for (const auto& style : styles) {
    SCOPED_TRACE(testing::Message() << "weight " << style.weight << (style.italic ? ", italic" : ""));
    const Font chosen(Face("Liberation Sans", -40, style.weight, style.italic));
    const Font donor(Face("DejaVu Sans", -40, style.weight, style.italic));
    ASSERT_NE(chosen.file(), donor.file());
    EXPECT_EQ(chosen.Advance(U'\u2605'), donor.Advance(U'\u2605'));
    EXPECT_EQ(GetTextExtentPoint32A(chosen, "a" + star).cx, chosen.Advance(U'a') + donor.Advance(U'\u2605'));
    const std::set<std::pair<int, int>> ink = InkFromBaseline(chosen, star);
    EXPECT_FALSE(ink.empty());
    EXPECT_EQ(ink, InkFromBaseline(donor, star));
    EXPECT_TRUE(chosen.missingCharacters().empty());
  }
}

// A character no installed font has is drawn as the face draws any character it lacks, and named
// once however often it comes; a control character is nothing to draw and never named.
TEST(Font, NamesTheCharactersNoInstalledFontHas) {
  const Font font(Sans(-30));
  const TextMask sun = RasterizeText(font, "\u65E5", {0, 0, 100, 50}, 0, kUnclipped);
  EXPECT_GT(CountCovered(sun), 0);
  EXPECT_EQ(RasterizeText(font, "\u672C", {0, 0, 100, 50}, 0, kUnclipped).covered, sun.covered);
  GetTextExtentPoint32A(font, "a\u65E5\n\u672C\tb\u65E5\x7F\u00A9");
  EXPECT_EQ(font.missingCharacters(), U"\u65E5\u672C");
}

// A face fontconfig does not find by its name is said with the family it took instead; an
// installed face (in any case), no face, and the generic names are no substitutes.
TEST(FontMatching, SaysWhichFamilyStandsInForAFaceNotInstalled) {
  const struct {
    const char* face;
    std::optional<FaceSubstitute> substitute;
  } cases[] = {
      {"Liberation Sans", std::nullopt},
      {"liberation SANS", std::nullopt},
      {"DejaVu Sans Mono", std::nullopt},
      {"", std::nullopt},
      {"sans-serif", std::nullopt},
      {"Serif", std::nullopt},
      {"monospace", std::nullopt},
      {"Comic Sans MS", FaceSubstitute{"Comic Sans MS", "DejaVu Sans"}},
      {"Arial", FaceSubstitute{"Arial", "Liberation Sans"}},  // a metric twin is still another face
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SubstitutedFace(Face(test.face, -11)), test.substitute) << test.face;
  }
}

TEST(Font, NegativeHeightIsTheCharacterHeightPositiveTheCellHeight) {
  const Font character(Sans(-100));
  const Font cell(Sans(100));
  EXPECT_EQ(cell.lineHeight(), 100);
  EXPECT_GT(character.lineHeight(), 100);  // the cell adds the internal leading
  EXPECT_LT(character.lineHeight(), 140);
  EXPECT_GT(GetTextExtentPoint32A(character, "H").cx, GetTextExtentPoint32A(cell, "H").cx);
}

TEST(Font, ExtentIsTheSumOfAdvancesAndOneLineHigh) {
  const Font font(Sans(-20));
  const TextSize a = GetTextExtentPoint32A(font, "a");
  const TextSize b = GetTextExtentPoint32A(font, "&b");
  EXPECT_EQ(GetTextExtentPoint32A(font, "a&b"), (TextSize{a.cx + b.cx, font.lineHeight()}));
  EXPECT_EQ(GetTextExtentPoint32A(font, ""), (TextSize{0, font.lineHeight()}));
}

TEST(Font, WeightWidthAndSlantChangeTheGlyphs) {
  LogFontA bold = Sans(-40);
  bold.lfWeight = 700;
  LogFontA italic = Sans(-40);
  italic.lfItalic = 1;
  LogFontA wide = Sans(-40);
  wide.lfWidth = 40;
  const Rect rect{0, 0, 400, 60};
  const TextMask regular = RasterizeText(Font(Sans(-40)), "Hamburg", rect, 0, kUnclipped);
  EXPECT_GT(CountCovered(RasterizeText(Font(bold), "Hamburg", rect, 0, kUnclipped)), CountCovered(regular) * 6 / 5);
  EXPECT_NE(RasterizeText(Font(italic), "Hamburg", rect, 0, kUnclipped).covered, regular.covered);
  EXPECT_GT(GetTextExtentPoint32A(Font(wide), "Hamburg").cx,
            GetTextExtentPoint32A(Font(Sans(-40)), "Hamburg").cx * 5 / 4);
}

TEST(DrawTextExA, GivesHardEdgesInTheTextColour) {
  RasterImage image(120, 30, PixelFormat::Rgb24);
  const Font font(Sans(-24));
  const ColorRef ink = MakeColour(10, 20, 30);
  const ColorRef paper = MakeColour(250, 240, 230);
  FillRect(image.View(), {0, 0, 120, 30}, MakeColour(1, 2, 3));
  DrawTextExA(image.View(), font, "Wg@%", {0, 0, 120, 30}, DT_WORDBREAK, ink, paper);
  int inked = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 120; ++x) {
      const ColorRef pixel = GetPixel(image.View(), x, y);
      const bool inCell = x < GetTextExtentPoint32A(font, "Wg@%").cx && y < font.lineHeight();
      if (pixel == ink) {
        ++inked;
      } else {
        EXPECT_EQ(pixel, inCell ? paper : MakeColour(1, 2, 3)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(inked, 50);
}

TEST(RasterizeText, TakesAmpersandsAsMnemonicPrefixes) {
  const Font font(Sans(-30));
  const Rect rect{0, 0, 200, font.lineHeight()};
  const auto mask = [&](std::string_view text) { return RasterizeText(font, text, rect, DT_WORDBREAK, kUnclipped); };
  EXPECT_GT(CountCovered(mask("&&")), 0);              // two draw one
  EXPECT_EQ(mask("&&&").covered, mask("&&").covered);  // a final prefix draws nothing
  EXPECT_EQ(mask("b&").covered, mask("b").covered);

  // "&b" is "b" plus an underline below the baseline, as wide as the b.
  const TextMask plain = mask("b");
  const TextMask prefixed = mask("&b");
  const int bWidth = font.Advance(U'b');
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    for (int x = rect.Left; x < rect.Right; ++x) {
      if (plain.At(x, y)) {
        EXPECT_TRUE(prefixed.At(x, y));
      }
      if (prefixed.At(x, y) && !plain.At(x, y)) {
        EXPECT_GT(y, font.ascent()) << x << "," << y;
        EXPECT_LT(x, bWidth);
      }
    }
  }
  EXPECT_GT(CountCovered(prefixed), CountCovered(plain) + bWidth / 2);
}

TEST(RasterizeText, DrawsAmpersandsAsTheyAreWithNoPrefix) {
  const Font font(Sans(-30));
  const Rect rect{0, 0, 200, font.lineHeight()};
  const auto mask = [&](std::string_view text) {
    return RasterizeText(font, text, rect, DT_WORDBREAK | DT_NOPREFIX, kUnclipped);
  };
  EXPECT_GT(CountCovered(mask("&")), 0);
  EXPECT_EQ(CountCovered(mask("&&")), 2 * CountCovered(mask("&")));
  // "&b" is an ampersand and a plain b: nothing below the baseline.
  const TextMask prefixed = mask("&b");
  const TextMask ampersand = mask("&");
  for (int y = font.ascent() + 1; y < rect.Bottom; ++y) {
    for (int x = rect.Left; x < rect.Right; ++x)
      EXPECT_FALSE(prefixed.At(x, y) && !ampersand.At(x, y)) << x << "," << y;
  }
}

TEST(RasterizeText, BreaksLinesBetweenWordsOnlyWithWordBreak) {
  const Font font(Sans(-20));
  const int line = font.lineHeight();
  const Rect twoLines{0, 0, GetTextExtentPoint32A(font, "stamp").cx, 2 * line};
  const auto linesUsed = [&](unsigned format) {
    const std::vector<int> rows = CoveredRows(RasterizeText(font, "stamp it", twoLines, format, kUnclipped));
    return rows.empty() ? 0 : rows.back() / line + 1;
  };
  EXPECT_EQ(linesUsed(DT_WORDBREAK), 2);
  EXPECT_EQ(linesUsed(0), 1);

  // A word wider than the rectangle is not split, so nothing goes to the second line.
  const Rect narrow{0, 0, GetTextExtentPoint32A(font, "st").cx, 2 * line};
  EXPECT_EQ(CoveredRows(RasterizeText(font, "stamp", narrow, DT_WORDBREAK, kUnclipped)).back() / line, 0);
}

TEST(RasterizeText, StaysInsideTheRectangleAndTheClip) {
  const Font font(Sans(-40));
  const Rect rect{-7, 5, 33, 30};  // cuts the glyphs on every side
  const Rect clip{0, 0, 25, 100};
  const TextMask mask = RasterizeText(font, "WWWW", rect, DT_WORDBREAK, clip);
  EXPECT_EQ(mask.area, (Rect{0, 5, 25, 30}));
  EXPECT_GT(CountCovered(mask), 0);

  const TextMask outside = RasterizeText(font, "WWWW", {50, 50, 90, 90}, DT_WORDBREAK, clip);
  EXPECT_TRUE(outside.area.IsEmpty());
  EXPECT_TRUE(outside.covered.empty());
}

TEST(RasterizeText, DrawsUnderlineAndStrikeOutAcrossTheLine) {
  LogFontA decorated = Sans(-30);
  decorated.lfUnderline = 1;
  decorated.lfStrikeOut = 1;
  const Font plainFont(Sans(-30));
  const Font decoratedFont(decorated);
  const Rect rect{0, 0, GetTextExtentPoint32A(plainFont, "o o").cx, plainFont.lineHeight()};
  const TextMask plain = RasterizeText(plainFont, "o o", rect, 0, kUnclipped);
  const TextMask lined = RasterizeText(decoratedFont, "o o", rect, 0, kUnclipped);
  // In the gap of the space only the two lines are drawn: one below the baseline, one above.
  const int gap = plainFont.Advance(U'o') + plainFont.Advance(U' ') / 2;
  std::vector<int> below, above;
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    EXPECT_FALSE(plain.At(gap, y));
    if (lined.At(gap, y)) (y >= plainFont.ascent() ? below : above).push_back(y);
  }
  EXPECT_FALSE(below.empty());
  EXPECT_FALSE(above.empty());
}

}  // namespace
}  // namespace marquelle

namespace marquelle {
namespace {

// Smooth edges: the pixels a glyph only touches hold how much it covers them, and cutting them
// at half gives the mask DrawTextExA paints, underline and all.
TEST(RasterizeText, SmoothEdgesHoldTheCoverageThatCutEdgesThreshold) {
  LogFontA logFont = Sans(-24);
  logFont.lfUnderline = 1;
  const Font font(logFont);
  const Rect rect{0, 0, 200, 40};
  const TextMask cut = RasterizeText(font, "\xC2\xA9 Quay", rect, 0, kUnclipped);
  const TextMask smooth = RasterizeText(font, "\xC2\xA9 Quay", rect, 0, kUnclipped, GlyphEdges::Smooth);
  ASSERT_EQ(smooth.area, cut.area);
  int between = 0;
  for (std::size_t i = 0; i < smooth.covered.size(); ++i) {
    EXPECT_EQ(smooth.covered[i] >= 128, cut.covered[i] == 1) << "pixel " << i;
    between += smooth.covered[i] > 0 && smooth.covered[i] < 255;
  }
  EXPECT_GT(between, 50);  // anti-aliased edges
}

}  // namespace
}  // namespace marquelle
