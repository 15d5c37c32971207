// marquelle-cli: stamping photos from scripts, without the wizard.

#include <CLI/CLI.hpp>

#include "cli/stamp_command.h"

int main(int argc, char** argv) {
  CLI::App app("Stamps a line of text into JPEG photos, keeping their metadata.", "marquelle-cli");
  app.require_subcommand(1);
  marquelle::cli::StampOptions stampOptions;
  CLI::App* stamp = marquelle::cli::AddStampCommand(app, stampOptions);
  try {
    app.parse(argc, argv);
    if (stamp->parsed()) {
      const marquelle::StampSettings settings = marquelle::cli::SettingsFrom(stampOptions);
      return marquelle::cli::RunStamp(stampOptions, settings);
    }
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  return 0;
}
