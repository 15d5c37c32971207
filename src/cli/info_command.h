#pragma once

// `marquelle-cli info`: what the metadata reader finds in photos.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace marquelle::cli {

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
  bool unknown = false;                     // --unknown: also the tags no table names
  std::optional<std::string> templateText;  // --template: print the text each photo would get
};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);

// Lists every file on stdout; returns 0 when every file was read, 1 when one does not exist,
// cannot be opened or is a folder.
int RunInfo(const InfoOptions& options);

}  // namespace marquelle::cli
