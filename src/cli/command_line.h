#pragma once

// marquelle-cli's whole command line: the parser and the options it fills. Built in one place so
// that the program and the check of its documentation walk the very same options.

#include <CLI/CLI.hpp>

#include "cli/info_command.h"
#include "cli/stamp_command.h"

namespace marquelle::cli {

struct CommandLine {
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App app;
  StampOptions stampOptions;
  InfoOptions infoOptions;
  CLI::App* stamp = nullptr;
  CLI::App* info = nullptr;
};

}  // namespace marquelle::cli
