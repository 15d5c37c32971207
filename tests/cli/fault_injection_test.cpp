// What marquelle-cli leaves behind when photos are bad or the run is killed: every photo is either
// byte-identical to what it was, or a complete stamped JPEG that kept its metadata sections.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/tiff_directory.h"
#include "platform/files.h"
#include "stamp/thumbnail.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;
namespace fs = std::filesystem;

// An EXIF section with its thumbnail's bytes and length value zeroed: the stamp stamps the
// thumbnail too, and leaves every other byte as it was.
Bytes WithoutThumbnail(Bytes section) {
  const tSection exif{0xE1, 0, Bytes(section.begin() + 2, section.end()), 0};
  try {
    if (const std::optional<ExifThumbnailPlace> place = FindExifThumbnail(exif)) {
      const auto zero = [&](std::size_t at, std::size_t size) {
        std::fill_n(section.begin() + 2 + static_cast<std::ptrdiff_t>(at), size, std::uint8_t{0});
      };
      zero(place->offset, place->length);
      zero(place->lengthValue.at, place->lengthValue.formatCode == TiffShort ? 2 : 4);
    }
  } catch (const DecodingError&) {
    // No thumbnail a stamp would touch.
  }
  return section;
}

// The metadata sections of a JPEG (EXIF, IPTC, comments), in order, the EXIF thumbnail left out.
std::vector<Bytes> MetadataSections(const Bytes& jpeg) {
  std::vector<Bytes> kept;
  for (const Bytes& section : SectionsOf(jpeg)) {
    if (section[1] == kMarkerApp1) kept.push_back(WithoutThumbnail(section));
    if (section[1] == kMarkerApp13 || section[1] == kMarkerComment) kept.push_back(section);
  }
  return kept;
}

// Either the original, or a whole stamped JPEG with the original's metadata sections.
::testing::AssertionResult IntactOrStamped(const Bytes& now, const Bytes& original) {
  if (now == original) return ::testing::AssertionSuccess();
  if (now.size() < 4 || now[0] != 0xFF || now[1] != 0xD8 || now[now.size() - 2] != 0xFF || now.back() != 0xD9) {
    return ::testing::AssertionFailure() << "neither the original nor a whole JPEG (" << now.size() << " bytes)";
  }
  if (MetadataSections(now) != MetadataSections(original)) {
    return ::testing::AssertionFailure() << "a stamped JPEG without the original's metadata sections";
  }
  try {
    MemorySource source(now);
    DecodeJpeg(source, std::uint64_t{1} << 30);
  } catch (const std::exception& error) {
    return ::testing::AssertionFailure() << "a stamped JPEG that does not decode: " << error.what();
  }
  return ::testing::AssertionSuccess();
}

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The offset of the first marker `marker` (FF xx) of a JPEG.
std::size_t MarkerAt(const Bytes& jpeg, int marker) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  return std::string::npos;
}

// An EXIF section whose first directory's Exif pointer leads to `exifOffset`.
Bytes ExifPointingAt(std::uint32_t exifOffset) {
  std::string body("Exif\0\0II*\0\x08\0\0\0", 14);
  body += std::string("\x01\0", 2);                    // one entry
  body += std::string("\x69\x87\x04\0\x01\0\0\0", 8);  // ExifIFD pointer, LONG, 1
  for (int i = 0; i < 4; ++i) body += static_cast<char>(exifOffset >> (8 * i));
  body += std::string("\0\0\0\0", 4);  // no next directory
  return Section(kMarkerApp1, body);
}

class BadPhotoTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
};

struct BadPhoto {
  const char* name;
  std::function<Bytes()> make;
  const char* outcome;  // what the run reports after the photo's path
};

