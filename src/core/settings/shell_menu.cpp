#include "settings/shell_menu.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ascii.h"
#include "platform/files.h"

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

// ---------------------------------------------------------------------------------------------
// Which program opens a JPEG photo, as the freedesktop rules for MIME associations have the
// desktop look it up (and as GIO, the file managers' library, reads them).
//
// The desktop prefers the programs of the user's applications folder to the system's, so an
// entry for photos there becomes their opener wherever no default was chosen. Before the verb's
// entry is written, the program that opens photos now is therefore made the user's default, and
// the verb's key notes it, so that removing the verb takes back that default and nothing the
// user chose.

namespace fs = std::filesystem;

const std::string kDefaultsGroup = "Default Applications";
const std::string kAddedGroup = "Added Associations";
const std::string kRemovedGroup = "Removed Associations";
// The value beside the verb naming the default that adding the verb wrote for the user.
const std::string kKeptOpenerValue = "KeptOpener";

// A text file in the desktop's key-file layout, kept line by line, so that a change leaves every
// other line as it was.
struct KeyFileLines {
  std::vector<std::string> lines;
  bool finalNewline = false;
};

// The pieces of a text between separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    if (end == text.size()) return pieces;
    start = end + 1;
  }
}

KeyFileLines ReadKeyFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  KeyFileLines keyFile;
  if (text.empty()) return keyFile;
  keyFile.finalNewline = text.back() == '\n';
  for (const std::string_view line :
       Split(std::string_view(text).substr(0, text.size() - (keyFile.finalNewline ? 1 : 0)), '\n')) {
    keyFile.lines.emplace_back(line);
  }
  return keyFile;
}

void WriteKeyFile(const fs::path& file, const KeyFileLines& keyFile) {
  std::string text;
  for (std::size_t index = 0; index < keyFile.lines.size(); ++index) {
    text += keyFile.lines[index];
    if (index + 1 < keyFile.lines.size() || keyFile.finalNewline) text += '\n';
  }
  fs::create_directories(file.parent_path());
  ReplacementFile replacement(file);
  replacement.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  replacement.Commit();
}

// The name of a group's header line ("[name]"), or nothing for another line.
std::optional<std::string_view> GroupName(std::string_view line) {
  line = TrimStart(line, kLineBlanks);
  const std::size_t close = line.find(']');
  if (line.empty() || line.front() != '[' || close == std::string_view::npos) return std::nullopt;
  return line.substr(1, close - 1);
}

// Where a key's value starts in its line ("key = value"), or nothing when the line sets another key.
std::optional<std::size_t> ValueStart(std::string_view line, std::string_view key) {
  const std::size_t start = line.find_first_not_of(kLineBlanks);
  const std::size_t equals = line.find('=');
  if (start == std::string_view::npos || line[start] == '#' || equals == std::string_view::npos) return std::nullopt;
  if (TrimEnd(line.substr(start, equals - start), kLineBlanks) != key) return std::nullopt;
  return std::min(line.find_first_not_of(kLineBlanks, equals + 1), line.size());
}

// The first header of a group, and the line that sets a key in it (the last, as key-file readers
// take it).
std::optional<std::size_t> FindGroup(const KeyFileLines& keyFile, std::string_view group) {
  for (std::size_t index = 0; index < keyFile.lines.size(); ++index) {
    if (GroupName(keyFile.lines[index]) == group) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const KeyFileLines& keyFile, std::string_view group, std::string_view key) {
  std::optional<std::size_t> found;
  const std::optional<std::size_t> header = FindGroup(keyFile, group);
  if (!header) return found;
  for (std::size_t index = *header + 1; index < keyFile.lines.size() && !GroupName(keyFile.lines[index]); ++index) {
    if (ValueStart(keyFile.lines[index], key)) found = index;
  }
  return found;
}

std::optional<std::string> ReadKey(const KeyFileLines& keyFile, std::string_view group, std::string_view key) {
  const std::optional<std::size_t> line = FindKey(keyFile, group, key);
  if (!line) return std::nullopt;
  const std::string& text = keyFile.lines[*line];
  return text.substr(*ValueStart(text, key));
}

// A list value's entries ("a.desktop;b.desktop;").
std::vector<std::string> ListEntries(const std::optional<std::string>& value) {
  std::vector<std::string> entries;
  if (!value) return entries;
  for (const std::string_view piece : Split(*value, ';')) {
    if (const std::string_view entry = Trim(piece, kLineBlanks); !entry.empty()) entries.emplace_back(entry);
  }
  return entries;
}

// A string value of a desktop entry, its escapes read back.
std::string StringValue(std::string_view value) {
  std::string text;
  for (std::size_t index = 0; index < value.size(); ++index) {
    if (value[index] != '\\' || index + 1 == value.size()) {
      text += value[index];
      continue;
    }
    switch (const char escaped = value[++index]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      default: text += escaped;
    }
  }
  return text;
}

// The program a command line starts: its first argument, quoted or not.
std::string FirstArgument(std::string_view command) {
  command = TrimStart(command, " \t");
  std::string argument;
  if (command.empty() || command.front() != '"') return std::string(command.substr(0, command.find_first_of(" \t")));
  for (std::size_t index = 1; index < command.size() && command[index] != '"'; ++index) {
    if (command[index] == '\\' && index + 1 < command.size()) ++index;
    argument += command[index];
  }
  return argument;
}

bool Executable(const fs::path& file) { return access(file.c_str(), X_OK) == 0 && !fs::is_directory(file); }

// Whether the program a command line names (a path, or a name looked up in $PATH) is there to
// start.
bool ProgramFound(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return Executable(program);
  const char* path = std::getenv("PATH");
  for (const std::string_view folder : Split(path != nullptr ? path : "/usr/bin:/bin", ':')) {
    if (!folder.empty() && Executable(fs::path(folder) / program)) return true;
  }
  return false;
}

// Whether the desktop would start an entry's program: an application, not hidden, whose
// programs are there.
bool Startable(const fs::path& entry) {
  const KeyFileLines keyFile = ReadKeyFile(entry);
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    const std::optional<std::string> text = ReadKey(keyFile, "Desktop Entry", key);
    if (!text) return std::nullopt;
    return StringValue(*text);
  };
  const std::optional<std::string> hidden = value("Hidden");
  const std::optional<std::string> tryExec = value("TryExec");
  const std::optional<std::string> exec = value("Exec");
  return value("Type") == "Application" && hidden != "true" && hidden != "1" && (!tryExec || ProgramFound(*tryExec)) &&
         (!exec || ProgramFound(FirstArgument(*exec)));
}

