#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace marquelle::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

// A chain of folders below `base` whose deepest folder has a path longer than PATH_MAX, so no
// call that takes a path reaches it, whoever runs it (root too). Made and removed a level at a
// time, relative to the level above.
class TooDeepFolder {
 public:
  explicit TooDeepFolder(const std::filesystem::path& base);
  ~TooDeepFolder();
  TooDeepFolder(const TooDeepFolder&) = delete;
  TooDeepFolder& operator=(const TooDeepFolder&) = delete;

  // The first folder of the chain, below `base`, and the deepest, the only one out of reach.
  const std::filesystem::path& top() const { return top_; }
  const std::filesystem::path& deepest() const { return deepest_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path top_;
  std::filesystem::path deepest_;
  int levels_ = 0;
};

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// A real camera file of tests/data/camera.
Bytes ReadTestData(const std::string& name);

// How a forked child ended: its exit code and the text it reported.
struct ChildOutcome {
  int exitCode = -1;
  std::string report;
};

struct ChildLimits {
  // Run as an unprivileged user (nobody) when the tests run as root, so file permissions
  // apply to the child as they do to any user.
  bool asUser = false;
  // RLIMIT_FSIZE for the child; writes past it fail with EFBIG. 0 leaves the limit alone.
  std::uint64_t fileSizeLimit = 0;
  // Seconds after which the child is ended by SIGALRM (exit code 128 + 14): a fault that would
  // make the code wait for ever fails the test instead. 0 sets no limit.
  unsigned timeLimit = 0;
};

// Runs `body` in a forked child. The child reports what `body` returns with exit code 0, or
// the message of an exception it raises with exit code 1.
ChildOutcome RunInChild(const ChildLimits& limits, const std::function<std::string()>& body);

}  // namespace marquelle::testing

namespace marquelle::testing {

struct ProgramOutcome {
  int exitCode = -1;
  std::string standardError;
  std::string standardOutput;
};

// What a program is started with beyond its arguments.
struct ProgramSetting {
  std::string standardInput;             // empty: an empty standard input
  std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
  std::filesystem::path workingFolder;   // empty: the test's own
  std::uint64_t addressSpaceLimit = 0;   // RLIMIT_AS in bytes; 0: none
};

// Runs a program with an argument list (no shell) and collects its exit status, stdout and
// stderr.
ProgramOutcome RunProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting);
// `addressSpaceLimit` (bytes, 0: none) is set as the program's RLIMIT_AS before it starts.
ProgramOutcome RunProgram(const std::vector<std::string>& arguments, std::uint64_t addressSpaceLimit = 0);

}  // namespace marquelle::testing
