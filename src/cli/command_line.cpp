/*
 * Binds the parser to the option structs held in the same object, and requires exactly one
 * subcommand, stamp or info, on each run.
 */
#include "cli/command_line.h"

#include <string>

#include "version.h"

namespace marquelle::cli {

CommandLine::CommandLine() : app("Stamps a line of text into JPEG photos, keeping their metadata.", "marquelle-cli") {
  app.set_version_flag("--version", std::string("marquelle-cli ") + kVersion, "Print the version and exit");
  app.require_subcommand(1);
  stamp = AddStampCommand(app, stampOptions);
  info = AddInfoCommand(app, infoOptions);
}

}  // namespace marquelle::cli
