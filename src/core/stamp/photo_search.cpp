#include "stamp/photo_search.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"

namespace marquelle {

namespace fs = std::filesystem;

bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions) {
  const std::string extension = LowerCaseExtension(path);
  return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

namespace {

// False when the walk was ended.
bool Search(const fs::path& folder, std::span<const std::string> extensions,
            const std::function<void(const std::string&)>& onPhoto, const std::function<bool()>& afterEntry) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return true;  // a folder that cannot be read is passed over
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();  // byte order
  });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.') {
      std::error_code ignored;
      if (entry.is_symlink(ignored) && entry.is_directory(ignored)) {
        // not followed: a link can lead back up the tree
      } else if (entry.is_directory(ignored)) {
        if (!Search(entry.path(), extensions, onPhoto, afterEntry)) return false;
      } else if (entry.is_regular_file(ignored) && HasPhotoExtension(name, extensions)) {
        onPhoto(entry.path().string());
      }
    }
    if (afterEntry && !afterEntry()) return false;
  }
  return true;
}

}  // namespace

void SearchPhotos(const std::string& folder, std::span<const std::string> extensions,
                  const std::function<void(const std::string&)>& onPhoto, const std::function<bool()>& afterEntry) {
  Search(folder, extensions, onPhoto, afterEntry);
}

std::vector<std::string> FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                                    const std::function<void()>& afterEntry) {
  std::vector<std::string> photos;
  Search(
      folder, extensions, [&](const std::string& photo) { photos.push_back(photo); },
      [&] {
        if (afterEntry) afterEntry();
        return true;
      });
  return photos;
}

}  // namespace marquelle
