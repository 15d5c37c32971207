#pragma once

// The user's base folders, as the freedesktop base-directory rules define them.

#include <filesystem>

namespace marquelle {

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not absolute.
std::filesystem::path XdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share likewise.
std::filesystem::path XdgDataHome();

}  // namespace marquelle
