#pragma once

// The batch run: every ticked photo of the file list stamped in list order, with its metadata
// kept, while a progress window follows along. The window that starts the run provides the
// list, the settings, the progress window and the messages through BatchHost.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "stamp/photo_note.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

// A message box of the run: its text, caption and icon (0x10 error, 0x40 information).
struct BatchMessage {
  const char* text;
  const char* caption;
  int icon;
};
inline constexpr BatchMessage kNoImagesSelected{"No Images selected", "Error", 0x10};
inline constexpr BatchMessage kImagesStamped{"Images Stamped", "Stamped", 0x40};

// The wizard page index while a run lasts, and the last page it returns to.
inline constexpr int kRunningPage = 5;
inline constexpr int kLastPage = 4;

class BatchError;

// What the user makes of a photo that failed: pass over it and go on, or stop the run there.
enum class AfterFailure { SkipPhoto, StopRun };

// How a run ended: through the whole list, stopped by the user after a photo, or ended by a
// failure (one the user stopped at, or the settings failing, which no photo can get past).
enum class RunEnd { Completed, Stopped, Failed };

// What a run did, for the window to word.
struct BatchSummary {
  RunEnd end = RunEnd::Completed;
  int stamped = 0;        // photos that received the stamp
  int skipped = 0;        // ticked photos left as they were: not a JPEG, nothing to stamp, passed over
  std::string stoppedAt;  // Stopped: the photo in hand when the stop came; Failed: the failing photo
  std::string failure;    // Failed: what went wrong; empty when PhotoFailed has said it
  // The photos' notes, each with how many photos it concerns, in the order first met.
  std::vector<std::pair<PhotoNote, int>> notes;
};

class BatchHost {
 public:
  virtual ~BatchHost() = default;

  // The file list, read by index at every step: captions are the photos' paths.
  virtual int EntryCount() = 0;
  virtual std::string EntryCaption(int index) = 0;
  virtual bool EntryTicked(int index) = 0;
  // Done with: a photo stamped in place (or a file this run already stamped or wrote) is
  // unticked at once, so a run made again after a stop never stamps it a second time.
  virtual void UntickEntry(int index) = 0;
  // The settings in force at this moment; asked once per ticked photo, just before stamping it.
  virtual StampSettings CurrentSettings() = 0;

  virtual void ShowProgress(int maximum) = 0;  // position 0
  virtual void SetProgressCaption(const std::string& path) = 0;
  virtual void StepProgress() = 0;
  virtual void HideProgress() = 0;

  virtual void ShowMessage(const BatchMessage& message) = 0;
  virtual void SetCurrentPage(int page) = 0;
  // Lets pending window messages through, so the program stays responsive.
  virtual void ProcessPendingEvents() = 0;
  // Asked after each entry: true ends the run there, without the closing message.
  virtual bool StopRequested() { return false; }
  // A photo failed (it cannot be read, decoded or written): go on without it, or stop.
  virtual AfterFailure PhotoFailed(const BatchError& error) = 0;
  // The run's end with its counts and notes: after "Images Stamped" when the run went through
  // the list, in its place when the run was stopped or failed.
  virtual void ShowSummary(const BatchSummary& summary) = 0;
};

// The failure of one photo of a run, naming the photo.
class BatchError : public std::runtime_error {
 public:
  BatchError(const std::string& path, const std::exception& cause);
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string path_;
  std::string cause_;
};

// Runs the batch. A photo that is not a JPEG is passed over; so, with copies, is a photo named as
// the copy of another ticked photo, and one whose copy would replace another ticked photo
// (RunPhotos), each with a note. A photo that fails is the host's to skip or stop at
// (PhotoFailed); settings that fail (a custom percentage that is no number, a copy without a new
// name) end the run at that photo, since every photo after it would fail alike. The progress is
// hidden and the page index back at kLastPage on every path. The summary follows "Images
// Stamped", or stands alone when the run stopped.
void DoStamping(BatchHost& host);

}  // namespace marquelle
