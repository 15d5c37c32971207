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
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>

#include "cli/output_plan.h"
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

int ParsePercent(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  int value = -1;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value < 0 || value > 100) {
    throw CLI::ValidationError(option, "'" + text + "' is not a percentage from 0 to 100");
  }
  return value;
}

// "RRGGBB[@N]": a colour and an opacity.
std::pair<ColorRef, int> ParseColourWithOpacity(const std::string& text, const std::string& option, int opacity) {
  const std::size_t at = text.find('@');
  const ColorRef colour = ParseColour(text.substr(0, at), option);
  if (at != std::string::npos) opacity = ParsePercent(text.substr(at + 1), option);
  return {colour, opacity};
}

// "FILE[@N]": a logo file and its opacity. An "@" that is not followed by digits alone is part
// of the file's name.
std::pair<std::string, int> ParseLogo(const std::string& text) {
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos || at + 1 == text.size() ||
      text.find_first_not_of("0123456789", at + 1) != std::string::npos) {
    return {text, 100};
  }
  return {text.substr(0, at), ParsePercent(text.substr(at + 1), "--logo")};
}

// clang-format off
constexpr std::pair<std::string_view, StampPosition> kPlaceNames[] = {
    {"tl", StampPosition::TopLeft},    {"tc", StampPosition::TopCentre},    {"tr", StampPosition::TopRight},
    {"ml", StampPosition::MiddleLeft}, {"mc", StampPosition::MiddleCentre}, {"mr", StampPosition::MiddleRight},
    {"bl", StampPosition::BottomLeft}, {"bc", StampPosition::BottomCentre}, {"br", StampPosition::BottomRight},
};
// clang-format on

// "N" pixels or "N%" of the picture's shorter side.
PictureLength ParseMargin(const std::string& text) {
  const std::optional<PictureLength> margin = ParsePictureLength(text);
  if (!margin) {
    throw CLI::ValidationError("--margin", "'" + text + "' is not a margin in pixels (0 to " +
                                               std::to_string(kLargestPictureSide) +
                                               ") or in percent of the picture's shorter side (0% to 100%)");
  }
  return *margin;
}

}  // namespace

ColorRef ParseColour(const std::string& text, const std::string& option) {
  const std::optional<ColorRef> colour = ParseColourText(text);
  if (!colour) throw CLI::ValidationError(option, "'" + text + "' is not a colour written RRGGBB");
  return *colour;
}

