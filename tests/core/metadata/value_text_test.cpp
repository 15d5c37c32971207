/*
 * Checks how raw tag bytes become the text shown for them. FormatValue reads the items in the
 * given byte order and applies a code list or a pattern, with FormatNumber, BytesToInteger and
 * DecodeCode tested on their own as well. Render hooks then take text in the form FormatValue
 * produces, such as "35/1, 40/1", and reword it for one tag. The last test derives a 35 mm
 * equivalent from several entries of one TImageInfo.
 */
#include "metadata/value_text.h"

#include <gtest/gtest.h>

#include "metadata/image_info.h"
#include "metadata/img_data.h"

namespace marquelle {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Motorola order puts the most significant byte first, Intel order the least significant.
const bool kMotorola = true, kIntel = false;

TEST(FormatValue, RendersItemsCodesAndPatterns) {
  const std::string metering = "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial";
  // A code without a name gives empty text but keeps its place, so 3, 9, 1 reads "Spot, ,
  // Average". A "%s" pattern receives the fraction as written, "72/1", while a "%f" pattern
  // receives its quotient, which is 0 for a zero denominator. Formats 0 and 13 give a bare "0",
  // even with a pattern.
  const struct {
    bool bigEndian;
    Bytes raw;
    int format;
    std::string codes, pattern, expected;
  } cases[] = {
      {kMotorola, {0, 1, 0, 2}, 3, "", "", "1, 2"},
      {kIntel, {0, 1, 0, 2}, 3, "", "", "256, 512"},
      {kMotorola, {0, 3}, 3, metering, "", "Spot"},
      {kMotorola, {0, 0xFF}, 3, metering, "", ""},
      {kMotorola, {0, 3, 0, 9, 0, 1}, 3, metering, "", "Spot, , Average"},
      {kMotorola, {0, 0, 0, 72, 0, 0, 0, 1}, 5, "", "%5.2f", "72.00"},
      {kMotorola, {0, 0, 0, 72, 0, 0, 0, 1}, 5, "", "%s sec", "72/1 sec"},
      {kMotorola, {0, 0, 0, 72, 0, 0, 0, 0}, 5, "", "", "72/0"},
      {kMotorola, {0, 0, 0, 72, 0, 0, 0, 0}, 5, "", "%5.2f", " 0.00"},
      {kIntel, {28, 0, 0, 0, 10, 0, 0, 0}, 5, "", "F%0.1f", "F2.8"},
      {kIntel, {58, 0, 0, 0, 10, 0, 0, 0}, 5, "", "%5.2f mm", " 5.80 mm"},
      {kMotorola, {0xFF, 0xFF}, 8, "", "", "65535"},
      {kMotorola, {0xFF, 0xFF, 0xFF, 0xFF}, 4, "", "", "-1"},
      {kMotorola, {0xFF}, 6, "", "", "255"},
      {kMotorola, {0xFF, 0xFF, 0xFF, 0xF6, 0, 0, 0, 3}, 10, "", "", "-10/3"},
      {kIntel, {0, 0, 0x80, 0x3F}, 11, "", "", "-9999.99"},
      {kIntel, {0, 0, 0x80, 0x3F}, 11, "", "%0.2f", "1.00"},
      {kMotorola, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 12, "", "%0.2f", "1.50"},
      {kMotorola, {1, 2}, 0, "", "%s sec", "0"},
      {kMotorola, {1, 2}, 13, "", "", "0"},
      {kMotorola, {'a', 'b'}, 2, "", "", "?, ?"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(FormatValue(test.bigEndian, test.raw, test.format, test.codes, test.pattern), test.expected)
        << "format " << test.format << " pattern " << test.pattern;
  }
  const Bytes many(300, 7);
  const std::string text = FormatValue(kIntel, many, 1, "", "");
  // 127 separators mean 128 items: the remaining 172 of the 300 bytes are left out.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 127);
}

// The first floating-point conversion takes the number and everything else is plain text, so "%n",
// "%x", "%s" and a second "%f" come out as they stand. "%%" before it becomes a single percent
// sign. The width is held to 64, which gives 61 blanks before "5.8".
TEST(FormatNumber, TakesOnlyOneNumberWhateverThePattern) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"%5.2f mm", " 5.80 mm"}, {"F%0.1f", "F5.8"},   {"%-7.1f|", "5.8    |"}, {"%07.2f", "0005.80"},
      {"%+.0f", "+6"},          {"100%% %f", "100% 5.800000"}, {"%n%x%s %.1f", "%n%x%s 5.8"}, {"%f %f", "5.800000 %f"},
      {"%99999999999.1f", std::string(64 - 3, ' ') + "5.8"},
  };
  // clang-format on
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(FormatNumber(pattern, 5.8), expected) << pattern;
}

