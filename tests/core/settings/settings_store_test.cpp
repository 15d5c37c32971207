#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/settings_samples.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::TemporaryFolder;

class SettingsStoreTest : public ::testing::Test {
 protected:
  Registry Hive() { return Registry(folder / "user.reg", "HKEY_CURRENT_USER"); }
  // Writes values under the settings key.
  void Store(const std::function<void(Registry&)>& write) {
    Registry registry = Hive();
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    write(registry);
    registry.CloseKey();
  }
  // A complete, valid set of values with "Save" on.
  void StoreAll() {
    StoredSettings stored;
    stored.Save = true;
    Registry registry = Hive();
    SaveSettings(registry, stored);
  }
  // Takes the lines of `names` out of the store's file, as a store written before them lacks them.
  void RemoveValues(const std::vector<std::string>& names) {
    testing::Bytes text = testing::ReadFile(folder / "user.reg");
    for (const std::string& name : names) {
      const std::string start = "\"" + name + "\"=";
      auto at = std::search(text.begin(), text.end(), start.begin(), start.end());
      ASSERT_NE(at, text.end()) << name;
      text.erase(at, std::find(at, text.end(), '\n') + 1);
    }
    testing::WriteFile(folder / "user.reg", text);
  }
  StampSettings Load() {
    Registry registry = Hive();
    StampSettingsTarget target;
    LoadSettings(registry, target);
    return target.settings();
  }

  TemporaryFolder folder;
};

// What the row loop below cannot see: the text forms the store writes for lengths and effects
// (as the command line writes them, an effect's opacity always said), the font blob's type and
// size, values a text file must escape or keep whole (quotes, backslashes, UTF-8, a system colour's
// high bit, every font field), and the custom percentages, which are not stored but follow from
// the arrow positions.
TEST_F(SettingsStoreTest, StoresTheTextFormsAndGivesTheCustomPercentagesBackFromTheArrows) {
  StoredSettings stored;
  stored.Save = true;
  stored.Text = "© Jo \"quoted\" \\ back";
  stored.Font.SetFaceName("DejaVu Sans");
  stored.Font.lfHeight = -40;
  stored.Font.lfWeight = 600;
  stored.Font.lfItalic = 1;
  stored.Font.lfEscapement = 900;
  stored.Font.Color = 0x00FFFFFF;
  stored.Bor = 1;
  stored.BorCol = 0x80000005;
  stored.Logo = "/home/jo/logo \xC3\xA9.png";
  stored.Pos = StampPosition::Custom;
  stored.PosUD = 30;
  stored.PosLR = 25;
  stored.Margin = {12, PictureLength::Unit::Pixels};
  stored.Outline = *ParseOutline("000000@80:2");
  stored.Shadow = *ParseShadow("336699:-1,3,4");
  stored.LogoSize = {4, PictureLength::Unit::PercentOfShorterSide};
  Registry registry = Hive();
  SaveSettings(registry, stored);

  ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
  EXPECT_EQ(registry.ReadString("Margin"), "12");
  EXPECT_EQ(registry.ReadString("Outline"), "000000@80:2");
  EXPECT_EQ(registry.ReadString("Shadow"), "336699@100:-1,3,4");
  EXPECT_EQ(registry.ReadString("LogoSize"), "4%");
  EXPECT_EQ(registry.GetDataType("Font"), RegType::Binary);
  EXPECT_EQ(registry.GetDataSize("Font"), 64);
  registry.CloseKey();

  const StampSettings loaded = Load();
  EXPECT_EQ(loaded.Text, stored.Text);
  EXPECT_EQ(loaded.Font, stored.Font);
  EXPECT_EQ(loaded.BorCol, stored.BorCol);
  EXPECT_EQ(loaded.Logo, stored.Logo);
  EXPECT_EQ(loaded.Pos, StampPosition::Custom);
  EXPECT_EQ(loaded.CustomTop, 70);  // from the vertical arrow position
  EXPECT_EQ(loaded.CustomLeft, 25);
  EXPECT_EQ(loaded.Shadow, stored.Shadow);
}

