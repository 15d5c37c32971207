#pragma once

// File access for photos: reading through an open descriptor, and replacing a file safely.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_stream.h"

namespace marquelle {

// A failed file operation. The message says what was done to which file and why, e.g.
// "cannot write /photos/IMG_1.jpg: No space left on device".
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& action, const std::filesystem::path& path, int error);
  // With the program's own reason in place of the system's text.
  FileError(const std::string& action, const std::filesystem::path& path, const std::string& reason);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An output that is there already. A re-run, or a scheduler's retry of a task, leaves it as it
// is, so that no photo is ever stamped twice.
class OutputExistsError : public FileError {
 public:
  explicit OutputExistsError(const std::filesystem::path& path);
};

// An open file descriptor, closed by its owner.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  int Release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  int descriptor_ = -1;
};

// Reads an open file from a given offset on, without moving the descriptor's own position.
class FileSource final : public ByteSource {
 public:
  FileSource(int descriptor, std::filesystem::path path, std::uint64_t offset = 0)
      : descriptor_(descriptor), path_(std::move(path)), offset_(offset) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override;

 private:
  int descriptor_;
  std::filesystem::path path_;
  std::uint64_t offset_;
};

// What an open file was when it was opened: who it is, and its size and modification time, so
// that a later look tells whether another program replaced it or wrote to it meanwhile.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
};

// The identity of an open file, read through its descriptor.
FileIdentity IdentityOf(int descriptor, const std::filesystem::path& path);

// What a ReplacementFile does when its target is a symbolic link.
enum class LinkAtTarget {
  Follow,  // replace the file the link points to, and keep the link
  Refuse,  // refuse to write, naming the link: a new file (a copy) never goes through one
};

// What a ReplacementFile does with a target that exists already.
enum class ExistingTarget {
  Replace,  // replace it, keeping its permissions, owner and attributes
  Keep,     // leave it, and raise OutputExistsError; also when it appears while the new one is written
};

// Whether a walk beneath an output folder makes the folders it does not find.
enum class MissingFolders { Make, Leave };

// A folder that receives outputs at paths relative to it, and never anything outside it: every
// folder beneath it is opened without following a symbolic link, one name at a time, so that a
// link planted inside (DIR/sub -> /elsewhere) is refused rather than written through, and a
// relative path holding ".." or starting with "/" is refused before anything is touched.
class OutputFolder {
 public:
  // Opens the folder at `path`, made first with its parents when missing (as `mkdir -p` does).
  explicit OutputFolder(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return folder_.get(); }

  // The folder `relative` names beneath this one (the output folder itself when empty). Missing
  // folders are made, or with MissingFolders::Leave an empty descriptor is returned.
  FileDescriptor OpenBeneath(const std::filesystem::path& relative, MissingFolders missing) const;
  // The regular file at `relative`, when there is one, reached without following a link.
  std::optional<FileIdentity> ExistingFile(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
  FileDescriptor folder_;
};

// Writes a file so that no reader and no failure ever sees it half written. The bytes go to a
// hidden temporary file in the target's folder (".IMG_1.jpg.marquelle-4711-Xa8Q2b": the
// writer's process id, never a photo extension), which Commit syncs and renames over the
// target, syncing the folder after. Until then the target keeps its old bytes; a writer
// destroyed without Commit removes its temporary file. The temporary file is locked (flock)
// while it is written, so that RemoveStaleTemporaryFiles never takes a live writer's file.
//
// - A symbolic link is followed or refused, as `links` says.
// - An existing target keeps its permission bits, its extended attributes and ACLs (as far as
//   the process may read and set them; a file system without them has none), and its owner and
//   group where the process may set them; a new file gets the usual 0666 less the umask.
// - An existing target this process may not write is refused, as an in-place write would be.
//
// Beneath an OutputFolder, the target is `relative` to it, its folders made as needed and never
// reached through a link; with ExistingTarget::Keep an existing target is left as it is, and the
// rename that puts the new file in place never replaces one that appeared meanwhile.
class ReplacementFile final : public ByteSink {
 public:
  explicit ReplacementFile(const std::filesystem::path& target, LinkAtTarget links = LinkAtTarget::Follow);
  ReplacementFile(const OutputFolder& folder, const std::filesystem::path& relative, ExistingTarget existing);
  ~ReplacementFile() override;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  // Writes `bytes` again over what was written at `offset` (a field known only once later
  // bytes are written); the end of the file stays where it is.
  void Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Syncs the bytes, runs `lastCheck` (when given) and renames the temporary file over the
  // target. A lastCheck that throws leaves the target as it is and the error propagates.
  void Commit(const std::function<void()>& lastCheck = {});

  const std::filesystem::path& temporaryPath() const { return temporary_; }

 private:
  // Checks the target in `folder_` and makes the temporary file beside it.
  void Start(const std::filesystem::path& shownFolder);

  std::filesystem::path requested_;  // the target as the caller named it, for messages
  FileDescriptor folder_;            // the target's folder
  std::string name_;                 // the target's name in it
  std::string temporaryName_;
  std::filesystem::path temporary_;
  ExistingTarget existing_ = ExistingTarget::Replace;
  FileDescriptor file_;
  bool committed_ = false;
};

// True when the open file starts with a JPEG's start-of-image marker, FF D8: only the content
// says whether a file is a JPEG, not its name.
bool StartsLikeJpeg(int descriptor, const std::filesystem::path& path);

// The extension of the path's last element, from its last "." on, lower-cased (ASCII); empty
// when the name has no ".".
std::string LowerCaseExtension(const std::string& path);

// True for names that look like the hidden temporary files ReplacementFile makes.
bool IsReplacementTemporaryName(const std::string& fileName);

// The process id of the writer that made a temporary file of this name; 0 unless the name is
// exactly the form ReplacementFile makes, ".NAME.marquelle-PID-XXXXXX" (X a letter or digit).
int TemporaryFileWriter(const std::string& fileName);

// Removes the temporary files in `folder` that a run which was killed or lost its power left.
// A file is removed only when all of these hold: its name has the exact form, its writer's
// process id runs no process here (an unreaped zombie runs none), it is a regular file (not a
// link), it is empty or starts like a JPEG, and its lock can be taken at once (a live writer
// holds it, whatever process id namespace or machine it runs in). Returns the paths removed.
// Failures to list or remove are passed over: the files are only ever leftovers.
std::vector<std::filesystem::path> RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// RemoveStaleTemporaryFiles in the open folder `folder`, whose path `shown` names it in the result.
std::vector<std::filesystem::path> RemoveStaleTemporaryFiles(int folder, const std::filesystem::path& shown);

// Sweeps the folder of each photo of a batch once, before its first photo is written.
class LeftoverSweeper {
 public:
  std::vector<std::filesystem::path> SweepFolderOf(const std::string& photo);
  // The folder of the output `relative` beneath `folder`, when it exists; no link is followed.
  std::vector<std::filesystem::path> SweepOutputFolderOf(const OutputFolder& folder,
                                                         const std::filesystem::path& relative);

 private:
  std::set<std::filesystem::path> swept_;
};

}  // namespace marquelle
