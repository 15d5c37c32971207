#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "jpeg/markers.h"
#include "platform/ascii.h"

namespace marquelle {

namespace fs = std::filesystem;

FileError::FileError(const std::string& action, const fs::path& path, int error)
    : FileError(action, path, std::string(std::strerror(error))) {}

FileError::FileError(const std::string& action, const fs::path& path, const std::string& reason)
    : std::runtime_error(action + " " + path.string() + ": " + reason), path_(path) {}

OutputExistsError::OutputExistsError(const fs::path& path)
    : FileError("cannot write", path, "it exists already, and is left as it is") {}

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

// The file `name` in the open folder `folder`, as a path the path-only calls take: the folder is
// the one open, whatever has been renamed or planted along its path since.
std::string PathInOpenFolder(int folder, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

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

// True when the temporary file `name` in `folder` (its writer gone) is one to remove: a regular
// file, not a link, empty or starting like a JPEG, unlocked, and still the file that `name`
// names. `file` keeps the lock until it is closed after the removal.
bool IsAbandoned(int folder, const std::string& name, const fs::path& shown, FileDescriptor& file) {
  file = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (opened.st_size != 0 && !StartsLikeJpeg(file.get(), shown)) return false;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a live writer, or no locks here
  struct stat named {};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// Whether a process of this id runs here. A killed writer whose parent died with it stays a
// zombie until whoever adopts it reaps it, which can take long; it has let go of its files.
bool ProcessRuns(int pid) {
  // Signal 0 only asks whether the process exists; EPERM means it does, as another user's.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  const std::size_t name = std::getline(stat, line) ? line.rfind(')') : std::string::npos;
  if (name == std::string::npos || name + 2 >= line.size()) return true;  // no /proc to tell
  const char state = line[name + 2];
  return state != 'Z' && state != 'X';
}

// The letters and digits of a temporary file's random part.
std::string RandomPart() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy to be had: the clock still differs between attempts, and O_EXCL guards the rest.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  std::string part;
  for (const unsigned char byte : bytes) part += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return part;
}

// The error of a walk beneath an output folder that met `name` at `reached` and could not go on.
FileError WalkError(int folder, const std::string& name, const fs::path& reached, int error) {
  struct stat status {};
  if ((error == ELOOP || error == ENOTDIR) && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode)) {
    return FileError("cannot write into", reached,
                     "it is a symbolic link, and no link inside the output folder is followed");
  }
  return FileError("cannot write into", reached, error);
}

// A path relative to an output folder may hold no ".." and may not start at the root.
void RefuseEscape(const fs::path& folder, const fs::path& relative) {
  for (const fs::path& part : relative) {
    if (part == ".." || part.has_root_directory()) {
      throw FileError("cannot write", folder / relative, "it would lie outside " + folder.string());
    }
  }
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& path) : path_(path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) throw FileError("cannot make the folder", path, error.value());
  folder_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_) throw FileError("cannot open the folder", path, errno);
}

FileDescriptor OutputFolder::OpenBeneath(const fs::path& relative, MissingFolders missing) const {
  RefuseEscape(path_, relative);
  FileDescriptor at(::fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0));
  if (!at) throw FileError("cannot open the folder", path_, errno);
  fs::path reached = path_;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    reached /= name;
    if (missing == MissingFolders::Make && ::mkdirat(at.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      throw FileError("cannot make the folder", reached, errno);
    }
    FileDescriptor below(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!below) {
      if (errno == ENOENT && missing == MissingFolders::Leave) return {};
      throw WalkError(at.get(), name, reached, errno);
    }
    at = std::move(below);
  }
  return at;
}

std::optional<FileIdentity> OutputFolder::ExistingFile(const fs::path& relative) const {
  FileDescriptor folder;
  try {
    folder = OpenBeneath(relative.parent_path(), MissingFolders::Leave);
  } catch (const FileError&) {
    return std::nullopt;  // no file to be had there; writing it will say why
  }
  struct stat status {};
  if (!folder || ::fstatat(folder.get(), relative.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                      std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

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
  return count == 2 && start[0] == kMarkerPrefix && start[1] == kMarkerStartOfImage;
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
  const FileDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!open) return {};
  return RemoveStaleTemporaryFiles(open.get(), folder);
}

std::vector<fs::path> RemoveStaleTemporaryFiles(int folder, const fs::path& shown) {
  std::vector<fs::path> removed;
  // The listing reads through a descriptor of its own, which closedir closes.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return removed;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    const int writer = TemporaryFileWriter(name);
    if (writer <= 0) continue;
    if (writer == ::getpid() || ProcessRuns(writer)) continue;
    // A process id says nothing of a writer in another process id namespace (a container) or on
    // another machine sharing the folder: its lock does.
    FileDescriptor locked;
    if (IsAbandoned(folder, name, shown / name, locked) && ::unlinkat(folder, name.c_str(), 0) == 0) {
      removed.push_back(shown / name);
    }
  }
  ::closedir(listing);
  return removed;
}