// The schema is the one list of what is stored: each row, saved with a value other than its
// default, is stored under its name with its kind's type, in the rows' order, and comes back
// through StampSettingsTarget while every other row keeps its default. (Two rows of one member
// would pass that, so members are checked apart: only "Place" shares the member of "Pos", which
// it refines.)
TEST_F(SettingsStoreTest, EveryRowOfTheSchemaIsSavedAndLoadedUnderItsName) {
  std::vector<std::string> names;
  std::vector<SettingMember> members;
  for (const SettingRow& row : SettingsSchema()) {
    const SettingMember position = &StoredSettings::Pos;
    const auto expected = row.kind == SettingKind::Place && row.member == position ? 1 : 0;
    EXPECT_EQ(std::count(members.begin(), members.end(), row.member), expected) << row.name << " shares a member";
    names.emplace_back(row.name);
    members.push_back(row.member);
  }
  const auto typeOf = [](SettingKind kind) {
    if (kind == SettingKind::Text || kind == SettingKind::Length || kind == SettingKind::Outline ||
        kind == SettingKind::Shadow) {
      return RegType::String;
    }
    if (kind == SettingKind::Font) return RegType::Binary;
    return RegType::Integer;
  };
  for (const SettingRow& row : SettingsSchema()) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(folder / "user.reg");
    StoredSettings stored;
    stored.Save = true;
    PutValue(stored, row, testing::NonDefaultValue(row));
    Registry registry = Hive();
    SaveSettings(registry, stored);
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
    EXPECT_EQ(registry.GetValueNames(), names);
    EXPECT_EQ(registry.GetDataType(row.name), typeOf(row.kind));
    registry.CloseKey();

    testing::ExpectSameRows(testing::LoadStored(registry), stored);
  }
}

// "Pos" keeps the four places a reader of the fifteen values knows: a place of the top or middle
// row is stored as the bottom place of its column, and "Place" beside it says which of the nine
// it is.
TEST_F(SettingsStoreTest, EveryPlaceIsStoredAsPosAndPlaceAndComesBack) {
  struct PlaceCase {
    StampPosition place;
    std::int32_t pos;
  };
  const PlaceCase cases[] = {
      {StampPosition::BottomLeft, 0},  {StampPosition::BottomCentre, 1}, {StampPosition::BottomRight, 2},
      {StampPosition::Custom, 3},      {StampPosition::TopLeft, 0},      {StampPosition::TopCentre, 1},
      {StampPosition::TopRight, 2},    {StampPosition::MiddleLeft, 0},   {StampPosition::MiddleCentre, 1},
      {StampPosition::MiddleRight, 2},
  };
  for (const auto& [place, pos] : cases) {
    SCOPED_TRACE(static_cast<int>(place));
    StoredSettings stored;
    stored.Save = true;
    stored.Pos = place;
    Registry registry = Hive();
    SaveSettings(registry, stored);
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
    EXPECT_EQ(registry.ReadInteger("Pos"), pos);
    EXPECT_EQ(registry.ReadInteger("Place"), static_cast<std::int32_t>(place));
    registry.CloseKey();
    EXPECT_EQ(Load().Pos, place);
  }
}

TEST_F(SettingsStoreTest, TheFontBlobHasTheLogfontLayout) {
  StampFont font = DefaultStampFont();
  font.lfHeight = -11;
  font.lfWeight = 700;
  font.lfUnderline = 1;
  font.Color = 0x000000FF;
  const auto blob = FontBlob(font);
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 4),
            (std::vector<std::uint8_t>{0xF5, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(blob[16], 0xBC);  // 700
  EXPECT_EQ(blob[17], 0x02);
  EXPECT_EQ(blob[21], 1);  // underline
  EXPECT_EQ(blob[23], 1);  // the default character set
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob[28])), "MS Sans Serif");
  EXPECT_EQ(blob[60], 0xFF);
  EXPECT_EQ(FontFromBlob(blob), font);
}

