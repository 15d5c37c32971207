#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/ascii.h"

namespace marquelle {

namespace fs = std::filesystem;

FileError::FileError(const std::string& action, const fs::path& path, int error)
    : FileError(action, path, std::string(std::strerror(error))) {}

FileError::FileError(const std::string& action, const fs::path& path, const std::string& reason)
    : std::runtime_error(action + " " + path.string() + ": " + reason), path_(path) {}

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

// Sizes of extended attribute lists and values change under us; ask again until one fits.
template <typename Get>
ssize_t ReadGrowing(std::vector<char>& buffer, const Get& get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return size;
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t read = get(buffer.data(), buffer.size());
    if (read >= 0 || errno != ERANGE) return read;
  }
}

// Errors that mean an attribute is not this process's to read or set, or not this file
// system's to hold: the attribute is passed over.
bool NotOursToCarry(int error) { return error == ENOTSUP || error == EPERM || error == EACCES || error == ENODATA; }

// Copies every extended attribute of `from` the process may read (user.*, POSIX ACLs as
// system.posix_acl_access, and others where permitted) onto the open file `to`. A link is not
// followed: `from` is the file itself.
void CarryExtendedAttributes(const fs::path& from, int to, const fs::path& requested) {
  std::vector<char> names;
  const ssize_t length =
      ReadGrowing(names, [&](char* buffer, std::size_t size) { return ::llistxattr(from.c_str(), buffer, size); });
  if (length < 0) {
    if (errno == ENOTSUP || errno == ENOENT) return;  // none on this file system, or no target
    throw FileError("cannot read the extended attributes of", requested, errno);
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(length); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t size = ReadGrowing(
        value, [&](char* buffer, std::size_t capacity) { return ::lgetxattr(from.c_str(), name, buffer, capacity); });
    if (size < 0) {
      if (NotOursToCarry(errno)) continue;
      throw FileError(std::string("cannot read the extended attribute ") + name + " of", requested, errno);
    }
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0 && !NotOursToCarry(errno)) {
      throw FileError(std::string("cannot keep the extended attribute ") + name + " of", requested, errno);
    }
  }
}

// The six letters and digits mkstemp puts in place of "XXXXXX".
bool IsRandomPart(std::string_view part) {
  return part.size() == 6 && std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// True when the temporary file at `path` (its writer gone) is one to remove: a regular file, not
// a link, empty or starting like a JPEG, unlocked, and still the file that `path` names. `file`
// keeps the lock until it is closed after the removal.
bool IsAbandoned(const fs::path& path, FileDescriptor& file) {
  file = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (opened.st_size != 0 && !StartsLikeJpeg(file.get(), path)) return false;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a live writer, or no locks here
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

FileIdentity IdentityOf(int descriptor, const fs::path& path) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) throw FileError("cannot read", path, errno);
  return {status.st_dev, status.st_ino, status.st_size,
          std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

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
  return LowerAscii(std::string_view(path).substr(dot));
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
  if (marker < 2 || dash == std::string::npos || dash == digits ||
      !IsRandomPart(std::string_view(fileName).substr(dash + 1))) {
    return 0;
  }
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
    if (writer <= 0) continue;
    // Signal 0 only asks whether the process exists; EPERM means it does, as another user's.
    if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    // A process id says nothing of a writer in another process id namespace (a container) or on
    // another machine sharing the folder: its lock does.
    FileDescriptor locked;
    if (IsAbandoned(it->path(), locked) && ::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
  }
  return removed;
}

std::vector<fs::path> LeftoverSweeper::SweepFolderOf(const std::string& photo) {
  fs::path folder = fs::path(photo).parent_path();
  if (folder.empty()) folder = ".";
  if (!swept_.insert(folder).second) return {};
  return RemoveStaleTemporaryFiles(folder);
}

ReplacementFile::ReplacementFile(const fs::path& target, LinkAtTarget links)
    : requested_(target), target_(links == LinkAtTarget::Follow ? ResolveLink(target) : target) {
  struct stat existing {};
  const bool exists = ::lstat(target_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) throw FileError("cannot write", requested_, errno);
  if (exists) {
    if (S_ISLNK(existing.st_mode)) {
      throw FileError("cannot write", requested_, "it is a symbolic link, and a new file is never written through one");
    }
    if (!S_ISREG(existing.st_mode))
      throw FileError("cannot write", requested_, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      throw FileError("cannot write", requested_, errno);
    }
  }

  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  const std::string shortName = target_.filename().string().substr(0, kLongestNameInTemporary);
  std::string pattern =
      (folder / ("." + shortName + kTemporaryMarker + std::to_string(::getpid()) + "-XXXXXX")).string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    throw FileError("cannot write", requested_, errno);
  }
  file_ = FileDescriptor(descriptor);
  temporary_ = pattern;
  // Held until the rename. A file system without locks only leaves sweepers to the process id.
  (void)::flock(descriptor, LOCK_EX);

  try {
    // While the file is still ours alone: user.* attributes need write access to set.
    if (exists) CarryExtendedAttributes(target_, descriptor, requested_);
  } catch (...) {
    ::unlink(temporary_.c_str());
    throw;
  }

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

void ReplacementFile::Commit(const std::function<void()>& lastCheck) {
  if (::fsync(file_.get()) != 0) throw FileError("cannot write", requested_, errno);
  if (lastCheck) lastCheck();
  // Renamed while still open, so the file is never unlocked under its temporary name.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw FileError("cannot replace", requested_, errno);
  committed_ = true;
  file_ = FileDescriptor();  // synced: closing can no longer lose a byte
  // The new name is only durable once the folder is synced. The bytes are already in place, so a
  // folder that cannot be synced (some file systems refuse) is no reason to report a failure.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) (void)::fsync(directory.get());
}

}  // namespace marquelle
