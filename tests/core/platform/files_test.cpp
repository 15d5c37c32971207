#include "platform/files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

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

TEST(TemporaryFileWriter, ReadsThePidOfOurNamesOnly) {
  const std::pair<const char*, int> cases[] = {
      {".IMG_1.jpg.marquelle-4711-Xa8Qz1", 4711}, {".a.marquelle-b.jpg.marquelle-12-abcdef", 12},
      {"IMG_1.jpg.marquelle-4711-Xa8Qz1", 0},     {".IMG_1.jpg.marquelle--Xa8Qz1", 0},
      {".IMG_1.jpg.marquelle-47x1-Xa8Qz1", 0},    {".IMG_1.jpg.marquelle-4711-Xa8Q", 0},
      {".IMG_1.jpg", 0},
  };
  for (const auto& [name, pid] : cases) EXPECT_EQ(TemporaryFileWriter(name), pid) << name;
}

TEST(RemoveStaleTemporaryFiles, TakesOnlyWhatWritersThatAreGoneLeft) {
  TemporaryFolder folder;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const auto name = [](int pid) { return ".IMG_1.jpg.marquelle-" + std::to_string(pid) + "-Xa8Qz1"; };
  for (const std::string& file : {name(gone), name(getpid()), name(1), std::string("IMG_1.jpg"),
                                  std::string(".other.marquelle-x")}) {
    WriteFile(folder / file, {1});
  }
  fs::create_directory(folder / (".dir.marquelle-" + std::to_string(gone) + "-Xa8Qz1"));  // not a file: kept
  const std::vector<fs::path> removed = RemoveStaleTemporaryFiles(folder.path());
  EXPECT_EQ(removed, std::vector<fs::path>{folder.path() / name(gone)});
  EXPECT_EQ(folder.Entries().size(), 5u);
  EXPECT_TRUE(RemoveStaleTemporaryFiles(folder / "missing").empty());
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
