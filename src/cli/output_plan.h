#pragma once

// Where each photo of a `stamp --out DIR` run goes beneath DIR, and the checks made on the whole
// list before anything is written.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "stamp/photo_search.h"

namespace marquelle::cli {

// A photo of the run: its path as found, and with --out its path beneath the output folder.
struct PlannedPhoto {
  std::string path;
  std::string relative;       // empty without --out
  bool outputExists = false;  // found in the output folder before the run
  CopyCheck copy;             // with copies beside the photos: what stands in the way of its copy
};

// A run that cannot go as asked, said before anything is written: a usage error.
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where photos are looked for: a PATH argument or an entry of a file list. With --out,
// `relative` is the path beneath the output folder it stands for (a folder's photos go below
// it); unset for a PATH argument, whose photos go at their path below it, or under their own
// name when it is a photo.
struct PhotoSource {
  std::string path;
  std::optional<std::string> relative;
};

// The entries of a file list (`-` for standard input), separated by newlines or by NUL bytes;
// empty entries are passed over. Raises PlanError when the list cannot be read.
std::vector<std::string> ReadFileList(const std::string& file, char separator);

// An entry of a file list that cannot be placed beneath the output folder, and why.
class EntryError : public std::runtime_error {
 public:
  EntryError(std::string entry, std::string reason)
      : std::runtime_error(entry + ": " + reason), entry_(std::move(entry)), reason_(std::move(reason)) {}
  const std::string& entry() const { return entry_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string entry_;
  std::string reason_;
};

// A file list's entry with --out: relative to `base` when one is given (an absolute entry must
// lie beneath it), otherwise a relative path taken from the current folder. An entry that would
// reach outside (through "..", or absolute without a base) raises EntryError.
PhotoSource PlaceListEntry(const std::string& entry, const std::string& base);

// The path beneath the output folder of a photo found through the folder `folder`: its path
// below that folder ("pics" and "pics/sub/b.jpg" give "sub/b.jpg").
std::string PathBelowFolder(const std::string& folder, const std::string& photo);

// `relative` with `prefix` in front of its file name ("sub/b.jpg" and "x_" give "sub/x_b.jpg").
std::string PrefixFileName(const std::string& relative, const std::string& prefix);

// The output folder's path below `folder` when it lies inside it: a search of `folder` must not
// take the photos already stamped there for new ones.
std::optional<std::string> OutputFolderInside(const std::string& folder, const std::filesystem::path& output);

// The place below the folder `output` (a canonical path) of the file or folder `path` names, "."
// for that folder itself; none when it lies outside (or names nothing). What a run wrote there is
// not a new photo for the next one, however it is named.
std::optional<std::filesystem::path> PlaceInOutputFolder(const std::string& path, const std::filesystem::path& output);

// One of `count` parts of a run's photos that workers take without talking to each other.
struct Shard {
  unsigned index = 0;
  unsigned count = 1;
};

// The shard "I/N" names, or with no such text (`shard` empty) the one that `shardCount` and the
// index of a Kubernetes Indexed Job (`jobIndex`, JOB_COMPLETION_INDEX) name; none when neither
// is given. Raises PlanError for a text that is not I/N with I from 0 to N-1.
std::optional<Shard> ChooseShard(const std::string& shard, unsigned shardCount, const char* jobIndex);

// The photos of `shard`: sorted by the bytes of their path beneath the output folder (or of their
// path as found, without one), those whose place is the shard's index modulo the shard count.
std::vector<PlannedPhoto> TakeShard(std::vector<PlannedPhoto> photos, const Shard& shard);

// Raises PlanError naming two photos that would be written to one output.
void RefuseCollisions(const std::vector<PlannedPhoto>& photos, const std::filesystem::path& output);

// Looks at each photo's output: marks those that exist already, and raises PlanError for an
// output that is its photo itself (the same device and inode).
void LookAtOutputs(std::vector<PlannedPhoto>& photos, const OutputFolder& output);

}  // namespace marquelle::cli
