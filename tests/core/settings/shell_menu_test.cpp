/*
 * Checks that adding the program's verb for JPEG files and removing it again touches only what
 * belongs to the verb. SetShellMenu writes a key into a hive file and a desktop entry into the
 * user's data folder, and may note the current opener in mimeapps.list; the tests read those files
 * back as text or ask ShellMenuExists. A temporary folder stands for a whole desktop, so hive,
 * lists and entries of one test share one root. The later tests go further and run the system's
 * own gio on such a folder, comparing what opens a photo before adding, after adding and after
 * removing.
 */
#include "settings/shell_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::TemporaryFolder;

// The base folders of a desktop kept in one folder: the user's below config/ and data/, the
// system's below etc/ and usr/.
XdgFolders TestFolders(const std::filesystem::path& root, std::vector<std::string> desktops = {}) {
  // The order is the user's config folder, the list of system config folders, the user's data
  // folder, the list of system data folders, then the desktop names. TestDesktop::Gio hands the
  // same four folders to gio through the XDG variables, so a change here has to be made there as
  // well, or the library and the code under test look at different desktops.
  return {root / "config", {root / "etc"}, root / "data", {root / "usr"}, std::move(desktops)};
}

// GoogleTest builds a new fixture object for each test, so each starts with a folder of its own
// and no hive in it until Prepare or SetShellMenu makes one.
class ShellMenuTest : public ::testing::Test {
 protected:
  // Nothing creates the program named here. The tests that use it compare only the text written
  // for it, so the path has to stay in step with the strings they expect.
  ShellMenuPlaces Places() {
    return {Registry(folder / "classes.reg", "HKEY_CLASSES_ROOT"), TestFolders(folder.path()),
            "/opt/marquelle/bin/marquelle"};
  }
  std::filesystem::path Applications() const { return folder.path() / "data/applications"; }
  // A Registry apart from the one inside Places(), on the same file, so a test can set up or
  // inspect the hive without going through the object SetShellMenu works with.
  Registry Hive() { return Registry(folder / "classes.reg", "HKEY_CLASSES_ROOT"); }
  // Every key of the hive and its values, in the hive's own text.
  std::string HiveText() {
    // Parsing the file and formatting it again makes the comparison one of keys and values rather
    // than of raw bytes. A hive that was never written gives an empty text instead of a failure.
    const std::filesystem::path file = folder / "classes.reg";
    if (!std::filesystem::exists(file)) return "";
    return FormatHive(ParseHive(
                          [&] {
                            const testing::Bytes bytes = testing::ReadFile(file);
                            return std::string(bytes.begin(), bytes.end());
                          }(),
                          "HKEY_CLASSES_ROOT"),
                      "HKEY_CLASSES_ROOT");
  }
  // Sets up a hive as a viewer would leave it: the unnamed value of .jpg names the class jpegfile,
  // and that class has an "open" command. Adding has to follow that name to find where its verb
  // goes, and removing has to leave "open" alone. The second OpenKey counts its path from the
  // hive's root again, not from .jpg.
  void Prepare() {
    Registry classes = Hive();
    ASSERT_TRUE(classes.OpenKey(".jpg", true));
    classes.WriteString("", "jpegfile");
    ASSERT_TRUE(classes.OpenKey("jpegfile\\shell\\open\\command", true));
    classes.WriteString("", "\"/usr/bin/viewer\" \"%1\"");
    classes.CloseKey();
  }

  TemporaryFolder folder;
};

// The round trip: the text is taken after Prepare, so removing has to bring back the viewer's keys
// exactly, not merely an empty hive.
TEST_F(ShellMenuTest, AddingThenRemovingLeavesEverythingAsItWas) {
  Prepare();
  const std::string before = HiveText();
  ShellMenuPlaces places = Places();
  EXPECT_FALSE(ShellMenuExists(places));

  EXPECT_TRUE(SetShellMenu(true, places));
  EXPECT_TRUE(ShellMenuExists(places));
  Registry classes = Hive();
  // .jpg names jpegfile, so the verb is looked for below that class. Its command quotes the
  // program's path and the file's placeholder separately, which keeps paths with spaces whole.
  ASSERT_TRUE(classes.OpenKey("jpegfile\\shell\\Marquelle...\\command", false));
  EXPECT_EQ(classes.ReadString(""), "\"/opt/marquelle/bin/marquelle\" \"%1\"");
  classes.CloseKey();
  const testing::Bytes entry = testing::ReadFile(Applications() / kVerbDesktopFile);
  const std::string text(entry.begin(), entry.end());
  // The line breaks at both ends of the searched text pin a whole line. Without the leading one,
  // "Exec=" would also be found inside "TryExec=".
  EXPECT_NE(text.find("\nExec=\"/opt/marquelle/bin/marquelle\" %F\n"), std::string::npos) << text;
  // Hides the entry from menus once the program has been uninstalled.
  EXPECT_NE(text.find("\nTryExec=/opt/marquelle/bin/marquelle\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=image/jpeg;\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Marquelle...\n"), std::string::npos);
  // No program opens photos here, so there is no opener to keep for the user.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "config/mimeapps.list"));

  EXPECT_TRUE(SetShellMenu(false, places));
  EXPECT_FALSE(ShellMenuExists(places));
  EXPECT_EQ(HiveText(), before);
  EXPECT_FALSE(std::filesystem::exists(Applications() / kVerbDesktopFile));
}

