#include "cli/stamp_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "jpeg/markers.h"
#include "settings/settings_store.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;
using nlohmann::json;
namespace fs = std::filesystem;

// The settings a command line gives, through the real parser.
StampSettings Parse(std::vector<std::string> arguments) {
  CLI::App app;
  cli::StampOptions options;
  CLI::App* stamp = cli::AddStampCommand(app, options);
  arguments.insert(arguments.begin(), "stamp");
  arguments.push_back("photo.jpg");
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
  app.parse(arguments);
  cli::NoteGivenOptions(*stamp, options);
  return cli::SettingsFrom(options);
}

TEST(StampCommand, TurnsOptionsIntoSettings) {
  const StampSettings defaults = Parse({"-t", "x"});
  EXPECT_EQ(defaults.Font.lfHeight, -11);
  EXPECT_EQ(defaults.Font.FaceName(), "MS Sans Serif");
  EXPECT_EQ(defaults.Pos, StampPosition::BottomRight);
  EXPECT_EQ(defaults.Back, 0);
  EXPECT_EQ(defaults.Bor, 0);
  EXPECT_FALSE(defaults.Copy);

  const StampSettings full =
      Parse({"-t",          "\xC2\xA9 Jo", "-f",       "DejaVu Serif", "-s",     "40", "--bold", "--italic",
             "--underline", "--strikeout", "-c",       "#FF8000",      "-o",     "70", "-p",     "25,75",
             "--box",       "000080",      "--border", "ffffff@30",    "--copy", "x_"});
  EXPECT_EQ(full.Font.FaceName(), "DejaVu Serif");
  EXPECT_EQ(full.Font.lfHeight, -40);
  EXPECT_EQ(full.Font.lfWeight, 700);
  EXPECT_EQ(full.Font.lfItalic + full.Font.lfUnderline + full.Font.lfStrikeOut, 3);
  EXPECT_EQ(full.Font.Color, MakeColour(0xFF, 0x80, 0x00));
  EXPECT_EQ(full.OpacText, 70);
  EXPECT_EQ(full.Pos, StampPosition::Custom);
  EXPECT_EQ(full.CustomLeft, 25);
  EXPECT_EQ(full.CustomTop, 75);
  EXPECT_EQ(full.Back, 1);
  EXPECT_EQ(full.BackCol, MakeColour(0, 0, 0x80));
  EXPECT_EQ(full.OpacBack, 100);
  EXPECT_EQ(full.Bor, 1);
  EXPECT_EQ(full.OpacBor, 70);  // a band of opacity 30 is the slider at 70
  EXPECT_TRUE(full.Copy);
  EXPECT_EQ(full.Append, "x_");

  EXPECT_EQ(Parse({"--border", "000000"}).OpacBor, 100);  // the frame only
  EXPECT_EQ(Parse({"--box", "000000@0"}).OpacBack, 0);
  EXPECT_EQ(Parse({"-t", "x", "-p", "bc"}).Pos, StampPosition::BottomCentre);
  EXPECT_FALSE(defaults.StripExtras);
  EXPECT_TRUE(Parse({"-t", "x", "--strip-extras"}).StripExtras);
}

TEST(StampCommand, NamesTheNinePlacesAndTakesAMarginInPixelsOrPercent) {
  const std::pair<const char*, StampPosition> places[] = {
      {"tl", StampPosition::TopLeft},    {"tc", StampPosition::TopCentre},    {"tr", StampPosition::TopRight},
      {"ml", StampPosition::MiddleLeft}, {"mc", StampPosition::MiddleCentre}, {"mr", StampPosition::MiddleRight},
      {"bl", StampPosition::BottomLeft}, {"bc", StampPosition::BottomCentre}, {"br", StampPosition::BottomRight},
  };
  for (const auto& [name, position] : places) EXPECT_EQ(Parse({"-t", "x", "-p", name}).Pos, position) << name;

  using Unit = PictureLength::Unit;
  EXPECT_EQ(Parse({"-t", "x"}).Margin, PictureLength{});  // flush with the edges, as before margins
  EXPECT_EQ(Parse({"-t", "x", "--margin", "12"}).Margin, (PictureLength{12, Unit::Pixels}));
  EXPECT_EQ(Parse({"-t", "x", "-p", "tl", "--margin", "5%"}).Margin, (PictureLength{5, Unit::PercentOfShorterSide}));
  EXPECT_EQ(Parse({"-t", "x", "--margin", "100%"}).Margin.value, 100);
  EXPECT_EQ(Parse({"-t", "x", "--margin", "65535"}).Margin.value, 65535);
  EXPECT_EQ(Parse({"-t", "x", "-p", "10,20", "--margin", "0"}).Pos, StampPosition::Custom);
}

TEST(StampCommand, TakesTheSizeInPixelsOrInPercentOfThePicture) {
  const StampSettings percent = Parse({"-t", "x", "-s", "5%"});
  EXPECT_EQ(percent.SizePercent, 5);
  const StampSettings pixels = Parse({"-t", "x", "-s", "40"});
  EXPECT_EQ(pixels.SizePercent, 0);
  EXPECT_EQ(pixels.Font.lfHeight, -40);
  EXPECT_EQ(Parse({"-t", "x", "-s", "100%"}).SizePercent, 100);
  EXPECT_EQ(Parse({"-t", "x"}).Font.lfHeight, -11);

  EXPECT_FALSE(Parse({"-t", "x"}).IgnoreOrientation);  // stamps what a viewer shows
  EXPECT_TRUE(Parse({"-t", "x", "--ignore-orientation"}).IgnoreOrientation);
}

TEST(StampCommand, TakesAnOutlineAndAShadowWrittenAsColourOpacityAndLengths) {
  const StampSettings plain = Parse({"-t", "x"});
  EXPECT_FALSE(plain.Outline.on);
  EXPECT_FALSE(plain.Shadow.on);
  const StampSettings both = Parse({"-t", "x", "--outline", "000000", "--shadow", "#336699@40:-3,4,5"});
  EXPECT_EQ(both.Outline, *ParseOutline("000000@100"));
  EXPECT_TRUE(both.Outline.lengths.empty());  // 1/16 of the character height
  EXPECT_EQ(both.Shadow.colour, MakeColour(0x33, 0x66, 0x99));
  EXPECT_EQ(both.Shadow.opacity, 40);
  EXPECT_EQ(both.Shadow.lengths, (std::vector<int>{-3, 4, 5}));
  EXPECT_EQ(Parse({"-t", "x", "--outline", "FFFFFF@50:3"}).Outline.lengths, std::vector<int>{3});
  EXPECT_EQ(Parse({"-t", "x", "--outline", ""}).Outline, TextOutline{});
  for (const char* outline : {"000000:0", "000000:1,2", "000000@101", "black"}) {
    EXPECT_THROW(Parse({"-t", "x", "--outline", outline}), CLI::ParseError) << outline;
  }
  for (const char* shadow : {"000000:2", "000000:1,2,-1", "000000:1,2,3,4", "000000:2000,1"}) {
    EXPECT_THROW(Parse({"-t", "x", "--shadow", shadow}), CLI::ParseError) << shadow;
  }
}

