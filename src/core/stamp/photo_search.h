#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace marquelle {

// Photo extensions, compared lower-cased: the wizard's "Add Folder" keeps ".jpg" only, the
// command line also the longer spellings.
inline const std::vector<std::string> kWizardPhotoExtensions = {".jpg"};
inline const std::vector<std::string> kCommandLinePhotoExtensions = {".jpg", ".jpeg", ".jpe"};

// The photos in a folder tree, depth first, the entries of each folder in byte order of their
// names. Names beginning with "." are skipped, links to folders are not followed, and a folder
// that cannot be read is passed over. `afterEntry` runs after every folder entry looked at.
std::vector<std::string> FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                                    const std::function<void()>& afterEntry = {});

// True when the extension of `path`'s file name, lower-cased, is one of `extensions`.
bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions);

}  // namespace marquelle
