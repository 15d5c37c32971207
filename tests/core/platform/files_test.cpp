/*
 * Runs the file-writing layer against real temporary folders: replacing a file through a temporary
 * neighbour, clearing away neighbours that dead writers left, and writing beneath an output folder
 * without leaving it. A replacement is opened, written and committed; one that goes out of scope
 * uncommitted must leave the folder as it was. The sweep relies on what the writer does, since the
 * temporary name carries the process id and the open file carries a lock, so the tests check both
 * sides of that agreement. Child processes supply the dead, unreaped and lock-holding writers the
 * sweep has to tell apart.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "jpeg/markers.h"
#include "platform/bytes.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

const Bytes kNew = {1, 2, 3};

// Covers both ways a replacement can end. The inner scope closes without Commit, so destruction
// must delete the temporary file and leave the old bytes 9, 9; the second run commits and must
// leave the new bytes under the same name with nothing beside them.
TEST(ReplacementFile, ShowsNothingUntilCommitted) {
  testing::TemporaryFolder folder;
  const std::string target = folder / "IMG_1.jpg";
  testing::WriteFile(target, {9, 9});
  {
    ReplacementFile file(target);
    file.Write(kNew);
    EXPECT_EQ(testing::ReadFile(target), (Bytes{9, 9}));
    // Two entries are the target and the temporary file, which proves the new bytes are kept in
    // the same folder while they are written.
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
  // The target's name is 251 + 4 = 255 bytes, so the temporary name takes just its first 200. With
  // a seven-digit process id that makes 1 + 200 + 11 + 7 + 1 + 6 = 226 bytes, still under the
  // limit. Calling rfind with position 0 tests for a prefix, which leaves the random ending
  // unchecked.
  EXPECT_EQ(temporary.rfind("." + longName.substr(0, 200) + ".marquelle-" + std::to_string(::getpid()) + "-", 0), 0u)
      << temporary;
  EXPECT_EQ(temporary.find(".jpg"), std::string::npos);  // never a photo's extension
  file.Write(kNew);
  file.Commit();
  EXPECT_EQ(testing::ReadFile(folder / longName), kNew);
}

// A name counts when it has a leading dot, a non-empty target name, the marker, a process id in
// digits and six letters or digits at the very end; otherwise the answer is 0. The second case
// holds the marker twice and yields 12, so the last one decides.
TEST(TemporaryFileWriter, ReadsThePidOfOurNamesOnly) {
  // clang-format off
  const std::pair<const char*, int> cases[] = {
      {".IMG_1.jpg.marquelle-4711-Xa8Qz1", 4711}, {".a.marquelle-b.jpg.marquelle-12-abcdef", 12},
      {"IMG_1.jpg.marquelle-4711-Xa8Qz1", 0},     {".IMG_1.jpg.marquelle--Xa8Qz1", 0},
      {".IMG_1.jpg.marquelle-47x1-Xa8Qz1", 0},    {".IMG_1.jpg.marquelle-4711-Xa8Q", 0},
      {".IMG_1.jpg", 0},                          {".marquelle-4711-Xa8Qz1", 0},  // no name
      {".IMG_1.jpg.marquelle-4711-Xa8.z1", 0},    {".IMG_1.jpg.marquelle-4711-Xa8Qz1~", 0},
  };
  // clang-format on
  for (const auto& [name, pid] : cases) EXPECT_EQ(TemporaryFileWriter(name), pid) << name;
}

// A process that holds a lock on `path` until it is destroyed: a live writer whose process id
// means nothing here (another process id namespace, another machine sharing the folder).
class LockHolder {
 public:
  // Returns once the child has the lock. The child opens the file after the fork, so the lock
  // belongs to an open file description the parent does not share, and the parent cannot drop it
  // by closing something.
  explicit LockHolder(const fs::path& path) {
    int locked[2];
    EXPECT_EQ(pipe(locked), 0);
    EXPECT_EQ(pipe(release_), 0);
    child_ = fork();
    if (child_ == 0) {
      // Without this the child's own copy of the write end would keep the pipe open, and its read
      // below would never reach end of file.
      close(release_[1]);
      const int file = open(path.c_str(), O_RDONLY);
      // The byte tells the parent whether the lock was taken, so a failed flock shows up as a
      // failed expectation rather than as a sweep that wrongly deletes the file.
      char byte = flock(file, LOCK_EX) == 0 ? 'L' : 'x';
      (void)!write(locked[1], &byte, 1);
      (void)!read(release_[0], &byte, 1);  // until the parent closes its end
      // Ends the child without exit handlers and without flushing output buffers copied from the
      // test process, which would otherwise print twice.
      _exit(0);
    }
    close(locked[1]);
    close(release_[0]);
    char byte = 0;
    // Blocks until the child reports, so a sweep started after construction cannot run ahead of
    // the lock.
    EXPECT_EQ(read(locked[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'L');
    close(locked[0]);
  }
  // The close has to come first: it gives the child its end of file, and a wait before it would
  // never return.
  ~LockHolder() {
    close(release_[1]);
    waitpid(child_, nullptr, 0);
  }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
};

// Each entry in the table changes one condition of an otherwise removable leftover, or meets them
// all. The extra entries made afterwards have names that would qualify but are of the wrong kind
// or are locked.
TEST(RemoveStaleTemporaryFiles, TakesOnlyUnlockedLeftoversOfWritersThatAreGone) {
  TemporaryFolder folder;
  // This child has exited and been reaped, so its id belongs to no process, yet it is a number the
  // system really handed out.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Ended but not yet reaped, as a killed writer whose parent was killed with it stays.
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  siginfo_t ended{};
  // WNOWAIT waits for the exit but leaves the child unreaped. Its id therefore still exists, and a
  // plain test for the process's existence would take this writer for a running one.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
  const auto name = [](int pid, const char* random) {
    return ".IMG_1.jpg.marquelle-" + std::to_string(pid) + "-" + random;
  };
  // The opening of a JPEG file: the start-of-image marker, then an APP0 marker with its big-endian
  // length, 0 and 16.
  const Bytes jpeg = {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerApp0, 0, 16};
  struct Case {
    std::string name;
    Bytes bytes;
    bool removed;
  };
  // Removal needs three things together: the exact name form, a writer that is gone, and content
  // that is either empty or begins like a JPEG. A lone 0xFF is too little to count as such a
  // beginning, so that file stays.
  const Case cases[] = {
      {name(gone, "Xa8Qz1"), jpeg, true},                        // a killed run's half-written photo
      {name(gone, "Empty0"), {}, true},                          // killed before its first byte
      {name(zombie, "Zombie"), jpeg, true},                      // killed, its id not yet free
      {name(getpid(), "Xa8Qz1"), jpeg, false},                   // a writer that runs
      {name(1, "Xa8Qz1"), jpeg, false},                          // a process that runs
      {name(gone, "Text00"), {'n', 'o', 't', 'e', 's'}, false},  // not what a writer writes
      {name(gone, "OneFF0"), {0xFF}, false},
      {".diary.marquelle-4000000-backup", {'d', 'e', 'a', 'r'}, false},  // the user's own file
      {".marquelle-" + std::to_string(gone) + "-Xa8Qz1", jpeg, false},   // not the exact form
      {"IMG_1.jpg", jpeg, false},
  };
  for (const Case& test : cases) WriteFile(folder / test.name, test.bytes);
  // Not regular files: kept without being opened for long (a FIFO must not hang the sweep).
  fs::create_directory(folder / name(gone, "Folder"));
  ASSERT_EQ(mkfifo((folder / name(gone, "Fifo00")).c_str(), 0600), 0);
  WriteFile(folder / "linked.jpg", jpeg);
  fs::create_symlink("linked.jpg", folder / name(gone, "Link00"));
  // A live run elsewhere: its process id is unknown here, its lock is held.
  const std::string live = name(gone, "Live00");
  WriteFile(folder / live, jpeg);
  // The name carries the id of a process that is gone, so the lock is all that protects this file.
  // The holder is destroyed before the folder, being declared after it.
  const LockHolder writer(folder / live);

  const std::vector<fs::path> removed = RemoveStaleTemporaryFiles(folder.path());
  // The zombie is reaped after the sweep; done earlier, its case would be the same as that of the
  // reaped child.
  waitpid(zombie, nullptr, 0);
  std::vector<fs::path> expected;
  for (const Case& test : cases) {
    // symlink_status looks at the entry itself and does not follow a link, so a surviving link
    // counts even if its target were gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / test.name)), !test.removed) << test.name;
    if (test.removed) expected.push_back(folder.path() / test.name);
  }
  for (const char* random : {"Folder", "Fifo00", "Link00", "Live00"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name(gone, random)))) << random;
  }
  // Guards against a sweep that leaves the link but removes or alters the photo behind it.
  EXPECT_EQ(testing::ReadFile(folder / "linked.jpg"), jpeg);
  std::sort(expected.begin(), expected.end());
  // Both lists are sorted because the order in which a folder is read is not fixed.
  std::vector<fs::path> sorted = removed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_TRUE(RemoveStaleTemporaryFiles(folder / "missing").empty());
}

// The writer's half of the rule the sweep depends on: the lock is already held while bytes are
// still arriving.
TEST(ReplacementFile, LocksItsTemporaryFileWhileItIsWritten) {
  TemporaryFolder folder;
  ReplacementFile file(folder / "IMG_1.jpg");
  file.Write(Bytes{kMarkerPrefix, kMarkerStartOfImage});
  const int other = open(file.temporaryPath().c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // flock ties a lock to an open file description, not to a process, so this second open conflicts
  // even within one process. LOCK_NB is needed because a waiting call would block on a lock this
  // very test holds.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // a second open file description is refused
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(other);
}

// Every extended attribute of a file, by name.
std::map<std::string, std::string> AttributesOf(const fs::path& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t length = listxattr(path.c_str(), names, sizeof names);
  // The kernel returns the names one after another, each ended by a NUL. For "user.a" and "user.b"
  // the length is 14, and the loop visits offsets 0 and 7. On failure the length is -1 and the map
  // stays empty.
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[1024];
    const ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
    // A value that cannot be read or exceeds the 1024-byte buffer yields a negative size and is
    // left out of the map.
    if (size >= 0) attributes[names + at] = std::string(value, static_cast<std::size_t>(size));
  }
  return attributes;
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_access: a version word, then entries
// of tag, permissions and id, sorted by tag.
std::string AccessAcl(std::uint32_t user) {
  std::string acl;
  // Appends a field in little-endian order, which the kernel uses for this attribute on every
  // machine. One 4-byte version and five 8-byte entries come to 44 bytes.
  const auto word = [&](std::uint64_t value, std::size_t bytes) { AppendLittleEndian(acl, value, bytes); };
  word(2, 4);  // version
  // The id of entries that name nobody in particular; here the named-user entry alone carries a
  // real one.
  const std::uint32_t none = 0xFFFFFFFF;
  // A named user makes the mask entry compulsory, and the kernel refuses the list without it.
  for (const auto& [tag, permissions, id] : {std::tuple{0x01u, 6u, none},     // owner rw-
                                             std::tuple{0x02u, 4u, user},     // the named user r--
                                             std::tuple{0x04u, 4u, none},     // owning group r--
                                             std::tuple{0x10u, 4u, none},     // mask r--
                                             std::tuple{0x20u, 0u, none}}) {  // others ---
    word(tag, 2);
    word(permissions, 2);
    word(id, 4);
  }
  return acl;
}

TEST(ReplacementFile, KeepsExtendedAttributesAndAcls) {
  TemporaryFolder folder;
  const std::string target = folder / "IMG_1.jpg";
  WriteFile(target, {9, 9});
  // The binary value is built with an explicit length of 3, since a plain literal would end at its
  // first NUL. It catches a copy that treats values as text.
  const std::pair<const char*, std::string> attributes[] = {
      {"user.xdg.tags", "holiday,beach"}, {"user.baloo.rating", "8"}, {"user.binary", std::string("\0\xFF\0", 3)}};
  for (const auto& [attribute, value] : attributes) {
    if (setxattr(target.c_str(), attribute, value.data(), value.size(), 0) != 0) {
      if (errno == ENOTSUP) GTEST_SKIP() << "no extended attributes on this file system";
      FAIL() << attribute << ": " << std::strerror(errno);
    }
  }
  const std::string acl = AccessAcl(4242);
  // Access lists can be unsupported where user attributes work, so a failure here merely drops the
  // checks that concern them.
  const bool acls = setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const std::map<std::string, std::string> before = AttributesOf(target);
  // At least three and not exactly three, because the system may add attributes of its own, such
  // as a security label.
  ASSERT_GE(before.size(), 3u);
  if (acls) {
    ASSERT_EQ(before.count("system.posix_acl_access"), 1u);
  }

  ReplacementFile file(target);
  file.Write(kNew);
  file.Commit();
  EXPECT_EQ(testing::ReadFile(target), kNew);
  EXPECT_EQ(AttributesOf(target), before);
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  if (acls) {
    EXPECT_EQ(status.st_mode & 0777, 0640u);  // the ACL's owner, mask and others
  }
}

TEST(ReplacementFile, GivesANewFileTheUsualPermissions) {
  testing::TemporaryFolder folder;
  // New files usually start from 0666, and a mask of 027 takes away group write and all rights of
  // others, which leaves 0640. The mask belongs to the whole process, so it is put back once the
  // commit is done.
  const mode_t previous = ::umask(027);
  ReplacementFile file(folder / "new.jpg");
  file.Commit();
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "new.jpg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// The refusal comes from the constructor, before there is a place to write to. The dangling link
// shows that a link is not mistaken for a target that does not exist yet.
TEST(ReplacementFile, RefusesWhatIsNotARegularFile) {
  testing::TemporaryFolder folder;
  std::filesystem::create_directory(folder.path() / "IMG_1.jpg");
  EXPECT_THROW(ReplacementFile(folder / "IMG_1.jpg"), FileError);
  std::filesystem::create_symlink("missing.jpg", folder.path() / "dangling.jpg");
  EXPECT_THROW(ReplacementFile(folder / "dangling.jpg"), FileError);
}

// ---- Writing beneath an output folder ----

TEST(OutputFolder, WritesBeneathItMakingTheFoldersAndKeepsWhatIsThere) {
  TemporaryFolder base;
  // Neither "made" nor "out" exists beforehand; the later replacement creates 2026/trip in turn.
  const OutputFolder out(base.path() / "made/out");  // made with its parents
  {
    ReplacementFile file(out, "2026/trip/a.jpg", ExistingTarget::Keep);
    file.Write(kNew);
    file.Commit();
  }
  EXPECT_EQ(testing::ReadFile(base.path() / "made/out/2026/trip/a.jpg"), kNew);
  ASSERT_TRUE(out.ExistingFile("2026/trip/a.jpg"));
  EXPECT_FALSE(out.ExistingFile("2026/trip/b.jpg"));
  // A missing folder on the way gives the same plain "no" as a missing file and does not throw.
  EXPECT_FALSE(out.ExistingFile("missing/b.jpg"));

  // Kept: refused before a byte is written, and again when it appears while the new one is written.
  EXPECT_THROW(ReplacementFile(out, "2026/trip/a.jpg", ExistingTarget::Keep), OutputExistsError);
  {
    ReplacementFile file(out, "2026/trip/b.jpg", ExistingTarget::Keep);
    file.Write(kNew);
    WriteFile(base.path() / "made/out/2026/trip/b.jpg", {7});  // another worker was quicker
    EXPECT_THROW(file.Commit(), OutputExistsError);
  }
  // The file that got there first keeps its byte 7, so the losing commit neither replaced nor
  // truncated it.
  EXPECT_EQ(testing::ReadFile(base.path() / "made/out/2026/trip/b.jpg"), (Bytes{7}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(base.path() / "made/out/2026/trip")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg"}));  // no temporary file left

  ReplacementFile replaced(out, "2026/trip/b.jpg", ExistingTarget::Replace);
  replaced.Write(kNew);
  replaced.Commit();
  EXPECT_EQ(testing::ReadFile(base.path() / "made/out/2026/trip/b.jpg"), kNew);
}

// Plants links both as folders and as the output file itself, then tries relative and absolute
// paths that lead out. A refusal may come at construction, writing or commit, and counts as long
// as it is a FileError with the right reason and nothing appears elsewhere.
TEST(OutputFolder, NeverWritesOutsideIt) {
  TemporaryFolder base, elsewhere;
  const OutputFolder out(base.path() / "out");
  fs::create_symlink(elsewhere.path(), base.path() / "out/sub");       // a folder link planted inside
  fs::create_symlink(elsewhere / "x.jpg", base.path() / "out/a.jpg");  // a file link where an output goes
  fs::create_directory(base.path() / "out/real");
  fs::create_symlink(elsewhere.path(), base.path() / "out/real/deeper");
  WriteFile(elsewhere / "x.jpg", {5});
  // In the messages, $ stands for the output folder's path, which is not known until the test
  // runs.
  struct Case {
    const char* relative;
    const char* message;
  };
  const Case cases[] = {
      {"sub/a.jpg", "cannot write into $/sub: it is a symbolic link, and no link inside the output folder is followed"},
      {"sub/new/a.jpg", "cannot write into $/sub: it is a symbolic link"},
      {"real/deeper/a.jpg", "cannot write into $/real/deeper: it is a symbolic link"},
      {"a.jpg", "cannot write $/a.jpg: it is a symbolic link, and a new file is never written through one"},
      {"../a.jpg", "cannot write $/../a.jpg: it would lie outside $"},
      {"real/../../a.jpg", "cannot write $/real/../../a.jpg: it would lie outside $"},
      {"/tmp/a.jpg", "it would lie outside $"},
  };
  for (const Case& test : cases) {
    // Permission to replace an existing file must not loosen the rule about links, so both modes
    // expect the same refusal.
    for (const ExistingTarget existing : {ExistingTarget::Keep, ExistingTarget::Replace}) {
      SCOPED_TRACE(test.relative);
      try {
        ReplacementFile file(out, test.relative, existing);
        file.Write(kNew);
        file.Commit();
        ADD_FAILURE() << "written";
      } catch (const FileError& error) {
        std::string expected = test.message;
        // Every pass fills in the first $ left, so a message with two of them, like the one for
        // ../a.jpg, ends with both replaced.
        for (std::size_t at; (at = expected.find('$')) != std::string::npos;) {
          expected.replace(at, 1, (base.path() / "out").string());
        }
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
      }
    }
  }
  EXPECT_EQ(testing::ReadFile(elsewhere / "x.jpg"), (Bytes{5}));
  EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{"x.jpg"});
  EXPECT_FALSE(fs::exists(base.path() / "a.jpg"));
  // An unrelated /tmp/a.jpg may already be there, so it counts as a failure just when it holds the
  // bytes written here.
  EXPECT_FALSE(fs::exists("/tmp/a.jpg") && testing::ReadFile("/tmp/a.jpg") == kNew);
}

// The same leftover, with the same name and bytes, lies in a real subfolder and behind a linked
// one. The link is therefore the sole reason for the second to survive.
TEST(LeftoverSweeper, SweepsOutputFoldersWithoutFollowingLinks) {
  TemporaryFolder base, elsewhere;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string leftover = ".a.jpg.marquelle-" + std::to_string(gone) + "-Xa8Qz1";
  const Bytes jpeg = {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix};
  const OutputFolder out(base.path() / "out");
  fs::create_directories(base.path() / "out/2026");
  WriteFile(base.path() / "out/2026" / leftover, jpeg);
  WriteFile(elsewhere / leftover, jpeg);
  fs::create_symlink(elsewhere.path(), base.path() / "out/linked");

  LeftoverSweeper sweeper;
  // The argument is the path of an output, and the folder that would hold it is what gets swept:
  // 2026/a.jpg leads to out/2026.
  EXPECT_EQ(sweeper.SweepOutputFolderOf(out, "2026/a.jpg"), std::vector<fs::path>{base.path() / "out/2026" / leftover});
  EXPECT_TRUE(sweeper.SweepOutputFolderOf(out, "linked/a.jpg").empty());
  EXPECT_TRUE(sweeper.SweepOutputFolderOf(out, "missing/a.jpg").empty());
  EXPECT_TRUE(fs::exists(elsewhere / leftover));
}

}  // namespace
}  // namespace marquelle