// The wizard's settings in a store of the test's own.
class SavedSettingsTest : public ::testing::Test {
 protected:
  SavedSettingsTest() {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) previous = value;
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  }
  ~SavedSettingsTest() override {
    if (previous) {
      setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  void Save(const StoredSettings& stored) {
    Registry user = Registry::CurrentUser();
    SaveSettings(user, stored);
  }
  TemporaryFolder folder;
  std::optional<std::string> previous;
};

TEST_F(SavedSettingsTest, StartFromTheSavedSettingsAndOverrideThemWithOptions) {
  StoredSettings stored;
  stored.Save = false;  // the wizard would not restore them; the command line asked for them
  stored.Text = "Saved";
  stored.Font.lfHeight = -30;
  stored.Font.Color = 0x00FFFFFF;
  stored.Pos = StampPosition::Custom;
  stored.PosUD = 30;
  stored.PosLR = 12;
  stored.Margin = {7, PictureLength::Unit::Pixels};  // kept for the places; the custom corner ignores it
  stored.SizePercent = 4;
  stored.Back = 1;
  stored.BackCol = 0xFF;
  stored.OpacBack = 40;
  Save(stored);

  const StampSettings saved = Parse({"--saved"});
  EXPECT_EQ(saved.Text, "Saved");
  EXPECT_EQ(saved.Font.lfHeight, -30);
  EXPECT_EQ(saved.Pos, StampPosition::Custom);
  EXPECT_EQ(saved.CustomTop, 70);  // as the wizard shows it after loading
  EXPECT_EQ(saved.CustomLeft, 12);
  EXPECT_EQ(saved.Back, 1);
  EXPECT_EQ(saved.OpacBack, 40);

  const StampSettings overridden = Parse({"--saved", "-t", "New", "-o", "50", "-p", "br"});
  EXPECT_EQ(overridden.Text, "New");
  EXPECT_EQ(overridden.OpacText, 50);
  EXPECT_EQ(overridden.Pos, StampPosition::BottomRight);
  EXPECT_EQ(overridden.CustomTop, 0);
  EXPECT_EQ(overridden.Font.lfHeight, -30);
  EXPECT_EQ(overridden.Back, 1);

  EXPECT_EQ(saved.SizePercent, 4);
  EXPECT_EQ(saved.Margin.value, 7);
  EXPECT_EQ(Parse({"--saved", "-s", "20"}).SizePercent, 0);  // pixels given: the saved percent is gone

  // The saved places take a margin; the saved custom corner takes none, and the message says why.
  EXPECT_EQ(Parse({"--saved", "-p", "tr", "--margin", "3%"}).Margin.value, 3);
  try {
    Parse({"--saved", "--margin", "3"});
    ADD_FAILURE() << "a margin was taken for the saved custom position";
  } catch (const CLI::ValidationError& error) {
    EXPECT_NE(std::string(error.what()).find("the saved position is LEFT,TOP"), std::string::npos) << error.what();
  }

  // Without --saved nothing stored counts.
  StampSettings defaults;
  defaults.Text = "x";
  EXPECT_EQ(Parse({"-t", "x"}), defaults);

  // A saved font in the system's window-text colour would draw nothing.
  stored.Font.Color = kWindowTextColour;
  Save(stored);
  EXPECT_THROW(Parse({"--saved"}), CLI::ValidationError);
  EXPECT_EQ(Parse({"--saved", "-c", "ffffff"}).Font.Color, 0x00FFFFFFu);
}

TEST_F(SavedSettingsTest, ASavedCopyWithoutANameIsAUsageError) {
  StoredSettings stored;
  stored.Text = "Saved";
  stored.Copy = true;
  for (const char* append : {"", "../"}) {
    stored.Append = append;
    Save(stored);
    EXPECT_THROW(Parse({"--saved"}), CLI::ValidationError) << append;
    EXPECT_EQ(Parse({"--saved", "--copy", "x_"}).Append, "x_");
  }
}

// Each on/off option the wizard saves is taken with --saved; its flag asks for it whatever was
// saved, and without --saved only the flag counts, off by default (the photo re-encoded whole,
// what follows its picture and its thumbnails kept and stamped, as a viewer shows it).
TEST_F(SavedSettingsTest, EachSavedOnOffOptionCountsUnlessItsFlagIsGiven) {
  struct OnOff {
    const char* flag;
    bool StampSettings::*member;
  };
  const OnOff options[] = {
      {"--strip-extras", &StampSettings::StripExtras},
      {"--keep-thumbnail", &StampSettings::KeepThumbnail},
      {"--ignore-orientation", &StampSettings::IgnoreOrientation},
      {"--lossless", &StampSettings::Lossless},
      {"--smooth", &StampSettings::Smooth},
      {"--fields", &StampSettings::FillFields},
  };
  for (const auto& [flag, member] : options) {
    for (const bool saved : {true, false}) {
      SCOPED_TRACE(std::string(flag) + (saved ? ", saved on" : ", saved off"));
      StoredSettings stored;
      stored.Text = "Saved";
      stored.*member = saved;
      Save(stored);
      EXPECT_EQ(Parse({"--saved"}).*member, saved);
      EXPECT_TRUE(Parse({"--saved", flag}).*member);
      EXPECT_FALSE(Parse({"-t", "x"}).*member);
      EXPECT_TRUE(Parse({"-t", "x", flag}).*member);
    }
  }
}

TEST_F(SavedSettingsTest, NothingSavedIsAUsageError) { EXPECT_THROW(Parse({"--saved"}), CLI::ValidationError); }

TEST_F(SavedSettingsTest, AStoreThatIsNoFileIsAUsageErrorNamingIt) {
  std::filesystem::create_directories(UserHiveFile().parent_path());
  ASSERT_EQ(::mkfifo(UserHiveFile().c_str(), 0600), 0);  // no writer: reading it would wait for ever
  const ChildOutcome outcome = RunInChild({.timeLimit = 60}, [] {
    try {
      Parse({"--saved"});
    } catch (const CLI::ValidationError& error) {
      return std::string("usage error: ") + error.what();
    }
    return std::string("read");
  });
  EXPECT_EQ(outcome.report, "usage error: --saved: cannot read the settings in " + UserHiveFile().string() +
                                ": it is not a regular file");
}

TEST(StampCommand, RefusesWhatMakesNoSense) {
  const std::vector<std::vector<std::string>> cases = {
      {},  // nothing to stamp
      {"-t", ""},
      {"-t", "x", "--copy", "sub/x_"},  // a prefix is not a folder
      {"-t", "x", "--copy", ""},        // the copy would be the photo itself
      {"-t", "x", "-c", "red"},
      {"-t", "x", "-c", "12345"},
      {"-t", "x", "-p", "50"},
      {"-t", "x", "-p", "50,101"},
      {"-t", "x", "-p", "TL"},
      {"-t", "x", "-p", "top"},
      {"-t", "x", "-p", ""},
      {"-t", "x", "--margin", "-5"},
      {"-t", "x", "--margin", "5px"},
      {"-t", "x", "--margin", "2.5%"},
      {"-t", "x", "--margin", "101%"},
      {"-t", "x", "--margin", "65536"},
      {"-t", "x", "--margin", "%"},
      {"-t", "x", "--margin", ""},
      {"-t", "x", "-p", "10,20", "--margin", "5"},  // a margin cannot move the corner the user placed
      {"-t", "x", "--box", "000000@x"},
      {"-t", "x", "-o", "101"},
      {"-t", "x", "-s", "0"},
      {"-t", "x", "-s", "0%"},
      {"-t", "x", "-s", "101%"},
      {"-t", "x", "-s", "4097"},
      {"-t", "x", "-s", "2.5%"},
      {"-t", "x", "-s", "big"},
      {"-t", "x", "-f", std::string(32, 'f')},
  };
  for (const auto& arguments : cases) {
    std::string line;
    for (const std::string& argument : arguments) line += argument + " ";
    EXPECT_THROW(Parse(arguments), CLI::ParseError) << line;
  }
}

// A small logo: a red square, clear at its left half.
Bytes LogoPng() {
  RgbaImage logo{8, 8, {}};
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t alpha = i % 8 < 4 ? 0 : 255;
    logo.pixels.insert(logo.pixels.end(), {255, 0, 0, alpha});
  }
  return EncodePng(logo);
}