// The verb here has a nested key below ddeexec and a command key without a value. It still counts
// as existing, and removing has to take the whole tree below it.
TEST_F(ShellMenuTest, RemovingTakesTheWholeVerbAndNothingElse) {
  Prepare();
  {
    // The inner block ends this Registry's life before SetShellMenu works on the same file through
    // another one.
    Registry classes = Hive();
    ASSERT_TRUE(classes.OpenKey("jpegfile\\shell\\Marquelle...\\ddeexec\\topic", true));
    classes.WriteString("", "x");
    ASSERT_TRUE(classes.OpenKey("jpegfile\\shell\\Marquelle...\\command", true));
    classes.CloseKey();
  }
  ShellMenuPlaces places = Places();
  EXPECT_TRUE(ShellMenuExists(places));
  SetShellMenu(false, places);
  Registry classes = Hive();
  EXPECT_FALSE(classes.KeyExists("jpegfile\\shell\\Marquelle..."));
  ASSERT_TRUE(classes.OpenKey("jpegfile\\shell", false));
  // Comparing the full list of names shows both that the verb is gone and that "open" is still
  // there.
  EXPECT_EQ(classes.GetKeyNames(), std::vector<std::string>{"open"});
}

// The verb is added to a sound hive first, so the desktop entry exists; then the hive is deleted
// or replaced. Removing must still succeed and delete the entry. Both rounds use one folder, and
// Prepare writes the hive's keys anew at the start of each.
TEST_F(ShellMenuTest, RemovingTakesTheDesktopEntryWhateverBecameOfTheHive) {
  const struct {
    const char* name;
    const char* hive;  // nullptr: no hive at all
  } cases[] = {{"missing", nullptr},
               {"damaged", "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.jpg]\n\"\"=dword:x\n"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Prepare();
    ShellMenuPlaces places = Places();
    ASSERT_TRUE(SetShellMenu(true, places));
    std::filesystem::remove(folder / "classes.reg");
    if (test.hive != nullptr) {
      const std::string text = test.hive;
      testing::WriteFile(folder / "classes.reg", testing::Bytes(text.begin(), text.end()));
    }
    ::testing::internal::CaptureStderr();  // the damaged hive is set aside, and says so
    EXPECT_TRUE(SetShellMenu(false, places));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ShellMenuExists(places));
    EXPECT_FALSE(std::filesystem::exists(Applications() / kVerbDesktopFile));
  }
}

// Prepare is not called, so no key names a class for .jpg. Adding has to write that key itself,
// with kJpegFileClass, and hang the verb below the class it just named.
TEST_F(ShellMenuTest, AFreshHiveGetsTheJpegClassOfTheSystem) {
  ShellMenuPlaces places = Places();
  SetShellMenu(false, places);  // nothing to remove: nothing is made
  EXPECT_FALSE(std::filesystem::exists(folder / "classes.reg"));
  EXPECT_TRUE(SetShellMenu(true, places));
  Registry classes = Hive();
  ASSERT_TRUE(classes.OpenKey(".jpg", false));
  EXPECT_EQ(classes.ReadString(""), kJpegFileClass);
  EXPECT_TRUE(classes.KeyExists(std::string(kJpegFileClass) + "\\shell\\Marquelle...\\command"));
}

