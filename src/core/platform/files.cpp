#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace marquelle {

namespace fs = std::filesystem;

FileError::FileError(const std::string& action, const fs::path& path, int error)
    : std::runtime_error(action + " " + path.string() + ": " + std::strerror(error)),
      path_(path),
      error_(error) {}

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.Release();
  }
  return *this;
}

std::size_t FileSource::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t count = ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
    if (count >= 0) {
      offset_ += static_cast<std::uint64_t>(count);
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) throw FileError("cannot read", path_, errno);
  }
}

namespace {

constexpr const char* kTemporaryMarker = ".marquelle-";
// Room left in a 255-byte file name for the dot, the marker, a process id and the random part.
constexpr std::size_t kLongestNameInTemporary = 200;

// The process umask, read without changing it (umask() would, and races with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      unsigned mask = 0;
      if (std::sscanf(line.c_str() + 6, "%o", &mask) == 1) return static_cast<mode_t>(mask & 0777);
    }
  }
  return 022;
}

fs::path ResolveLink(const fs::path& requested) {
  struct stat link {};
  if (::lstat(requested.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return requested;
  std::error_code error;
  fs::path resolved = fs::canonical(requested, error);
  if (error) throw FileError("cannot follow the link", requested, error.value());
  return resolved;
}

}  // namespace

bool StartsLikeJpeg(int descriptor, const fs::path& path) {
  unsigned char start[2] = {};
  ssize_t count;
  do {
    count = ::pread(descriptor, start, sizeof start, 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw FileError("cannot read", path, errno);
  return count == 2 && start[0] == 0xFF && start[1] == 0xD8;
}

std::string LowerCaseExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool IsReplacementTemporaryName(const std::string& fileName) {
  return !fileName.empty() && fileName[0] == '.' && fileName.find(kTemporaryMarker) != std::string::npos;
}

int TemporaryFileWriter(const std::string& fileName) {
  // ".NAME.marquelle-PID-XXXXXX"
  if (!IsReplacementTemporaryName(fileName)) return 0;
  const std::size_t marker = fileName.rfind(kTemporaryMarker);
  const std::size_t digits = marker + std::strlen(kTemporaryMarker);
  const std::size_t dash = fileName.find('-', digits);
  if (dash == std::string::npos || dash == digits || fileName.size() - dash - 1 != 6) return 0;
  int pid = 0;
  for (std::size_t i = digits; i < dash; ++i) {
    if (fileName[i] < '0' || fileName[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (fileName[i] - '0');
  }
  return pid;
}

std::vector<fs::path> RemoveStaleTemporaryFiles(const fs::path& folder) {
  std::vector<fs::path> removed;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const int writer = TemporaryFileWriter(it->path().filename().string());
    std::error_code ignored;
    if (writer <= 0 || !it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    // Signal 0 only asks whether the process exists; EPERM means it does, as another user's.
    if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    if (fs::remove(it->path(), ignored)) removed.push_back(it->path());
  }
  return removed;
}

std::vector<fs::path> LeftoverSweeper::SweepFolderOf(const std::string& photo) {
  fs::path folder = fs::path(photo).parent_path();
  if (folder.empty()) folder = ".";
  if (!swept_.insert(folder).second) return {};
  return RemoveStaleTemporaryFiles(folder);
}

ReplacementFile::ReplacementFile(const fs::path& target)
    : requested_(target), target_(ResolveLink(target)) {
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) throw FileError("cannot write", requested_, errno);
  if (exists) {
    if (!S_ISREG(existing.st_mode)) throw FileError("cannot write", requested_, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      throw FileError("cannot write", requested_, errno);
    }
  }

  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  const std::string shortName = target_.filename().string().substr(0, kLongestNameInTemporary);
  std::string pattern = (folder / ("." + shortName + kTemporaryMarker +
                                   std::to_string(::getpid()) + "-XXXXXX"))
                            .string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    throw FileError("cannot write", requested_, errno);
  }
  file_ = FileDescriptor(descriptor);
  temporary_ = pattern;

  // Ownership first: changing the owner may clear set-id bits that fchmod then restores.
  mode_t mode = 0666 & ~CurrentUmask();
  if (exists) {
    if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
      (void)!::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
    }
    mode = existing.st_mode & 07777;
  }
  if (::fchmod(descriptor, mode) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    throw FileError("cannot set the permissions of", temporary_, error);
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !temporary_.empty()) {
    file_ = FileDescriptor();
    ::unlink(temporary_.c_str());
  }
}

void ReplacementFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(file_.get(), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileError("cannot write", requested_, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
}

void ReplacementFile::Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileError("cannot write", requested_, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
}

void ReplacementFile::Commit() {
  if (::fsync(file_.get()) != 0) throw FileError("cannot write", requested_, errno);
  if (::close(file_.Release()) != 0) throw FileError("cannot write", requested_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw FileError("cannot replace", requested_, errno);
  committed_ = true;
  // The new name is only durable once the folder is synced. The bytes are already in place, so a
  // folder that cannot be synced (some file systems refuse) is no reason to report a failure.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) (void)::fsync(directory.get());
}

}  // namespace marquelle
