#include "settings/shell_menu.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::TemporaryFolder;

class ShellMenuTest : public ::testing::Test {
 protected:
  ShellMenuPlaces Places() {
    return {Registry(folder / "classes.reg", "HKEY_CLASSES_ROOT"), folder.path() / "applications",
            "/opt/marquelle/bin/marquelle"};
  }
  Registry Hive() { return Registry(folder / "classes.reg", "HKEY_CLASSES_ROOT"); }
  // Every key of the hive and its values, in the hive's own text.
  std::string HiveText() {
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

TEST_F(ShellMenuTest, AddingThenRemovingLeavesEverythingAsItWas) {
  Prepare();
  const std::string before = HiveText();
  ShellMenuPlaces places = Places();
  EXPECT_FALSE(ShellMenuExists(places));

  EXPECT_TRUE(SetShellMenu(true, places));
  EXPECT_TRUE(ShellMenuExists(places));
  Registry classes = Hive();
  ASSERT_TRUE(classes.OpenKey("jpegfile\\shell\\Marquelle...\\command", false));
  EXPECT_EQ(classes.ReadString(""), "\"/opt/marquelle/bin/marquelle\" \"%1\"");
  classes.CloseKey();
  const testing::Bytes entry = testing::ReadFile(folder.path() / "applications" / kVerbDesktopFile);
  const std::string text(entry.begin(), entry.end());
  EXPECT_NE(text.find("\nExec=\"/opt/marquelle/bin/marquelle\" %f\n"), std::string::npos) << text;
  // Hides the entry from menus once the program has been uninstalled.
  EXPECT_NE(text.find("\nTryExec=/opt/marquelle/bin/marquelle\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=image/jpeg;\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Marquelle...\n"), std::string::npos);

  EXPECT_TRUE(SetShellMenu(false, places));
  EXPECT_FALSE(ShellMenuExists(places));
  EXPECT_EQ(HiveText(), before);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "applications" / kVerbDesktopFile));
}

TEST_F(ShellMenuTest, RemovingTakesTheWholeVerbAndNothingElse) {
  Prepare();
  {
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
  EXPECT_EQ(classes.GetKeyNames(), std::vector<std::string>{"open"});
}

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
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "applications" / kVerbDesktopFile));
  }
}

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
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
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
  const auto size = std::filesystem::file_size(folder / "classes.reg");
  // The verb's keys exist; writing the longer command of a program with a longer path fails.
  const auto outcome = testing::RunInChild({.fileSizeLimit = size}, [&] {
    ShellMenuPlaces moved = Places();
    moved.program = "/a/much/longer/folder/than/before/for/the/program/marquelle";
    return std::string(SetShellMenu(true, moved) ? "ok" : "failed");
  });
  EXPECT_EQ(outcome.report, "failed");
}

TEST(DesktopEntryExec, QuotesByTheDesktopEntryRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/marquelle", R"("/usr/bin/marquelle" %f)"},
      {"/opt/my apps/marquelle", R"("/opt/my apps/marquelle" %f)"},
      {"/opt/100%/marquelle", R"("/opt/100%%/marquelle" %f)"},
      {"/opt/$HOME/a\"b`c/marquelle", R"("/opt/\\$HOME/a\\"b\\`c/marquelle" %f)"},
      {"/opt/back\\slash/marquelle", R"("/opt/back\\\\slash/marquelle" %f)"},
  };
  for (const auto& [program, exec] : cases) EXPECT_EQ(DesktopEntryExec(program), exec) << program;
}

// File managers drop an entry they cannot parse without a word, and the verb with it.
TEST_F(ShellMenuTest, TheDesktopEntryWrittenPassesDesktopFileValidate) {
  const std::filesystem::path validator = "/usr/bin/desktop-file-validate";
  if (!std::filesystem::exists(validator)) GTEST_SKIP() << validator << " is missing (package desktop-file-utils)";
  // The program's path, and its TryExec value: a string, escaped but not quoted.
  const std::pair<const char*, const char*> programs[] = {
      {"/usr/bin/marquelle", "/usr/bin/marquelle"},
      {"/opt/my apps/100%/marquelle", "/opt/my apps/100%/marquelle"},
      {"/opt/$HOME/a\"b`c/back\\slash/marquelle", "/opt/$HOME/a\"b`c/back\\\\slash/marquelle"},
  };
  for (const auto& [program, tryExec] : programs) {
    SCOPED_TRACE(program);
    ShellMenuPlaces places = Places();
    places.program = program;
    ASSERT_TRUE(SetShellMenu(true, places));
    const testing::ProgramOutcome outcome =
        testing::RunProgram({validator.string(), (places.applications / kVerbDesktopFile).string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardOutput << outcome.standardError;
    EXPECT_EQ(outcome.standardOutput + outcome.standardError, "");  // no warning either
    const testing::Bytes entry = testing::ReadFile(places.applications / kVerbDesktopFile);
    const std::string text(entry.begin(), entry.end());
    EXPECT_NE(text.find("\nTryExec=" + std::string(tryExec) + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace marquelle
