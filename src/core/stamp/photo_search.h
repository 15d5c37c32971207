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

// Walks a folder tree for photos, depth first, the entries of each folder in byte order of
// their names. Names beginning with "." are skipped, links to folders are not followed, and a
// folder that cannot be read is passed over. `onPhoto` gets each photo's path as it is found;
// `afterEntry` runs after every folder entry looked at and ends the walk by returning false.
void SearchPhotos(const std::string& folder, std::span<const std::string> extensions,
                  const std::function<void(const std::string&)>& onPhoto, const std::function<bool()>& afterEntry);

// The photos of SearchPhotos, all at once.
std::vector<std::string> FindPhotos(const std::string& folder, std::span<const std::string> extensions,
                                    const std::function<void()>& afterEntry = {});

// True when the extension of `path`'s file name, lower-cased, is one of `extensions`.
bool HasPhotoExtension(const std::string& path, std::span<const std::string> extensions);

}  // namespace marquelle