TEST(StampCommand, TakesALogoWithItsOpacityAndSize) {
  const TemporaryFolder folder;
  const std::string logo = folder / "logo.png", named = folder / "me@2x.png";
  WriteFile(logo, LogoPng());
  WriteFile(named, LogoPng());
  EXPECT_EQ(Parse({"-t", "x"}).Logo, "");

  const StampSettings alone = Parse({"--logo", logo});  // something to stamp without text
  EXPECT_EQ(alone.Logo, logo);
  EXPECT_EQ(alone.OpacLogo, 100);
  EXPECT_EQ(alone.LogoSize, PictureLength{});  // as tall as the text, or its own height
  const StampSettings full = Parse({"-t", "x", "--logo", logo + "@40", "--logo-size", "5%"});
  EXPECT_EQ(full.Logo, logo);
  EXPECT_EQ(full.OpacLogo, 40);
  EXPECT_EQ(full.LogoSize, (PictureLength{5, PictureLength::Unit::PercentOfShorterSide}));
  EXPECT_EQ(Parse({"--logo", named, "--logo-size", "120"}).LogoSize, (PictureLength{120, PictureLength::Unit::Pixels}));
  EXPECT_EQ(Parse({"--logo", named + "@0"}).OpacLogo, 0);

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--logo", folder / "missing.png"},
           {"--logo", folder.path().string()},
           {"--logo", logo + "@101"},
           {"-t", "x", "--logo", ""},  // no logo: fine with text...
           {"--logo", ""},             // ...but nothing to stamp alone
           {"--logo", logo, "--logo-size", "0"},
           {"--logo", logo, "--logo-size", "2.5%"},
           {"--logo", logo, "--logo-size", "101%"},
       }) {
    if (arguments.size() == 4 && arguments[3].empty()) {
      EXPECT_NO_THROW(Parse(arguments));
      continue;
    }
    EXPECT_THROW(Parse(arguments), CLI::ParseError) << arguments[1];
  }
}

// Every line of a --json run's stdout, parsed: a line that is no JSON object fails the test.
std::vector<json> JsonLines(const std::string& output) {
  std::vector<json> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    json parsed = json::parse(line, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << line;
    lines.push_back(std::move(parsed));
  }
  return lines;
}

// The photos' records of a --json run by path, and its summary, the last line.
struct JsonRun {
  std::map<std::string, json> photos;
  json summary;
};

JsonRun ParseJsonRun(const std::string& output) {
  JsonRun run;
  std::vector<json> lines = JsonLines(output);
  if (lines.empty() || !lines.back().contains("summary")) {
    ADD_FAILURE() << "no summary last: " << output;
    return run;
  }
  run.summary = lines.back()["summary"];
  lines.pop_back();
  for (json& line : lines) {
    EXPECT_FALSE(line.contains("summary"));
    const std::string path = line.value("path", "");
    EXPECT_TRUE(run.photos.emplace(path, std::move(line)).second) << path << " reported twice";
  }
  return run;
}

// The files beneath a folder, by their path below it.
std::map<std::string, Bytes> FilesBelow(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = ReadFile(entry.path());
  }
  return files;
}

class StampCommandRun : public ::testing::Test {
 protected:
  ProgramOutcome Run(std::vector<std::string> arguments, const ProgramSetting& setting = {}) {
    arguments.insert(arguments.begin(), {MARQUELLE_CLI, "stamp"});
    return RunProgram(arguments, setting);
  }
  std::string Put(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories((folder.path() / name).parent_path());
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  TemporaryFolder folder;
  Bytes photo = JpegBuilder().Add(Exif()).Add(Iptc()).Picture().Build();
};

TEST_F(StampCommandRun, StampsPhotosAndFoldersOnceEach) {
  const std::string a = Put("a.jpg", photo);
  Put("trip/b.JPEG", photo);
  Put("trip/c.png", MakePngLikeBytes());
  Put("trip/not.jpg", MakePngLikeBytes());
  const ProgramOutcome outcome = Run({"-t", "Jo", "-j", "2", folder / "trip", a, folder.path().string(), a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(Count(outcome.standardError, ": stamped"), 2) << outcome.standardError;
  EXPECT_EQ(Count(outcome.standardError, "not.jpg: skipped (not a JPEG)"), 1) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("2 stamped, 1 skipped (not a JPEG), 0 failed"), std::string::npos);
  for (const char* name : {"a.jpg", "trip/b.JPEG"}) {
    const Bytes stamped = ReadFile(folder / name);
    EXPECT_NE(stamped, photo);
    EXPECT_EQ(SectionsOf(stamped)[0], Exif()) << name;
    EXPECT_EQ(SectionsOf(stamped)[1], Iptc()) << name;
  }
  EXPECT_EQ(ReadFile(folder / "trip/c.png"), MakePngLikeBytes());
}

TEST_F(StampCommandRun, AFileUnderTwoNamesIsStampedOnce) {
  const std::string a = Put("a.jpg", photo);
  std::filesystem::create_hard_link(a, folder / "same.jpg");
  const ProgramOutcome outcome = Run({"-t", "Jo", "-j", "1", a, folder / "same.jpg"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("1 stamped, 0 skipped (not a JPEG), 0 failed"), std::string::npos)
      << outcome.standardError;
  EXPECT_EQ(Count(outcome.standardError, "same.jpg"), 0) << outcome.standardError;
  EXPECT_NE(ReadFile(a), photo);
}

TEST_F(StampCommandRun, WritesCopiesBesideThePhotos) {
  const std::string a = Put("a.jpg", photo);
  const ProgramOutcome outcome = Run({"--box", "000000@50", "--copy", "stamped-", a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(SectionsOf(ReadFile(folder / "stamped-a.jpg"))[0], Exif());
}

// A copy never replaces another photo of the run, and a photo named as the copy of another is
// not stamped: a user's own x_a.jpg beside a.jpg is kept, and a run made again over its copies
// stamps none of them (rather than x_x_a.jpg, then x_x_x_a.jpg) and ends as well as the first:
// a copy that is there already is an output that exists.
TEST_F(StampCommandRun, CopiesNeverReplaceOrBecomePhotosOfTheRun) {
  const Bytes own = JpegBuilder().Add(Comment("the user's own")).Picture().Build();
  const std::string a = Put("pics/a.jpg", photo), mine = Put("pics/x_a.jpg", own);
  ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--copy", "x_", folder / "pics"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(mine + ": skipped (named as the copy of " + a + ")"), std::string::npos)
      << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(a + ": " + mine +
                                       " exists already, left as it is; a photo of this run bears its copy's name"),
            std::string::npos)
      << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("0 stamped, 0 skipped (not a JPEG), 0 failed, 1 skipped (named as the copy "
                                       "of another photo)"),
            std::string::npos)
      << outcome.standardError;
  JsonRun run = ParseJsonRun(outcome.standardOutput);
  EXPECT_EQ(run.photos.at(mine)["status"], "skipped");
  EXPECT_EQ(run.photos.at(mine)["notes"], json::array({"named as the copy of " + a}));
  EXPECT_EQ(run.photos.at(mine)["noteKinds"], json::array({"named-as-copy"}));
  EXPECT_EQ(run.photos.at(a)["status"], "exists");
  EXPECT_EQ(run.photos.at(a)["output"], mine);
  EXPECT_EQ(run.summary["skipped"], 1);
  EXPECT_EQ(ReadFile(mine), own);
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(FilesBelow(folder / "pics").size(), 2u);

  // Copies made by a run, and the same run again: nothing more.
  const std::string b = Put("trip/IMG_1.jpg", photo);
  Put("trip/IMG_2.jpg", photo);
  ASSERT_EQ(Run({"-t", "Jo", "--copy", "_wm", folder / "trip"}).exitCode, 0);
  const std::map<std::string, Bytes> made = FilesBelow(folder / "trip");
  EXPECT_EQ(made.size(), 4u);
  outcome = Run({"--json", "-t", "Jo", "--copy", "_wm", folder / "trip"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  run = ParseJsonRun(outcome.standardOutput);
  EXPECT_EQ(run.summary["stamped"], 0);
  EXPECT_EQ(run.summary["skipped"], 2);
  EXPECT_EQ(run.summary["exists"], 2);
  EXPECT_EQ(run.summary["failed"], 0);
  EXPECT_EQ(FilesBelow(folder / "trip"), made);
  EXPECT_EQ(ReadFile(b), photo);
}

TEST_F(StampCommandRun, SaysWithEachPhotoWhatItDroppedAndWhatFollowsThePicture) {
  const Bytes extras = {'v', 'i', 'd', 'e', 'o'};
  const Bytes withExtras = JpegBuilder().Add(Exif()).Add(Adobe()).Picture().Add(extras).Build();
  const std::string a = Put("a.jpg", withExtras), b = Put("b.jpg", withExtras);
  ProgramOutcome outcome = Run({"-t", "Jo", a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(
      outcome.standardError.find(
          a + ": stamped; dropped the colour-conversion hint (Adobe): it described the picture data before the stamp; "
              "kept what follows the picture\n"),
      std::string::npos)
      << outcome.standardError;
  Bytes stamped = ReadFile(a);
  EXPECT_TRUE(std::equal(extras.rbegin(), extras.rend(), stamped.rbegin()));

  outcome = Run({"-t", "Jo", "--strip-extras", b});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("dropped what follows the picture, as asked"), std::string::npos)
      << outcome.standardError;
  stamped = ReadFile(b);
  EXPECT_EQ(Bytes(stamped.end() - 2, stamped.end()), (Bytes{kMarkerPrefix, kMarkerEndOfImage}));
}

// A face the system lacks is said once for the run, before the photos, with the family used
// instead; the characters no font has are said with each photo, and in its JSON notes.
TEST_F(StampCommandRun, SaysOnceAFaceItLacksAndWithEachPhotoTheCharactersNoFontHas) {
  const std::string a = Put("a.jpg", photo), b = Put("b.jpg", photo);
  const std::string note = "no installed font has \u65E5 (U+65E5)";
  const ProgramOutcome outcome = Run({"--json", "-f", "Comic Sans MS", "-t", "\u65E5 \u2605 Jo", "-j", "2", a, b});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardError.rfind("no font named Comic Sans MS; using DejaVu Sans\n", 0), 0u)
      << outcome.standardError;
  EXPECT_EQ(Count(outcome.standardError, "no font named"), 1) << outcome.standardError;
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(Count(outcome.standardError, path + ": stamped; " + note + "\n"), 1) << outcome.standardError;
  }
  const JsonRun run = ParseJsonRun(outcome.standardOutput);
  EXPECT_EQ(run.photos.at(a)["notes"], json::array({note}));
  EXPECT_EQ(run.photos.at(a)["noteKinds"], json::array({"missing-characters"}));

  // The default face stands for the system's sans face, a generic name for the system's choice,
  // and an installed face is found in any case: none of them is said. Nor is a face for no text.
  const std::vector<std::vector<std::string>> unsaid = {
      {"-t", "Jo"},
      {"-f", "ms sans serif", "-t", "Jo"},
      {"-f", "sans-serif", "-t", "Jo"},
      {"-f", "liberation SERIF", "-t", "Jo"},
      {"-f", "Comic Sans MS", "--box", "000000"},
  };
  for (std::vector<std::string> arguments : unsaid) {
    arguments.push_back(a);
    const ProgramOutcome quiet = Run(arguments);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.standardError;
    EXPECT_EQ(Count(quiet.standardError, "no font named"), 0) << arguments[1] << ": " << quiet.standardError;
  }
}

TEST_F(StampCommandRun, StampsTheThumbnailUnlessAskedToKeepIt) {
  const Bytes camera = ReadTestData("canon-powershot-s330.jpg");
  const std::string a = Put("a.jpg", camera), b = Put("b.jpg", camera);
  ProgramOutcome outcome = Run({"-t", "Jo", "-s", "10%", a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(a + ": stamped; stamped the EXIF thumbnail\n"), std::string::npos)
      << outcome.standardError;
  EXPECT_NE(SectionsOf(ReadFile(a))[0], SectionsOf(camera)[0]);

  outcome = Run({"-t", "Jo", "-s", "10%", "--keep-thumbnail", b});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(b + ": stamped\n"), std::string::npos) << outcome.standardError;
  EXPECT_EQ(SectionsOf(ReadFile(b))[0], SectionsOf(camera)[0]);
}

TEST_F(StampCommandRun, GoesOnPastAFailureAndSaysSo) {
  const std::string bad =
      Put("bad.jpg", {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerStartOfFrame0, 0, 3, 0});
  const std::string good = Put("good.jpg", photo);
  const ProgramOutcome outcome = Run({"-t", "Jo", "-j", "1", bad, good});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.standardError.find(bad + ": failed: JPEG error #"), std::string::npos) << outcome.standardError;
  EXPECT_NE(ReadFile(good), photo);
  EXPECT_EQ(ReadFile(bad), (Bytes{kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerStartOfFrame0, 0, 3, 0}));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"bad.jpg", "good.jpg"}));
}