struct LoadCase {
  const char* name;
  std::function<void(Registry&)> change;       // applied after a complete set with "Save" on
  std::function<void(StampSettings&)> expect;  // applied to the defaults
  const char* error = nullptr;                 // the load fails with this message
  std::vector<std::string> without = {};       // values taken out of the store
};

TEST_F(SettingsStoreTest, MissingAndDamagedValuesFallBackByGroup) {
  const auto boldBlob = [] {
    StampFont font = DefaultStampFont();
    font.lfWeight = 600;
    const auto blob = FontBlob(font);
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
  };
  const LoadCase cases[] = {
      {"Save = 0",
       [](Registry& r) {
         r.WriteInteger("Save", 0);
         r.WriteInteger("OpacText", 5);
       },
       [](StampSettings&) {}},
      {"Pos = 3, PosUD unreadable",
       [](Registry& r) {
         r.WriteInteger("Pos", 3);
         r.WriteString("PosUD", "x");
       },
       [](StampSettings& s) { s.Pos = StampPosition::BottomLeft; }},
      {"Pos = 10",
       [](Registry& r) {
         r.WriteInteger("Pos", 10);
         r.WriteInteger("PosLR", 40);
       },
       [](StampSettings& s) { s.PosLR = 40; }},  // the position stays; the arrows are still read
      {"Pos = 7", [](Registry& r) { r.WriteInteger("Pos", 7); }, [](StampSettings&) {}},  // Bottom Right stays
      {"Pos = 2, Place = 9",
       [](Registry& r) {
         r.WriteInteger("Pos", 2);
         r.WriteInteger("Place", 9);
       },
       [](StampSettings& s) { s.Pos = StampPosition::MiddleRight; }},
      {"Pos = 0, Place = 4",
       [](Registry& r) {
         r.WriteInteger("Pos", 0);
         r.WriteInteger("Place", 4);
       },
       [](StampSettings& s) { s.Pos = StampPosition::TopLeft; }},
      {"Pos = 3, Place = 6",  // Custom, as "Pos" says
       [](Registry& r) {
         r.WriteInteger("Pos", 3);
         r.WriteInteger("Place", 6);
       },
       [](StampSettings& s) { s.Pos = StampPosition::Custom; }},
      {"Pos = 0, Place = 6 of another column",
       [](Registry& r) {
         r.WriteInteger("Pos", 0);
         r.WriteInteger("Place", 6);
       },
       [](StampSettings& s) { s.Pos = StampPosition::BottomLeft; }},
      {"Pos = 1, Place missing",
       [](Registry& r) { r.WriteInteger("Pos", 1); },
       [](StampSettings& s) { s.Pos = StampPosition::BottomCentre; },
       nullptr,
       {"Place"}},
      {"Pos = 1, Place a string",
       [](Registry& r) {
         r.WriteInteger("Pos", 1);
         r.WriteString("Place", "5");
         r.WriteInteger("PosLR", 40);
       },
       [](StampSettings& s) {
         s.Pos = StampPosition::BottomCentre;
         s.PosLR = 40;
       }},
      {"Pos = 1, Place = 10",
       [](Registry& r) {
         r.WriteInteger("Pos", 1);
         r.WriteInteger("Place", 10);
       },
       [](StampSettings& s) { s.Pos = StampPosition::BottomCentre; }},
      {"Pos = 7, Place = 7",
       [](Registry& r) {
         r.WriteInteger("Pos", 7);
         r.WriteInteger("Place", 7);
       },
       [](StampSettings&) {}},
      {"Pos = 0, PosLR unreadable, Place = 4",  // the group's fallback, Bottom Left
       [](Registry& r) {
         r.WriteInteger("Pos", 0);
         r.WriteString("PosLR", "x");
         r.WriteInteger("Place", 4);
       },
       [](StampSettings& s) { s.Pos = StampPosition::BottomLeft; }},
      {"Pos = 8 as the nine places were once stored: with Margin, without Place",
       [](Registry& r) { r.WriteInteger("Pos", 8); },
       [](StampSettings& s) { s.Pos = StampPosition::MiddleCentre; },
       nullptr,
       {"Place"}},
      {"Pos = 8 in a store of the fifteen values",
       [](Registry& r) { r.WriteInteger("Pos", 8); },
       [](StampSettings&) {},
       nullptr,
       {"Place", "StripExtras", "Margin", "SizePct", "KeepThumbnail", "IgnoreOrientation", "Smooth", "Fields",
        "Outline", "Shadow", "Logo", "OpacLogo", "LogoSize", "Lossless", "AskInPlace"}},
      {"Margin 5%", [](Registry& r) { r.WriteString("Margin", "5%"); },
       [](StampSettings& s) {
         s.Margin = {5, PictureLength::Unit::PercentOfShorterSide};
       }},
      {"Margin not a length",
       [](Registry& r) {
         r.WriteString("Margin", "5 mm");
         r.WriteInteger("SizePct", 4);
       },
       [](StampSettings& s) { s.SizePercent = 4; }},  // no change, and loading goes on
      {"Margin a number", [](Registry& r) { r.WriteInteger("Margin", 5); }, [](StampSettings&) {}},
      {"Outline and Shadow",
       [](Registry& r) {
         r.WriteString("Outline", "ffffff@50");
         r.WriteString("Shadow", "000000:2,3");
       },
       [](StampSettings& s) {
         s.Outline = *ParseOutline("FFFFFF@50");
         s.Shadow = *ParseShadow("000000:2,3");
       }},
      {"Outline and Shadow not written as the command line does",
       [](Registry& r) {
         r.WriteString("Outline", "000000:0");
         r.WriteString("Shadow", "000000:2");
         r.WriteInteger("SizePct", 4);
       },
       [](StampSettings& s) { s.SizePercent = 4; }},
      {"OpacText = 250", [](Registry& r) { r.WriteInteger("OpacText", 250); }, [](StampSettings&) {}},
      {"OpacText a string",
       [](Registry& r) {
         r.WriteString("OpacText", "50");
         r.WriteInteger("OpacBack", 30);
       },
       [](StampSettings& s) { s.OpacBack = 30; }},
      {"PosUD = 30",
       [](Registry& r) {
         r.WriteInteger("Pos", 3);
         r.WriteInteger("PosUD", 30);
       },
       [](StampSettings& s) {
         s.Pos = StampPosition::Custom;
         s.PosUD = 30;
         s.CustomTop = 70;
       }},
      {"PosUD = 100",
       [](Registry& r) {
         r.WriteInteger("Pos", 3);
         r.WriteInteger("PosUD", 100);
       },
       [](StampSettings& s) { s.Pos = StampPosition::Custom; }},  // the arrow is there already: no change
      {"PosUD = 130", [](Registry& r) { r.WriteInteger("PosUD", 130); }, [](StampSettings& s) { s.PosUD = 100; }},
      {"Back missing",
       [](Registry& r) {
         r.WriteInteger("Back", 1);
         r.WriteInteger("BackCol", 255);
         r.WriteString("OpacBack", "?");
       },
       [](StampSettings& s) { s.BackCol = 255; }},  // read before the failure, then "None"
      {"a bold font", [&](Registry& r) { r.WriteBinaryData("Font", boldBlob()); },
       [](StampSettings& s) { s.Font.lfWeight = 600; }},
      {"a short font", [](Registry& r) { r.WriteBinaryData("Font", std::vector<std::uint8_t>(60, 0)); },
       [](StampSettings& s) { s.Font = DefaultRegistryFont(); }},
      {"a font of another type", [](Registry& r) { r.WriteString("Font", "Arial"); },
       [](StampSettings& s) { s.Font = DefaultRegistryFont(); }},
      {"an over-long font",
       [](Registry& r) { r.WriteBinaryData("Font", std::vector<std::uint8_t>(65, 0)); },
       {},
       "Invalid data type for 'Font'"},
      {"Text a number", [](Registry& r) { r.WriteInteger("Text", 1); }, {}, "Invalid data type for 'Text'"},
      {"Copy of another type", [](Registry& r) { r.WriteString("Copy", "1"); }, {}, "Invalid data type for 'Copy'"},
      {"Save a string", [](Registry& r) { r.WriteString("Save", "1"); }, {}, "Invalid data type for 'Save'"},
      {"StripExtras = 5", [](Registry& r) { r.WriteInteger("StripExtras", 5); },
       [](StampSettings& s) { s.StripExtras = true; }},
      {"StripExtras a string", [](Registry& r) { r.WriteString("StripExtras", "1"); },
       [](StampSettings&) {}},  // keeps what follows the picture, and loading ends well
  };
  for (const LoadCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::filesystem::remove(folder / "user.reg");
    StoreAll();
    Store(test.change);
    RemoveValues(test.without);
    if (test.error != nullptr) {
      try {
        Load();
        ADD_FAILURE() << "loaded";
      } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), test.error);
      }
      continue;
    }
    StampSettings expected;
    test.expect(expected);
    EXPECT_EQ(Load(), expected);
  }
}