// One place the desktop looks in, highest precedence first: a config folder, or an applications
// folder with its desktop entries.
struct MimeLevel {
  std::vector<fs::path> defaults;           // the current desktops' own lists first
  fs::path associations;                    // mimeapps.list, the only list that adds or removes
  fs::path applications;                    // empty for a config folder
  std::map<std::string, fs::path> entries;  // by desktop id: the path below, "/" turned "-"
};

std::vector<MimeLevel> MimeLevels(const XdgFolders& xdg) {
  std::vector<MimeLevel> levels;
  const auto add = [&](const fs::path& folder, bool applications) {
    MimeLevel& level = levels.emplace_back();
    for (const std::string& desktop : xdg.desktops) level.defaults.push_back(folder / (desktop + "-mimeapps.list"));
    level.associations = folder / "mimeapps.list";
    level.defaults.push_back(level.associations);
    if (!applications) return;
    level.defaults.push_back(folder / "defaults.list");  // the older name, still read there
    level.applications = folder;
    std::error_code error;
    for (auto walk = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      if (walk->path().extension() != ".desktop" || !walk->is_regular_file(error)) continue;
      std::string id = walk->path().lexically_relative(folder).string();
      std::replace(id.begin(), id.end(), '/', '-');
      level.entries.emplace(id, walk->path());
    }
  };
  add(xdg.configHome, false);
  for (const fs::path& folder : xdg.configDirs) add(folder, false);
  add(xdg.dataHome / "applications", true);
  for (const fs::path& folder : xdg.dataDirs) add(folder / "applications", true);
  return levels;
}

struct JpegOpener {
  std::string id;
  bool chosen = false;  // named as a default, not only associated with photos
};

// The program that opens a JPEG photo, leaving the verb's entry out of the associations.
std::optional<JpegOpener> CurrentJpegOpener(const XdgFolders& xdg) {
  const std::vector<MimeLevel> levels = MimeLevels(xdg);
  // An id's entry is the one of the first folder holding it; it hides those of later folders.
  const auto holder = [&](const std::string& id) {
    return std::find_if(levels.begin(), levels.end(), [&](const MimeLevel& level) { return level.entries.count(id); });
  };
  const auto startable = [&](const std::string& id) {
    const auto level = holder(id);
    return level != levels.end() && Startable(level->entries.at(id));
  };
  const auto listed = [](const fs::path& file, const std::string& group) {
    return ListEntries(ReadKey(ReadKeyFile(file), group, kJpegFileClass));
  };

  for (const MimeLevel& level : levels) {
    for (const fs::path& list : level.defaults) {
      for (const std::string& id : listed(list, kDefaultsGroup)) {
        if (id == kVerbDesktopFile || startable(id)) return JpegOpener{id, true};
      }
    }
  }
  // Each level adds its associations (its list's, then its entries') before its removals, which
  // hold for the levels after it.
  std::vector<std::string> associated;
  std::vector<std::string> removed;
  const auto contains = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  for (auto level = levels.begin(); level != levels.end(); ++level) {
    std::vector<std::string> added = listed(level->associations, kAddedGroup);
    if (!level->applications.empty()) {
      // The desktop's cache of the entries' MIME types, as GIO reads them.
      for (std::string& id : listed(level->applications / "mimeinfo.cache", "MIME Cache")) {
        added.push_back(std::move(id));
      }
    }
    for (const std::string& id : added) {
      if (holder(id) >= level && !contains(removed, id) && !contains(associated, id)) associated.push_back(id);
    }
    for (const std::string& id : listed(level->associations, kRemovedGroup)) {
      if (holder(id) >= level && !contains(associated, id)) removed.push_back(id);
    }
  }
  for (const std::string& id : associated) {
    if (id != kVerbDesktopFile && startable(id)) return JpegOpener{id, false};
  }
  return std::nullopt;
}

