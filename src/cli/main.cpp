// marquelle-cli: stamping photos from scripts, without the wizard.

#include <CLI/CLI.hpp>

#include "cli/info_command.h"
#include "cli/stamp_command.h"
#include "version.h"

int main(int argc, char** argv) {
  CLI::App app("Stamps a line of text into JPEG photos, keeping their metadata.", "marquelle-cli");
  app.set_version_flag("--version", std::string("marquelle-cli ") + marquelle::kVersion, "Print the version and exit");
  app.require_subcommand(1);
  marquelle::cli::StampOptions stampOptions;
  CLI::App* stamp = marquelle::cli::AddStampCommand(app, stampOptions);
  marquelle::cli::InfoOptions infoOptions;
  CLI::App* info = marquelle::cli::AddInfoCommand(app, infoOptions);
  try {
    app.parse(argc, argv);
    if (stamp->parsed()) {
      marquelle::cli::NoteGivenOptions(*stamp, stampOptions);
      const marquelle::StampSettings settings = marquelle::cli::SettingsFrom(stampOptions);
      return marquelle::cli::RunStamp(stampOptions, settings);
    }
    if (info->parsed()) return marquelle::cli::RunInfo(infoOptions);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  return 0;
}
