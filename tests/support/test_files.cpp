/*
 * Gives tests scratch folders, whole-file reads and writes, and processes run apart from the test.
 * RunInChild forks and runs a function under limits, its text coming back through one pipe;
 * RunProgram executes a program with its three standard streams redirected. Both read until the
 * pipes close and only then wait for the child, so a full pipe cannot hold it up, and both turn an
 * end by signal into 128 plus its number.
 */
#include "support/test_files.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace marquelle::testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "marquelle-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the folder's real name is in pattern only after this
  // call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

// Every call takes an error code, so a failed cleanup does not throw out of the destructor.
TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Restore access first: tests take write permission away from folders.
  for (auto entry = fs::recursive_directory_iterator(path_, ignored); entry != fs::recursive_directory_iterator();
       entry.increment(ignored)) {
    // The iterator opens a folder only when it steps on, so access is back before the contents are
    // listed.
    if (entry->is_directory(ignored))
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

namespace {

// Short enough for one file name, long enough that few levels pass PATH_MAX. With 4096 and a base
// of 26 characters, 20 levels reach 4046 and the 21st reaches 4247.
const std::string kLevelName(200, 'd');

// Only the single name is passed to the system, so PATH_MAX does not apply to the depth already
// reached.
int OpenLevel(int at, const std::string& name) {
  return ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

TooDeepFolder::TooDeepFolder(const fs::path& base) : base_(base), top_(base / kLevelName), deepest_(base) {
  int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (deepest_.string().size() < PATH_MAX) {
    if (at < 0 || ::mkdirat(at, kLevelName.c_str(), 0755) != 0) throw std::runtime_error("cannot make a deep folder");
    // The next level is opened through the current one, so the current descriptor can be closed
    // only afterwards.
    const int below = OpenLevel(at, kLevelName);
    ::close(at);
    at = below;
    deepest_ /= kLevelName;
    ++levels_;
  }
  if (at >= 0) ::close(at);
}

TooDeepFolder::~TooDeepFolder() {
  // Down to the level above the deepest, then each level removed from the one above it.
  std::vector<int> levels{::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // The deepest folder needs no descriptor of its own: with levels_ at 3, the list holds the base,
  // the first folder and the second. A failed open ends the descent and leaves a negative entry
  // that the removal skips.
  while (static_cast<int>(levels.size()) < levels_ && levels.back() >= 0) {
    levels.push_back(OpenLevel(levels.back(), kLevelName));
  }
  for (auto at = levels.rbegin(); at != levels.rend(); ++at) {
    if (*at < 0) continue;
    ::unlinkat(*at, kLevelName.c_str(), AT_REMOVEDIR);
    ::close(*at);
  }
}

std::vector<std::string> TemporaryFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators do not skip white space, so every byte arrives; an empty file gives an
  // empty vector.
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadTestData(const std::string& name) { return ReadFile(fs::path(MARQUELLE_TEST_DATA) / "camera" / name); }

namespace {

// Reads what a child writes into `channel` until it closes, then waits for the child; returns its
// exit status (128 + the signal when a signal ended it).
int Collect(pid_t child, int channel, std::string& text) {
  char buffer[4096];
  // The read returns 0 only once every write end is closed, so the caller has to close its own
  // copy before calling.
  for (ssize_t count; (count = ::read(channel, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(count));
  ::close(channel);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildOutcome RunInChild(const ChildLimits& limits, const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    ::close(channel[0]);
    // From here the child must not return into the test: it ends by _exit, which skips the exit
    // handlers and buffered output inherited from the parent. The report is written once, after
    // body ends, so a child stopped by a signal inside body leaves it empty.
    int code = 0;
    std::string report;
    try {
      if (limits.asUser && ::geteuid() == 0) {
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // The user goes last: once it is changed, the process has no right left to change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0) {
          throw std::runtime_error("cannot become nobody");
        }
      }
      if (limits.fileSizeLimit != 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // so a write past the limit fails instead of killing
        const rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit file sizes");
      }
      // SIGALRM's default action ends the child, which Collect reports as 142.
      if (limits.timeLimit != 0) ::alarm(limits.timeLimit);
      report = body();
    } catch (const std::exception& error) {
      code = 1;
      report = error.what();
    }
    (void)!::write(channel[1], report.data(), report.size());
    ::_exit(code);
  }
  ::close(channel[1]);
  ChildOutcome outcome;
  outcome.exitCode = Collect(child, channel[0], outcome.report);
  return outcome;
}

ProgramOutcome RunProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting) {
  // The input waits in a memory file, so a program that reads little or none of it never
  // blocks the test.
  const int input = ::memfd_create("standard-input", MFD_CLOEXEC);
  // A short write counts as a failure. Writing leaves the offset at the end, and the child shares
  // that offset, hence the rewind that follows.
  if (input < 0 || ::write(input, setting.standardInput.data(), setting.standardInput.size()) !=
                       static_cast<ssize_t>(setting.standardInput.size())) {
    throw std::runtime_error("cannot prepare the standard input");
  }
  ::lseek(input, 0, SEEK_SET);
  int errors[2], output[2];
  // The originals close themselves at exec, while the copies dup2 makes stay open as the program's
  // streams.
  if (::pipe2(errors, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe");
  // execv wants writable, null-terminated strings and a null pointer at the end. The first
  // argument must be the program's path, as PATH is not searched.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = setting.environment;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    ::dup2(input, STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(errors[1], STDERR_FILENO);
    // putenv keeps the pointer instead of copying, so the strings have to last until execv. A
    // variable the test already has is replaced.
    for (std::string& variable : environment) ::putenv(variable.data());
    // Codes 125, 126 and 127 stand for a failed folder change, memory limit and exec; a program
    // that exits with one of these itself looks the same.
    if (!setting.workingFolder.empty() && ::chdir(setting.workingFolder.c_str()) != 0) ::_exit(125);
    if (setting.addressSpaceLimit != 0) {
      const rlimit limit{setting.addressSpaceLimit, setting.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input);
  ::close(errors[1]);
  ::close(output[1]);
  // Both pipes are read as they fill: a program that writes much to one while the test waits on
  // the other would block for ever.
  ProgramOutcome outcome;
  pollfd channels[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.standardOutput, &outcome.standardError};
  for (int open = 2; open > 0;) {
    if (::poll(channels, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot wait for the program's output");
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor and reports no events for it, which retires a finished
      // pipe. Any event leads to a read, since a hang-up may come without POLLIN and only the
      // read's 0 shows the end.
      if (channels[i].fd < 0 || channels[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(channels[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(channels[i].fd);
        channels[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

ProgramOutcome RunProgram(const std::vector<std::string>& arguments, std::uint64_t addressSpaceLimit) {
  ProgramSetting setting;
  setting.addressSpaceLimit = addressSpaceLimit;
  return RunProgram(arguments, setting);
}

}  // namespace marquelle::testing
