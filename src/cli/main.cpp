// marquelle-cli: stamping photos from scripts, without the wizard.

#include <iostream>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "platform/text_encoding.h"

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
    // A usage error may quote what was given (a file name): its control characters are shown as
    // dots, as on every other line, so that no terminal takes them for commands.
    std::ostringstream said;
    const int status = commandLine.app.exit(error, std::cout, said);
    std::istringstream lines(said.str());
    for (std::string line; std::getline(lines, line);) std::cerr << marquelle::PrintableUtf8(line) << "\n";
    return status == 0 ? 0 : 2;
  }
  return 0;
}
