#include "cli/output_plan.h"

#include <sys/stat.h>

#include <unordered_map>

namespace marquelle::cli {

namespace fs = std::filesystem;

std::string PathBelowFolder(const std::string& folder, const std::string& photo) {
  // The search builds each path as the folder's own spelling, then "/" and the names below it.
  std::string below = photo.substr(std::min(folder.size(), photo.size()));
  const std::size_t start = below.find_first_not_of('/');
  return start == std::string::npos ? std::string() : below.substr(start);
}

std::string PrefixFileName(const std::string& relative, const std::string& prefix) {
  const std::size_t slash = relative.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return relative.substr(0, name) + prefix + relative.substr(name);
}

std::optional<std::string> OutputFolderInside(const std::string& folder, const fs::path& output) {
  std::error_code error;
  const fs::path searched = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path written = fs::canonical(output, error);
  if (error) return std::nullopt;
  const fs::path below = written.lexically_relative(searched);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  return below.string();
}

void RefuseCollisions(const std::vector<PlannedPhoto>& photos, const fs::path& output) {
  std::unordered_map<std::string_view, const PlannedPhoto*> written;
  written.reserve(photos.size());
  for (const PlannedPhoto& photo : photos) {
    const auto [first, added] = written.emplace(photo.relative, &photo);
    if (!added) {
      throw PlanError(first->second->path + " and " + photo.path + " would both be written to " +
                      (output / photo.relative).string());
    }
  }
}

void LookAtOutputs(std::vector<PlannedPhoto>& photos, const OutputFolder& output) {
  for (PlannedPhoto& photo : photos) {
    const std::optional<FileIdentity> existing = output.ExistingFile(photo.relative);
    if (!existing) continue;
    struct stat input {};
    if (::stat(photo.path.c_str(), &input) == 0 && input.st_dev == existing->device &&
        input.st_ino == existing->inode) {
      throw PlanError(photo.path + " would be written over itself: it is its own output " +
                      (output.path() / photo.relative).string());
    }
    photo.outputExists = true;
  }
}

}  // namespace marquelle::cli
