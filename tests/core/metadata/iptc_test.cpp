/*
 * Builds IPTC sections byte by byte, parses them and checks the entries, the text conversion and
 * the editing of entries by name. Dataset makes one record and Section wraps a run of them in the
 * Photoshop block that the parser looks for, so most parsing tests need no JPEG. List values such
 * as keywords are merged under the comma-list rules that have a test of their own. The last test
 * goes through a real file, where the IPTC data belongs to a TimgData.
 */
#include "metadata/iptc.h"

#include <gtest/gtest.h>

#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One IIM dataset: 0x1C, record, dataset, big-endian length, value.
std::string Dataset(int record, int dataset, std::string_view value) {
  // "sun" in dataset 2:25 becomes 1C 02 19 00 03 and then the three letters. Only two length bytes
  // are written, so longer values than they can express don't fit this helper.
  std::string bytes = {'\x1C', char(record), char(dataset), char(value.size() >> 8), char(value.size() & 0xFF)};
  return bytes + std::string(value);
}

// An APP13 section's bytes from its length on, as the scanner captures them.
Bytes Section(const std::string& datasets) {
  // The 22 fixed bytes are the signature with its zero (14), "8BIM" (4), the resource number
  // 0x0404 (2) and an empty name (2). The size of the datasets follows in four bytes, high byte
  // first.
  const std::string body = std::string("Photoshop 3.0\0008BIM\x04\x04\0\0", 22) + char(datasets.size() >> 24) +
                           char(datasets.size() >> 16) + char(datasets.size() >> 8) + char(datasets.size()) + datasets;
  // The length counts its own two bytes. For "Pasadena" the dataset takes 5 + 8 = 13 bytes and the
  // body 22 + 4 + 13 = 39, so the field holds 41.
  const std::string section = std::string{char((body.size() + 2) >> 8), char((body.size() + 2) & 0xFF)} + body;
  return Bytes(section.begin(), section.end());
}

TEST(IptcTagTable, HoldsTheDatasetsAsWritten) {
  // Rows are pinned by index up to the last one, 48, so a row added, lost or moved shows up here.
  ASSERT_EQ(IptcTagTable().size(), 49u);
  EXPECT_EQ(IptcTagTable()[0].keyName, "SKIP");
  EXPECT_EQ(IptcTagTable()[32].keyName, "City");
  EXPECT_EQ(IptcTagTable()[41].label, "Copyright Notice");
  EXPECT_EQ(IptcTagTable()[43].rawLength, 2000);
  EXPECT_EQ(IptcTagTable()[48].recordNumber, 8);
  EXPECT_EQ(IptcTagTable()[48].tagNumber, 10);
}

TEST(ParseIptcSection, DecodesDatasets) {
  TIPTCdata iptc(nullptr);
  // Keywords from four datasets gather in the entry made by the first: "SUN" is dropped as a
  // repeat and "summer holiday" is split in two. The record 1 dataset gives no entry, and the
  // unlisted number 200 gets a made-up name and a length of 64.
  iptc.ParseIptcSection(Section(Dataset(2, 0, "\x00\x04") + Dataset(2, 25, "sun") + Dataset(1, 90, "envelope") +
                                Dataset(2, 25, "sea") + Dataset(2, 120, "A caption") + Dataset(2, 25, "SUN") +
                                Dataset(2, 25, "summer holiday") + Dataset(2, 200, "custom") +
                                Dataset(2, 116, "\xA9 Jo")));
  ASSERT_EQ(iptc.entryCount, 4);
  EXPECT_EQ(iptc.EntryAt(0).keyName, "Keywords");
  EXPECT_EQ(iptc.EntryAt(0).valueText, "sun,sea,summer,holiday");
  EXPECT_EQ(iptc.EntryAt(1).keyName, "ImageCaption");
  EXPECT_EQ(iptc.EntryAt(1).valueText, "A caption");
  const TTagEntry custom = iptc.EntryAt(2);
  EXPECT_EQ(custom.keyName, "Custom_200");
  EXPECT_EQ(custom.label, "Custom_200");
  EXPECT_EQ(custom.tagNumber, 200);
  EXPECT_EQ(custom.rawLength, 64);
  EXPECT_EQ(iptc.EntryTextOrDefault("copyright", "none"), "\xA9 Jo");
  EXPECT_EQ(iptc.EntryTextOrDefault("ByLine", "none"), "none");
}

// The envelope's coded character set (1:90) names UTF-8 as "ESC % G"; without it the text is
// the 8-bit text of the Windows code page, as exiftool reads it too.
TEST(ParseIptcSection, ReadsTheCodedCharacterSet) {
  TIPTCdata iptc(nullptr);
  iptc.ParseIptcSection(Section(Dataset(1, 0, "\x00\x04") + Dataset(1, 90, "\x1B%G") + Dataset(2, 80, "Jens")));
  EXPECT_EQ(iptc.codedCharacterSet, "\x1B%G");
  EXPECT_EQ(iptc.EntryTextOrDefault("ByLine", ""), "Jens");  // kept as the bytes they were
  EXPECT_EQ(iptc.TextAsUtf8("Z\xC3\xBCrich"), "Z\u00FCrich");
  EXPECT_EQ(iptc.TextAsUtf8("Z\xFCrich"), "Z\u00FCrich");  // not UTF-8 after all: nothing lost

  // Parsing again on the same object clears the character set of the previous section. Otherwise
  // the bytes below would still be read as UTF-8.
  iptc.ParseIptcSection(Section(Dataset(2, 80, "Jens")));
  EXPECT_EQ(iptc.codedCharacterSet, "");
  // Byte 9F is U+0178 in the Windows code page. The literal is split because the "b" after it
  // would be read as another hex digit of the escape.
  EXPECT_EQ(iptc.TextAsUtf8("Tr\x9F"
                            "biger"),
            "Tr\u0178biger");
  // The same bytes gave one letter under UTF-8; without the declared set each byte is a character
  // of its own.
  EXPECT_EQ(iptc.TextAsUtf8("Z\xC3\xBCrich"), "Z\u00C3\u00BCrich");
}