TEST_F(StampCommandRun, APathWithoutPhotosIsAFailure) {
  std::filesystem::create_directory(folder.path() / "empty");
  const ProgramOutcome outcome = Run({"-t", "Jo", folder / "missing.jpg", folder / "empty"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.standardError.find(folder / "missing.jpg" + ": no such file or folder"), std::string::npos);
  EXPECT_NE(outcome.standardError.find(folder / "empty" + ": no photos in this folder"), std::string::npos);
}

TEST_F(StampCommandRun, AFolderItCannotSearchIsNamedAndFailsTheRun) {
  const std::string a = Put("trip/a.jpg", photo);
  const TooDeepFolder deep(folder.path() / "trip");
  const ProgramOutcome outcome = Run({"-t", "Jo", folder / "trip"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(deep.deepest().string() + ": cannot search: File name too long\n"),
            std::string::npos)
      << outcome.standardError;
  EXPECT_NE(ReadFile(a), photo);  // the rest is stamped all the same
}

TEST_F(StampCommandRun, AUsageErrorStampsNothing) {
  const std::string a = Put("a.jpg", photo);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{a},
                                             {"--copy", "x/", "-t", "x", a},
                                             {"-t"},
                                             {"-t", "x", "--copy", "", a},
                                             {"-t", "x", "--copy", "../", a},
                                             {"-t", "x", "-p", "top", a},
                                             {"-t", "x", "--margin", "5px", a}}) {
    const ProgramOutcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.standardError;
  }
  // The bad value is named with what the option takes.
  EXPECT_NE(Run({"-t", "x", "-p", "top", a}).standardError.find("'top' is not tl, tc, tr, ml, mc, mr, bl, bc, br"),
            std::string::npos);
  EXPECT_NE(Run({"-t", "x", "--margin", "5px", a}).standardError.find("--margin: '5px' is not a margin in pixels"),
            std::string::npos);
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.jpg"});
}

// A name holding a terminal's control sequences (a title change, OSC ... BEL; a screen clear,
// CSI 2J) is said with its control characters as dots, on every line the command writes.
TEST_F(StampCommandRun, SaysNamesWithoutTheirControlCharacters) {
  const std::string title = "\x1b]0;owned\x07", clear = "\x1b[2J";
  const std::string a = Put("a" + title + ".jpg", photo);
  const std::string b = Put("b" + clear + ".jpg", MakePngLikeBytes());
  const std::string c =
      Put("c" + clear + ".jpg", {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerStartOfFrame0, 0, 3, 0});
  const std::string d = Put("one/d" + title + ".jpg", photo), e = Put("two/d" + title + ".jpg", photo);
  const std::string shown = ".]0;owned.", cleared = ".[2J";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {{"-t", "Jo", "--copy", "x" + clear, a, b, c, folder / ("gone" + title + ".jpg")},
       1,
       {"a" + shown + ".jpg: stamped into " + folder / ("x" + cleared + "a" + shown + ".jpg"),
        "b" + cleared + ".jpg: skipped (not a JPEG)", "c" + cleared + ".jpg: failed: JPEG error #",
        "gone" + shown + ".jpg: no such file or folder"}},
      {{"-t", "Jo", "--out", folder / "out", d, e}, 2, {"d" + shown + ".jpg would both be written to "}},
      {{"-t", "Jo", "--logo", folder / ("logo" + title + ".png"), a}, 2, {"logo" + shown + ".png"}},
  };
  for (const Case& test : cases) {
    const ProgramOutcome outcome = Run(test.arguments);
    SCOPED_TRACE(outcome.standardError);
    EXPECT_EQ(outcome.exitCode, test.exitCode);
    for (const char byte : outcome.standardError) {
      EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F)) << int{byte};
    }
    for (const std::string& said : test.said) EXPECT_NE(outcome.standardError.find(said), std::string::npos) << said;
  }
}