CLI::App* AddStampCommand(CLI::App& app, StampOptions& options) {
  CLI::App* stamp = app.add_subcommand("stamp", "Stamp photos, in place or as new copies beside them");
  stamp->add_option("paths", options.paths, "Photos, or folders searched for .jpg, .jpeg and .jpe photos");
  stamp->add_option("-t,--text", options.text, "Stamp text");
  stamp->add_option("-f,--font", options.font, "Font face (default: MS Sans Serif, or the system's sans face)");
  stamp->add_option("-s,--size", options.size,
                    "Character height: N pixels, or N% of the picture's shorter side as it is shown (default 11)");
  stamp->add_flag("--bold", options.bold, "Bold text");
  stamp->add_flag("--italic", options.italic, "Italic text");
  stamp->add_flag("--underline", options.underline, "Underlined text");
  stamp->add_flag("--strikeout", options.strikeOut, "Struck-out text");
  stamp->add_flag("--smooth", options.smooth, "Smooth (anti-aliased) text edges");
  stamp->add_flag("--fields", options.fields,
                  "Fill {Field} names in the text from each photo's metadata (try with: info --template TEXT)");
  stamp->add_option("-c,--color", options.colour, "Text colour, RRGGBB");
  stamp->add_option("-o,--opacity", options.opacity, "Text opacity in percent")->check(CLI::Range(0, 100));
  stamp->add_option("-p,--position", options.position,
                    "tl, tc, tr, ml, mc, mr, bl, bc or br (top, middle or bottom; left, centre or right), or "
                    "LEFT,TOP: the text's top-left corner in percent of the picture (default br)");
  stamp->add_option("--margin", options.margin,
                    "Space between the text and the picture's edges at tl..br: N pixels, or N% of the picture's "
                    "shorter side (default 0)");
  stamp->add_option("--box", options.box, "Box behind the text: RRGGBB[@N], N its opacity (default 100)");
  stamp->add_option("--outline", options.outline,
                    "Line around each glyph: RRGGBB[@N][:W], N its opacity (default 100), W its width (default 1/16 "
                    "of the character height)");
  stamp->add_option(
      "--shadow", options.shadow,
      "Drop shadow: RRGGBB[@N][:DX,DY[,BLUR]], N its opacity (default 100), cast DX right and DY down "
      "(default 1/12 of the character height each; negative: left, up), its edge spread BLUR "
      "(default 0). W, DX, DY and BLUR are pixels; with -s N% they are taken at the font's own height (11 "
      "pixels unless --saved) and grow with the text");
  stamp->add_option(
      "--border", options.border,
      "Border: RRGGBB[@N], the 1-pixel frame and a 4-pixel band of opacity N (default 0: the frame only)");
  stamp
      ->add_option("--logo", options.logo,
                   "A PNG (with its alpha) or JPEG stamped at the left of the text, or alone without text: "
                   "FILE[@N], N its opacity (default 100)")
      ->type_name("FILE[@N]");
  stamp->add_option("--logo-size", options.logoSize,
                    "The logo's height: N pixels, or N% of the picture's shorter side as it is shown (default: the "
                    "text's line height; alone, without text or --fields, the logo's own)");
  stamp
      ->add_option("--copy", options.copyPrefix,
                   "Write PREFIX+name beside each photo instead of rewriting it; with --out, put PREFIX (which may "
                   "be empty) in front of each output's name")
      ->type_name("PREFIX")
      ->each([&options](const std::string&) { options.copy = true; });
  CLI::Option* out =
      stamp
          ->add_option("--out", options.out,
                       "Write each stamped photo beneath DIR (made when missing): at its path below the folder "
                       "argument it was found in, or under its own name; the photos are only read, nothing is "
                       "written outside DIR, and photos already beneath DIR are not taken as new ones")
          ->type_name("DIR")
          ->check([](const std::string& folder) { return folder.empty() ? std::string("an empty folder name") : ""; });
  stamp
      ->add_flag("--overwrite", options.overwrite,
                 "With --out, replace outputs that exist; without it they are left as they are, so a re-run or a "
                 "retried task stamps nothing twice")
      ->needs(out);
  CLI::Option* filesFrom =
      stamp
          ->add_option(
              "--files-from", options.filesFrom,
              "Also stamp the photos and folders FILE lists (\"-\": standard input), one a line, in that order, "
              "taken as PATH arguments are")
          ->type_name("FILE");
  stamp
      ->add_flag("-0,--null", options.nulSeparated,
                 "The entries of --files-from end in a NUL byte rather than a newline (as find -print0 writes them)")
      ->needs(filesFrom);
  stamp
      ->add_option("--base", options.base,
                   "With --out, the folder the entries of --files-from are placed from: an entry's output is at its "
                   "path below BASE (a relative entry is taken inside BASE); without it, entries must be relative "
                   "paths, taken from the current folder, and their outputs are at those paths")
      ->type_name("BASE")
      ->needs(out)
      ->needs(filesFrom);
  CLI::Option* shard =
      stamp
          ->add_option("--shard", options.shard,
                       "With --out, take only shard I of N (I from 0 to N-1): the photos whose place in the list of "
                       "all photos, sorted by the bytes of their path below --out, is I modulo N; N workers given the "
                       "same arguments share the work")
          ->type_name("I/N")
          // Without an output folder apart, a shard would take the copies or stamped photos of the
          // shards before it for photos of its own.
          ->needs(out);
  stamp
      ->add_option("--shard-count", options.shardCount,
                   "With --out, without --shard: take shard I of N, I from the variable JOB_COMPLETION_INDEX (as a "
                   "Kubernetes Indexed Job sets it)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1000000000u))
      ->excludes(shard)
      ->needs(out);
  stamp->add_option("-j,--jobs", options.jobs, "Photos processed in parallel (default: all cores)")
      ->check(CLI::Range(1u, 256u));
  stamp->add_flag("--strip-extras", options.stripExtras,
                  "Drop what follows the picture (motion-photo video, MPF images, gain map) and the MPF index");
  stamp->add_flag("--ignore-orientation", options.ignoreOrientation,
                  "Stamp the picture as stored, even when its EXIF orientation has viewers turn it");
  stamp->add_flag(
      "--keep-thumbnail", options.keepThumbnail,
      "Leave the copies of the picture a photo carries (EXIF and Photoshop thumbnails, MPF previews) unstamped");
  stamp->add_flag("--lossless", options.lossless,
                  "Re-encode only the 8x8 blocks the stamp touches and keep the rest of the picture as it is");
  stamp->add_flag("--saved", options.saved,
                  "Start from the stamp settings the wizard saved; the other options override them");
  stamp->add_flag("--json", options.json,
                  "Write one JSON object per photo to stdout as it is done, then a summary object (JSON Lines)");
  return stamp;
}

void NoteGivenOptions(const CLI::App& stamp, StampOptions& options) {
  for (const CLI::Option* option : stamp.get_options()) {
    if (option->count() > 0) options.given.insert(option->get_name());
  }
}

namespace {

// Loading stops when the stored "Save settings" is off; the command line wants the values anyway.
class AlwaysLoad : public StampSettingsTarget {
 public:
  bool Save() const override { return true; }
};

// The wizard's stored settings, as the wizard would show them after loading them; used whether
// or not the wizard itself restores them at its start, since the command line asked for them.
StampSettings SavedSettings() {
  Registry user = Registry::CurrentUser();
  bool exists = false;
  try {
    exists = user.KeyExists(kSettingsKey);
  } catch (const RegistryError& error) {
    throw CLI::ValidationError("--saved", error.what());  // a store that is no file, named
  }
  if (!exists) {
    throw CLI::ValidationError(
        "--saved", "no saved settings in " + UserHiveFile().string() + " (they are written when the wizard closes)");
  }
  AlwaysLoad target;
  try {
    LoadSettings(user, target);
  } catch (const RegistryError& error) {
    throw CLI::ValidationError("--saved", std::string(error.what()) + " in " + UserHiveFile().string());
  }
  return target.settings();
}

}  // namespace

StampSettings SettingsFrom(const StampOptions& options) {
  StampSettings settings = options.saved ? SavedSettings() : StampSettings{};
  // Without --saved every option counts, given or not: scripts keep their meaning whatever was
  // last ticked in the wizard.
  const auto use = [&](const char* name) { return !options.saved || options.given.count(name) > 0; };
  if (use("--text")) settings.Text = options.text;
  if (!options.font.empty()) {
    if (options.font.size() > 31) throw CLI::ValidationError("--font", "a face name has at most 31 bytes");
    settings.Font.SetFaceName(options.font);
  }
  if (use("--size")) {
    const std::optional<PictureLength> size = ParsePictureLength(options.size);
    constexpr int kLargestSize = 4096;
    const bool pixels = size && size->unit == PictureLength::Unit::Pixels;
    if (!size || size->value < 1 || (pixels && size->value > kLargestSize)) {
      throw CLI::ValidationError("--size", "'" + options.size + "' is not a character height in pixels (1 to " +
                                               std::to_string(kLargestSize) +
                                               ") or in percent of the picture's shorter side (1% to 100%)");
    }
    settings.SizePercent = pixels ? 0 : size->value;
    if (pixels) settings.Font.lfHeight = -size->value;
  }
  if (use("--bold")) settings.Font.lfWeight = options.bold ? 700 : 400;
  if (use("--italic")) settings.Font.lfItalic = options.italic;
  if (use("--underline")) settings.Font.lfUnderline = options.underline;
  if (use("--strikeout")) settings.Font.lfStrikeOut = options.strikeOut;
  if (use("--color")) settings.Font.Color = ParseColour(options.colour, "--color");
  if (use("--opacity")) settings.OpacText = options.opacity;
  if (use("--smooth")) settings.Smooth = options.smooth;
  if (use("--fields")) settings.FillFields = options.fields;
  if (IsSystemColourReference(settings.Font.Color) && !settings.Text.empty()) {
    throw CLI::ValidationError("--saved",
                               "the saved font's colour is a system colour, which draws no text: give --color");
  }

  if (!use("--position")) {
    // as saved
  } else if (const auto place = std::find_if(std::begin(kPlaceNames), std::end(kPlaceNames),
                                             [&](const auto& name) { return name.first == options.position; });
             place != std::end(kPlaceNames)) {
    settings.Pos = place->second;
  } else {
    const std::size_t comma = options.position.find(',');
    if (comma == std::string::npos) {
      throw CLI::ValidationError("--position",
                                 "'" + options.position + "' is not tl, tc, tr, ml, mc, mr, bl, bc, br or LEFT,TOP");
    }
    settings.Pos = StampPosition::Custom;
    settings.CustomLeft = ParsePercent(options.position.substr(0, comma), "--position");
    settings.CustomTop = ParsePercent(options.position.substr(comma + 1), "--position");
    settings.PosLR = static_cast<std::int16_t>(settings.CustomLeft);
    settings.PosUD = static_cast<std::int16_t>(100 - settings.CustomTop);
  }
  if (use("--margin")) settings.Margin = ParseMargin(options.margin);
  if (settings.Pos == StampPosition::Custom && settings.Margin.value != 0 && use("--margin")) {
    // The user put the corner at LEFT,TOP; a margin that moved it, or was dropped without a
    // word, would surprise either way.
    throw CLI::ValidationError("--margin", std::string("a margin keeps the text from the edges at tl..br; it does not "
                                                       "move a LEFT,TOP position") +
                                               (use("--position") ? "" : " (the saved position is LEFT,TOP)"));
  }
  if (use("--box") && !options.box.empty()) {
    settings.Back = 1;
    std::tie(settings.BackCol, settings.OpacBack) = ParseColourWithOpacity(options.box, "--box", 100);
  }
  if (use("--outline")) {
    const std::optional<TextOutline> outline = ParseOutline(options.outline);
    if (!outline) {
      throw CLI::ValidationError("--outline", "'" + options.outline +
                                                  "' is not an outline written RRGGBB[@N][:W], N 0 to 100, W 1 to " +
                                                  std::to_string(kLargestEffectLength));
    }
    settings.Outline = *outline;
  }
  if (use("--shadow")) {
    const std::optional<TextShadow> shadow = ParseShadow(options.shadow);
    if (!shadow) {
      throw CLI::ValidationError("--shadow", "'" + options.shadow +
                                                 "' is not a shadow written RRGGBB[@N][:DX,DY[,BLUR]], N 0 to 100, "
                                                 "DX and DY -" +
                                                 std::to_string(kLargestEffectLength) + " to " +
                                                 std::to_string(kLargestEffectLength) + ", BLUR 0 to " +
                                                 std::to_string(kLargestEffectLength));
    }
    settings.Shadow = *shadow;
  }
  if (use("--border") && !options.border.empty()) {
    settings.Bor = 1;
    int bandOpacity = 0;
    std::tie(settings.BorCol, bandOpacity) = ParseColourWithOpacity(options.border, "--border", 0);
    settings.OpacBor = 100 - bandOpacity;  // the wizard's slider runs the other way
  }
  if (use("--logo")) std::tie(settings.Logo, settings.OpacLogo) = ParseLogo(options.logo);
  if (use("--logo-size")) {
    const std::optional<PictureLength> size =
        options.logoSize.empty() ? PictureLength{} : ParsePictureLength(options.logoSize);
    if (!size || (!options.logoSize.empty() && size->value < 1)) {
      throw CLI::ValidationError("--logo-size", "'" + options.logoSize + "' is not a height in pixels (1 to " +
                                                    std::to_string(kLargestPictureSide) +
                                                    ") or in percent of the picture's shorter side (1% to 100%)");
    }
    settings.LogoSize = *size;
  }
  if (!settings.Logo.empty()) {
    try {
      LoadLogo(settings.Logo);  // kept for the photos: read once, before any of them is touched
    } catch (const LogoError& error) {
      throw CLI::ValidationError(use("--logo") ? "--logo" : "--saved", error.what());
    }
  }
  if (settings.Pos != StampPosition::Custom) settings.CustomLeft = settings.CustomTop = 0;
  if (settings.Text.empty() && settings.Back == 0 && settings.Bor == 0 && settings.Logo.empty()) {
    // Re-encoding photos with nothing drawn would only cost them quality.
    throw CLI::ValidationError("nothing to stamp: give --text, --logo, --box or --border");
  }
  if (!options.out.empty()) {
    // The outputs go beneath --out, and --copy only puts its prefix in front of their names.
    settings.Copy = false;
    if (options.copyPrefix.find('/') != std::string::npos) {
      throw CLI::ValidationError("--copy", "a prefix goes in front of each output's file name, and holds no \"/\"");
    }
  } else if (options.copy) {
    settings.Copy = true;
    settings.Append = options.copyPrefix;
  }
  try {
    CheckCopyName(settings);  // a saved Copy with an empty name too
  } catch (const CopyNameError& error) {
    throw CLI::ValidationError(options.copy ? "--copy" : "--saved", error.what());
  }
  if (use("--strip-extras")) settings.StripExtras = options.stripExtras;
  if (use("--ignore-orientation")) settings.IgnoreOrientation = options.ignoreOrientation;
  if (use("--keep-thumbnail")) settings.KeepThumbnail = options.keepThumbnail;
  if (use("--lossless")) settings.Lossless = options.lossless;
  return settings;
}

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted = true;
  // A second interrupt ends the program at once.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A message that ends the run before it starts. Like every line the command writes, it shows a
// name's control characters as dots: a terminal would take them for commands.
void SayError(const std::string& message) { std::fprintf(stderr, "%s\n", PrintableUtf8(message).c_str()); }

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

// What became of one photo.
enum class PhotoStatus { Stamped, Skipped, Exists, Failed };

const char* StatusName(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::Stamped: return "stamped";
    case PhotoStatus::Skipped: return "skipped";
    case PhotoStatus::Exists: return "exists";
    case PhotoStatus::Failed: return "failed";
  }
  return "failed";
}

