// marquelle-cli: stamping photos from scripts, without the wizard.

#include "cli/command_line.h"

int main(int argc, char** argv) {
  marquelle::cli::CommandLine commandLine;
  try {
    commandLine.app.parse(argc, argv);
    if (commandLine.stamp->parsed()) {
      marquelle::cli::NoteGivenOptions(*commandLine.stamp, commandLine.stampOptions);
      const marquelle::StampSettings settings = marquelle::cli::SettingsFrom(commandLine.stampOptions);
      return marquelle::cli::RunStamp(commandLine.stampOptions, settings);
    }
    if (commandLine.info->parsed()) return marquelle::cli::RunInfo(commandLine.infoOptions);
  } catch (const CLI::ParseError& error) {
    const int status = commandLine.app.exit(error);
    return status == 0 ? 0 : 2;
  }
  return 0;
}