// How often a file of the folder was replaced by a rename since the watch began.
class ReplacementCounter {
 public:
  explicit ReplacementCounter(const std::filesystem::path& folder) : descriptor_(::inotify_init1(IN_NONBLOCK)) {
    // The moves out of the temporary names come between the moves onto the file's name, so the
    // kernel never merges two of those into one event.
    ::inotify_add_watch(descriptor_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~ReplacementCounter() { ::close(descriptor_); }
  int Count(const std::string& name) {
    alignas(inotify_event) char buffer[16384];
    int count = 0;
    for (ssize_t length; (length = ::read(descriptor_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int descriptor_;
};

// The whole set is one replacement of the file, whether the key is there already or not, so a
// crash never leaves a mix of old and new values.
TEST_F(SettingsStoreTest, ASaveReplacesTheStoreOnce) {
  ReplacementCounter replacements(folder.path());
  StoreAll();
  EXPECT_EQ(replacements.Count("user.reg"), 1);
  StoreAll();
  EXPECT_EQ(replacements.Count("user.reg"), 1);
}

// A store saved without "StripExtras" keeps what follows the picture and loads everything else.
TEST_F(SettingsStoreTest, AStoreWithoutStripExtrasKeepsTheDataAfterThePicture) {
  StoredSettings stored;
  stored.Save = true;
  stored.Copy = true;
  stored.Append = "s_";
  stored.StripExtras = true;
  Registry registry = Hive();
  SaveSettings(registry, stored);
  const testing::Bytes text = testing::ReadFile(folder / "user.reg");
  const std::string line = "\"StripExtras\"=dword:00000001\n";
  const auto at = std::search(text.begin(), text.end(), line.begin(), line.end());
  ASSERT_NE(at, text.end());
  testing::Bytes without(text.begin(), at);
  without.insert(without.end(), at + static_cast<std::ptrdiff_t>(line.size()), text.end());
  testing::WriteFile(folder / "user.reg", without);

  StampSettings expected;
  expected.Copy = true;
  expected.Append = "s_";
  EXPECT_EQ(Load(), expected);
}

TEST_F(SettingsStoreTest, NothingStoredLoadsNothingAndTheFirstSaveWritesEveryValue) {
  EXPECT_EQ(Load(), StampSettings{});
  Registry registry = Hive();
  SaveSettings(registry, StoredSettings{});
  ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
  EXPECT_EQ(registry.GetValueNames().size(), 30u);
  EXPECT_EQ(registry.ReadString("Outline"), "");  // none
  EXPECT_EQ(registry.ReadInteger("Save"), 0);
  EXPECT_EQ(registry.ReadInteger("PosUD"), 100);

  registry.CloseKey();

  // A store the user may not write fails at its first value, named, and stays as it was.
  const testing::Bytes before = testing::ReadFile(folder / "user.reg");
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
  const auto outcome = testing::RunInChild({.asUser = true}, [&] {
    Registry hive = Hive();
    SaveSettings(hive, StoredSettings{});
    return std::string("saved");
  });
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.report, "Failed to set data for 'Save'");
  EXPECT_EQ(testing::ReadFile(folder / "user.reg"), before);
}

}  // namespace
}  // namespace marquelle