// Why a photo was left as it is.
enum class SkipReason { NotJpeg, NothingToStamp, NamedAsCopy };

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

std::string SkipText(const PhotoOutcome& outcome) {
  switch (outcome.skipped) {
    case SkipReason::NotJpeg: return "not a JPEG";
    case SkipReason::NothingToStamp: return "nothing to stamp";
    case SkipReason::NamedAsCopy: return "named as the copy of " + outcome.copyOf;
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

std::uint64_t SizeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The counts of a run, as the summary says them.
struct Tally {
  std::atomic<std::size_t> stamped{0}, skipped{0}, exists{0}, failed{0};
  std::atomic<std::size_t> empty{0};   // JPEGs skipped because their fields filled the text with nothing
  std::atomic<std::size_t> copies{0};  // photos named as the copy of another photo of the run
  std::size_t Done() const { return stamped + skipped + empty + copies + exists + failed; }
};

// Everything the command says: the progress, each photo's outcome and the summary on stderr (a
// progress bar on a terminal, a line per photo otherwise, the failures always), and with --json
// one JSON object per photo and a summary object on stdout, and nothing else there.
class Reporter {
 public:
  Reporter(std::size_t total, bool json) : total_(total), terminal_(::isatty(STDERR_FILENO) == 1), json_(json) {}

  void Note(const std::string& line) {
    const std::string shown = PrintableUtf8(line);
    std::lock_guard lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "%s\n", shown.c_str());
    DrawBar();
  }

  void Done(const std::string& path, const PhotoOutcome& outcome) {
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
      line = PhotoRecord(path, outcome.output,
                         {{"status", StatusName(outcome.status)},
                          {"error", nullptr},
                          {"notes", NoteTexts(JsonNotes(outcome))},
                          {"noteKinds", NoteKinds(JsonNotes(outcome))},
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
  void Failed(const std::string& path, const char* reason, std::uint64_t bytesIn, std::int64_t milliseconds) noexcept {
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
  void Unfound(const std::string& path, const std::string& reason, bool counted) {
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
  void Summary(const Tally& tally, std::size_t photos, std::int64_t milliseconds) {
    std::lock_guard lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "%zu stamped, %zu skipped (not a JPEG), %zu failed", tally.stamped.load(),
                 tally.skipped.load(), tally.failed.load());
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
                           {"interrupted", interrupted.load()},
                           {"milliseconds", milliseconds}}}}
                        .dump());
    }
  }

 private:
  static std::string FailureRecord(const std::string& path, const char* reason, std::uint64_t bytesIn,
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
  static json NoteTexts(const std::vector<PhotoNote>& notes) {
    std::vector<std::string> texts;
    for (const PhotoNote& note : notes) texts.push_back(NoteText(note));
    return Utf8List(texts);
  }
  // Beside each note's text, its kind's stable name for scripts to match on.
  static json NoteKinds(const std::vector<PhotoNote>& notes) {
    json kinds = json::array();
    for (const PhotoNote& note : notes) kinds.push_back(std::string(NoteKindName(note.kind)));
    return kinds;
  }
  static json Utf8List(const std::vector<std::string>& texts) {
    json list = json::array();
    for (const std::string& text : texts) list.push_back(ToUtf8(text));
    return list;
  }
  // A line at a time, flushed: whoever reads the stream sees each photo as it is done, and a
  // run that is killed leaves whole lines.
  static void WriteJsonLine(const std::string& line) {
    if (line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void ClearBar() {
    if (terminal_ && barShown_) std::fprintf(stderr, "\r\033[K");
    barShown_ = false;
  }
  void DrawBar() {
    if (!terminal_ || total_ == 0) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = kWidth * done_ / total_;
    char bar[kWidth + 1] = {};
    for (std::size_t cell = 0; cell < kWidth; ++cell) bar[cell] = cell < filled ? '#' : '.';
    std::fprintf(stderr, "[%s] %zu/%zu photos", bar, done_, total_);
    std::fflush(stderr);
    barShown_ = true;
  }

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool terminal_;
  bool json_;
  bool barShown_ = false;
};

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
    Reporter(photos, options.json).Summary(tally, photos + unfound, MillisecondsSince(runStart));
    return 130;
  };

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
  std::vector<PhotoSource> sources;
  for (const std::string& path : options.paths) sources.push_back({path, std::nullopt});
  if (!options.filesFrom.empty()) {
    std::vector<std::string> entries;
    try {
      entries = ReadFileList(options.filesFrom, options.nulSeparated ? '\0' : '\n');
    } catch (const PlanError& error) {
      if (interrupted) return endUnstarted(0);
      SayError(error.what());
      return 2;
    }
    if (interrupted) return endUnstarted(0);
    for (const std::string& entry : entries) {
      try {
        sources.push_back(options.out.empty() ? PhotoSource{entry, std::nullopt} : PlaceListEntry(entry, options.base));
      } catch (const EntryError& error) {
        unfoundPath(error.entry(), error.reason());
      }
    }
  } else if (options.paths.empty()) {
    std::fprintf(stderr, "nothing to stamp: give photos or folders, or --files-from\n");
    return 2;
  }
  std::vector<PlannedPhoto> photos = CollectPhotos(sources, options.out, options.copyPrefix, collecting, unfoundPath);
  if (interrupted) return endUnstarted(photos.size());
  if (settings.Copy) {
    // Judged on the photos as listed, before any copy is written.
    std::vector<std::string> paths;
    for (const PlannedPhoto& photo : photos) paths.push_back(photo.path);
    const RunPhotos run(paths);
    for (PlannedPhoto& photo : photos) photo.copy = run.CheckCopy(photo.path, settings.Append);
  }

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
    return 2;
  } catch (const FileError& error) {
    SayError(std::string("cannot stamp: ") + error.what());
    return 1;
  }

  // Temporary files a killed run left where this one writes go first; a running one's stay.
  // With --out nothing outside the output folder is touched, the photos' folders included.
  LeftoverSweeper sweeper;
  for (const PlannedPhoto& photo : photos) {
    for (const fs::path& leftover :
         output ? sweeper.SweepOutputFolderOf(*output, photo.relative) : sweeper.SweepFolderOf(photo.path)) {
      collecting.Note(leftover.string() + ": removed, left by an interrupted run");
    }
  }

  // fontconfig's first start must not be raced by the workers (it crashes when memory is
  // short), and one font serves every photo: match it once, before they start. A face the
  // system lacks is said then, once for the run, rather than with every photo drawn without it.
  try {
    PrepareFont(settings.Font);
    const std::optional<FaceSubstitute> substitute =
        settings.Text.empty() ? std::nullopt : ChosenFaceSubstitute(settings.Font);
    if (substitute) collecting.Note("no font named " + substitute->asked + "; using " + substitute->used);
  } catch (const std::exception& error) {
    SayError(std::string("cannot stamp: ") + error.what());
    return 1;
  }

  const ExistingTarget existing = options.overwrite ? ExistingTarget::Replace : ExistingTarget::Keep;
  Reporter reporter(photos.size(), options.json);
  Tally tally;
  tally.failed = unfound;
  std::atomic<std::size_t> next{0};
  // A photo whose output exists (found before the run, or appearing while it was stamped by
  // another worker of the same shard list) is left, and said to be there.
  const auto process = [&](const PlannedPhoto& photo) {
    switch (photo.copy.conflict) {
      case CopyConflict::None: break;
      case CopyConflict::NamedAsCopy: {
        PhotoOutcome outcome;
        outcome.status = PhotoStatus::Skipped;
        outcome.skipped = SkipReason::NamedAsCopy;
        outcome.copyOf = photo.copy.other;
        return outcome;
      }
      case CopyConflict::CopyWouldReplace: {
        // The copy's name is taken by a photo of the run: an earlier run's copy, or the user's own
        // photo. Either is left as it is, as an output that exists is, so a run made again
        // stamps nothing twice and ends as well as the first.
        PhotoOutcome outcome;
        outcome.status = PhotoStatus::Exists;
        outcome.output = photo.copy.other;
        outcome.notes.push_back({NoteKind::CopyWouldReplace});
        return outcome;
      }
    }
    if (!output) return StampOne(photo.path, settings, nullptr);
    try {
      if (photo.outputExists && !options.overwrite) throw OutputExistsError(output->path() / photo.relative);
      const OutputDestination destination{*output, photo.relative, existing};
      return StampOne(photo.path, settings, &destination);
    } catch (const OutputExistsError&) {
      PhotoOutcome outcome;
      outcome.status = PhotoStatus::Exists;
      outcome.output = (output->path() / photo.relative).string();
      return outcome;
    }
  };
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
      } catch (const std::exception& error) {
        ++tally.failed;
        reporter.Failed(photo.path, error.what(), bytesIn, MillisecondsSince(start));
      }
    }
  };
  const unsigned jobs = std::max(1u, options.jobs ? options.jobs : std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 1; i < std::min<std::size_t>(jobs, photos.size()); ++i) workers.emplace_back(work);
  } catch (const std::exception&) {
    // No room for another thread (a memory limit): the workers that started do the run.
  }
  work();
  for (std::thread& worker : workers) worker.join();

  reporter.Summary(tally, photos.size() + unfound, MillisecondsSince(runStart));
  if (interrupted) return 130;
  return tally.failed > 0 ? 1 : 0;
}

}  // namespace marquelle::cli
