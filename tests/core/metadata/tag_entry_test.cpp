/*
 * Checks the tag tables, the lookups built on them and the entry list of TImageInfo. LookupTag
 * turns a tag number and a directory kind into a TTagEntry, taking the label from the row or,
 * where that is empty, from the key name spaced out. AddEntry stores such entries, and the Find,
 * Get and Entry functions read them back by key name. Row positions are pinned because
 * FindTableRow returns an index and the first of two equal names wins.
 */
#include "metadata/tag_entry.h"

#include <gtest/gtest.h>

#include <set>

#include "metadata/image_info.h"
#include "metadata/img_data.h"
#include "metadata/value_text.h"

namespace marquelle {
namespace {

TEST(TagTables, HoldTheRowsAsWritten) {
  // The sizes are asserted, not just expected, because the checks below index rows directly.
  ASSERT_EQ(MainTagRows().size(), 283u);
  ASSERT_EQ(GpsTagRows().size(), 32u);
  for (const auto rows : {MainTagRows(), GpsTagRows()}) {
    // A fresh set for each table: a number may occur in both tables but only once within either.
    // insert reports false in second for a repeat.
    std::set<int> tags;
    for (const TagRow& row : rows) EXPECT_TRUE(tags.insert(row.tagNumber).second) << row.keyName;
  }
  // GPS rows sit at the index of their tag number, which is why the GPS checks further down can
  // use the tag as the row.
  for (std::size_t i = 0; i < GpsTagRows().size(); ++i) EXPECT_EQ(GpsTagRows()[i].tagNumber, i);
  const struct {
    std::size_t row;
    int tag;
    // An empty label is what the table itself holds; the spaced label only appears in LookupTag's
    // result. Codes are number:text pairs parted by commas.
    std::string key, label, pattern, codes;
    RenderHook hook;
  } spots[] = {
      {0, 0x0001, "InteroperabilityIndex", "", "", "", nullptr},
      {16, 0x0112, "Orientation", "", "",
       "1:Normal,3:Rotated 180\xC2\xB0,6:CounterClockwise 90\xC2\xB0,8:Clockwise 90\xC2\xB0", nullptr},
      {30, 0x0122, "GrayReponseUnit", "", "", "", nullptr},
      {162, 0x83BB, "IPTC/NAA", "IPTC/NAA", "", "", nullptr},
      {160, 0x829A, "ExposureTime", "", "%s sec", "", nullptr},
      {161, 0x829D, "FNumber", "", "F%0.1f", "", nullptr},
      {198, 0x9209, "Flash", "", "", "", FlashText},
      {199, 0x920A, "FocalLength", "", "%5.2f mm", "", nullptr},
      {226, 0x9C9B, "Title", "", "", "", WideText},
      {256, 0xA405, "FocalLengthin35mmFilm", "Focal Length in 35mm Film", "%5.2f mm", "", nullptr},
      {264, 0xA420, "ImageUniqueID", "", "", "", nullptr},
      {176, 0x8830, "SensitivityType", "", "",
       "0:Unknown,1:Standard Output Sensitivity,2:Recommended Exposure Index,3:ISO Speed,"
       "4:Standard Output Sensitivity and Recommended Exposure Index,5:Standard Output Sensitivity and ISO Speed,"
       "6:Recommended Exposure Index and ISO Speed,7:Standard Output Sensitivity Recommended Exposure Index and ISO "
       "Speed",
       nullptr},
      {185, 0x9010, "OffsetTime", "", "", "", nullptr},
      {219, 0x9400, "Temperature", "", "", "", TemperatureText},
      {265, 0xA430, "CameraOwnerName", "", "", "", nullptr},
      {267, 0xA432, "LensSpecification", "", "", "", LensSpecificationText},
      {269, 0xA434, "LensModel", "", "", "", nullptr},
      {278, 0xA460, "CompositeImage", "", "",
       "0:Unknown,1:Not a Composite Image,2:General Composite Image,3:Composite Image Captured While Shooting",
       nullptr},
      {281, 0xA500, "Gamma", "", "", "", DecimalText},
      {282, 0x0000, "Unknown", "", "", "", nullptr},
  };
  for (const auto& spot : spots) {
    const TagRow& row = MainTagRows()[spot.row];
    SCOPED_TRACE(spot.key);
    EXPECT_EQ(row.tagNumber, spot.tag);
    EXPECT_EQ(row.keyName, spot.key);
    EXPECT_EQ(row.label, spot.label);
    EXPECT_EQ(row.formatPattern, spot.pattern);
    EXPECT_EQ(row.valueNames, spot.codes);
    EXPECT_EQ(row.renderHook, spot.hook);
  }
  EXPECT_EQ(std::string(GpsTagRows()[23].keyName), "GPSDestBearingkRef");
  EXPECT_EQ(GpsTagRows()[2].renderHook, GpsCoordinateText);
  EXPECT_EQ(GpsTagRows()[7].renderHook, GpsTimeText);
  EXPECT_EQ(std::string(GpsTagRows()[5].valueNames), "0:Sealevel");
  EXPECT_EQ(std::string(GpsTagRows()[31].keyName), "GPSHPositioningError");
}

// A blank goes in only where a capital follows a character that is not one. A run of capitals
// therefore stays joined to the word after it: "ISOSpeedRatings" gets a blank before the R but
// none before the S of Speed.
TEST(SpacedName, PutsABlankBeforeCapitalsAfterOthers) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"ImageWidth", "Image Width"},  {"ExifVersion", "Exif Version"},         {"FNumber", "FNumber"},
      {"ISOSpeedRatings", "ISOSpeed Ratings"}, {"YCbCrSubSampling", "YCb Cr Sub Sampling"},
      {"GPSLatitudeRef", "GPSLatitude Ref"},   {"GPSDestBearingkRef", "GPSDest Bearingk Ref"},
      {"Unknown", "Unknown"},         {"", ""},
  };
  // clang-format on
  for (const auto& [name, label] : cases) EXPECT_EQ(SpacedName(name), label);
}

