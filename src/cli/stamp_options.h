#pragma once

// The options of `marquelle-cli stamp` and the settings they stand for.

#include <CLI/CLI.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stamp/stamp_settings.h"

namespace marquelle::cli {

// What the command line says, before it becomes StampSettings.
struct StampOptions {
  std::vector<std::string> paths;
  std::string text;
  std::string font;
  std::string size = "11";  // N pixels or N% of the shorter side
  bool bold = false, italic = false, underline = false, strikeOut = false;
  std::string colour = "000000";
  int opacity = 100;
  std::string position = "br";
  std::string margin = "0";  // N pixels or N% of the shorter side
  std::string box;           // RRGGBB[@N], empty for none
  std::string border;        // RRGGBB[@N], empty for none
  std::string outline;       // RRGGBB[@N][:W], empty for none
  std::string shadow;        // RRGGBB[@N][:DX,DY[,BLUR]], empty for none
  std::string logo;          // FILE[@N], empty for none
  std::string logoSize;      // N pixels or N% of the shorter side; empty: as tall as the text
  std::string copyPrefix;
  bool copy = false;
  unsigned jobs = 0;   // 0: one per core
  bool saved = false;  // start from the settings the wizard saved
  // The on/off flags the settings schema gives (--smooth, --lossless…), by their stored value's
  // name: true when given.
  std::map<std::string, bool> switches;
  bool json = false;            // one JSON object per photo on stdout, and a summary
  std::string out;              // the folder that receives the stamped photos; empty: beside or in place
  bool overwrite = false;       // with `out`: replace outputs that exist
  std::string filesFrom;        // a file listing photos and folders, "-" for stdin
  bool nulSeparated = false;    // the list's entries end in NUL bytes rather than newlines
  std::string base;             // with `out`: the folder the list's entries are placed from
  std::string shard;            // "I/N": take the I-th of N shards of the photos
  unsigned shardCount = 0;      // N, with I from JOB_COMPLETION_INDEX; 0: not given
  std::set<std::string> given;  // the long names of the options on the command line
};

// Adds the subcommand and its options to `app`; the options are written into `options`.
CLI::App* AddStampCommand(CLI::App& app, StampOptions& options);

// Records which options the command line gave, for --saved to know what to override.
void NoteGivenOptions(const CLI::App& stamp, StampOptions& options);

// The settings the options stand for: the defaults, or with --saved the settings the wizard
// saved, with every option given overriding them. Raises CLI::ValidationError for a value out of
// range, for missing saved settings, and for a stamp that would draw nothing.
StampSettings SettingsFrom(const StampOptions& options);

// "RRGGBB" (or "#RRGGBB") as a COLORREF; raises CLI::ValidationError.
ColorRef ParseColour(const std::string& text, const std::string& option);

}  // namespace marquelle::cli