TEST(BytesToInteger, KeepsTheLowThirtyTwoBits) {
  EXPECT_EQ(BytesToInteger(kMotorola, Bytes{}), 0);
  EXPECT_EQ(BytesToInteger(kMotorola, Bytes{1, 2, 3}), 0x010203);
  EXPECT_EQ(BytesToInteger(kIntel, Bytes{1, 2, 3}), 0x030201);
  // Five bytes are one too many. The 9 is the most significant in both orders, first here and last
  // in the Intel case, and falls away, leaving 0x80000001, a negative number.
  EXPECT_EQ(BytesToInteger(kMotorola, Bytes{9, 0x80, 0, 0, 1}), static_cast<std::int32_t>(0x80000001));
  EXPECT_EQ(BytesToInteger(kIntel, Bytes{1, 0, 0, 0x80, 9}), static_cast<std::int32_t>(0x80000001));
}

TEST(TextHelpers, FollowTheirRules) {
  // Blanks around the code are ignored, whereas a blank after the colon belongs to the name, as "
  // Off" shows.
  EXPECT_EQ(DecodeCode("0:Normal,1:Soft", " 1 "), "Soft");
  EXPECT_EQ(DecodeCode("0:Normal,1:Soft", "2"), "");
  EXPECT_EQ(DecodeCode("0: Off,1:On", "0"), " Off");
  // The tab becomes a dot and the text ends at 50 characters: three and then 47 of the 60.
  EXPECT_EQ(PrintableText("a\tb" + std::string(60, 'x')), "a.b" + std::string(47, 'x'));
  EXPECT_EQ(PrintableText(std::string(49, 'x') + "\xC3\xA9"), std::string(49, 'x'));  // no half character
  // A Windows-1252 text has a character a byte: "é" as the 50th keeps its place.
  EXPECT_EQ(PrintableText(std::string(49, 'x') + "\xE9" + "tail"), std::string(49, 'x') + "\xE9");
  // Two 0xC3 bytes are not valid UTF-8, so each counts as a character and the 40th byte stays. The
  // euro sign below is valid and would be split at byte 40, so it goes as a whole.
  EXPECT_EQ(CutText(std::string(39, 'x') + "\xC3\xC3", 40), std::string(39, 'x') + "\xC3");
  EXPECT_EQ(CutText(std::string(31, 'x') + "\xE9\xE9", 32), std::string(31, 'x') + "\xE9");
  EXPECT_EQ(CutText(std::string(39, 'x') + "\xE2\x82\xAC", 40), std::string(39, 'x'));  // "€" in UTF-8
  // Control characters of both kinds, in the text's own encoding.
  EXPECT_EQ(PrintableText("a\x7F"
                          "b\xC2\x9B"
                          "c"),
            "a.b.c");
  // Windows-1252 assigns no character to 0x8D but does assign one to 0x9F, so only the first
  // becomes a dot. The literal is split because the following b would otherwise be read as part of
  // the hex escape.
  EXPECT_EQ(PrintableText("a\x8D"
                          "b\x9F"),
            "a.b\x9F");
  EXPECT_DOUBLE_EQ(ParseFraction("1 1/2"), 1.5);
  EXPECT_DOUBLE_EQ(ParseFraction(" 4038/100 "), 40.38);
  // Without a slash there is no fraction, so even a plain number gives 0.
  EXPECT_EQ(ParseFraction("7"), 0);
  EXPECT_EQ(ParseFraction("3/0"), 0);
  EXPECT_EQ(ParseFraction("x/2"), 0);
}