TEST(LookupTag, FindsRowsByKind) {
  const TTagEntry exposure = LookupTag(0x829A, MainDirectory);
  EXPECT_EQ(exposure.keyName, "ExposureTime");
  EXPECT_EQ(exposure.label, "Exposure Time");
  EXPECT_EQ(exposure.formatPattern, "%s sec");
  // The same number that names ExposureTime in the main directory has no row among the GPS tags.
  EXPECT_EQ(LookupTag(0x829A, GpsDirectory).keyName, "Unknown");
  EXPECT_EQ(LookupTag(30, GpsDirectory).label, "GPSDifferential");
  EXPECT_EQ(LookupTag(0, GpsDirectory).keyName, "GPSVersionID");
  const TTagEntry unknown = LookupTag(0x1234, MainDirectory);
  EXPECT_EQ(unknown.keyName, "Unknown");
  EXPECT_EQ(unknown.label, "Unknown");
  // The number asked for is not kept in the result. Tag 0 also means that AddEntry would drop such
  // an entry.
  EXPECT_EQ(unknown.tagNumber, 0);
  // A directory kind other than the main and GPS ones finds nothing, even for a number the main
  // table could hold.
  EXPECT_EQ(LookupTag(0x0100, 3).keyName, "Unknown");
  // Names match whatever their case: the row itself is spelled "FocalLengthin35mmFilm".
  EXPECT_EQ(FindTableRow("FocalLengthIn35mmFilm"), 256);
  // The closing "Unknown" row exists at 282 but is not to be found by name.
  EXPECT_EQ(FindTableRow("Unknown"), -1);
  EXPECT_EQ(FindTableRow("CFAPattern"), 157);  // the 828E row, before A302
  EXPECT_EQ(FindTableRow("Gamma"), 81);        // the TIFF row, before the EXIF one (A500)
  EXPECT_EQ(LookupTag(0xA434, MainDirectory).label, "Lens Model");
  EXPECT_EQ(LookupTag(31, GpsDirectory).keyName, "GPSHPositioningError");
}

TEST(EntryList, GrowsKeepsOrderAndFindsTheFirst) {
  TimgData owner(255);
  TImageInfo info(&owner, 255);
  TTagEntry model = LookupTag(0x0110, MainDirectory);
  info.AddEntry(model);
  info.AddEntry(TTagEntry{});  // tag 0 is never kept
  EXPECT_EQ(info.entryCount, 1);
  EXPECT_EQ(info.entryCapacity, 25);
  // 23 more copies make 24 entries, the most that 25 slots take with one left free. Equal entries
  // are all kept.
  for (int i = 1; i < 24; ++i) info.AddEntry(model);
  EXPECT_EQ(info.entryCapacity, 25);
  info.AddEntry(model);  // the 25th: one free slot is always kept
  EXPECT_EQ(info.entryCapacity, 50);

  TImageInfo pair(&owner, 255);
  // Two tag numbers with the same key name, so a search by name has to choose; the entry added
  // first wins.
  TTagEntry first = LookupTag(0x920E, MainDirectory), second = LookupTag(0xA20E, MainDirectory);
  second.valueText = "second";
  first.valueText = "first";
  pair.AddEntry(first);
  pair.AddEntry(second);
  EXPECT_EQ(pair.FindEntry("focalplanexresolution"), 0);
  EXPECT_EQ(pair.EntryText("FOCALPLANEXRESOLUTION"), "first");
  // A missing name gives an empty entry or zero, not an exception, so callers tell absence by tag
  // number 0.
  EXPECT_EQ(pair.GetEntry("Missing").tagNumber, 0);
  EXPECT_EQ(pair.EntryNumber("Missing"), 0);

  TTagEntry half = LookupTag(0x829D, MainDirectory);
  half.formatCode = 5;
  half.rawBytes = {5, 0, 0, 0, 2, 0, 0, 0};  // 2.5, Intel order
  pair.AddEntry(half);
  // Halves round to the even neighbour: 2.5 gives 2 here and 3.5 gives 4 below.
  EXPECT_EQ(pair.EntryInteger("FNumber"), 2);
  // A second list is needed because pair would still find its first FNumber, the 2.5.
  TImageInfo other(&owner, 255);
  half.rawBytes = {7, 0, 0, 0, 2, 0, 0, 0};  // 3.5
  other.AddEntry(half);
  EXPECT_EQ(other.EntryInteger("FNumber"), 4);
}

TEST(EntryList, KeepsSettingsOnlyWhenEntriesAreBuilt) {
  TimgData owner(255);
  // The second argument is 2 here, where the other tests pass 255, and with it the setting must
  // not become an entry.
  TImageInfo listingOnly(&owner, 2);
  listingOnly.AddSettingEntry("Quality", "Fine", 2);
  EXPECT_EQ(listingOnly.entryCount, 0);
}

}  // namespace
}  // namespace marquelle