TEST_F(ShellMenuTest, AHiveTheUserMayNotWriteChangesNothing) {
  Prepare();
  ShellMenuPlaces places = Places();
  SetShellMenu(true, places);
  const testing::Bytes before = testing::ReadFile(folder / "classes.reg");
  // Others may list and enter the folder but not create or rename anything in it. A save replaces
  // the hive by a rename within its folder, so the folder's missing write right is what stops the
  // child.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
  // The lambda runs in the child under the user's rights, and its string comes back as the report.
  // The places are built anew inside it, so the hive is opened with those rights too. The result
  // of the removal is not part of the report; the comparison of the hive's bytes below covers it.
  const auto outcome = testing::RunInChild({.asUser = true}, [&] {
    ShellMenuPlaces readOnly = Places();
    const bool existsBefore = ShellMenuExists(readOnly);  // full access refused: not seen
    SetShellMenu(false, readOnly);
    return std::string(existsBefore ? "seen" : "unseen") + (SetShellMenu(true, readOnly) ? " ok" : " failed");
  });
  EXPECT_EQ(outcome.report, "unseen ok");
  EXPECT_EQ(testing::ReadFile(folder / "classes.reg"), before);
}

TEST_F(ShellMenuTest, ACommandThatCannotBeWrittenIsReported) {
  Prepare();
  ShellMenuPlaces places = Places();
  SetShellMenu(true, places);
  // The limit equals the present size of the hive, so a rewrite of the same length fits and a
  // longer one does not. The program's path grows from 28 to 59 characters, which makes the new
  // hive 31 bytes too long.
  const auto size = std::filesystem::file_size(folder / "classes.reg");
  // The verb's keys exist; writing the longer command of a program with a longer path fails.
  const auto outcome = testing::RunInChild({.fileSizeLimit = size}, [&] {
    ShellMenuPlaces moved = Places();
    moved.program = "/a/much/longer/folder/than/before/for/the/program/marquelle";
    return std::string(SetShellMenu(true, moved) ? "ok" : "failed");
  });
  EXPECT_EQ(outcome.report, "failed");
}

// Two layers of escaping meet in Exec. Quoting puts a backslash before a quote, backtick, dollar
// sign or backslash, and the file's string rules then double each backslash. So $ becomes \\$ and
// one backslash becomes four. A percent sign is doubled because it would otherwise start a field
// code, and %F stays outside the quotes so that it is expanded.
TEST(DesktopEntryExec, QuotesByTheDesktopEntryRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/marquelle", R"("/usr/bin/marquelle" %F)"},
      {"/opt/my apps/marquelle", R"("/opt/my apps/marquelle" %F)"},
      {"/opt/100%/marquelle", R"("/opt/100%%/marquelle" %F)"},
      {"/opt/$HOME/a\"b`c/marquelle", R"("/opt/\\$HOME/a\\"b\\`c/marquelle" %F)"},
      {"/opt/back\\slash/marquelle", R"("/opt/back\\\\slash/marquelle" %F)"},
  };
  for (const auto& [program, exec] : cases) EXPECT_EQ(DesktopEntryExec(program), exec) << program;
}