TEST(ValueHooks, RenderTheirTags) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  // The 40.38 minutes become 40 minutes and 0.38 * 60 = 22.8, rounded to 23 seconds. Flash 25 is 1
  // + 8 + 16: bit 0 says it fired, and 8 with 16 together mean auto mode, while 16 alone means
  // suppressed. An exposure of 7 is 2^-7 = 1/128 s, and unreadable text counts as 0, hence 1
  // second. Wide text is pairs of bytes, low byte first, up to a zero pair.
  const struct {
    RenderHook hook;
    std::string text, expected;
  } cases[] = {
      {GpsCoordinateText, "35/1, 4038/100, 0/1", "35 Degrees 40 Minutes 23 Seconds"},
      {GpsCoordinateText, "35/1, 40/1, 12/1", "35 Degrees 40 Minutes 12 Seconds"},
      {GpsTimeText, "14/1, 5/1, 30/1", "14:5:30"},
      {ComponentsText, std::string("\"\x01\x02\x03\"", 5), "YCbCr"},
      {ComponentsText, "\"\x04\x05\x06\x07\"", "RGB"},
      {FlashText, "25", "On, auto mode"},
      {FlashText, "0", "Off"},
      {FlashText, "16", "Off, surpressed"},
      {FlashText, "65", "On, red-eye reduction"},
      {FlashText, "127", "On, strobe return, auto mode, no flash function, red-eye reduction"},
      {ExposureTimeText, "7/1", "0.0078 sec (1/128)"},
      {ExposureTimeText, "-1/1", "2.0000 sec"},
      {ExposureTimeText, "nonsense", "1.0000 sec"},
      {WideText, "84, 0, 101, 0, 115, 0, 116, 0, 0, 0", "Test"},
      // APEX: f = 2^(Av/2), not Av itself.
      {ApertureText, "297/100", "F2.8"},
      {ApertureText, "6/1", "F8.0"},
      {ApertureText, "0/1", "F1.0"},
      {ApertureText, "287/100", "F2.7"},
      // exiftool's words: a range only where the ends differ, "?" for what the lens does not say.
      {LensSpecificationText, "18/1, 70/1, 35/10, 45/10", "18-70mm f/3.5-4.5"},
      {LensSpecificationText, "425/100, 425/100, 18/10, 18/10", "4.25mm f/1.8"},
      {LensSpecificationText, "50/1, 0/1, 14/10, 0/1", "50mm f/1.4"},
      {LensSpecificationText, "18/1, 70/1, 0/0, 0/0", "18-70mm f/?"},
      {LensSpecificationText, "18/1, 70/1", "18/1, 70/1"},
      {DecimalText, "22/10", "2.2"},
      {DecimalText, "1/3, -5/2, 1/0", "0.3333333333, -2.5, inf"},
      {TemperatureText, "215/10", "21.5 C"},
  };
  for (const auto& test : cases) EXPECT_EQ(test.hook(info, test.text), test.expected) << test.text;
  EXPECT_THROW(FlashText(info, "25, 0"), ConversionError);
  EXPECT_THROW(WideText(info, "84, 0, x"), ConversionError);
  // One fraction is required here, and a zero denominator is refused too, whereas DecimalText
  // shows "inf" and LensSpecificationText shows "?".
  EXPECT_THROW(ApertureText(info, "3/1, 5/1"), ConversionError);
  EXPECT_THROW(ApertureText(info, "3/0"), ConversionError);
  // "-9999.99" is what FormatValue gives for a format 11 value without a pattern, so it can turn
  // up where a fraction is expected.
  EXPECT_THROW(LensSpecificationText(info, "-9999.99, 1/1, 1/1, 1/1"), ConversionError);
}

TEST(FinishFocalLength35, AddsTheEquivalentWhereItLacks) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  const auto add = [&](const char* name, int format, Bytes raw) {
    // The name must exist in the table: a result of -1 would turn into a huge index in the cast.
    TTagEntry entry = MainTagTable()[static_cast<std::size_t>(FindTableRow(name))];
    entry.formatCode = static_cast<std::uint16_t>(format);
    entry.rawBytes = std::move(raw);
    // The byte arrays below are all in Motorola order, so the focal length reads 58/10 = 5.8 mm.
    entry.bigEndian = true;
    info.AddEntry(entry);
  };
  add("FocalLength", 5, {0, 0, 0, 58, 0, 0, 0, 10});
  info.FinishFocalLength35();
  EXPECT_EQ(info.FindEntry("FocalLengthIn35mmFilm"), -1);  // no resolution unit: nothing

  // A 7.2 x 5.4 mm sensor (9.0 mm across) of 720 x 540 pixels at 2540 pixels an inch.
  info.imageWidth = 720;
  info.imageHeight = 540;
  add("ResolutionUnit", 3, {0, 2});
  // 0x09EC is 2540, so 720 pixels span 720 / 2540 * 25.4 = 7.2 mm.
  add("FocalPlaneXResolution", 3, {0x09, 0xEC});
  add("FocalPlaneYResolution", 3, {0x09, 0xEC});
  info.FinishFocalLength35();
  const TTagEntry added = info.GetEntry("focallengthin35mmfilm");
  // A 36 x 24 mm frame is 43.27 mm across, so 5.8 * 43.27 / 9.0 = 27.88. The text holds the bare
  // number; the unit is only in the pattern.
  EXPECT_EQ(added.valueText, "27.88");
  EXPECT_EQ(added.formatPattern, "%s mm");
  EXPECT_EQ(added.label, "Focal Length in 35mm Film");
  EXPECT_NE(info.listing.find("\r\nFocal Length in 35mm Film = 27.88"), std::string::npos);
}

}  // namespace
}  // namespace marquelle
