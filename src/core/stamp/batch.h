#pragma once

// The batch run: every ticked photo of the file list stamped in list order, with its metadata
// kept, while a progress window follows along. The window that starts the run provides the
// list, the settings, the progress window and the messages through BatchHost.

#include <stdexcept>
#include <string>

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

class BatchHost {
 public:
  virtual ~BatchHost() = default;

  // The file list, read by index at every step: captions are the photos' paths.
  virtual int EntryCount() = 0;
  virtual std::string EntryCaption(int index) = 0;
  virtual bool EntryTicked(int index) = 0;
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
};

// The failure that ended a run, naming the photo it happened on.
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
// (RunPhotos), each with a note. Any other failure ends the run at
// that photo and propagates as a BatchError, with the progress hidden; the page index is back
// at kLastPage on every path. After "Images Stamped", a second message sums up the photos'
// notes (sections dropped, data kept after the picture, a JPEG left with nothing to stamp), when
// there are any.
void DoStamping(BatchHost& host);

}  // namespace marquelle
