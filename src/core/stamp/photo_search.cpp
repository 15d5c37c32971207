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

void Search(const fs::path& folder, std::span<const std::string> extensions,
            const std::function<void()>& afterEntry, std::vector<std::string>& photos) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return;  // a folder that cannot be read is passed over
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
        Search(entry.path(), extensions, afterEntry, photos);
      } else if (entry.is_regular_file(ignored) && HasPhotoExtension(name, extensions)) {
        photos.push_back(entry.path().string());
      }
    }
    if (afterEntry) afterEntry();
  }
}

}  // namespace

std::vector<std::string> FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                                    const std::function<void()>& afterEntry) {
  std::vector<std::string> photos;
  Search(folder, extensions, afterEntry, photos);
  return photos;
}

}  // namespace marquelle
