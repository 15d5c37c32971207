#include "cli/stamp_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "cli/output_plan.h"
#include "cli/stamp_report.h"
#include "metadata/img_data.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/text_encoding.h"
#include "settings/settings_store.h"
#include "stamp/logo.h"
#include "stamp/photo_search.h"
#include "stamp/stamp_file.h"

namespace marquelle::cli {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted = true;
  // A second interrupt ends the program at once.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}
std::uint64_t SizeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// Takes a path that gave no photo, and why.
using UnfoundPath = std::function<void(const std::string& path, const std::string& reason)>;

// The photos the paths name, each once: a photo named twice, by name and through a folder, or by
// a link, is the same file by its device and inode. A path that names nothing to stamp, or a
// folder that could not be searched, goes to `fail`: photos may have been left out.
// With an `output` folder each photo gets its path beneath it, and nothing already there (found in a
// folder, named, or listed) is taken as a new photo.
std::vector<PlannedPhoto> CollectPhotos(const std::vector<PhotoSource>& sources, const std::string& output,
                                        const std::string& prefix, Reporter& reporter, const UnfoundPath& fail) {
  std::vector<PlannedPhoto> photos;
  FileSet seen;
  const auto add = [&](const std::string& photo, const std::string& relative) {
    if (!seen.Insert(photo)) return;
    PlannedPhoto planned;
    planned.path = photo;
    planned.relative = output.empty() ? relative : PrefixFileName(relative, prefix);
    photos.push_back(std::move(planned));
  };
  std::error_code noOutput;
  const fs::path outputFolder = output.empty() ? fs::path() : fs::canonical(output, noOutput);
  const auto placeInOutput = [&](const std::string& path) {
    return outputFolder.empty() ? std::nullopt : PlaceInOutputFolder(path, outputFolder);
  };
  // A photo in the output folder is an earlier run's output, unless it is where its own output
  // would go: that one is refused later, as written over itself, which says what went wrong.
  const auto earlierOutput = [&](const std::optional<fs::path>& place, const std::string& relative) {
    return place && place->lexically_normal() != fs::path(PrefixFileName(relative, prefix)).lexically_normal();
  };
  const std::string notNew = ": in the output folder " + output + ": not taken as a new photo";
  for (const auto& [path, placed] : sources) {
    if (interrupted) break;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
      fail(path, "no such file or folder");
    } else if (fs::is_directory(status)) {
      FoundPhotos found;
      SearchPhotos(
          path, kCommandLinePhotoExtensions, [&](const std::string& photo) { found.photos.push_back(photo); },
          [] { return !interrupted; },
          [&](const UnreadableFolder& unreadable) { found.unreadable.push_back(unreadable); });
      if (interrupted) break;
      for (const UnreadableFolder& folder : found.unreadable) {
        fail(folder.path, "cannot search: " + folder.reason);
      }
      if (found.photos.empty() && found.unreadable.empty()) {
        fail(path, "no photos in this folder");
      }
      const std::optional<std::string> stamped = output.empty() ? std::nullopt : OutputFolderInside(path, output);
      const std::optional<fs::path> folderPlace = placeInOutput(path);
      std::size_t earlier = 0;
      for (const std::string& photo : found.photos) {
        if (output.empty()) {
          add(photo, {});
          continue;
        }
        const std::string below = PathBelowFolder(path, photo);
        if (stamped && below.rfind(*stamped + "/", 0) == 0) continue;
        const std::string relative = placed ? (fs::path(*placed) / below).string() : below;
        if (earlierOutput(folderPlace ? std::optional(*folderPlace / below) : std::nullopt, relative)) {
          ++earlier;
        } else {
          add(photo, relative);
        }
      }
      if (earlier > 0) reporter.Note(path + notNew);
    } else if (output.empty()) {
      add(path, {});
    } else {
      const std::string relative = placed ? *placed : fs::path(path).filename().string();
      if (earlierOutput(placeInOutput(path), relative)) {
        // Said, since it was asked for, but no failure: a list that names the output folder's
        // files with the photos (as `find` gives them) can be given again.
        reporter.Note(path + notNew);
      } else {
        add(path, relative);
      }
    }
  }
  return photos;
}

// Stamps one photo and says what became of it.
PhotoOutcome StampOne(const std::string& path, const StampSettings& settings, const OutputDestination* destination) {
  PhotoOutcome outcome;
  TimgData metadata(255);
  StampResult result = StampPhoto(path, settings, metadata, destination);
  if (!result.stamped()) {
    outcome.status = PhotoStatus::Skipped;
    if (result.status == StampStatus::NothingToStamp) outcome.skipped = SkipReason::NothingToStamp;
    outcome.notes = std::move(result.notes);
    return outcome;
  }
  outcome.status = PhotoStatus::Stamped;
  outcome.output = std::move(result.OutputPath);
  outcome.notes = std::move(result.notes);
  outcome.bytesOut = SizeOf(outcome.output);
  return outcome;
}