// File managers drop an entry they cannot parse without a word, and the verb with it.
TEST_F(ShellMenuTest, TheDesktopEntryWrittenPassesDesktopFileValidate) {
  const std::filesystem::path validator = "/usr/bin/desktop-file-validate";
  // A machine without the validator skips this test, whereas Gio() below reports a missing gio as
  // a failure.
  if (!std::filesystem::exists(validator)) GTEST_SKIP() << validator << " is missing (package desktop-file-utils)";
  // The program's path, and its TryExec value: a string, escaped but not quoted.
  const std::pair<const char*, const char*> programs[] = {
      {"/usr/bin/marquelle", "/usr/bin/marquelle"},
      {"/opt/my apps/100%/marquelle", "/opt/my apps/100%/marquelle"},
      {"/opt/$HOME/a\"b`c/back\\slash/marquelle", "/opt/$HOME/a\"b`c/back\\\\slash/marquelle"},
  };
  // TryExec goes through only one of the two layers: a backslash is doubled once, while quotes,
  // dollar signs and percent signs stay as they are. Each round writes its entry over that of the
  // round before.
  for (const auto& [program, tryExec] : programs) {
    SCOPED_TRACE(program);
    ShellMenuPlaces places = Places();
    places.program = program;
    ASSERT_TRUE(SetShellMenu(true, places));
    const testing::ProgramOutcome outcome =
        testing::RunProgram({validator.string(), (Applications() / kVerbDesktopFile).string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardOutput << outcome.standardError;
    EXPECT_EQ(outcome.standardOutput + outcome.standardError, "");  // no warning either
    const testing::Bytes entry = testing::ReadFile(Applications() / kVerbDesktopFile);
    const std::string text(entry.begin(), entry.end());
    EXPECT_NE(text.find("\nTryExec=" + std::string(tryExec) + "\n"), std::string::npos) << text;
  }
}

// A desktop of the test's own: text files below its folder, and one program every desktop entry
// starts, so that the desktop takes each entry for installed.
class TestDesktop {
 public:
  // Writing the script also creates bin/. The execute right is added afterwards, since without it
  // the desktop would not take the program for installed.
  explicit TestDesktop(std::vector<std::string> desktops = {}) : desktops_(std::move(desktops)) {
    Write("bin/program", "#!/bin/sh\n");
    std::filesystem::permissions(Program(), std::filesystem::perms::owner_all);
  }
  // Const because it changes files and no member, which lets the prepare functions below take a
  // const TestDesktop. Missing parent folders are made on the way.
  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = folder_.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    testing::WriteFile(file, testing::Bytes(text.begin(), text.end()));
  }
  // The text of a file, or nullopt when there is none.
  std::optional<std::string> Read(const std::string& relative) const {
    // A missing file and an empty one give different results, so a comparison can tell a list that
    // was deleted from one that was merely emptied.
    const std::filesystem::path file = folder_.path() / relative;
    if (!std::filesystem::exists(file)) return std::nullopt;
    const testing::Bytes bytes = testing::ReadFile(file);
    return std::string(bytes.begin(), bytes.end());
  }
  // `more` is appended as it stands and so has to be whole lines, such as "Hidden=true\n". They
  // still belong to the [Desktop Entry] group, as no other group is opened before them.
  std::string Entry(const std::string& mimeTypes, const std::string& more = "") const {
    return "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + Program() + " %f\nMimeType=" + mimeTypes + "\n" +
           more;
  }
  std::string Program() const { return (folder_.path() / "bin/program").string(); }
  const std::filesystem::path& path() const { return folder_.path(); }
  // The verb's program is the same script the other entries start, so the desktop takes the verb's
  // own entry for installed as well and can offer it.
  ShellMenuPlaces Places() const {
    return {Registry(folder_ / "classes.reg", "HKEY_CLASSES_ROOT"), TestFolders(folder_.path(), desktops_), Program()};
  }

  // The program the desktop's own library opens a JPEG with ("" for none), and every program
  // it offers for one, as `gio mime` names them.
  struct Handlers {
    std::string opener;
    std::vector<std::string> offered;
  };
  // Runs `gio mime image/jpeg` with the XDG variables pointed at this folder, so the answer comes
  // from the test's files and not from the machine's desktop, then picks the opener and the
  // offered programs out of the printed text.
  Handlers Gio() const {
    const std::filesystem::path gio = "/usr/bin/gio";
    EXPECT_TRUE(std::filesystem::exists(gio)) << gio << " is missing (package libglib2.0-bin)";
    std::string currentDesktop;
    // Joins the names with colons, as the variable wants them: {"ubuntu", "gnome"} becomes
    // "ubuntu:gnome".
    for (const std::string& desktop : desktops_) currentDesktop += (currentDesktop.empty() ? "" : ":") + desktop;
    const std::filesystem::path& root = folder_.path();
    testing::ProgramSetting setting;
    // LC_ALL=C keeps gio's headings in English, which the parsing below compares word for word.
    setting.environment = {"LC_ALL=C",
                           "XDG_CONFIG_HOME=" + (root / "config").string(),
                           "XDG_CONFIG_DIRS=" + (root / "etc").string(),
                           "XDG_DATA_HOME=" + (root / "data").string(),
                           "XDG_DATA_DIRS=" + (root / "usr").string(),
                           "XDG_CURRENT_DESKTOP=" + currentDesktop};
    const testing::ProgramOutcome outcome = testing::RunProgram({gio.string(), "mime", "image/jpeg"}, setting);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    Handlers handlers;
    std::istringstream lines(outcome.standardOutput);
    std::string line;
    std::string heading;
    while (std::getline(lines, line)) {
      // rfind with position 0 tests only the start of the line. A line without a leading tab is a
      // heading, and the tabbed lines after it belong to it.
      if (line.rfind('\t', 0) != 0) {
        heading = line;
        // The opener follows the last ": " of the line, and the 2 skips the colon and the space.
        // When there is no default the line starts differently and the opener stays empty.
        if (line.rfind("Default application for ", 0) == 0) handlers.opener = line.substr(line.rfind(": ") + 2);
      } else if (heading == "Registered applications:") {
        // Drops the leading tab. Tabbed lines under other headings are passed over, so a program
        // is not collected twice.
        handlers.offered.push_back(line.substr(1));
      }
    }
    return handlers;
  }

 private:
  TemporaryFolder folder_;
  std::vector<std::string> desktops_;
};

// The verb joins the programs offered for a photo, and whatever opened a photo before opens it
// still, wherever the desktop found it; removing the verb takes back only what adding it wrote.
TEST(ShellMenuDefaultOpener, AddingTheVerbNeverChangesWhatOpensAPhoto) {
  // Each case names one way the desktop can arrive at its opener. That opener is expected three
  // times: before adding, after adding and after removing.
  const struct {
    const char* name;
    std::vector<std::string> desktops;  // $XDG_CURRENT_DESKTOP
    std::function<void(const TestDesktop&)> prepare;
    const char* opener;
  } cases[] = {
      {"a viewer and no default",
       {},
       [](const TestDesktop& desktop) {
         // mimeinfo.cache is the index from types to entries that update-desktop-database normally
         // makes, so the cases write it by hand beside the entries.
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;image/png;"));
         desktop.Write("usr/applications/mimeinfo.cache",
                       "[MIME Cache]\nimage/jpeg=viewer.desktop;\nimage/png=viewer.desktop;\n");
       },
       "viewer.desktop"},
      {"the user's own default",
       {},
       [](const TestDesktop& desktop) {
         // Both entries claim JPEG and the index has viewer first, so only the user's list can
         // make other.desktop win.
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
         desktop.Write("config/mimeapps.list", "[Default Applications]\nimage/jpeg=other.desktop\n");
       },
       "other.desktop"},
      {"a default naming a program that is gone, among other lines",
       {},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("text/plain;"));
         desktop.Write("usr/applications/mimeinfo.cache",
                       "[MIME Cache]\nimage/jpeg=viewer.desktop;\ntext/plain=other.desktop;\n");
         // No entry called gone.desktop exists, so the desktop falls back to the viewer. The
         // remark, the second group and the missing line break at the end test that removing
         // restores the list byte for byte.
         desktop.Write("config/mimeapps.list",
                       "# kept by hand\n[Added Associations]\nimage/png=other.desktop;\n\n"
                       "[Default Applications]\ntext/plain=other.desktop\nimage/jpeg=gone.desktop");
       },
       "viewer.desktop"},
      {"an association the user added",
       {},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("text/plain;"));
         desktop.Write("usr/applications/mimeinfo.cache",
                       "[MIME Cache]\nimage/jpeg=viewer.desktop;\ntext/plain=other.desktop;\n");
         // other.desktop claims only text/plain. The user's association alone makes it a JPEG
         // opener, and ranks it before the indexed viewer.
         desktop.Write("config/mimeapps.list", "[Added Associations]\nimage/jpeg=other.desktop;\n");
       },
       "other.desktop"},
      {"an association the system removed",
       {},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
         // Takes the first indexed program out of the running, which leaves the second.
         desktop.Write("etc/mimeapps.list", "[Removed Associations]\nimage/jpeg=viewer.desktop;\n");
       },
       "other.desktop"},
      {"the default of the desktop in use",
       {"ubuntu", "gnome"},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
         // The list is chosen by the prefix of its name: "gnome" is among the current desktops and
         // "kde" is not, so only the first of these two counts. "ubuntu" comes earlier in the
         // order but has no list here.
         desktop.Write("usr/applications/gnome-mimeapps.list", "[Default Applications]\nimage/jpeg=other.desktop;\n");
         desktop.Write("usr/applications/kde-mimeapps.list", "[Default Applications]\nimage/jpeg=viewer.desktop;\n");
       },
       "other.desktop"},
      {"associations in the list of the desktop in use, where only defaults count",
       {"gnome"},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("text/plain;"));
         desktop.Write("usr/applications/mimeinfo.cache",
                       "[MIME Cache]\nimage/jpeg=viewer.desktop;\ntext/plain=other.desktop;\n");
         // The same line in config/mimeapps.list made other.desktop win above. In a list that
         // belongs to one desktop an association is ignored, so the viewer stays.
         desktop.Write("config/gnome-mimeapps.list", "[Added Associations]\nimage/jpeg=other.desktop;\n");
       },
       "viewer.desktop"},
      {"a system entry the user's own hides",
       {},
       [](const TestDesktop& desktop) {
         desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
         // Both files have the id viewer.desktop and the user's data folder is searched first, so
         // this hidden entry covers the system's usable one.
         desktop.Write("data/applications/viewer.desktop", desktop.Entry("image/jpeg;", "Hidden=true\n"));
       },
       "other.desktop"},
      {"an entry whose program is missing",
       {},
       [](const TestDesktop& desktop) {
         // Exec could be run, but TryExec names a file that does not exist, and that alone makes
         // the desktop leave the entry out.
         desktop.Write("usr/applications/viewer.desktop",
                       desktop.Entry("image/jpeg;", "TryExec=" + (desktop.path() / "missing").string() + "\n"));
         desktop.Write("usr/applications/other.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
       },
       "other.desktop"},
      {"an entry in a subfolder",
       {},
       [](const TestDesktop& desktop) {
         // An entry's id is its path below applications/ with each slash turned into a hyphen:
         // kde4/viewer.desktop becomes kde4-viewer.desktop. The index uses the id, and so must
         // whatever adding writes down.
         desktop.Write("usr/applications/kde4/viewer.desktop", desktop.Entry("image/jpeg;"));
         desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=kde4-viewer.desktop;\n");
       },
       "kde4-viewer.desktop"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TestDesktop desktop(test.desktops);
    test.prepare(desktop);
    // Stays nullopt where the case wrote no list; removing then has to delete the list that adding
    // made, not leave an empty one.
    const std::optional<std::string> userList = desktop.Read("config/mimeapps.list");
    ASSERT_EQ(desktop.Gio().opener, test.opener);  // the case is set up as it says

    ShellMenuPlaces places = desktop.Places();
    ASSERT_TRUE(SetShellMenu(true, places));
    const TestDesktop::Handlers added = desktop.Gio();
    EXPECT_EQ(added.opener, test.opener);
    // The verb has to be among the offered programs without becoming the opener; either half alone
    // would pass with the verb missing or with the viewer displaced.
    EXPECT_NE(std::find(added.offered.begin(), added.offered.end(), kVerbDesktopFile), added.offered.end());
    // Adding again, as the Options window does whenever it is shown, changes nothing more.
    const std::optional<std::string> addedList = desktop.Read("config/mimeapps.list");
    ASSERT_TRUE(SetShellMenu(true, places));
    EXPECT_EQ(desktop.Read("config/mimeapps.list"), addedList);

    ASSERT_TRUE(SetShellMenu(false, places));
    EXPECT_EQ(desktop.Gio().opener, test.opener);
    EXPECT_EQ(desktop.Read("config/mimeapps.list"), userList);
  }
}

