/*
 * Works out the user's base folders from the environment, with fallbacks for what is unset or
 * unusable. A single folder comes from BaseFolder, which asks Home only when the variable holds no
 * absolute path; a list comes from FolderList, which filters the entries ListVariable splits off.
 * Nothing is cached, so each call sees the environment as it is then.
 */
#include "platform/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/ascii.h"

namespace marquelle {

namespace {

std::filesystem::path Home() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // The entry belongs to the C library and a later call may overwrite it; the returned path holds
  // its own copy.
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::filesystem::path BaseFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  return Home() / underHome;
}

// The entries of a colon-separated variable that are not empty.
std::vector<std::string> ListVariable(const char* variable) {
  std::vector<std::string> entries;
  std::string_view rest;
  if (const char* value = std::getenv(variable)) rest = value;
  while (!rest.empty()) {
    // Without a further colon find gives npos, which min turns into the rest's length, so the last
    // entry is taken whole.
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (colon > 0) entries.emplace_back(rest.substr(0, colon));
    // The bound matters after the last entry, where colon + 1 would pass the end. "a::b" yields
    // "a" and "b".
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return entries;
}

// The absolute entries of a folder list (relative ones are ignored, as the rules ask), or the
// fallback when it has none.
std::vector<std::filesystem::path> FolderList(const char* variable,
                                              const std::vector<std::filesystem::path>& fallback) {
  std::vector<std::filesystem::path> folders;
  for (const std::string& entry : ListVariable(variable)) {
    if (entry.front() == '/') folders.emplace_back(entry);
  }
  return folders.empty() ? fallback : folders;
}

}  // namespace

std::filesystem::path XdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path XdgDataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

XdgFolders CurrentXdgFolders() {
  XdgFolders folders{XdgConfigHome(),
                     FolderList("XDG_CONFIG_DIRS", {"/etc/xdg"}),
                     XdgDataHome(),
                     FolderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}),
                     {}};
  for (const std::string& desktop : ListVariable("XDG_CURRENT_DESKTOP"))
    folders.desktops.push_back(LowerAscii(desktop));
  return folders;
}

}  // namespace marquelle