TEST_F(BadPhotoTest, EachBadPhotoIsStampedSkippedOrRefusedByName) {
  const Bytes good = JpegBuilder().Add(Exif()).Add(Comment("kept")).Picture({.width = 320, .height = 240}).Build();
  const std::size_t scan = MarkerAt(good, kMarkerStartOfScan);
  const BadPhoto cases[] = {
      {"zero bytes", [] { return Bytes{}; }, ": skipped (not a JPEG)"},
      {"only a start of image",
       [] {
         return Bytes{kMarkerPrefix, kMarkerStartOfImage};
       },
       ": failed: JPEG error"},
      {"truncated in the headers", [&] { return Cut(good, scan - 20); }, ": failed: JPEG error"},
      {"truncated in the picture", [&] { return Cut(good, scan + (good.size() - scan) / 2); }, ": stamped"},
      {"corrupt picture data",
       [&] {
         Bytes bytes = good;
         // Garbage that forms no marker: no byte next to a 0xFF changes.
         for (std::size_t i = scan + 40; i < scan + 400 && i + 2 < bytes.size(); i += 7) {
           if (bytes[i - 1] != 0xFF && bytes[i] != 0xFF) bytes[i] = 0x5A;
         }
         return bytes;
       },
       ": stamped"},
      {"a header claiming 65535 x 65535",
       [&] {
         Bytes bytes = good;
         const std::size_t frame = MarkerAt(bytes, kMarkerStartOfFrame0);
         std::fill_n(bytes.begin() + frame + 5, 4, 0xFF);
         return bytes;
       },
       ": failed: JPEG error"},
      {"CMYK", [] { return MakeJpeg({.components = 4}); }, ": failed: "},
      {"12-bit",
       [&] {
         Bytes bytes = good;
         bytes[MarkerAt(bytes, kMarkerStartOfFrame0) + 4] = 12;  // the frame's sample precision
         return bytes;
       },
       ": failed: JPEG error"},
      {"arithmetic-coded", [] { return MakeJpeg({.arithmetic = true}); }, ": stamped"},
      {"EXIF directories pointing at each other", [] { return JpegBuilder().Add(ExifPointingAt(8)).Picture().Build(); },
       ": stamped"},
      {"EXIF directories pointing outside the section",
       [] { return JpegBuilder().Add(ExifPointingAt(0xFFFFFF00)).Picture().Build(); }, ": stamped"},
  };
  for (const BadPhoto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = folder / "photo.jpg";
    const Bytes original = test.make();
    WriteFile(path, original);
    const ProgramOutcome outcome = RunProgram({MARQUELLE_CLI, "stamp", "-t", "Jo", path});
    EXPECT_NE(outcome.standardError.find(path + test.outcome), std::string::npos) << outcome.standardError;
    const Bytes now = ReadFile(path);
    if (std::string_view(test.outcome) == ": stamped") {
      EXPECT_EQ(outcome.exitCode, 0);
      EXPECT_NE(now, original);
      EXPECT_TRUE(IntactOrStamped(now, original));
    } else {
      EXPECT_EQ(outcome.exitCode, std::string_view(test.outcome).starts_with(": skipped") ? 0 : 1);
      EXPECT_EQ(now, original);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"photo.jpg"});  // no temporary file left
  }
}

// ---- Photos that change while they are stamped ----

