#include "stamp/text_template.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "metadata/image_info.h"
#include "metadata/img_data.h"
#include "metadata/iptc.h"

namespace marquelle {
namespace {

TTagEntry Entry(std::string key, std::string text) {
  TTagEntry entry;
  entry.tagNumber = 1;
  entry.keyName = std::move(key);
  entry.valueText = std::move(text);
  return entry;
}

// A photo's metadata as the stamp reads it: an Artist, a date, a camera, an ISO, and an IPTC
// by-line in Windows-1252 ("Zoë" with 0xEB).
class TextTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.exifInfo = std::make_unique<TImageInfo>(&data, 255);
    for (const auto& [key, text] :
         std::vector<std::pair<std::string, std::string>>{{"DateTimeOriginal", "2024:03:07 09:05:01"},
                                                          {"Artist", "Ann Example"},
                                                          {"Make", "Nikkor"},
                                                          {"ISOSpeedRatings", "400"}}) {
      data.exifInfo->AddEntry(Entry(key, text));
    }
    data.iptcInfo = std::make_unique<TIPTCdata>(&data);
    data.iptcInfo->AddEntry(Entry("ByLine", "Zo\xEB"));
  }
  TimgData data{255};
};

TEST_F(TextTemplateTest, FillsFieldsFromThePhoto) {
  struct Case {
    const char* text;
    const char* expected;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"(c) {Artist}", "(c) Ann Example", {}},
      {"{Make} ISO {ISO}", "Nikkor ISO 400", {}},
      {"{DateTimeOriginal}", "2024:03:07 09:05:01", {}},
      {"{DateTimeOriginal:%d.%m.%Y %H:%M:%S 100%%}", "07.03.2024 09:05:01 100%", {}},
      {"{DateTimeOriginal:%Y %q}", "2024 %q", {}},
      {"by {IPTC:By-line}", "by Zo\xC3\xAB", {}},
      {"{FileName}", "IMG_1.jpg", {}},
      {"{Copyright}|{IPTC:City}", "|", {"{Copyright}", "{IPTC:City}"}},
      {"{{Artist}} {{", "{Artist} {", {}},
      {"{Nope} {Artist:x} {Artist", "{Nope} {Artist:x} {Artist", {}},
      {"a}b{", "a}b{", {}},
      {"plain text", "plain text", {}},
  };
  for (const Case& c : cases) {
    const FilledTemplate filled = FillTemplate(c.text, data, "IMG_1.jpg");
    EXPECT_EQ(filled.text, c.expected) << c.text;
    EXPECT_EQ(filled.missing, c.missing) << c.text;
  }
}

// Cameras pad their strings to a fixed length with blanks or NULs ("EX-Z3   ", "E-1" and 13
// blanks); a stamp takes the value as exiftool shows it, and a value of padding alone is missing.
TEST(TextTemplate, TrimsTheCamerasPaddingFromValues) {
  TimgData data(255);
  data.exifInfo = std::make_unique<TImageInfo>(&data, 255);
  data.exifInfo->AddEntry(Entry("Model", std::string("EX-Z3   \0\0", 10)));
  data.exifInfo->AddEntry(Entry("Make", "  CASIO \t "));
  data.exifInfo->AddEntry(Entry("Artist", "    "));
  data.iptcInfo = std::make_unique<TIPTCdata>(&data);
  data.iptcInfo->AddEntry(Entry("City", "Paris  "));
  const FilledTemplate filled = FillTemplate("[{Model}|{Make}|{IPTC:City}|{Artist}]", data, "a.jpg");
  EXPECT_EQ(filled.text, "[EX-Z3|  CASIO|Paris|]");
  EXPECT_EQ(filled.missing, (std::vector<std::string>{"{Artist}"}));
}

// A camera whose clock was never set writes a date of zeros (or of blanks): no date at all.
// The blanks around a field that gave nothing close up to one, and go where the field was at
// an end of the text; a text whose fields all gave something stays as typed.
TEST(TextTemplate, LeavesNoGapWhereAFieldGaveNothing) {
  TimgData data(255);
  data.exifInfo = std::make_unique<TImageInfo>(&data, 255);
  data.exifInfo->AddEntry(Entry("DateTimeOriginal", "0000:00:00 00:00:00"));
  data.exifInfo->AddEntry(Entry("Artist", "Ann"));
  data.exifInfo->AddEntry(Entry("Make", "Nikkor"));
  TimgData blankDate(255);
  blankDate.exifInfo = std::make_unique<TImageInfo>(&blankDate, 255);
  blankDate.exifInfo->AddEntry(Entry("DateTimeOriginal", "    :  :     :  :  "));
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{DateTimeOriginal:%Y}", ""},
      {"{Artist} {DateTimeOriginal}", "Ann"},
      {"{Make} {Model}", "Nikkor"},
      {"{Model} {Make}", "Nikkor"},
      {"\xC2\xA9 {Artist} {Model} 2024", "\xC2\xA9 Ann 2024"},
      {"{Make}  {Model}   {Copyright} ISO", "Nikkor ISO"},
      {"  {Model}  x", "x"},
      {"{Make}|{Model}|", "Nikkor||"},
      {"  {Make}  {Artist}  ", "  Nikkor  Ann  "},
      {"  plain  text  ", "  plain  text  "},
  };
  for (const Case& c : cases) EXPECT_EQ(FillTemplate(c.text, data, "a.jpg").text, c.expected) << c.text;
  const FilledTemplate date = FillTemplate("{DateTimeOriginal:%Y} x", blankDate, "a.jpg");
  EXPECT_EQ(date.text, "x");
  EXPECT_EQ(date.missing, (std::vector<std::string>{"{DateTimeOriginal:%Y}"}));
}

TEST(TextTemplate, APhotoWithoutMetadataLacksEveryPhotoField) {
  const TimgData empty(255);
  const FilledTemplate filled = FillTemplate("{Artist}{DateTimeOriginal:%Y}", empty, "a.jpg");
  EXPECT_EQ(filled.text, "");
  EXPECT_EQ(filled.missing, (std::vector<std::string>{"{Artist}", "{DateTimeOriginal:%Y}"}));
}

}  // namespace
}  // namespace marquelle
