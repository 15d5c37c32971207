#include "stamp/photo_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_files.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;

TEST(FindPhotos, WalksTheTreeDepthFirstInByteOrder) {
  testing::TemporaryFolder folder;
  for (const char* name : {"b.jpg", "B.JPG", "a/2.jpg", "a/1.Jpg", "a/z/deep.jpg", "c.jpeg", "c.jpe", "d.png",
                           "\xC3\xA9t\xC3\xA9.jpg", ".hidden.jpg", ".cache/x.jpg", "noext", "jpg"}) {
    fs::create_directories((folder.path() / name).parent_path());
    testing::WriteFile(folder.path() / name, {1});
  }
  fs::create_directory(folder.path() / "empty.jpg");                          // a folder with a photo's name
  fs::create_directory_symlink(folder.path() / "a", folder.path() / "link");  // not followed
  fs::create_symlink(folder.path() / "b.jpg", folder.path() / "m.jpg");       // a link to a photo is one

  const auto relative = [&](const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).lexically_relative(folder.path()).string());
    return names;
  };
  EXPECT_EQ(relative(FindPhotos(folder.path().string(), kWizardPhotoExtensions).photos),
            (std::vector<std::string>{"B.JPG", "a/1.Jpg", "a/2.jpg", "a/z/deep.jpg", "b.jpg", "m.jpg",
                                      "\xC3\xA9t\xC3\xA9.jpg"}));
  EXPECT_EQ(relative(FindPhotos(folder.path().string(), kCommandLinePhotoExtensions).photos),
            (std::vector<std::string>{"B.JPG", "a/1.Jpg", "a/2.jpg", "a/z/deep.jpg", "b.jpg", "c.jpe", "c.jpeg",
                                      "m.jpg", "\xC3\xA9t\xC3\xA9.jpg"}));
  int entries = 0;
  FindPhotos(folder.path().string(), kWizardPhotoExtensions, [&] { ++entries; });
  EXPECT_EQ(entries, 18);  // 14 at the top, 3 in a, 1 in a/z: hidden ones counted, not entered

  // Photos arrive as they are found, and the walk ends when asked to.
  std::vector<std::string> found;
  int looked = 0;
  SearchPhotos(
      folder.path().string(), kWizardPhotoExtensions, [&](const std::string& path) { found.push_back(path); },
      [&] { return ++looked < 5; }, {});
  EXPECT_EQ(relative(found), (std::vector<std::string>{"B.JPG", "a/1.Jpg", "a/2.jpg"}));
  EXPECT_EQ(looked, 5);
}

TEST(FindPhotos, NamesTheFoldersItCannotSearchAndGoesOn) {
  testing::TemporaryFolder folder;
  fs::create_directory(folder.path() / "locked");
  testing::WriteFile(folder.path() / "locked/x.jpg", {1});
  testing::WriteFile(folder.path() / "y.jpg", {1});
  ::chmod((folder.path() / "locked").c_str(), 0);
  ::chmod(folder.path().c_str(), 0755);
  // Run as a user: root reads a folder of mode 000 all the same.
  const testing::ChildOutcome outcome = testing::RunInChild({.asUser = true}, [&] {
    const FoundPhotos found = FindPhotos(folder.path().string(), kWizardPhotoExtensions);
    std::string report;
    for (const std::string& path : found.photos) report += path + ";";
    for (const UnreadableFolder& unreadable : found.unreadable)
      report += unreadable.path + ": " + unreadable.reason + ";";
    return report;
  });
  EXPECT_EQ(outcome.report, folder / "y.jpg;" + folder / "locked: Permission denied;");

  // Out of reach of every path, for root too.
  ::chmod((folder.path() / "locked").c_str(), 0755);
  const testing::TooDeepFolder deep(folder.path());
  const FoundPhotos found = FindPhotos(folder.path().string(), kWizardPhotoExtensions);
  EXPECT_EQ(found.photos, (std::vector<std::string>{folder / "locked/x.jpg", folder / "y.jpg"}));
  EXPECT_EQ(found.unreadable, (std::vector<UnreadableFolder>{{deep.deepest().string(), "File name too long"}}));

  EXPECT_EQ(FindPhotos(folder / "missing", kWizardPhotoExtensions).unreadable,
            (std::vector<UnreadableFolder>{{folder / "missing", "No such file or directory"}}));
}

// A run that writes copies beside its photos: a photo named as the copy of another photo of the
// run is not one to stamp, and a copy never replaces a photo of the run, so a run made again over
// its own copies (or over a user's photo that happens to carry a copy's name) changes nothing.
TEST(RunPhotos, KnowsTheCopiesAmongThem) {
  testing::TemporaryFolder folder;
  for (const char* name : {"a.jpg", "x_a.jpg", "x_x_a.jpg", "b.jpg", "x_c.jpg", "sub/x_a.jpg", "d.jpg", "x_d.jpg"}) {
    fs::create_directories((folder.path() / name).parent_path());
    testing::WriteFile(folder.path() / name, {1});
  }
  const std::vector<std::string> photos = {folder / "a.jpg", folder / "x_a.jpg", folder / "x_x_a.jpg",
                                           folder / "b.jpg", folder / "x_c.jpg", folder / "sub/x_a.jpg",
                                           folder / "d.jpg"};  // x_d.jpg is no photo of the run
  const RunPhotos run(photos);
  struct Case {
    const char* photo;
    CopyConflict conflict;
    const char* other;
  };
  const Case cases[] = {
      {"a.jpg", CopyConflict::CopyWouldReplace, "x_a.jpg"},
      {"x_a.jpg", CopyConflict::NamedAsCopy, "a.jpg"},
      {"x_x_a.jpg", CopyConflict::NamedAsCopy, "x_a.jpg"},  // its copy would be new, but it is a copy
      {"b.jpg", CopyConflict::None, ""},
      {"x_c.jpg", CopyConflict::None, ""},      // c.jpg is not there
      {"sub/x_a.jpg", CopyConflict::None, ""},  // a copy is beside its photo, not in another folder
      {"d.jpg", CopyConflict::None, ""},        // x_d.jpg is replaced, as a copy that exists is
  };
  for (const Case& test : cases) {
    const CopyCheck check = run.CheckCopy(folder / test.photo, "x_");
    EXPECT_EQ(check.conflict, test.conflict) << test.photo;
    EXPECT_EQ(check.other, *test.other ? folder / test.other : "") << test.photo;
  }
  // Another spelling of a photo's path is the same photo.
  EXPECT_EQ(run.CheckCopy(folder.path().string() + "/./x_a.jpg", "x_").other, folder / "a.jpg");
  // Without copies, or under another prefix, nothing is in the way.
  EXPECT_EQ(run.CheckCopy(folder / "a.jpg", "y_").conflict, CopyConflict::None);
}

}  // namespace
}  // namespace marquelle