TEST_F(StampCommandRun, JsonLinesSayWhatBecameOfEachPhotoAndSumUp) {
  const Bytes withNote = JpegBuilder().Add(Exif()).Add(Adobe()).Picture().Build();
  const Bytes broken = {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerStartOfFrame0, 0, 3, 0};
  const std::string good = Put("good.jpg", withNote);
  const std::string png = Put("png.jpg", MakePngLikeBytes());
  const std::string bad = Put("bad.jpg", broken);
  const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "-j", "2", good, png, bad});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(bad + ": failed: JPEG error #"), std::string::npos);  // still said there

  const JsonRun run = ParseJsonRun(outcome.standardOutput);
  ASSERT_EQ(run.photos.size(), 3u) << outcome.standardOutput;
  const json& stamped = run.photos.at(good);
  EXPECT_EQ(stamped["status"], "stamped");
  EXPECT_EQ(stamped["output"], good);
  EXPECT_TRUE(stamped["error"].is_null());
  EXPECT_EQ(
      stamped["notes"],
      json::array({"dropped the colour-conversion hint (Adobe): it described the picture data before the stamp"}));
  EXPECT_EQ(stamped["noteKinds"], json::array({"dropped-adobe-hint"}));  // one for each note, to match on
  EXPECT_EQ(stamped["bytesIn"], withNote.size());
  EXPECT_EQ(stamped["bytesOut"], ReadFile(good).size());
  EXPECT_GE(stamped["milliseconds"].get<int>(), 0);

  const json& skipped = run.photos.at(png);
  EXPECT_EQ(skipped["status"], "skipped");
  EXPECT_TRUE(skipped["output"].is_null());
  EXPECT_TRUE(skipped["bytesOut"].is_null());
  EXPECT_EQ(skipped["bytesIn"], MakePngLikeBytes().size());

  const json& failed = run.photos.at(bad);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error"].get<std::string>().rfind("JPEG error #", 0), 0u) << failed;
  EXPECT_TRUE(failed["output"].is_null());
  EXPECT_TRUE(failed["bytesOut"].is_null());
  EXPECT_EQ(failed["bytesIn"], broken.size());
  for (const auto& [path, record] : run.photos) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"bytesIn", "bytesOut", "error", "milliseconds", "noteKinds", "notes",
                                              "output", "path", "status"}))
        << path;
  }

  EXPECT_EQ(run.summary, (json{{"photos", 3},
                               {"stamped", 1},
                               {"skipped", 1},
                               {"exists", 0},
                               {"failed", 1},
                               {"interrupted", false},
                               {"milliseconds", run.summary["milliseconds"]}}));
  EXPECT_TRUE(run.summary["milliseconds"].is_number_unsigned());
}

