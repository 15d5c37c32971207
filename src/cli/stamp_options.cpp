#include "cli/stamp_options.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/integer_text.h"
#include "settings/settings_schema.h"
#include "settings/settings_store.h"
#include "stamp/logo.h"

namespace marquelle::cli {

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

namespace {

// The on/off flags of the stored values of one "More…" dialog, in the schema's order.
void AddSwitches(CLI::App* stamp, StampOptions& options, SettingPlace place) {
  for (const SettingRow& row : SettingsSchema()) {
    if (row.flag != nullptr && row.place == place) stamp->add_flag(row.flag, options.switches[row.name], row.help);
  }
}

// What to stamp and how the stamp looks.
void AddStampLookOptions(CLI::App* stamp, StampOptions& options) {
  stamp->add_option("paths", options.paths, "Photos, or folders searched for .jpg, .jpeg and .jpe photos");
  stamp->add_option("-t,--text", options.text, "Stamp text");
  stamp->add_option("-f,--font", options.font, "Font face (default: MS Sans Serif, or the system's sans face)");
  stamp->add_option("-s,--size", options.size,
                    "Character height: N pixels, or N% of the picture's shorter side as it is shown (default 11)");
  stamp->add_flag("--bold", options.bold, "Bold text");
  stamp->add_flag("--italic", options.italic, "Italic text");
  stamp->add_flag("--underline", options.underline, "Underlined text");
  stamp->add_flag("--strikeout", options.strikeOut, "Struck-out text");
  AddSwitches(stamp, options, SettingPlace::TextMore);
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
}

// Where the stamped photos go, and which photos a run takes.
void AddStampOutputOptions(CLI::App* stamp, StampOptions& options) {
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
}

// How the run goes: its workers, what a stamp keeps, the saved settings and the report.
void AddStampRunOptions(CLI::App* stamp, StampOptions& options) {
  stamp->add_option("-j,--jobs", options.jobs, "Photos processed in parallel (default: all cores)")
      ->check(CLI::Range(1u, 256u));
  AddSwitches(stamp, options, SettingPlace::OptionsMore);
  stamp->add_flag("--saved", options.saved,
                  "Start from the stamp settings the wizard saved; the other options override them");
  stamp->add_flag("--json", options.json,
                  "Write one JSON object per photo to stdout as it is done, then a summary object (JSON Lines)");
}

}  // namespace

CLI::App* AddStampCommand(CLI::App& app, StampOptions& options) {
  CLI::App* stamp = app.add_subcommand("stamp", "Stamp photos, in place or as new copies beside them");
  // In the order --help lists them.
  AddStampLookOptions(stamp, options);
  AddStampOutputOptions(stamp, options);
  AddStampRunOptions(stamp, options);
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

namespace {

// Whether an option counts: with --saved only the options given override what was saved; without
// it every option counts, given or not, so that scripts keep their meaning whatever was last
// ticked in the wizard.
class Given {
 public:
  explicit Given(const StampOptions& options) : options_(options) {}
  bool operator()(const char* name) const { return !options_.saved || options_.given.count(name) > 0; }

 private:
  const StampOptions& options_;
};

// The text, its font, size, colour, opacity and edges.
void ApplyTextOptions(const StampOptions& options, const Given& use, StampSettings& settings) {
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
  if (IsSystemColourReference(settings.Font.Color) && !settings.Text.empty()) {
    throw CLI::ValidationError("--saved",
                               "the saved font's colour is a system colour, which draws no text: give --color");
  }
}

// The place: one of the nine, or LEFT,TOP in percent; and the margin from the edges.
void ApplyPlaceOptions(const StampOptions& options, const Given& use, StampSettings& settings) {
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
}

// The box, the outline, the shadow and the border.
void ApplyEffectOptions(const StampOptions& options, const Given& use, StampSettings& settings) {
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
}

// The logo and its height; the logo is read once, before any photo is touched.
void ApplyLogoOptions(const StampOptions& options, const Given& use, StampSettings& settings) {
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
}

// Where the stamped photos go: beneath --out, or beside the photos as --copy names them.
void ApplyOutputOptions(const StampOptions& options, StampSettings& settings) {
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
}

// The on/off flags the schema gives: each as given, or with --saved as saved unless given.
void ApplySwitches(const StampOptions& options, const Given& use, StoredSettings& settings) {
  for (const SettingRow& row : SettingsSchema()) {
    if (row.flag == nullptr || !use(row.flag)) continue;
    const auto given = options.switches.find(row.name);
    PutValue(settings, row, given != options.switches.end() && given->second ? 1 : 0);
  }
}

}  // namespace

StampSettings SettingsFrom(const StampOptions& options) {
  StoredSettings settings;
  if (options.saved) static_cast<StampSettings&>(settings) = SavedSettings();
  const Given use(options);
  ApplyTextOptions(options, use, settings);
  ApplyPlaceOptions(options, use, settings);
  ApplyEffectOptions(options, use, settings);
  ApplyLogoOptions(options, use, settings);
  if (settings.Pos != StampPosition::Custom) settings.CustomLeft = settings.CustomTop = 0;
  if (settings.Text.empty() && settings.Back == 0 && settings.Bor == 0 && settings.Logo.empty()) {
    // Re-encoding photos with nothing drawn would only cost them quality.
    throw CLI::ValidationError("nothing to stamp: give --text, --logo, --box or --border");
  }
  ApplyOutputOptions(options, settings);
  ApplySwitches(options, use, settings);
  return settings;
}

}  // namespace marquelle::cli
