#include "cli/stamp_report.h"

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/text_encoding.h"

namespace marquelle::cli {

namespace {

using json = nlohmann::ordered_json;

const char* StatusName(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::Stamped: return "stamped";
    case PhotoStatus::Skipped: return "skipped";
    case PhotoStatus::Exists: return "exists";
    case PhotoStatus::Failed: return "failed";
  }
  return "failed";
}

std::string SkipText(const PhotoOutcome& outcome) {
  switch (outcome.skipped) {
    case SkipReason::NotJpeg: return "not a JPEG";
    case SkipReason::NothingToStamp: return NoteText({NoteKind::NothingToStamp});
    case SkipReason::NamedAsCopy: return NoteText({NoteKind::NamedAsCopy, outcome.copyOf});
  }
  return {};
}

// A skipped photo's JSON notes open with the reason where "skipped" alone would not say it.
std::vector<PhotoNote> JsonNotes(const PhotoOutcome& outcome) {
  if (outcome.status != PhotoStatus::Skipped || outcome.skipped != SkipReason::NamedAsCopy) return outcome.notes;
  std::vector<PhotoNote> notes = {{NoteKind::NamedAsCopy, outcome.copyOf}};
  notes.insert(notes.end(), outcome.notes.begin(), outcome.notes.end());
  return notes;
}

// A file name as a JSON string. Its bytes that belong to no UTF-8 character (a name written in
// Latin-1) are the lone surrogates U+DC80 to U+DCFF, as Python's os.fsdecode reads them: the name
// is told apart from the UTF-8 name of the same letters, and os.fsencode gives its bytes back.
// nlohmann::json writes valid UTF-8 only, so it writes the runs of characters and these escapes
// are put between them here.
std::string JsonFileName(std::string_view name) {
  std::string quoted = "\"";
  while (!name.empty()) {
    std::size_t characters = 0;
    for (std::size_t length; (length = Utf8SequenceLength(name.substr(characters))) > 0;) characters += length;
    if (characters > 0) {
      const std::string run = json(std::string(name.substr(0, characters))).dump();
      quoted.append(run, 1, run.size() - 2);
      name.remove_prefix(characters);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\udc%02x", static_cast<unsigned char>(name.front()));
      quoted += escape;
      name.remove_prefix(1);
    }
  }
  return quoted + '"';
}

// A photo's JSON line: its "path" and "output" (a file name, or null) first, then `rest`.
std::string PhotoRecord(const std::string& path, const std::string& output, const json& rest) {
  const std::string others = rest.dump();  // "{...}", never empty
  return "{\"path\":" + JsonFileName(path) + ",\"output\":" + (output.empty() ? "null" : JsonFileName(output)) + "," +
         others.substr(1);
}

std::string FailureRecord(const std::string& path, const char* reason, std::uint64_t bytesIn,
                          std::int64_t milliseconds) {
  return PhotoRecord(path, {},
                     {{"status", "failed"},
                      {"error", ToUtf8(reason)},
                      {"notes", json::array()},
                      {"noteKinds", json::array()},
                      {"bytesIn", bytesIn},
                      {"bytesOut", nullptr},
                      {"milliseconds", milliseconds}});
}

json Utf8List(const std::vector<std::string>& texts) {
  json list = json::array();
  for (const std::string& text : texts) list.push_back(ToUtf8(text));
  return list;
}

json NoteTexts(const std::vector<PhotoNote>& notes) {
  std::vector<std::string> texts;
  for (const PhotoNote& note : notes) texts.push_back(NoteText(note));
  return Utf8List(texts);
}

// Beside each note's text, its kind's stable name for scripts to match on.
json NoteKinds(const std::vector<PhotoNote>& notes) {
  json kinds = json::array();
  for (const PhotoNote& note : notes) kinds.push_back(std::string(NoteKindName(note.kind)));
  return kinds;
}

// A line at a time, flushed: whoever reads the stream sees each photo as it is done, and a
// run that is killed leaves whole lines.
void WriteJsonLine(const std::string& line) {
  if (line.empty()) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

// A message that ends the run before it starts. Like every line the command writes, it shows a
// name's control characters as dots: a terminal would take them for commands.
void SayError(const std::string& message) { std::fprintf(stderr, "%s\n", PrintableUtf8(message).c_str()); }

Reporter::Reporter(std::size_t total, bool json)
    : total_(total), terminal_(::isatty(STDERR_FILENO) == 1), json_(json) {}

void Reporter::Note(const std::string& line) {
  const std::string shown = PrintableUtf8(line);
  std::lock_guard lock(mutex_);
  ClearBar();
  std::fprintf(stderr, "%s\n", shown.c_str());
  DrawBar();
}

void Reporter::Done(const std::string& path, const PhotoOutcome& outcome) {
  std::string said = StatusName(outcome.status);
  bool always = false;
  switch (outcome.status) {
    case PhotoStatus::Stamped:
      if (outcome.output != path) said += " into " + outcome.output;
      always = !outcome.notes.empty();
      break;
    case PhotoStatus::Skipped:
      said = "skipped (" + SkipText(outcome) + ")";
      always = true;
      break;
    case PhotoStatus::Exists: said = outcome.output + " exists already, left as it is"; break;
    case PhotoStatus::Failed: break;
  }
  for (const PhotoNote& note : outcome.notes) said += "; " + NoteText(note);
  const std::string shown = PrintableUtf8(path) + ": " + PrintableUtf8(said);
  std::string line;
  if (json_) {
    const std::vector<PhotoNote> notes = JsonNotes(outcome);
    line = PhotoRecord(path, outcome.output,
                       {{"status", StatusName(outcome.status)},
                        {"error", nullptr},
                        {"notes", NoteTexts(notes)},
                        {"noteKinds", NoteKinds(notes)},
                        {"bytesIn", outcome.bytesIn},
                        {"bytesOut", outcome.bytesOut ? json(*outcome.bytesOut) : json(nullptr)},
                        {"milliseconds", outcome.milliseconds}});
  }
  std::lock_guard lock(mutex_);
  ++done_;
  ClearBar();
  if (always || !terminal_) std::fprintf(stderr, "%s\n", shown.c_str());
  WriteJsonLine(line);
  DrawBar();
}

// A failure. Said even when memory ran out: an exception escaping a worker would end the
// process and leave the other workers' photos half written.
void Reporter::Failed(const std::string& path, const char* reason, std::uint64_t bytesIn,
                      std::int64_t milliseconds) noexcept {
  std::string shown;
  try {
    shown = PrintableUtf8(path) + ": failed: " + PrintableUtf8(reason);
  } catch (...) {
    shown.clear();  // no room to name it; never the name as it is
  }
  std::string line;
  if (json_) {
    try {
      line = FailureRecord(path, reason, bytesIn, milliseconds);
    } catch (...) {
      line.clear();  // no room for the record; the summary still counts the failure
    }
  }
  std::lock_guard lock(mutex_);
  ++done_;
  ClearBar();
  if (shown.empty()) {
    std::fputs("a photo failed, with no memory left to name it\n", stderr);
  } else {
    std::fprintf(stderr, "%s\n", shown.c_str());
  }
  WriteJsonLine(line);
  DrawBar();
}

// A path that gave no photo: it named nothing, held no photo, could not be searched, or (an
// entry of a list) has no place beneath the output folder. Said as it is found, and when it is
// `counted` as a failure of this run, with --json a failure's record, as a photo's failure has:
// whoever reads only the JSON sees it too.
void Reporter::Unfound(const std::string& path, const std::string& reason, bool counted) {
  const std::string shown = PrintableUtf8(path) + ": " + PrintableUtf8(reason);
  const std::string line = json_ && counted ? FailureRecord(path, reason.c_str(), 0, 0) : std::string();
  std::lock_guard lock(mutex_);
  ClearBar();
  std::fprintf(stderr, "%s\n", shown.c_str());
  WriteJsonLine(line);
  DrawBar();
}

// The closing line on stderr, and with --json the summary object. `photos` counts every record
// of the run: the photos and the paths that gave none.
void Reporter::Summary(const Tally& tally, std::size_t photos, std::int64_t milliseconds, bool interrupted) {
  std::lock_guard lock(mutex_);
  ClearBar();
  std::fprintf(stderr, "%zu stamped, %zu skipped (not a JPEG), %zu failed", tally.stamped.load(), tally.skipped.load(),
               tally.failed.load());
  if (tally.empty > 0) std::fprintf(stderr, ", %zu skipped (nothing to stamp)", tally.empty.load());
  if (tally.copies > 0) {
    std::fprintf(stderr, ", %zu skipped (named as the copy of another photo)", tally.copies.load());
  }
  if (tally.exists > 0) std::fprintf(stderr, ", %zu whose output exists already", tally.exists.load());
  if (interrupted) std::fprintf(stderr, "; interrupted, %zu not started", photos - tally.Done());
  std::fprintf(stderr, "\n");
  if (json_) {
    WriteJsonLine(json{{"summary",
                        {{"photos", photos},
                         {"stamped", tally.stamped.load()},
                         {"skipped", tally.skipped.load() + tally.empty.load() + tally.copies.load()},
                         {"exists", tally.exists.load()},
                         {"failed", tally.failed.load()},
                         {"interrupted", interrupted},
                         {"milliseconds", milliseconds}}}}
                      .dump());
  }
}

void Reporter::ClearBar() {
  if (terminal_ && barShown_) std::fprintf(stderr, "\r\033[K");
  barShown_ = false;
}

void Reporter::DrawBar() {
  if (!terminal_ || total_ == 0) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = kWidth * done_ / total_;
  char bar[kWidth + 1] = {};
  for (std::size_t cell = 0; cell < kWidth; ++cell) bar[cell] = cell < filled ? '#' : '.';
  std::fprintf(stderr, "[%s] %zu/%zu photos", bar, done_, total_);
  std::fflush(stderr);
  barShown_ = true;
}

}  // namespace marquelle::cli