// A path that gives no photo fails the run as a photo does: a reader of the JSON alone (jq
// selecting the failures) and of the closing line sees it.
TEST_F(StampCommandRun, APathThatGivesNoPhotoIsAFailureInTheJsonAndTheSummary) {
  const std::string good = Put("good.jpg", photo);
  Put("pics/a.jpg", photo);
  std::filesystem::create_directory(folder.path() / "empty");
  Put("deep/b.jpg", photo);
  const TooDeepFolder tooDeep(folder.path() / "deep");
  struct Case {
    std::vector<std::string> arguments;
    std::string standardInput;
    std::map<std::string, std::string> failures;  // path: its error
  };
  const Case cases[] = {
      {{good, folder / "missing.jpg"}, "", {{folder / "missing.jpg", "no such file or folder"}}},
      {{good, folder / "empty"}, "", {{folder / "empty", "no photos in this folder"}}},
      {{folder / "deep"}, "", {{tooDeep.deepest().string(), "cannot search: File name too long"}}},
      {{"--out", folder / "out", "--base", folder / "pics", "--files-from", "-"},
       "a.jpg\n../good.jpg\n",
       {{"../good.jpg", "not beneath the base folder " + folder / "pics"}}},
      {{"--out", folder / "out2", "--files-from", "-", "pics/a.jpg"},
       good + "\n",
       {{good, "an absolute path needs --base"}}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> arguments = {"--json", "-t", "Jo", "-j", "1"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    ProgramSetting setting;
    setting.standardInput = test.standardInput;
    setting.workingFolder = folder.path();
    const ProgramOutcome outcome = Run(arguments, setting);
    SCOPED_TRACE(outcome.standardError + outcome.standardOutput);
    EXPECT_EQ(outcome.exitCode, 1);
    const JsonRun run = ParseJsonRun(outcome.standardOutput);
    std::size_t stamped = 0;
    for (const auto& [path, record] : run.photos) {
      if (record["status"] == "stamped") {
        ++stamped;
        continue;
      }
      ASSERT_EQ(test.failures.count(path), 1u) << path;
      EXPECT_EQ(record["status"], "failed");
      EXPECT_EQ(record["error"].get<std::string>().rfind(test.failures.at(path), 0), 0u) << record;
      EXPECT_TRUE(record["output"].is_null());
      EXPECT_TRUE(record["bytesOut"].is_null());
      EXPECT_EQ(record.size(), 9u) << record;
    }
    EXPECT_EQ(stamped, 1u);
    EXPECT_EQ(run.photos.size(), 1 + test.failures.size());
    EXPECT_EQ(run.summary["failed"], test.failures.size());
    EXPECT_EQ(run.summary["photos"], run.photos.size());
    EXPECT_NE(outcome.standardError.find("1 stamped, 0 skipped (not a JPEG), " + std::to_string(test.failures.size()) +
                                         " failed"),
              std::string::npos);
  }
}

// A name that is not UTF-8 is told apart from the UTF-8 name of the same letters: its bytes that
// belong to no UTF-8 character are written as the escapes \udc80 to \udcff, the lone surrogates
// Python's os.fsdecode reads such bytes as, and os.fsencode maps back to them.
TEST_F(StampCommandRun, JsonLinesTellNamesThatAreNotUtf8FromTheirUtf8Twins) {
  Put("in/caf\xE9.jpg", photo);
  Put("in/caf\xC3\xA9.jpg", photo);
  Put("in/\xC3\xA9t\xE9\xC3.jpg", photo);  // UTF-8 and stray bytes in one name
  const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--copy", "x_", folder / "in"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const std::string in = folder / "in/";
  for (const std::string written : {"caf\\udce9.jpg", "caf\xC3\xA9.jpg", "\xC3\xA9t\\udce9\\udcc3.jpg"}) {
    EXPECT_NE(outcome.standardOutput.find("{\"path\":\"" + in + written + "\",\"output\":\"" + in + "x_" + written +
                                          "\",\"status\":\"stamped\","),
              std::string::npos)
        << written << "\n"
        << outcome.standardOutput;
  }
  // Apart from those escapes (which the JSON reader here refuses, as some readers do), every line
  // is the usual JSON object.
  std::string readable = outcome.standardOutput;
  for (std::size_t at; (at = readable.find("\\udc")) != std::string::npos;) readable.replace(at, 4, "\\u00");
  const std::vector<json> lines = JsonLines(readable);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t line = 0; line < 3; ++line) EXPECT_EQ(lines[line].size(), 9u) << lines[line];
}

// Starts a command with its standard output on a pipe (its errors dropped), so that a test can
// read what it writes while it runs; returns the child and the pipe's end to read.
std::pair<pid_t, int> Start(std::vector<std::string> arguments) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(channel[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(channel[1]);
  return {child, channel[0]};
}

// Interrupted as the first photo's record arrives: the photo in hand is finished, the others are
// not started, and the summary still closes the stream.
TEST_F(StampCommandRun, AnInterruptedJsonRunStillEndsWithItsSummary) {
  constexpr int kPhotos = 20;
  std::vector<std::string> arguments = {MARQUELLE_CLI, "stamp", "--json", "-t", "Jo", "-j", "1"};
  const Bytes large = JpegBuilder().Add(Exif()).Picture({.width = 1024, .height = 768}).Build();
  for (int i = 0; i < kPhotos; ++i) arguments.push_back(Put("IMG_" + std::to_string(100 + i) + ".jpg", large));

  const auto [child, standardOutput] = Start(arguments);
  std::string output;
  bool sent = false;
  char buffer[4096];
  for (ssize_t count; (count = read(standardOutput, buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(count));
    if (!sent && output.find('\n') != std::string::npos) sent = kill(child, SIGINT) == 0;
  }
  close(standardOutput);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;

  const JsonRun run = ParseJsonRun(output);
  EXPECT_EQ(run.summary["interrupted"], true);
  EXPECT_EQ(run.summary["photos"], kPhotos);
  EXPECT_EQ(run.summary["stamped"], run.photos.size());
  EXPECT_LT(run.photos.size(), static_cast<std::size_t>(kPhotos));
  for (const auto& [path, record] : run.photos) EXPECT_EQ(record["status"], "stamped") << path;
}

// SIGTERM before any photo is started, while the photos are being listed (here, a list that has
// not come yet): the run ends as interrupted, with its summary, rather than killed without one.
TEST_F(StampCommandRun, AnInterruptWhilePhotosAreListedStillEndsWithTheSummary) {
  Put("pics/a.jpg", photo);
  const std::string list = folder / "list";
  ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
  const auto [child, standardOutput] = Start({MARQUELLE_CLI, "stamp", "--json", "-t", "Jo", "--files-from", list});
  // Opening a FIFO waits for its reader: once open, the command is reading its list.
  const int writer = open(list.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  close(writer);  // the list ends empty, should the signal come before the command reads
  std::string output;
  char buffer[4096];
  for (ssize_t count; (count = read(standardOutput, buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(standardOutput);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  const JsonRun run = ParseJsonRun(output);
  EXPECT_TRUE(run.photos.empty()) << output;
  EXPECT_EQ(run.summary["interrupted"], true) << output;
  EXPECT_EQ(run.summary["stamped"], 0) << output;
  EXPECT_EQ(ReadFile(folder / "pics/a.jpg"), photo);
}

// ---- --out ----

TEST_F(StampCommandRun, OutWritesBeneathTheFolderAndAReRunDoesNothingTwice) {
  const std::string a = Put("pics/a.jpg", photo);
  Put("pics/2026/trip/b.jpg", photo);
  const std::string single = Put("elsewhere/c.jpg", photo);
  const std::string out = folder / "out/stamped";  // made, with its parent
  ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--out", out, folder / "pics", single});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
  std::map<std::string, Bytes> written = FilesBelow(out);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : written) {
    names.push_back(name);
    EXPECT_NE(bytes, photo) << name;
    EXPECT_EQ(SectionsOf(bytes)[0], Exif()) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"2026/trip/b.jpg", "a.jpg", "c.jpg"}));
  EXPECT_EQ(ParseJsonRun(outcome.standardOutput).photos.at(a)["output"], out + "/a.jpg");
  // The photos are only read, and nothing is left beside them.
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(ReadFile(single), photo);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"elsewhere", "out", "pics"}));
  EXPECT_EQ(FilesBelow(folder / "pics").size(), 2u);

  // Again, as a retried task would: every output exists, and not a byte changes.
  outcome = Run({"--json", "-t", "Other", "--out", out, folder / "pics", single});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const JsonRun again = ParseJsonRun(outcome.standardOutput);
  EXPECT_EQ(again.summary["exists"], 3);
  EXPECT_EQ(again.summary["stamped"], 0);
  for (const auto& [path, record] : again.photos) {
    EXPECT_EQ(record["status"], "exists") << path;
    EXPECT_TRUE(record["bytesOut"].is_null()) << path;
  }
  EXPECT_EQ(again.photos.at(a)["output"], out + "/a.jpg");
  EXPECT_NE(outcome.standardError.find(a + ": " + out + "/a.jpg exists already, left as it is"), std::string::npos)
      << outcome.standardError;
  EXPECT_EQ(FilesBelow(out), written);

  // --overwrite stamps them anew; --copy puts a prefix in front of their names, or none.
  outcome = Run({"-t", "Other", "--out", out, "--overwrite", a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(ReadFile(out + "/a.jpg"), written["a.jpg"]);
  EXPECT_EQ(Run({"-t", "Jo", "--out", out, "--copy", "x_", folder / "pics"}).exitCode, 0);
  EXPECT_EQ(FilesBelow(out).count("2026/trip/x_b.jpg"), 1u);
  EXPECT_EQ(Run({"-t", "Jo", "--out", folder / "plain", "--copy", "", a}).exitCode, 0);
  EXPECT_EQ(FilesBelow(folder / "plain").count("a.jpg"), 1u);
  EXPECT_EQ(ReadFile(a), photo);
}

// An output folder inside the searched folder holds outputs, not new photos: a re-run finds them
// there, rather than stamping them again one level deeper.
TEST_F(StampCommandRun, OutInsideTheSearchedFolderIsNoSourceOfPhotos) {
  Put("pics/a.jpg", photo);
  const std::string out = folder / "pics/stamped";
  for (const int stamped : {1, 0}) {
    const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--out", out, folder / "pics"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    const JsonRun run = ParseJsonRun(outcome.standardOutput);
    EXPECT_EQ(run.summary["photos"], 1);
    EXPECT_EQ(run.summary["stamped"], stamped);
  }
  EXPECT_EQ(FilesBelow(out).size(), 1u);
}

TEST_F(StampCommandRun, OutRefusesCollisionsAndSelfOutputBeforeWritingAnything) {
  const std::string a = Put("one/a.jpg", photo), b = Put("two/a.jpg", photo);
  const std::string c = Put("one/c.jpg", photo);
  ProgramOutcome outcome = Run({"-t", "Jo", "--out", folder / "out", a, b});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.standardError.find(a + " and " + b + " would both be written to " + folder / "out/a.jpg"),
            std::string::npos)
      << outcome.standardError;
  EXPECT_FALSE(fs::exists(folder / "out"));

  // The output folder is the photos' own: each output would be its photo.
  for (const std::string& out : {folder / "one", folder / "one/."}) {
    outcome = Run({"-t", "Jo", "--out", out, "--overwrite", c, folder / "one"});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find(" would be written over itself: it is its own output "), std::string::npos)
        << outcome.standardError;
  }
  // ...also through a hard link of the photo at its output's place.
  fs::create_directories(folder / "linked");
  fs::create_hard_link(c, folder / "linked/c.jpg");
  EXPECT_EQ(Run({"-t", "Jo", "--out", folder / "linked", c}).exitCode, 2);
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(ReadFile(c), photo);
  EXPECT_EQ(FilesBelow(folder / "one").size(), 2u);

  // A prefix is a name's start, not a folder; an empty folder name is none.
  EXPECT_EQ(Run({"-t", "Jo", "--out", folder / "out", "--copy", "x/", a}).exitCode, 2);
  EXPECT_EQ(Run({"-t", "Jo", "--out", "", a}).exitCode, 2);
  EXPECT_EQ(Run({"-t", "Jo", "--overwrite", a}).exitCode, 2);  // only with --out
  EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST_F(StampCommandRun, OutNeverFollowsALinkPlantedInside) {
  TemporaryFolder elsewhere;
  const std::string a = Put("pics/a.jpg", photo);
  const std::string b = Put("pics/sub/b.jpg", photo);
  const std::string out = folder / "out";
  fs::create_directories(out);
  fs::create_directory_symlink(elsewhere.path(), out + "/sub");
  const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--out", out, folder / "pics"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;
  const JsonRun run = ParseJsonRun(outcome.standardOutput);
  EXPECT_EQ(run.photos.at(a)["status"], "stamped");
  EXPECT_EQ(run.photos.at(b)["status"], "failed");
  EXPECT_EQ(
      run.photos.at(b)["error"],
      "cannot write into " + out + "/sub: it is a symbolic link, and no link inside the output folder is followed");
  EXPECT_TRUE(elsewhere.Entries().empty());
  EXPECT_EQ(ReadFile(b), photo);
}

// The leftovers of a killed run go from the output folders, and nothing beside the photos is
// touched: with --out the run writes nowhere else.
TEST_F(StampCommandRun, OutSweepsLeftoversFromTheOutputFoldersOnly) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string leftover = ".a.jpg.marquelle-" + std::to_string(gone) + "-Xa8Qz1";
  const Bytes started = {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix};
  Put("pics/sub/a.jpg", photo);
  Put("pics/sub/" + leftover, started);
  Put("out/sub/" + leftover, started);
  const ProgramOutcome outcome = Run({"-t", "Jo", "--out", folder / "out", folder / "pics"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(folder / "out/sub/" + leftover + ": removed, left by an interrupted run"),
            std::string::npos)
      << outcome.standardError;
  EXPECT_FALSE(fs::exists(folder / ("out/sub/" + leftover)));
  EXPECT_TRUE(fs::exists(folder / ("pics/sub/" + leftover)));
}

// ---- --files-from ----

TEST_F(StampCommandRun, FilesFromTakesTheListedPhotosInTheirOrder) {
  Put("pics/a.jpg", photo);
  Put("pics/b.jpg", photo);
  Put("pics/new\nline.jpg", photo);                         // only a NUL-separated list can name it
  const std::string listed = "pics/b.jpg\n\npics/a.jpg\n";  // an empty line is no entry
  WriteFile(folder / "list.txt", Bytes(listed.begin(), listed.end()));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string standardInput;
    std::vector<std::string> stamped;  // in order
  };
  const std::string nulList("pics/new\nline.jpg\0pics/b.jpg\0", 29);
  const Case cases[] = {
      {"a file, newlines", {"--files-from", "list.txt"}, "", {"pics/b.jpg", "pics/a.jpg"}},
      {"standard input", {"--files-from", "-"}, "pics/a.jpg\npics/b.jpg", {"pics/a.jpg", "pics/b.jpg"}},
      {"NUL bytes", {"--files-from", "-", "-0"}, nulList, {"pics/new\nline.jpg", "pics/b.jpg"}},
      {"after the arguments",
       {"pics/b.jpg", "--files-from", "-"},
       "pics/a.jpg\npics/b.jpg\n",
       {"pics/b.jpg", "pics/a.jpg"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> arguments = {"--json", "-t", "Jo", "-j", "1"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    ProgramSetting setting;
    setting.standardInput = test.standardInput;
    setting.workingFolder = folder.path();
    const ProgramOutcome outcome = Run(arguments, setting);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    std::vector<std::string> stamped;
    for (const json& line : JsonLines(outcome.standardOutput)) {
      if (line.contains("path") && line["status"] == "stamped") stamped.push_back(line["path"]);
    }
    EXPECT_EQ(stamped, test.stamped);
  }
  const ProgramOutcome unreadable = Run({"-t", "Jo", "--files-from", folder / "missing.txt"});
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.standardError.find("--files-from: cannot read " + folder / "missing.txt" +
                                          ": No such file or directory"),
            std::string::npos)
      << unreadable.standardError;
  EXPECT_EQ(Run({"-t", "Jo", "-0", folder / "pics"}).exitCode, 2);  // -0 only says how a list is written
}

TEST_F(StampCommandRun, FilesFromWithOutPlacesEachEntryBelowTheBase) {
  const std::string a = Put("pics/a.jpg", photo);
  Put("pics/sub/c.jpg", photo);
  Put("pics/2026/d.jpg", photo);
  const std::string other = Put("other/x.jpg", photo);
  const std::string list = a + "\nsub/c.jpg\n2026\n" + other + "\n../other/x.jpg\n";
  ProgramSetting setting;
  setting.standardInput = list;
  ProgramOutcome outcome =
      Run({"-t", "Jo", "--out", folder / "out", "--base", folder / "pics", "--files-from", "-"}, setting);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;  // entries were left out, and said
  EXPECT_NE(outcome.standardError.find(other + ": not beneath the base folder " + folder / "pics"), std::string::npos)
      << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("../other/x.jpg: not beneath the base folder"), std::string::npos);
  std::vector<std::string> written;
  for (const auto& [name, bytes] : FilesBelow(folder / "out")) written.push_back(name);
  EXPECT_EQ(written, (std::vector<std::string>{"2026/d.jpg", "a.jpg", "sub/c.jpg"}));
  EXPECT_EQ(ReadFile(other), photo);

  // Without a base, entries are relative paths from the current folder, placed as they read.
  setting.standardInput = "pics/a.jpg\n" + a + "\n";
  setting.workingFolder = folder.path();
  outcome = Run({"-t", "Jo", "--out", "plain", "--files-from", "-"}, setting);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(a + ": an absolute path needs --base"), std::string::npos)
      << outcome.standardError;
  EXPECT_EQ(FilesBelow(folder / "plain").count("pics/a.jpg"), 1u);
  EXPECT_EQ(Run({"-t", "Jo", "--base", folder / "pics", "--files-from", "-"}, setting).exitCode, 2);  // needs --out
}

// What a run wrote beneath the output folder is no photo for the next, however it is named: found
// in a folder, listed one by one (as `find` lists the output folder with the photos), or given.
TEST_F(StampCommandRun, NothingBeneathOutIsTakenAsANewPhoto) {
  Put("pics/a.jpg", photo);
  ProgramSetting setting;
  setting.workingFolder = folder.path();
  setting.standardInput = "pics/a.jpg\n";
  ASSERT_EQ(Run({"-t", "Jo", "--out", "out", "--files-from", "-"}, setting).exitCode, 0);
  const std::map<std::string, Bytes> written = FilesBelow(folder / "out");
  ASSERT_EQ(written.size(), 1u);

  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"pics/a.jpg\nout/pics/a.jpg\n", {}},
      {"pics/a.jpg\nout\n", {}},
      {"pics/a.jpg\n./out/pics/../pics/a.jpg\n", {}},
      {"pics/a.jpg\n", {"out/pics/a.jpg"}},
  };
  for (const auto& [list, arguments] : cases) {
    SCOPED_TRACE(list + (arguments.empty() ? "" : " and " + arguments[0]));
    setting.standardInput = list;
    std::vector<std::string> line = {"--json", "-t", "Jo", "--out", "out", "--files-from", "-"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    const ProgramOutcome outcome = Run(line, setting);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    const JsonRun run = ParseJsonRun(outcome.standardOutput);
    EXPECT_EQ(run.summary["photos"], 1) << outcome.standardOutput;
    EXPECT_EQ(run.summary["exists"], 1) << outcome.standardOutput;
    EXPECT_NE(outcome.standardError.find(": in the output folder out: not taken as a new photo"), std::string::npos)
        << outcome.standardError;
    EXPECT_EQ(FilesBelow(folder / "out"), written);
  }
}