// A run that ends before any photo is stamped, with this exit status; what ended it is said.
struct RunEnded {
  int status;
};

// The paths named and listed, each with its place beneath the output folder when it has one; an
// entry of the list that has none goes to `fail`.
std::vector<PhotoSource> ReadSources(const StampOptions& options, const UnfoundPath& fail) {
  std::vector<PhotoSource> sources;
  for (const std::string& path : options.paths) sources.push_back({path, std::nullopt});
  if (options.filesFrom.empty()) {
    if (options.paths.empty()) {
      std::fprintf(stderr, "nothing to stamp: give photos or folders, or --files-from\n");
      throw RunEnded{2};
    }
    return sources;
  }
  std::vector<std::string> entries;
  try {
    entries = ReadFileList(options.filesFrom, options.nulSeparated ? '\0' : '\n');
  } catch (const PlanError& error) {
    if (interrupted) return {};
    SayError(error.what());
    throw RunEnded{2};
  }
  if (interrupted) return {};
  for (const std::string& entry : entries) {
    try {
      sources.push_back(options.out.empty() ? PhotoSource{entry, std::nullopt} : PlaceListEntry(entry, options.base));
    } catch (const EntryError& error) {
      fail(error.entry(), error.reason());
    }
  }
  return sources;
}

// With copies beside the photos, each photo's copy judged on the photos as listed, before any
// copy is written.
void CheckCopies(std::vector<PlannedPhoto>& photos, const StampSettings& settings) {
  if (!settings.Copy) return;
  std::vector<std::string> paths;
  for (const PlannedPhoto& photo : photos) paths.push_back(photo.path);
  const RunPhotos run(paths);
  for (PlannedPhoto& photo : photos) photo.copy = run.CheckCopy(photo.path, settings.Append);
}

// The shard's photos and, with --out, the output folder, with what is there already looked at.
std::optional<OutputFolder> PlaceOutputs(std::vector<PlannedPhoto>& photos, const StampOptions& options,
                                         const std::optional<Shard>& shard) {
  std::optional<OutputFolder> output;
  try {
    // Every shard sees the whole list, and refuses a collision in it as all the others do.
    if (!options.out.empty()) RefuseCollisions(photos, options.out);
    if (shard) photos = TakeShard(std::move(photos), *shard);
    if (!options.out.empty()) {
      output.emplace(options.out);
      LookAtOutputs(photos, *output);
    }
  } catch (const PlanError& error) {
    SayError(error.what());
    throw RunEnded{2};
  } catch (const FileError& error) {
    SayError(std::string("cannot stamp: ") + error.what());
    throw RunEnded{1};
  }
  return output;
}

// Temporary files a killed run left where this one writes go first; a running one's stay. With
// --out nothing outside the output folder is touched, the photos' folders included.
void SweepLeftovers(const std::vector<PlannedPhoto>& photos, const std::optional<OutputFolder>& output,
                    Reporter& reporter) {
  LeftoverSweeper sweeper;
  for (const PlannedPhoto& photo : photos) {
    for (const fs::path& leftover :
         output ? sweeper.SweepOutputFolderOf(*output, photo.relative) : sweeper.SweepFolderOf(photo.path)) {
      reporter.Note(leftover.string() + ": removed, left by an interrupted run");
    }
  }
}

// fontconfig's first start must not be raced by the workers (it crashes when memory is short),
// and one font serves every photo: match it once, before they start. A face the system lacks is
// said then, once for the run, rather than with every photo drawn without it.
void PrepareRunFont(const StampSettings& settings, Reporter& reporter) {
  try {
    PrepareFont(settings.Font);
    const std::optional<FaceSubstitute> substitute =
        settings.Text.empty() ? std::nullopt : ChosenFaceSubstitute(settings.Font);
    if (substitute) reporter.Note("no font named " + substitute->asked + "; using " + substitute->used);
  } catch (const std::exception& error) {
    SayError(std::string("cannot stamp: ") + error.what());
    throw RunEnded{1};
  }
}

// What the run makes of one of its photos. A photo whose output exists (found before the run, or
// appearing while another worker of the same shard list stamped it) is left, and said to be there.
PhotoOutcome ProcessPhoto(const PlannedPhoto& photo, const StampSettings& settings,
                          const std::optional<OutputFolder>& output, bool overwrite) {
  PhotoOutcome outcome;
  switch (photo.copy.conflict) {
    case CopyConflict::None: break;
    case CopyConflict::NamedAsCopy:
      outcome.status = PhotoStatus::Skipped;
      outcome.skipped = SkipReason::NamedAsCopy;
      outcome.copyOf = photo.copy.other;
      return outcome;
    case CopyConflict::CopyWouldReplace:
      // The copy's name is taken by a photo of the run: an earlier run's copy, or the user's own
      // photo. Either is left as it is, as an output that exists is, so a run made again stamps
      // nothing twice and ends as well as the first.
      outcome.status = PhotoStatus::Exists;
      outcome.output = photo.copy.other;
      outcome.notes.push_back({NoteKind::CopyWouldReplace});
      return outcome;
  }
  if (!output) return StampOne(photo.path, settings, nullptr);
  try {
    if (photo.outputExists && !overwrite) throw OutputExistsError(output->path() / photo.relative);
    const OutputDestination destination{*output, photo.relative,
                                        overwrite ? ExistingTarget::Replace : ExistingTarget::Keep};
    return StampOne(photo.path, settings, &destination);
  } catch (const OutputExistsError&) {
    outcome.status = PhotoStatus::Exists;
    outcome.output = (output->path() / photo.relative).string();
    return outcome;
  }
}

