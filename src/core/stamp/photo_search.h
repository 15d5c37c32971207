#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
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

// What stands in the way of a photo's copy (prefix + its name, beside it) in a run of photos.
enum class CopyConflict {
  None,
  NamedAsCopy,       // the photo is named as the copy of another photo of the run: not one to stamp
  CopyWouldReplace,  // its copy would replace another photo of the run: not stamped, nothing lost
};

struct CopyCheck {
  CopyConflict conflict = CopyConflict::None;
  std::string other;  // the photo of the run it is named after, or that its copy would replace
};

// The photos of one run, by device and inode as in FileSet, for the rule that keeps a run that
// writes copies beside its photos from stamping copies: a photo named as the copy of another
// photo of the run is left as it is, and a copy never replaces a photo of the run. The program
// cannot tell its earlier copy from a user's photo of that name, so a run made again over its
// own copies changes nothing, and a user's photo is never lost. A file at a copy's place that is
// no photo of the run is replaced, as a copy that exists is.
class RunPhotos {
 public:
  explicit RunPhotos(std::span<const std::string> photos);

  // Named as a copy comes first: such a photo is not stamped, whatever its own copy would meet.
  CopyCheck CheckCopy(const std::string& photo, const std::string& prefix) const;

 private:
  std::map<std::pair<dev_t, ino_t>, std::string> photos_;  // the path each was listed under first
};

// True when the extension of `path`'s file name, lower-cased, is one of `extensions`.
bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions);

}  // namespace marquelle
