/*
 * Walks a folder tree for photos and tells whether two paths lead to one file, so that a run
 * neither takes a photo twice nor overwrites one with another's copy. Files are compared by what
 * stat reports, not by the spelling of their paths. The walk is a recursion that hands its
 * findings to callbacks as it goes, and FindPhotos is the same walk with callbacks that collect
 * into lists.
 */
#include "stamp/photo_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "stamp/stamp_file.h"

namespace marquelle {

namespace fs = std::filesystem;

// Only the path's side is lower-cased, so `extensions` must already be in lower case.
bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions) {
  const std::string extension = LowerCaseExtension(path);
  return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

namespace {

// stat follows links, so a link has the identity of its target. Any failure, not just a missing
// file, gives nullopt.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

}  // namespace

bool FileSet::Insert(const std::string& path) {
  const auto identity = IdentityOf(path);
  // A path without an identity is not remembered, so it gives true each time it is inserted.
  return !identity || files_.insert(*identity).second;
}

RunPhotos::RunPhotos(std::span<const std::string> photos) {
  for (const std::string& photo : photos) {
    if (const auto identity = IdentityOf(photo)) photos_.emplace(*identity, photo);
  }
}

CopyCheck RunPhotos::CheckCopy(const std::string& photo, const std::string& prefix) const {
  const auto ofTheRun = [&](const std::string& path) -> const std::string* {
    const auto identity = IdentityOf(path);
    const auto found = identity ? photos_.find(*identity) : photos_.end();
    return found == photos_.end() ? nullptr : &found->second;
  };
  // With an empty prefix the test below would find every photo of the run to be a copy of itself.
  if (prefix.empty()) return {};
  const std::size_t separator = photo.rfind('/');
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string_view name = std::string_view(photo).substr(nameStart);
  // Longer, not equal: something must be left as the original's name. With prefix "s_",
  // "/p/s_a.jpg" is a copy only if "/p/a.jpg" is in the run.
  if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
    const std::string original = photo.substr(0, nameStart) + std::string(name.substr(prefix.size()));
    if (const std::string* other = ofTheRun(original)) return {CopyConflict::NamedAsCopy, *other};
  }
  // A copy path where nothing exists yet has no identity and so no conflict.
  if (const std::string* other = ofTheRun(CopyPath(photo, prefix))) return {CopyConflict::CopyWouldReplace, *other};
  return {};
}

namespace {

struct SearchCallbacks {
  const std::function<void(const std::string&)>& onPhoto;
  const std::function<bool()>& afterEntry;
  const std::function<void(const UnreadableFolder&)>& onUnreadable;
};

// False when the walk was ended.
bool Search(const fs::path& folder, std::span<const std::string> extensions, const SearchCallbacks& callbacks) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  // Listing the folder before descending closes its iterator, so a deep tree does not hold one
  // open per level.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) {
    // Its photos, or some of them, are missing from the result: say so, and go on without them.
    if (callbacks.onUnreadable) callbacks.onUnreadable({folder.string(), error.message()});
    // False would end the whole walk, not just this folder.
    return true;
  }
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();  // byte order
  });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.') {
      std::error_code ignored;
      // Only links to folders stop here; a link to a photo file passes the regular-file test
      // below.
      if (entry.is_symlink(ignored) && entry.is_directory(ignored)) {
        // not followed: a link can lead back up the tree
      } else if (entry.is_directory(ignored)) {
        if (!Search(entry.path(), extensions, callbacks)) return false;
      } else if (entry.is_regular_file(ignored) && HasPhotoExtension(name, extensions)) {
        callbacks.onPhoto(entry.path().string());
      }
    }
    // Runs for skipped names too, and for a folder after its contents.
    if (callbacks.afterEntry && !callbacks.afterEntry()) return false;
  }
  return true;
}

}  // namespace

void SearchPhotos(const std::string& folder, std::span<const std::string> extensions,
                  const std::function<void(const std::string&)>& onPhoto, const std::function<bool()>& afterEntry,
                  const std::function<void(const UnreadableFolder&)>& onUnreadable) {
  Search(folder, extensions, {onPhoto, afterEntry, onUnreadable});
}

FoundPhotos FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                       const std::function<void()>& afterEntry) {
  FoundPhotos found;
  SearchPhotos(
      folder, extensions, [&](const std::string& photo) { found.photos.push_back(photo); },
      [&] {
        if (afterEntry) afterEntry();
        return true;
      },
      [&](const UnreadableFolder& unreadable) { found.unreadable.push_back(unreadable); });
  return found;
}

}  // namespace marquelle