// ---- --shard ----

// The photos of each shard, by their place beneath the output folder.
std::vector<std::string> ShardPlaces(const std::string& output, const std::string& out) {
  std::vector<std::string> places;
  for (const json& line : JsonLines(output)) {
    if (!line.contains("path")) continue;
    EXPECT_EQ(line["status"], "stamped") << line;
    places.push_back(fs::path(line["output"].get<std::string>()).lexically_relative(out).string());
  }
  std::sort(places.begin(), places.end());
  return places;
}

TEST_F(StampCommandRun, ShardsSplitTheSortedListWithoutOverlap) {
  // Names whose byte order differs from a locale's ("B" < "a" < "\xC3\xA9"), in nested folders.
  const std::vector<std::string> sorted = {"B.jpg",   "a.jpg",     "a/b.jpg", "a/c.jpg",     "b.jpg",
                                           "c/d.jpg", "c/e/f.jpg", "z.jpg",   "\xC3\xA9.jpg"};
  for (const std::string& name : sorted) Put("pics/" + name, photo);
  for (const unsigned count : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(::testing::Message() << count << " shards");
    const std::string out = folder / ("out" + std::to_string(count));
    std::vector<std::string> all;
    for (unsigned index = 0; index < count; ++index) {
      const std::string shard = std::to_string(index) + "/" + std::to_string(count);
      const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--out", out, "--shard", shard, folder / "pics"});
      EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
      const std::vector<std::string> places = ShardPlaces(outcome.standardOutput, out);
      std::vector<std::string> expected;
      for (std::size_t place = index; place < sorted.size(); place += count) expected.push_back(sorted[place]);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(places, expected) << shard;
      all.insert(all.end(), places.begin(), places.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, sorted);  // each photo in exactly one shard
  }
}

// Every shard meets a path that gives no photo; the first alone counts it, so that the shards'
// records together (as a scheduler gathers them) name it once.
TEST_F(StampCommandRun, APathThatGivesNoPhotoIsTheFirstShardsFailureAlone) {
  Put("pics/a.jpg", photo);
  Put("pics/b.jpg", photo);
  const std::string missing = folder / "missing.jpg";
  for (const unsigned index : {0u, 1u}) {
    const ProgramOutcome outcome = Run({"--json", "-t", "Jo", "--out", folder / "out", "--shard",
                                        std::to_string(index) + "/2", folder / "pics", missing});
    SCOPED_TRACE(outcome.standardError);
    const JsonRun run = ParseJsonRun(outcome.standardOutput);
    EXPECT_NE(outcome.standardError.find(missing + ": no such file or folder"), std::string::npos);
    EXPECT_EQ(run.photos.count(missing), index == 0 ? 1u : 0u);
    EXPECT_EQ(run.summary["failed"], index == 0 ? 1 : 0);
    EXPECT_EQ(outcome.exitCode, index == 0 ? 1 : 0);
  }
}

TEST_F(StampCommandRun, TheShardComesFromJobCompletionIndexWithAShardCount) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Put(std::string("pics/") + name, photo);
  for (const char* index : {"0", "1", "2"}) {
    SCOPED_TRACE(index);
    ProgramSetting setting;
    setting.environment = {std::string("JOB_COMPLETION_INDEX=") + index};
    const ProgramOutcome fromJob =
        Run({"--json", "-t", "Jo", "--shard-count", "3", "--out", folder / "job", folder / "pics"}, setting);
    const ProgramOutcome given =
        Run({"--json", "-t", "Jo", "--shard", std::string(index) + "/3", "--out", folder / "given", folder / "pics"});
    EXPECT_EQ(fromJob.exitCode, 0) << fromJob.standardError;
    EXPECT_EQ(ShardPlaces(fromJob.standardOutput, folder / "job"), ShardPlaces(given.standardOutput, folder / "given"));
    EXPECT_EQ(ShardPlaces(given.standardOutput, folder / "given").size(), 1u);
  }

  // What cannot name a shard is a usage error, and nothing is stamped. So is a shard without
  // --out: a shard's copies or rewritten photos would be taken as photos by the shards after it.
  const std::string pics = folder / "pics";
  const std::string out = folder / "refused";
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--out", out, "--shard", "3/3", pics}, ""},
      {{"--out", out, "--shard", "1/0", pics}, ""},
      {{"--out", out, "--shard", "-1/2", pics}, ""},
      {{"--out", out, "--shard", "1", pics}, ""},
      {{"--out", out, "--shard", "1/2/3", pics}, ""},
      {{"--out", out, "--shard", " 1/2", pics}, ""},
      {{"--out", out, "--shard", "1/2", "--shard-count", "2", pics}, "1"},
      {{"--out", out, "--shard-count", "2", pics}, ""},  // no JOB_COMPLETION_INDEX
      {{"--out", out, "--shard-count", "2", pics}, "2"},
      {{"--out", out, "--shard-count", "2", pics}, "one"},
      {{"--out", out, "--shard-count", "0", pics}, "0"},
      {{"--shard", "0/2", pics}, ""},
      {{"--copy", "A_", "--shard", "1/2", pics}, ""},
      {{"--shard-count", "2", pics}, "0"},
  };
  for (const auto& [arguments, index] : refused) {
    std::vector<std::string> line = {"-t", "Jo"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    ProgramSetting setting;
    if (!index.empty()) setting.environment = {"JOB_COMPLETION_INDEX=" + index};
    const ProgramOutcome outcome = Run(line, setting);
    EXPECT_EQ(outcome.exitCode, 2) << arguments[arguments.size() - 3] << " " << arguments[arguments.size() - 2]
                                   << " (index " << index << ")";
  }
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    EXPECT_EQ(ReadFile(folder / (std::string("pics/") + name)), photo) << name;
  EXPECT_EQ(FilesBelow(folder / "pics").size(), 3u);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace marquelle

namespace marquelle {
namespace {

// With --fields each photo gets its own text; one whose fields fill the text with nothing is
// skipped and left as it is, which is no failure. Without it the braces are stamped as typed.
TEST_F(StampCommandRun, FillsFieldsFromEachPhotoWhenAsked) {
  TiffBuilder tiff(ByteOrder::Intel);
  tiff.Directory({Ascii(0x013B, "Ann")});
  const Bytes withArtist = JpegBuilder().Add(tiff.ExifSection()).Picture().Build();
  const std::string a = Put("a.jpg", withArtist), b = Put("b.jpg", photo);
  ProgramOutcome outcome = Run({"--fields", "-t", "{Artist}", "-j", "1", a, b});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(ReadFile(a), withArtist);
  EXPECT_EQ(ReadFile(b), photo);
  EXPECT_NE(outcome.standardError.find(b + ": skipped (nothing to stamp); no {Artist} in this photo\n"),
            std::string::npos)
      << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("1 stamped, 0 skipped (not a JPEG), 0 failed, 1 skipped (nothing to stamp)\n"),
            std::string::npos)
      << outcome.standardError;

  outcome = Run({"-t", "{Artist}", b});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(ReadFile(b), photo);
}

// A logo that cannot be read stops the run before any photo is touched; one that can is stamped
// alone, even on a photo whose fields give no text.
TEST_F(StampCommandRun, ALogoIsReadBeforeAnyPhotoAndStampedAloneToo) {
  const std::string a = Put("a.jpg", photo);
  Bytes truncated = LogoPng();
  truncated.resize(40);
  const std::string broken = Put("broken.png", truncated);
  ProgramOutcome outcome = Run({"-t", "x", "--logo", broken, a});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("--logo: cannot read the logo " + broken + ": "), std::string::npos)
      << outcome.standardError;
  EXPECT_EQ(Run({"-t", "x", "--logo", folder / "missing.png", a}).exitCode, 2);
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.jpg", "broken.png"}));

  const std::string logo = Put("logo.png", LogoPng());
  outcome = Run({"--fields", "-t", "{Artist}", "--logo", logo + "@50", a});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_NE(ReadFile(a), photo);
  EXPECT_NE(outcome.standardError.find("1 stamped"), std::string::npos) << outcome.standardError;
}

}  // namespace
}  // namespace marquelle
