#include "platform/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace marquelle {

namespace {

std::filesystem::path Home() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::filesystem::path BaseFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  return Home() / underHome;
}

}  // namespace

std::filesystem::path XdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path XdgDataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace marquelle
