#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::Bytes;

const Bytes kNew = {1, 2, 3};

TEST(ReplacementFile, ShowsNothingUntilCommitted) {
  testing::TemporaryFolder folder;
  const std::string target = folder / "IMG_1.jpg";
  testing::WriteFile(target, {9, 9});
  {
    ReplacementFile file(target);
    file.Write(kNew);
    EXPECT_EQ(testing::ReadFile(target), (Bytes{9, 9}));
    EXPECT_EQ(folder.Entries().size(), 2u);
    EXPECT_TRUE(IsReplacementTemporaryName(file.temporaryPath().filename().string()));
  }  // abandoned
  EXPECT_EQ(testing::ReadFile(target), (Bytes{9, 9}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});

  ReplacementFile file(target);
  file.Write(kNew);
  file.Commit();
  EXPECT_EQ(testing::ReadFile(target), kNew);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});
}

TEST(ReplacementFile, NamesItsTemporaryFileSafely) {
  testing::TemporaryFolder folder;
  // A name at the 255-byte limit still leaves room for the temporary file's longer name.
  const std::string longName = std::string(251, 'n') + ".jpg";
  ReplacementFile file(folder / longName);
  const std::string temporary = file.temporaryPath().filename().string();
  EXPECT_EQ(temporary.rfind("." + longName.substr(0, 200) + ".marquelle-" + std::to_string(::getpid()) + "-", 0), 0u)
      << temporary;
  EXPECT_EQ(temporary.find(".jpg"), std::string::npos);  // never a photo's extension
  file.Write(kNew);
  file.Commit();
  EXPECT_EQ(testing::ReadFile(folder / longName), kNew);
}

TEST(ReplacementFile, GivesANewFileTheUsualPermissions) {
  testing::TemporaryFolder folder;
  const mode_t previous = ::umask(027);
  ReplacementFile file(folder / "new.jpg");
  file.Commit();
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "new.jpg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(ReplacementFile, RefusesWhatIsNotARegularFile) {
  testing::TemporaryFolder folder;
  std::filesystem::create_directory(folder.path() / "IMG_1.jpg");
  EXPECT_THROW(ReplacementFile(folder / "IMG_1.jpg"), FileError);
  std::filesystem::create_symlink("missing.jpg", folder.path() / "dangling.jpg");
  EXPECT_THROW(ReplacementFile(folder / "dangling.jpg"), FileError);
}

}  // namespace
}  // namespace marquelle
