#pragma once

// The user's base folders, as the freedesktop base-directory rules define them.

#include <filesystem>
#include <string>
#include <vector>

namespace marquelle {

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not absolute.
std::filesystem::path XdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share likewise.
std::filesystem::path XdgDataHome();

// Every base folder the desktop looks in for programs and for which of them opens a type of
// file, each list highest precedence first.
struct XdgFolders {
  std::filesystem::path configHome;
  std::vector<std::filesystem::path> configDirs;  // $XDG_CONFIG_DIRS, or /etc/xdg
  std::filesystem::path dataHome;
  std::vector<std::filesystem::path> dataDirs;  // $XDG_DATA_DIRS, or /usr/local/share and /usr/share
  std::vector<std::string> desktops;            // the names in $XDG_CURRENT_DESKTOP, lower-cased
};
XdgFolders CurrentXdgFolders();

}  // namespace marquelle