// Runs marquelle-cli and calls `change` at one exact point of its run: as it syncs its first
// temporary file, when the stamped photo is written whole and nothing is renamed yet. The run is
// traced (ptrace) up to that system call, then let go. False when tracing is not permitted here.
bool RunAndChangeBeforeReplacing(const std::vector<std::string>& arguments, const std::function<void()>& change,
                                 ProgramOutcome& outcome) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return false;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(channel[1], STDERR_FILENO);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    raise(SIGSTOP);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(channel[1]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) {
    close(channel[0]);
    return false;  // no tracing here
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass = 0;  // a signal to pass on
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, pass) != 0) break;
    pass = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_fsync) continue;
    std::error_code unreadable;
    const fs::path file =
        fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(call.entry.args[0]), unreadable);
    if (!IsReplacementTemporaryName(file.filename().string())) continue;
    change();
    ptrace(PTRACE_DETACH, child, nullptr, 0);
    break;
  }
  char buffer[4096];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) {
    outcome.standardError.append(buffer, static_cast<std::size_t>(count));
  }
  close(channel[0]);
  while (waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status)) {
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

struct Change {
  const char* name;
  std::function<void(const std::string& photo)> make;
};

TEST(ChangedPhotoTest, APhotoChangedWhileBeingStampedIsLeftAsItIsNow) {
  const Bytes original = JpegBuilder().Add(Exif()).Picture({.width = 320, .height = 240}).Build();
  const Change changes[] = {
      {"still being written (a slow copy from a card)",
       [](const std::string& photo) {
         const int file = open(photo.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(write(file, "more", 4), 4);
         close(file);
       }},
      {"written again with the same size",
       [&](const std::string& photo) {
         Bytes other = original;
         other[other.size() / 2] ^= 0x55;
         const int file = open(photo.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(file, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
         // A clock coarser than the run could give the write the old time; a writer's time differs.
         struct stat status {};
         fstat(file, &status);
         const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
         futimens(file, times);
         close(file);
       }},
      {"replaced by another program's mv",
       [](const std::string& photo) {
         WriteFile(photo + ".new", MakePngLikeBytes());
         ASSERT_EQ(rename((photo + ".new").c_str(), photo.c_str()), 0);
       }},
  };
  for (const bool copy : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(::testing::Message() << change.name << (copy ? ", into a copy" : ", in place"));
      TemporaryFolder folder;
      const std::string photo = folder / "IMG_1.jpg";
      WriteFile(photo, original);
      Bytes changed;
      std::vector<std::string> arguments = {MARQUELLE_CLI, "stamp", "-t", "Jo", "-j", "1", photo};
      if (copy) arguments.insert(arguments.end() - 1, {"--copy", "x_"});
      ProgramOutcome outcome;
      if (!RunAndChangeBeforeReplacing(
              arguments,
              [&] {
                change.make(photo);
                changed = ReadFile(photo);
              },
              outcome)) {
        GTEST_SKIP() << "processes may not be traced here";
      }
      EXPECT_EQ(outcome.exitCode, 1) << outcome.standardError;
      EXPECT_NE(outcome.standardError.find(photo + ": failed: cannot stamp " + photo +
                                           ": it changed while being stamped, and is left as it now is"),
                std::string::npos)
          << outcome.standardError;
      ASSERT_FALSE(changed.empty());
      EXPECT_EQ(ReadFile(photo), changed);
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});  // no copy, no temporary file
    }
  }
}

// ---- Low memory ----

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Gives the programs this test starts a font cache folder of their own. Short of memory, fontconfig
// may scan a font folder only in part and write that as the folder's cache, which every later
// program would believe: the fonts of the other tests (and of a root user's whole system) would
// be gone.
class OwnFontCache {
 public:
  OwnFontCache() {
    const char* given = std::getenv("FONTCONFIG_FILE");
    if (given) previous_ = given;
    const std::string base = given ? given : "/etc/fonts/fonts.conf";
    const std::string text = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" + (folder_ / "cache") +
                             "</cachedir>\n  <include>" + base + "</include>\n</fontconfig>\n";
    WriteFile(folder_ / "fonts.conf", Bytes(text.begin(), text.end()));
    ::setenv("FONTCONFIG_FILE", (folder_ / "fonts.conf").c_str(), 1);
  }
  ~OwnFontCache() {
    if (previous_) {
      ::setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
    } else {
      ::unsetenv("FONTCONFIG_FILE");
    }
  }

 private:
  TemporaryFolder folder_;
  std::optional<std::string> previous_;
};

TEST(LowMemoryTest, ARunOutOfMemoryEndsWithAMessageNeverACrash) {
  if (kSanitized) GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
  const OwnFontCache fontCache;
  const Bytes photo = ReadTestData("sony-dsc-p12.jpg");  // 1536 x 2048 with EXIF
  for (const char* jobs : {"1", "2"}) {
    // From just above what the program needs to start to room for a photo: every allocation of
    // the run (libraries, fontconfig's start, the workers, the codec) fails at some limit.
    for (int megabytes = 12; megabytes < 32; ++megabytes) {
      SCOPED_TRACE(::testing::Message() << "-j " << jobs << " under " << megabytes << " MiB");
      TemporaryFolder folder;
      WriteFile(folder / "a.jpg", photo);
      WriteFile(folder / "b.jpg", photo);
      const ProgramOutcome outcome =
          RunProgram({MARQUELLE_CLI, "stamp", "-t", "Jo", "-j", jobs, folder / "a.jpg", folder / "b.jpg"},
                     std::uint64_t(megabytes) << 20);
      // 127: the system could not even load the program's libraries, and said so.
      EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 1 || outcome.exitCode == 127)
          << "exit " << outcome.exitCode << ": " << outcome.standardError;
      EXPECT_TRUE(outcome.exitCode == 0 || !outcome.standardError.empty());
      EXPECT_TRUE(IntactOrStamped(ReadFile(folder / "a.jpg"), photo));
      EXPECT_TRUE(IntactOrStamped(ReadFile(folder / "b.jpg"), photo));
      EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    }
  }
}

