#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace marquelle {

// Photo extensions, compared lower-cased: the wizard's "Add Folder" keeps ".jpg" only, the
// command line also the longer spellings.
inline const std::vector<std::string> kWizardPhotoExtensions = {".jpg"};
inline const std::vector<std::string> kCommandLinePhotoExtensions = {".jpg", ".jpeg", ".jpe"};

// A folder the search could not look into, and why: "Permission denied", "File name too long".
struct UnreadableFolder {
  std::string path;
  std::string reason;

  friend bool operator==(const UnreadableFolder&, const UnreadableFolder&) = default;
};

// Walks a folder tree for photos, depth first, the entries of each folder in byte order of
// their names. Names beginning with "." are skipped and links to folders are not followed.
// `onPhoto` gets each photo's path as it is found; `afterEntry` runs after every folder entry
// looked at and ends the walk by returning false. A folder that cannot be read goes to
// `onUnreadable` and the walk goes on without it: its photos are missing, which the user must
// hear of.
void SearchPhotos(const std::string& folder, std::span<const std::string> extensions,
                  const std::function<void(const std::string&)>& onPhoto, const std::function<bool()>& afterEntry,
                  const std::function<void(const UnreadableFolder&)>& onUnreadable);

struct FoundPhotos {
  std::vector<std::string> photos;
  std::vector<UnreadableFolder> unreadable;
};

// The photos of SearchPhotos, all at once, with the folders it could not read.
FoundPhotos FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                       const std::function<void()>& afterEntry = {});

// The files met so far, by device and inode: a photo listed twice, under another name, through a
// link or by two folder searches, is still one file.
class FileSet {
 public:
  // Adds the file `path` names; false only when that file was in the set already (a path that
  // names no file is never in it, and its failure is the stamp's to report).
  bool Insert(const std::string& path);

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

// True when the extension of `path`'s file name, lower-cased, is one of `extensions`.
bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions);

}  // namespace marquelle