fs::path UserMimeList(const ShellMenuPlaces& places) { return places.desktop.configHome / "mimeapps.list"; }

// Puts `id` first among the user's defaults for photos.
void KeepAsDefault(const fs::path& list, const std::string& id) {
  KeyFileLines keyFile = ReadKeyFile(list);
  if (const std::optional<std::size_t> line = FindKey(keyFile, kDefaultsGroup, kJpegFileClass)) {
    std::string& text = keyFile.lines[*line];
    text.insert(*ValueStart(text, kJpegFileClass), id + ";");
  } else if (const std::optional<std::size_t> header = FindGroup(keyFile, kDefaultsGroup)) {
    keyFile.lines.insert(keyFile.lines.begin() + static_cast<std::ptrdiff_t>(*header) + 1,
                         std::string(kJpegFileClass) + "=" + id + ";");
  } else {
    keyFile.lines.push_back("[" + kDefaultsGroup + "]");
    keyFile.lines.push_back(std::string(kJpegFileClass) + "=" + id + ";");
    keyFile.finalNewline = true;
  }
  WriteKeyFile(list, keyFile);
}

// Takes `id` back from the front of the user's defaults for photos, where it still stands there,
// with the line and the group it leaves empty.
void ForgetDefault(const fs::path& list, const std::string& id) {
  KeyFileLines keyFile = ReadKeyFile(list);
  const std::optional<std::size_t> line = FindKey(keyFile, kDefaultsGroup, kJpegFileClass);
  if (!line) return;
  std::string& text = keyFile.lines[*line];
  const std::size_t start = *ValueStart(text, kJpegFileClass);
  if (text.compare(start, id.size() + 1, id + ";") != 0) return;
  text.erase(start, id.size() + 1);
  if (Trim(std::string_view(text).substr(start), kLineBlanks).empty()) {
    keyFile.lines.erase(keyFile.lines.begin() + static_cast<std::ptrdiff_t>(*line));
    const std::size_t header = *FindGroup(keyFile, kDefaultsGroup);
    if (header + 1 == keyFile.lines.size() || GroupName(keyFile.lines[header + 1])) {
      keyFile.lines.erase(keyFile.lines.begin() + static_cast<std::ptrdiff_t>(header));
    }
  }
  if (keyFile.lines.empty()) {
    fs::remove(list);
  } else {
    WriteKeyFile(list, keyFile);
  }
}

std::filesystem::path ApplicationsFolder(const ShellMenuPlaces& places) {
  return places.desktop.dataHome / "applications";
}

void WriteDesktopEntry(const ShellMenuPlaces& places) {
  std::filesystem::create_directories(ApplicationsFolder(places));
  ReplacementFile file(ApplicationsFolder(places) / kVerbDesktopFile);
  const std::string entry = DesktopEntry(places.program);
  file.Write({reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
  file.Commit();
}

}  // namespace

ShellMenuPlaces UserShellMenuPlaces() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return {Registry::ClassesRoot(), CurrentXdgFolders(), program.string()};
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
  // %F: the photos a file manager has selected go to one wizard together.
  return DesktopEntryString(quoted) + " %F";
}

bool SetShellMenu(bool on, ShellMenuPlaces& places) {
  if (!on) {
    // The desktop entry goes first and in every case: with the hive missing, set aside as
    // damaged or unreadable, file managers would go on offering a verb that is off.
    std::error_code ignored;
    if (std::filesystem::remove(ApplicationsFolder(places) / kVerbDesktopFile, ignored)) {
      RefreshDesktopDatabase(ApplicationsFolder(places));
    }
  }
  const std::optional<std::string> fileClass = JpegFileClass(places.classes, on);
  if (!fileClass) return true;
  const std::string verbKey = *fileClass + "\\shell\\" + kVerbName;
  if (on) {
    if (!places.classes.OpenKey(verbKey + "\\command", true)) return true;
    try {
      places.classes.WriteString("", VerbCommand(places.program));
      // Whatever opens a photo now stays its opener once the entry is there.
      if (const std::optional<JpegOpener> opener = CurrentJpegOpener(places.desktop); opener && !opener->chosen) {
        places.classes.OpenKey(verbKey, false);
        places.classes.WriteString(kKeptOpenerValue, opener->id);
        KeepAsDefault(UserMimeList(places), opener->id);
      }
      WriteDesktopEntry(places);
    } catch (const std::exception&) {
      places.classes.CloseKey();
      return false;
    }
    places.classes.CloseKey();
    RefreshDesktopDatabase(ApplicationsFolder(places));
    return true;
  }
  try {
    if (places.classes.OpenKey(verbKey, false)) {
      const std::string kept = places.classes.ReadString(kKeptOpenerValue);
      if (!kept.empty()) ForgetDefault(UserMimeList(places), kept);
    }
  } catch (const std::exception&) {
    // removing stays silent; the default kept opens photos as before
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