// ---- Killed runs ----

// Runs marquelle-cli on `folder` and kills it with SIGKILL when the folder has seen `creations`
// temporary files appear, or `replacements` photos replaced (0: not counted). True when the
// kill landed before the run ended.
bool RunAndKill(const fs::path& folder, int creations, int replacements) {
  const int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(MARQUELLE_CLI, MARQUELLE_CLI, "stamp", "-t", "Killed", "-j", "2", folder.c_str(), nullptr);
    _exit(127);
  }
  int created = 0, replaced = 0;
  bool killed = false;
  alignas(inotify_event) char buffer[64 * 1024];
  while (!killed) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 100) == 0) {
      if (waitpid(child, nullptr, WNOHANG) == child) break;  // ended before the point
      continue;
    }
    const ssize_t length = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length && !killed;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if ((event->mask & IN_CREATE) && IsReplacementTemporaryName(name)) ++created;
      if ((event->mask & IN_MOVED_TO) && !IsReplacementTemporaryName(name)) ++replaced;
      if ((creations > 0 && created == creations) || (replacements > 0 && replaced == replacements)) {
        killed = kill(child, SIGKILL) == 0;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(watch);
  return killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledRunTest, NoPhotoIsEverTruncatedOrStrippedAndTheNextRunClearsUp) {
  constexpr int kPhotos = 30;
  const Bytes original =
      JpegBuilder().Add(Exif()).Add(Iptc()).Add(Comment("kept")).Picture({.width = 640, .height = 480}).Build();
  // Twenty points: as the k-th temporary file appears, and as the k-th photo is replaced.
  std::vector<std::pair<int, int>> points;
  for (const int k : {1, 2, 4, 7, 10, 13, 16, 19, 22, 26}) points.emplace_back(k, 0);
  for (const int k : {1, 3, 6, 9, 12, 15, 18, 21, 24, 27}) points.emplace_back(0, k);

  int killedRuns = 0, leftovers = 0;
  for (const auto& [creations, replacements] : points) {
    SCOPED_TRACE(::testing::Message() << "killed at temporary file " << creations << ", replacement " << replacements);
    TemporaryFolder folder;
    for (int i = 0; i < kPhotos; ++i) WriteFile(folder / ("IMG_" + std::to_string(100 + i) + ".jpg"), original);
    killedRuns += RunAndKill(folder.path(), creations, replacements);

    for (int i = 0; i < kPhotos; ++i) {
      EXPECT_TRUE(IntactOrStamped(ReadFile(folder / ("IMG_" + std::to_string(100 + i) + ".jpg")), original)) << i;
    }
    std::vector<std::string> left;
    for (const std::string& name : folder.Entries()) {
      if (IsReplacementTemporaryName(name)) left.push_back(name);
    }
    leftovers += static_cast<int>(left.size());

    // A temporary file of a writer that still runs (this test) must survive the next run.
    const std::string live = "IMG_100.jpg.marquelle-" + std::to_string(getpid()) + "-AbCdEf";
    WriteFile(folder / ("." + live), {1, 2, 3});
    const ProgramOutcome next = RunProgram({MARQUELLE_CLI, "stamp", "-t", "Again", folder.path().string()});
    EXPECT_EQ(next.exitCode, 0) << next.standardError;
    EXPECT_NE(next.standardError.find(std::to_string(kPhotos) + " stamped"), std::string::npos) << next.standardError;
    EXPECT_EQ(folder.Entries().size(), static_cast<std::size_t>(kPhotos + 1));  // the leftovers are gone
    EXPECT_TRUE(fs::exists(folder / ("." + live)));
    for (const std::string& name : left) {
      EXPECT_NE(next.standardError.find(name + ": removed, left by an interrupted run"), std::string::npos) << name;
    }
    for (int i = 0; i < kPhotos; ++i) {
      EXPECT_TRUE(IntactOrStamped(ReadFile(folder / ("IMG_" + std::to_string(100 + i) + ".jpg")), original));
    }
  }
  EXPECT_EQ(killedRuns, static_cast<int>(points.size()));
  EXPECT_GT(leftovers, 0);  // the kills did land while photos were being written
}

}  // namespace
}  // namespace marquelle
