#pragma once

// The file-manager verb for JPEG photos: "Marquelle..." under the JPEG file class of the classes
// hive, whose command starts this program with the photo. So that Linux file managers offer it,
// the verb is mirrored by a desktop entry for image/jpeg in the user's applications folder, where
// it appears under "Open With". The desktop would take that entry as the photos' opener wherever
// no default was chosen, so adding the verb first makes the program that opens photos now the
// user's default (in $XDG_CONFIG_HOME/mimeapps.list), and notes it beside the verb; removing the
// verb takes that default back while it still stands as written. Where no program at all opens
// photos, there is none to keep, and the desktop offers the verb for them.

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/xdg.h"

namespace marquelle {

inline constexpr char kVerbName[] = "Marquelle...";
inline constexpr char kVerbDesktopFile[] = "marquelle-verb.desktop";
// The file class a fresh classes hive gives ".jpg": the system's MIME type for the extension.
inline constexpr char kJpegFileClass[] = "image/jpeg";

struct ShellMenuPlaces {
  Registry classes;     // the classes hive
  XdgFolders desktop;   // the desktop entry goes to the data home's applications folder
  std::string program;  // the running program's full path
};

// The user's classes hive, base folders and this process's program file.
ShellMenuPlaces UserShellMenuPlaces();

// Adds (on) or removes the verb. Adding fails, and returns false, only when the command, or the
// default it keeps, could not be written ("Unable to add shell menu"); the desktop entry is not
// written then. A ".jpg" key without access changes nothing.
bool SetShellMenu(bool on, ShellMenuPlaces& places);

// True when the verb's key exists and may be written.
bool ShellMenuExists(ShellMenuPlaces& places);

// The command value: the program path and the photo placeholder, each in double quotes.
std::string VerbCommand(const std::string& program);

// The desktop entry's Exec value: the program quoted by the desktop-entry rules, then %F.
std::string DesktopEntryExec(const std::string& program);

}  // namespace marquelle