TEST(ParseIptcSection, TakesWhatThereIsAndNothingWithoutAMarker) {
  TIPTCdata iptc(nullptr);
  Bytes cut = Section(Dataset(2, 90, "Pasadena"));
  cut.resize(cut.size() - 3);  // the value runs past the end
  iptc.ParseIptcSection(cut);
  EXPECT_EQ(iptc.EntryTextOrDefault("City", ""), "Pasad");
  // This also shows that the City found by the previous parse is cleared.
  iptc.ParseIptcSection(Section("no datasets here"));
  EXPECT_FALSE(iptc.HasIptcData());
  iptc.ParseIptcSection({});
  EXPECT_FALSE(iptc.HasIptcData());
}

TEST(TIPTCdata, EditsEntriesByName) {
  TIPTCdata iptc(nullptr);
  EXPECT_EQ(iptc.SetEntryText("city", "Lyon"), 0);
  EXPECT_EQ(iptc.EntryAt(0).keyName, "City");
  EXPECT_EQ(iptc.EntryAt(0).rawLength, 32);
  // An empty text leaves the old value in place and still returns the entry's index; removing a
  // value takes RemoveEntry.
  EXPECT_EQ(iptc.SetEntryText("City", ""), 0);
  EXPECT_EQ(iptc.EntryAt(0).valueText, "Lyon");
  EXPECT_EQ(iptc.StoreEntryText("suppcategory", "a"), 1);
  EXPECT_EQ(iptc.StoreEntryText("suppcategory", "b"), 1);
  EXPECT_EQ(iptc.EntryAt(1).valueText, "a,b");
  EXPECT_EQ(iptc.StoreEntryText("NoSuchName", "x"), -1);
  EXPECT_EQ(iptc.entryCount, 2);
  iptc.SetEntryText("Source", "Getty");
  // Later entries move down to close the gap, so Source goes from index 2 to 1 and indexes
  // obtained earlier no longer hold.
  iptc.RemoveEntry("CITY");
  ASSERT_EQ(iptc.entryCount, 2);
  EXPECT_EQ(iptc.EntryAt(0).keyName, "SuppCategory");
  EXPECT_EQ(iptc.EntryAt(1).keyName, "Source");
}

TEST(MergeCommaLists, SplitsAndJoinsAsCommaLists) {
  // Quoted items keep their quotes and inner blanks, while an unquoted blank separates items like
  // a comma. Empty items between commas stay. In the last row the zero byte makes the first list
  // empty, so no comma is put before "a".
  const struct {
    std::string a, b, merged;
  } cases[] = {
      {"", "sun", "sun"},
      {"sun", "sea, SUN", "sun,sea"},
      {"", "summer holiday", "summer,holiday"},
      {"", "\"New York\",Paris", "\"New York\",Paris"},
      {"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"", "a,,b", "a,,b"},
      {"", "\"\"", "\"\""},
      {"", "", ""},
      {"\xC9t\xE9", "\xE9T\xC9", "\xC9t\xE9"},  // Latin-1 letters compared without case
      {"", std::string("sun\0sea", 7), "sun"},  // a zero byte ends the text (it once looped for ever)
      {std::string("\0", 1), "a", "a"},
  };
  for (const auto& test : cases) EXPECT_EQ(MergeCommaLists(test.a, test.b), test.merged) << test.a << " + " << test.b;
}

TEST(TIPTCdata, ReadsFromAFileWithoutFreeingItself) {
  testing::TemporaryFolder folder;
  const Bytes section = Section(Dataset(2, 80, "Stephen") + Dataset(2, 25, "sport"));
  // Filling with 0xFF already supplies the marker's first byte, so only its code has to be set;
  // the section's own bytes start at the length.
  Bytes app13(section.size() + 2, 0xFF);
  app13[1] = kMarkerApp13;
  std::copy(section.begin(), section.end(), app13.begin() + 2);
  testing::WriteFile(folder / "photo.jpg", testing::JpegBuilder().Add(testing::Exif()).Add(app13).Picture().Build());
  TimgData owner(255);
  ASSERT_TRUE(owner.ReadPhotoMetadata(folder / "photo.jpg"));
  ASSERT_TRUE(owner.iptcInfo);
  TIPTCdata* held = owner.iptcInfo.get();
  // The object reads the file while its owner holds it. If the read replaced the owner's iptcInfo,
  // it would destroy the object whose method is still running, so the pointer must be the same
  // afterwards.
  EXPECT_TRUE(held->ReadIptcFromFile(folder / "photo.jpg"));
  EXPECT_EQ(owner.iptcInfo.get(), held);
  EXPECT_EQ(held->EntryTextOrDefault("ByLine", ""), "Stephen");
  EXPECT_EQ(held->EntryTextOrDefault("Keywords", ""), "sport");
}

}  // namespace
}  // namespace marquelle
