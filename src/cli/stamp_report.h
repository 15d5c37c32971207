#pragma once

// What `marquelle-cli stamp` says: the progress, each photo's outcome and the summary on stderr (a
// progress bar on a terminal, a line per photo otherwise, the failures always), and with --json
// one JSON object per photo and a summary object on stdout, and nothing else there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stamp/photo_note.h"

namespace marquelle::cli {

// How a photo of the run ended.
enum class PhotoStatus { Stamped, Skipped, Exists, Failed };

// Why a photo was left as it is.
enum class SkipReason { NotJpeg, NothingToStamp, NamedAsCopy };

// What became of one photo, as the report says it.
struct PhotoOutcome {
  PhotoStatus status = PhotoStatus::Failed;
  std::string output;  // the stamped photo's path; empty when there is none
  std::vector<PhotoNote> notes;
  SkipReason skipped = SkipReason::NotJpeg;  // why a Skipped photo was left as it is
  std::string copyOf;                        // NamedAsCopy: the photo it is named after
  std::uint64_t bytesIn = 0;
  std::optional<std::uint64_t> bytesOut;  // what this run wrote
  std::int64_t milliseconds = 0;
};

// The counts of a run, as the summary says them.
struct Tally {
  std::atomic<std::size_t> stamped{0}, skipped{0}, exists{0}, failed{0};
  std::atomic<std::size_t> empty{0};   // JPEGs skipped because their fields filled the text with nothing
  std::atomic<std::size_t> copies{0};  // photos named as the copy of another photo of the run
  std::size_t Done() const { return stamped + skipped + empty + copies + exists + failed; }
};

class Reporter {
 public:
  // A report of a run of `total` photos, with --json when `json`.
  Reporter(std::size_t total, bool json);
  // A line of its own on stderr, such as a leftover removed or a face not installed.
  void Note(const std::string& line);
  // A photo's outcome: its line on stderr (on a terminal only when it says more than that the
  // photo was stamped) and with --json its record.
  void Done(const std::string& path, const PhotoOutcome& outcome);
  // A failure. Said even when memory ran out: an exception escaping a worker would end the
  // process and leave the other workers' photos half written.
  void Failed(const std::string& path, const char* reason, std::uint64_t bytesIn, std::int64_t milliseconds) noexcept;
  // A path that gave no photo: it named nothing, held no photo, could not be searched, or (an
  // entry of a list) has no place beneath the output folder. Said as it is found, and when it is
  // `counted` as a failure of this run, with --json a failure's record, as a photo's failure has:
  // whoever reads only the JSON sees it too.
  void Unfound(const std::string& path, const std::string& reason, bool counted);
  // The closing line on stderr, and with --json the summary object. `photos` counts every record
  // of the run: the photos and the paths that gave none.
  void Summary(const Tally& tally, std::size_t photos, std::int64_t milliseconds, bool interrupted);

 private:
  // The progress bar on a terminal, taken away before a line is written and drawn after it.
  void ClearBar();
  void DrawBar();

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool terminal_;
  bool json_;
  bool barShown_ = false;
};

// A message that ends the run before it starts. Like every line the command writes, it shows a
// name's control characters as dots: a terminal would take them for commands.
void SayError(const std::string& message);

}  // namespace marquelle::cli
