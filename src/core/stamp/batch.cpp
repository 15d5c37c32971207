#include "stamp/batch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "metadata/img_data.h"
#include "platform/files.h"
#include "stamp/photo_search.h"
#include "stamp/stamp_file.h"

namespace marquelle {

namespace {

// Runs `undo` when the scope ends, however it ends.
template <typename Undo>
class ScopeExit {
 public:
  explicit ScopeExit(Undo undo) : undo_(std::move(undo)) {}
  ~ScopeExit() {
    if (armed_) undo_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  void Dismiss() { armed_ = false; }

 private:
  Undo undo_;
  bool armed_ = true;
};

// The photos' notes, each said once with how many photos it concerns.
class NoteTally {
 public:
  void Add(const std::vector<PhotoNote>& notes) {
    for (PhotoNote note : notes) {
      // How many blocks were fitted is each photo's own number: the run says how many photos.
      if (note.kind == NoteKind::FittedToTables) note.count = 0;
      const auto found =
          std::find_if(counts_.begin(), counts_.end(), [&](const auto& entry) { return entry.first == note; });
      if (found == counts_.end()) {
        counts_.emplace_back(note, 1);
      } else {
        ++found->second;
      }
    }
  }
  std::vector<std::pair<PhotoNote, int>> Counts() const { return counts_; }

 private:
  std::vector<std::pair<PhotoNote, int>> counts_;  // in the order first met
};

}  // namespace

BatchError::BatchError(const std::string& path, const std::exception& cause)
    : std::runtime_error(path + ": " + cause.what()), path_(path), cause_(cause.what()) {}

void DoStamping(BatchHost& host) {
  host.SetCurrentPage(kRunningPage);
  ScopeExit restorePage([&] { host.SetCurrentPage(kLastPage); });

  const int count = host.EntryCount();
  if (count == 0) {
    host.ShowMessage(kNoImagesSelected);
    return;
  }
  host.ShowProgress(count);
  LeftoverSweeper sweeper;  // what an interrupted run left beside the photos goes first
  NoteTally notes;
  BatchSummary summary;
  ScopeExit hideProgress([&] { host.HideProgress(); });
  const auto endEarly = [&](RunEnd end, const std::string& path, const std::string& failure) {
    hideProgress.Dismiss();
    host.HideProgress();
    summary.end = end;
    summary.stoppedAt = path;
    summary.failure = failure;
    summary.notes = notes.Counts();
    host.ShowSummary(summary);
  };
  // Every file this run stamped or wrote: a photo listed twice is stamped once, and a copy made
  // by the run is not stamped again when the list names it too.
  FileSet done;
  // The ticked photos as the run starts: a copy never replaces one of them, and one named as the
  // copy of another is no photo to stamp, whatever copy name the settings give when its turn comes.
  std::vector<std::string> ticked;
  for (int index = 0; index < count; ++index) {
    if (host.EntryTicked(index)) ticked.push_back(host.EntryCaption(index));
  }
  const RunPhotos run(ticked);
  for (int index = 0; index < count; ++index) {
    const std::string path = host.EntryCaption(index);
    host.SetProgressCaption(path);
    host.ProcessPendingEvents();
    if (host.EntryTicked(index)) {
      // Added before an in-place stamp gives the path a new file; false when already done.
      if (!done.Insert(host.EntryCaption(index))) {
        host.UntickEntry(index);
      } else {
        StampSettings settings;
        try {
          settings = host.CurrentSettings();
        } catch (const std::exception& error) {
          endEarly(RunEnd::Failed, path, error.what());
          return;
        }
        try {
          sweeper.SweepFolderOf(path);
          const CopyCheck copy = settings.Copy ? run.CheckCopy(path, settings.Append) : CopyCheck{};
          if (copy.conflict == CopyConflict::None) {
            TimgData metadata(255);
            const StampResult result = StampPhoto(path, settings, metadata);
            notes.Add(result.notes);
            switch (result.status) {
              case StampStatus::Stamped:
                done.Insert(result.OutputPath);
                ++summary.stamped;
                if (!settings.Copy) host.UntickEntry(index);
                break;
              case StampStatus::NotJpeg: ++summary.skipped; break;  // passed over
              case StampStatus::NothingToStamp:
                ++summary.skipped;
                notes.Add({{NoteKind::NothingToStamp}});
                break;
            }
          } else {
            // Passed over as a file that is not a JPEG is, but said: nothing is lost, and the run goes on.
            ++summary.skipped;
            notes.Add(
                {{copy.conflict == CopyConflict::NamedAsCopy ? NoteKind::NamedAsCopy : NoteKind::CopyWouldReplace}});
          }
        } catch (const CopyNameError& error) {
          endEarly(RunEnd::Failed, path, error.what());
          return;
        } catch (const std::exception& error) {
          if (host.PhotoFailed(BatchError(path, error)) == AfterFailure::StopRun) {
            endEarly(RunEnd::Failed, path, {});  // the host has said what went wrong
            return;
          }
          ++summary.skipped;
        }
      }
    }
    host.StepProgress();
    host.ProcessPendingEvents();
    if (index + 1 < count && host.StopRequested()) {  // after the last photo, the run is through
      endEarly(RunEnd::Stopped, path, {});
      return;
    }
  }
  hideProgress.Dismiss();
  host.HideProgress();
  host.ShowMessage(kImagesStamped);
  summary.notes = notes.Counts();
  host.ShowSummary(summary);
}

}  // namespace marquelle
