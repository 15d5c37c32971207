#include "settings/shell_menu.h"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>

#include "platform/files.h"
#include "platform/xdg.h"

extern char** environ;

namespace marquelle {

namespace {

const std::string kJpegKey = ".jpg";

// The file class ".jpg" names, or nothing when the key cannot be opened with full access.
std::optional<std::string> JpegFileClass(Registry& classes, bool seed) {
  if (!classes.OpenKey(kJpegKey, false)) {
    // A fresh hive has no ".jpg" key; the verb needs one to hang on.
    if (!seed || !classes.OpenKey(kJpegKey, true)) return std::nullopt;
    try {
      classes.WriteString("", kJpegFileClass);
    } catch (const RegistryError&) {
      classes.CloseKey();
      return std::nullopt;
    }
  }
  std::string fileClass;
  try {
    fileClass = classes.ReadString("");
  } catch (const RegistryError&) {
    // a default value of another type names no class
  }
  classes.CloseKey();
  return fileClass;
}

// Tells the desktop about a changed applications folder, where the tool for it exists.
void RefreshDesktopDatabase(const std::filesystem::path& folder) {
  const std::string tool = "update-desktop-database";
  const std::string quiet = "-q";
  const std::string where = folder.string();
  char* arguments[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(quiet.c_str()),
                       const_cast<char*>(where.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, tool.c_str(), nullptr, nullptr, arguments, environ) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// A string value of a desktop entry, escaped so that it reads back as these exact bytes.
std::string DesktopEntryString(const std::string& text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string DesktopEntry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Marquelle...\n"
         "Comment=Stamp a line of text into this photo\n"
         "Exec=" +
         DesktopEntryExec(program) +
         "\n"
         // Once the program is uninstalled the entry stays in the user's folder; with TryExec
         // file managers stop offering a verb that could not start.
         "TryExec=" +
         DesktopEntryString(program) +
         "\n"
         "Icon=marquelle\n"
         "MimeType=image/jpeg;\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

void WriteDesktopEntry(const ShellMenuPlaces& places) {
  std::filesystem::create_directories(places.applications);
  ReplacementFile file(places.applications / kVerbDesktopFile);
  const std::string entry = DesktopEntry(places.program);
  file.Write({reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
  file.Commit();
}

}  // namespace

ShellMenuPlaces UserShellMenuPlaces() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return {Registry::ClassesRoot(), XdgDataHome() / "applications", program.string()};
}

std::string VerbCommand(const std::string& program) { return "\"" + program + "\" \"%1\""; }

std::string DesktopEntryExec(const std::string& program) {
  // Quoted as an argument, then escaped as a string value: the file holds both layers.
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return DesktopEntryString(quoted) + " %f";
}

bool SetShellMenu(bool on, ShellMenuPlaces& places) {
  if (!on) {
    // The desktop entry goes first and in every case: with the hive missing, set aside as
    // damaged or unreadable, file managers would go on offering a verb that is off.
    std::error_code ignored;
    if (std::filesystem::remove(places.applications / kVerbDesktopFile, ignored)) {
      RefreshDesktopDatabase(places.applications);
    }
  }
  const std::optional<std::string> fileClass = JpegFileClass(places.classes, on);
  if (!fileClass) return true;
  if (on) {
    if (!places.classes.OpenKey(*fileClass + "\\shell\\" + kVerbName + "\\command", true)) return true;
    try {
      places.classes.WriteString("", VerbCommand(places.program));
      WriteDesktopEntry(places);
    } catch (const std::exception&) {
      places.classes.CloseKey();
      return false;
    }
    places.classes.CloseKey();
    RefreshDesktopDatabase(places.applications);
    return true;
  }
  if (places.classes.OpenKey(*fileClass + "\\shell\\", false)) {
    places.classes.DeleteKey(kVerbName);
    places.classes.CloseKey();
  }
  return true;
}

bool ShellMenuExists(ShellMenuPlaces& places) {
  const std::optional<std::string> fileClass = JpegFileClass(places.classes, false);
  if (!fileClass) return false;
  const bool exists = places.classes.OpenKey(*fileClass + "\\shell\\" + kVerbName, false);
  places.classes.CloseKey();
  return exists;
}

}  // namespace marquelle