void Count(const PhotoOutcome& outcome, Tally& tally) {
  switch (outcome.status) {
    case PhotoStatus::Stamped: ++tally.stamped; break;
    case PhotoStatus::Skipped:
      switch (outcome.skipped) {
        case SkipReason::NotJpeg: ++tally.skipped; break;
        case SkipReason::NothingToStamp: ++tally.empty; break;
        case SkipReason::NamedAsCopy: ++tally.copies; break;
      }
      break;
    case PhotoStatus::Exists: ++tally.exists; break;
    case PhotoStatus::Failed: ++tally.failed; break;
  }
}

// Stamps the photos on `jobs` workers (fewer where no more threads can start), each taking the
// next photo until none is left or the run is interrupted.
void StampPhotos(const std::vector<PlannedPhoto>& photos, unsigned jobs,
                 const std::function<PhotoOutcome(const PlannedPhoto&)>& process, Reporter& reporter, Tally& tally) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t index; !interrupted && (index = next++) < photos.size();) {
      const PlannedPhoto& photo = photos[index];
      const Clock::time_point start = Clock::now();
      const std::uint64_t bytesIn = SizeOf(photo.path);
      try {
        PhotoOutcome outcome = process(photo);
        outcome.bytesIn = bytesIn;
        outcome.milliseconds = MillisecondsSince(start);
        reporter.Done(photo.path, outcome);
        Count(outcome, tally);
      } catch (const std::exception& error) {
        ++tally.failed;
        reporter.Failed(photo.path, error.what(), bytesIn, MillisecondsSince(start));
      }
    }
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 1; i < std::min<std::size_t>(jobs, photos.size()); ++i) workers.emplace_back(work);
  } catch (const std::exception&) {
    // No room for another thread (a memory limit): the workers that started do the run.
  }
  work();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

int RunStamp(const StampOptions& options, const StampSettings& settings) {
  const Clock::time_point runStart = Clock::now();
  // From the start: an interrupt while the photos are listed ends the run with its summary too.
  // No SA_RESTART, so that the reading of a list that does not come is interrupted as well.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Paths that gave no photo, failures of the run as a photo's are.
  std::size_t unfound = 0;
  // Interrupted before any photo was started: the summary says so, and nothing is written.
  const auto endUnstarted = [&](std::size_t photos) {
    Tally tally;
    tally.failed = unfound;
    Reporter(photos, options.json).Summary(tally, photos + unfound, MillisecondsSince(runStart), interrupted);
    return 130;
  };
  try {
    std::optional<Shard> shard;
    try {
      shard = ChooseShard(options.shard, options.shardCount, std::getenv("JOB_COMPLETION_INDEX"));
    } catch (const PlanError& error) {
      SayError(error.what());
      return 2;
    }
    Reporter collecting(0, options.json);
    // Every shard meets the same paths that give no photo; the first alone counts them, so that
    // the shards' records together name each once.
    const UnfoundPath unfoundPath = [&, counted = !shard || shard->index == 0](const std::string& path,
                                                                               const std::string& reason) {
      collecting.Unfound(path, reason, counted);
      if (counted) ++unfound;
    };
    const std::vector<PhotoSource> sources = ReadSources(options, unfoundPath);
    if (interrupted) return endUnstarted(0);
    std::vector<PlannedPhoto> photos = CollectPhotos(sources, options.out, options.copyPrefix, collecting, unfoundPath);
    if (interrupted) return endUnstarted(photos.size());
    CheckCopies(photos, settings);
    const std::optional<OutputFolder> output = PlaceOutputs(photos, options, shard);
    SweepLeftovers(photos, output, collecting);
    PrepareRunFont(settings, collecting);

    Reporter reporter(photos.size(), options.json);
    Tally tally;
    tally.failed = unfound;
    const unsigned jobs = std::max(1u, options.jobs ? options.jobs : std::thread::hardware_concurrency());
    StampPhotos(
        photos, jobs,
        [&](const PlannedPhoto& photo) { return ProcessPhoto(photo, settings, output, options.overwrite); }, reporter,
        tally);
    reporter.Summary(tally, photos.size() + unfound, MillisecondsSince(runStart), interrupted);
    if (interrupted) return 130;
    return tally.failed > 0 ? 1 : 0;
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

}  // namespace marquelle::cli