std::vector<fs::path> LeftoverSweeper::SweepFolderOf(const std::string& photo) {
  fs::path folder = fs::path(photo).parent_path();
  if (folder.empty()) folder = ".";
  if (!swept_.insert(folder).second) return {};
  return RemoveStaleTemporaryFiles(folder);
}

std::vector<fs::path> LeftoverSweeper::SweepOutputFolderOf(const OutputFolder& folder, const fs::path& relative) {
  const fs::path below = relative.parent_path();
  if (!swept_.insert(folder.path() / below).second) return {};
  FileDescriptor open;
  try {
    open = folder.OpenBeneath(below, MissingFolders::Leave);
  } catch (const FileError&) {
    return {};  // nothing of ours can be there; the write will say why
  }
  return open ? RemoveStaleTemporaryFiles(open.get(), folder.path() / below) : std::vector<fs::path>{};
}

ReplacementFile::ReplacementFile(const fs::path& target, LinkAtTarget links) : requested_(target) {
  const fs::path resolved = links == LinkAtTarget::Follow ? ResolveLink(target) : target;
  const fs::path folder = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
  folder_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_) throw FileError("cannot write", requested_, errno);
  name_ = resolved.filename().string();
  Start(folder);
}

ReplacementFile::ReplacementFile(const OutputFolder& folder, const fs::path& relative, ExistingTarget existing)
    : requested_(folder.path() / relative), existing_(existing) {
  RefuseEscape(folder.path(), relative);
  name_ = relative.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") throw FileError("cannot write", requested_, EISDIR);
  folder_ = folder.OpenBeneath(relative.parent_path(), MissingFolders::Make);
  Start(folder.path() / relative.parent_path());
}

void ReplacementFile::Start(const fs::path& shownFolder) {
  struct stat existing {};
  const bool exists = ::fstatat(folder_.get(), name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) throw FileError("cannot write", requested_, errno);
  if (exists) {
    if (S_ISLNK(existing.st_mode)) {
      throw FileError("cannot write", requested_, "it is a symbolic link, and a new file is never written through one");
    }
    if (!S_ISREG(existing.st_mode))
      throw FileError("cannot write", requested_, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (existing_ == ExistingTarget::Keep) throw OutputExistsError(requested_);
    if (::faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0) {
      throw FileError("cannot write", requested_, errno);
    }
  }

  const std::string stem =
      "." + name_.substr(0, kLongestNameInTemporary) + kTemporaryMarker + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    temporaryName_ = stem + RandomPart();
    file_ = FileDescriptor(
        ::openat(folder_.get(), temporaryName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file_) break;
    if (errno != EEXIST || attempt == 100) {
      const int error = errno;
      temporaryName_.clear();
      throw FileError("cannot write", requested_, error);
    }
  }
  const int descriptor = file_.get();
  // Held until the rename. A file system without locks only leaves sweepers to the process id.
  (void)::flock(descriptor, LOCK_EX);

  // The file exists from here on, and a constructor that throws runs no destructor: anything
  // that fails (even the memory for a path, or for reading the umask) must remove it here.
  try {
    temporary_ = shownFolder / temporaryName_;
    // While the file is still ours alone: user.* attributes need write access to set.
    if (exists) CarryExtendedAttributes(PathInOpenFolder(folder_.get(), name_), descriptor, requested_);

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
      throw FileError("cannot set the permissions of", temporary_, error);
    }
  } catch (...) {
    ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
    throw;
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !temporaryName_.empty()) {
    file_ = FileDescriptor();
    ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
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
  const int folder = folder_.get();
  if (existing_ == ExistingTarget::Replace) {
    if (::renameat(folder, temporaryName_.c_str(), folder, name_.c_str()) != 0) {
      throw FileError("cannot replace", requested_, errno);
    }
  } else if (::renameat2(folder, temporaryName_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) throw OutputExistsError(requested_);
    if (errno != EINVAL) throw FileError("cannot write", requested_, errno);
    // A file system without the flag (some network ones): a new hard link is as exclusive.
    if (::linkat(folder, temporaryName_.c_str(), folder, name_.c_str(), 0) != 0) {
      if (errno == EEXIST) throw OutputExistsError(requested_);
      throw FileError("cannot write", requested_, errno);
    }
    ::unlinkat(folder, temporaryName_.c_str(), 0);
  }
  committed_ = true;
  file_ = FileDescriptor();  // synced: closing can no longer lose a byte
  // The new name is only durable once the folder is synced. The bytes are already in place, so a
  // folder that cannot be synced (some file systems refuse) is no reason to report a failure.
  (void)::fsync(folder);
}

}  // namespace marquelle
