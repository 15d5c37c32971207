#include "platform/registry_hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/files.h"
#include "platform/registry_file_format.h"
#include "platform/xdg.h"

namespace marquelle {

namespace fs = std::filesystem;

namespace {

// Settings files are a few kilobytes; anything near this size is not one.
constexpr std::size_t kLargestHive = 16u << 20;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void Warn(const std::string& message) { std::fprintf(stderr, "marquelle: %s\n", message.c_str()); }

// Every read of a damaged hive that cannot be set aside would say so again.
void WarnOnce(const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard lock(mutex);
  if (said.insert(message).second) Warn(message);
}

// Renames a damaged hive to a free "<file>.damaged[-N]" name without ever replacing a file.
std::optional<fs::path> SetAside(const fs::path& file) {
  for (int number = 1; number < 10000; ++number) {
    fs::path aside = file;
    aside += number == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(number);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // File systems without an exclusive rename: check first, and accept the small race.
    struct stat existing {};
    if (::lstat(aside.c_str(), &existing) == 0) continue;
    if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

enum class ReadOutcome { Unreadable, Read, TooLarge };

// Reads the file whole, up to one byte past the largest hive accepted. Something other than a
// file under its name (a FIFO, a folder, a device) is an error that names it: opened without
// waiting, since a FIFO would keep the program waiting for a writer that never comes.
ReadOutcome ReadHiveFile(const fs::path& file, std::string& bytes, struct stat& identity) {
  const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor) return ReadOutcome::Unreadable;  // missing, or not ours to read: empty either way
  if (::fstat(descriptor.get(), &identity) != 0) return ReadOutcome::Unreadable;
  if (!S_ISREG(identity.st_mode)) {
    throw RegistryError("cannot read the settings in " + file.string() + ": it is not a regular file");
  }
  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= kLargestHive) {
    const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ReadOutcome::Unreadable;
    if (count == 0) return ReadOutcome::Read;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return ReadOutcome::TooLarge;
}

// The file a hive's name leads to through any links: a hive reached through a link is read,
// compared, set aside and written at the link's target, and the link stays. A link whose target
// is missing (just set aside, say) leads to where the target is made.
fs::path HiveTarget(const fs::path& file) {
  fs::path target = file;
  for (int hops = 0; hops < 40; ++hops) {  // as many as the kernel follows
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    const fs::path next = fs::read_symlink(target, error);
    if (error) return target;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Creates the missing folders on the way to the file, private to the user as settings are.
void CreateFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat existing {};
    if (::stat(at.c_str(), &existing) == 0) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) throw FileError("cannot create", *at, errno);
  }
}

bool Accessible(const fs::path& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

}  // namespace

Hive LoadHive(const fs::path& name, const std::string& rootName) {
  // A second try covers another copy of the program replacing the file in the meantime.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const fs::path file = HiveTarget(name);
    std::string bytes;
    struct stat identity {};
    std::string reason;
    switch (ReadHiveFile(file, bytes, identity)) {
      case ReadOutcome::Unreadable: return Hive();
      case ReadOutcome::Read: try { return Hive(ParseHive(bytes, rootName));
        } catch (const std::runtime_error& error) {
          reason = error.what();
        }
        break;
      case ReadOutcome::TooLarge: reason = "larger than " + std::to_string(kLargestHive >> 20) + " MiB"; break;
    }
    struct stat now {};
    if (::lstat(file.c_str(), &now) != 0 || !SameFile(now, identity)) continue;
    if (const std::optional<fs::path> aside = SetAside(file)) {
      Warn(file.string() + " could not be read (" + reason + "); set aside as " + aside->string());
    } else {
      WarnOnce(file.string() + " could not be read (" + reason + ") nor set aside: " + std::strerror(errno));
    }
    return Hive();
  }
  return Hive();
}

void SaveHive(const fs::path& name, const std::string& rootName, const Hive& hive) {
  const fs::path file = HiveTarget(name);
  const std::string text = FormatHive(hive.Keys(), rootName);
  if (file.has_parent_path()) CreateFolders(file.parent_path());
  ReplacementFile replacement(file);
  replacement.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  replacement.Commit();
}

bool HiveWritable(const fs::path& file) {
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0) return S_ISREG(existing.st_mode) && Accessible(file, W_OK);
  if (errno != ENOENT) return false;
  for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &existing) == 0) return S_ISDIR(existing.st_mode) && Accessible(folder, W_OK | X_OK);
    if (errno != ENOENT || folder == folder.parent_path() || folder == ".") return false;
  }
}

}  // namespace marquelle