// What the user chose after the verb was added stays when it is removed.
TEST(ShellMenuDefaultOpener, RemovingTheVerbKeepsTheUsersLaterChoices) {
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> change;  // the user's list after adding
    const char* removed;                                    // the list after removing
  } cases[] = {
      {"another opener chosen",
       [](const std::string&) { return "[Default Applications]\nimage/jpeg=other.desktop;\n"; },
       "[Default Applications]\nimage/jpeg=other.desktop;\n"},
      {"more choices beside it",
       [](const std::string& list) {
         // The list after adding ends inside [Default Applications], so the line put behind it
         // joins that group. Removing takes out only the image/jpeg line in the middle and keeps
         // the heading, because text/plain still needs it.
         return "[Added Associations]\nimage/png=other.desktop;\n" + list + "text/plain=other.desktop;\n";
       },
       "[Added Associations]\nimage/png=other.desktop;\n[Default Applications]\ntext/plain=other.desktop;\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TestDesktop desktop;
    desktop.Write("usr/applications/viewer.desktop", desktop.Entry("image/jpeg;"));
    desktop.Write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;\n");
    ShellMenuPlaces places = desktop.Places();
    ASSERT_TRUE(SetShellMenu(true, places));
    const std::optional<std::string> list = desktop.Read("config/mimeapps.list");
    // There was no list before, so adding writes the viewer down as an explicit default. The exact
    // text matters, since the second case builds its list around it.
    ASSERT_EQ(list, "[Default Applications]\nimage/jpeg=viewer.desktop;\n");
    // No entry is written for other.desktop. That does no harm here, as this test compares the
    // list's text and does not ask gio.
    desktop.Write("config/mimeapps.list", test.change(*list));
    // In the first case the JPEG line no longer names the viewer that adding wrote, so it counts
    // as the user's own and the list stays as it is.
    ASSERT_TRUE(SetShellMenu(false, places));
    EXPECT_EQ(desktop.Read("config/mimeapps.list"), test.removed);
  }
}

}  // namespace
}  // namespace marquelle
