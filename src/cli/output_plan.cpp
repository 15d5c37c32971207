/*
 * Works out which files a run reads, where each output goes below one folder, and which plans are
 * refused. List entries are placed by comparing names, while the two tests against the output
 * folder resolve links first. RefuseCollisions has to see the whole list before TakeShard cuts it,
 * so that every shard refuses the same plan; LookAtOutputs then checks the photos that remain
 * against the disk. A bad plan raises PlanError, a single bad entry EntryError.
 */
#include "cli/output_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace marquelle::cli {

namespace fs = std::filesystem;

std::vector<std::string> ReadFileList(const std::string& file, char separator) {
  const bool standardInput = file == "-";
  std::FILE* list = standardInput ? stdin : std::fopen(file.c_str(), "re");
  if (!list) throw PlanError("--files-from: cannot read " + file + ": " + std::strerror(errno));
  std::vector<std::string> entries;
  char* line = nullptr;
  std::size_t capacity = 0;
  // getdelim returns -1 both at the end and on a failure, so ferror has to tell them apart after
  // the loop.
  for (ssize_t length; (length = ::getdelim(&line, &capacity, separator, list)) > 0;) {
    std::string entry(line, static_cast<std::size_t>(length));
    if (entry.back() == separator) entry.pop_back();
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  // errno is saved here because free and fclose may change it.
  const int error = std::ferror(list) ? errno : 0;
  std::free(line);
  if (!standardInput) std::fclose(list);
  if (error != 0) {
    throw PlanError("--files-from: cannot read " + (standardInput ? std::string("the standard input") : file) + ": " +
                    std::strerror(error));
  }
  return entries;
}

PhotoSource PlaceListEntry(const std::string& entry, const std::string& base) {
  const fs::path given(entry);
  fs::path relative;
  if (given.is_absolute()) {
    if (base.empty()) {
      throw EntryError(entry, "an absolute path needs --base, the folder its place beneath the output is taken from");
    }
    relative = given.lexically_normal().lexically_relative(fs::absolute(base).lexically_normal());
  } else {
    relative = given.lexically_normal();
  }
  // Once normalised, ".." is left only where the path climbs out: a/../b.jpg becomes b.jpg and
  // passes, a/../../b.jpg becomes ../b.jpg and is refused.
  const bool outside = std::find(relative.begin(), relative.end(), "..") != relative.end();
  if (outside || relative.empty()) {
    throw EntryError(entry, "not beneath " + (base.empty() ? "the current folder" : "the base folder " + base));
  }
  if (relative == ".") relative.clear();  // the base itself, when it is a folder of photos
  // A relative entry is read inside the base, at the place it gets below the output folder.
  std::string path = given.is_absolute() || base.empty() ? entry : (fs::path(base) / relative).string();
  return {std::move(path), relative.string()};
}

std::string PathBelowFolder(const std::string& folder, const std::string& photo) {
  // The search builds each path as the folder's own spelling, then "/" and the names below it.
  std::string below = photo.substr(std::min(folder.size(), photo.size()));
  // The folder may be spelled with or without a trailing slash: "pics/" leaves "sub/b.jpg", "pics"
  // leaves "/sub/b.jpg", and both end as "sub/b.jpg".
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
  // Both paths are canonical, so links cannot hide the nesting. Searching /p with the output in
  // /p/out gives "out"; the same folder gives "." and /q gives "../q", which both count as not
  // inside.
  const fs::path below = written.lexically_relative(searched);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  return below.string();
}

std::optional<fs::path> PlaceInOutputFolder(const std::string& path, const fs::path& output) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;  // nothing there: its own failure, said where it is stamped
  fs::path below = real.lexically_relative(output);
  // Unlike in OutputFolderInside, "." is kept: the output folder may itself be a source, and its
  // photos' places are built on this one.
  if (below.empty() || *below.begin() == "..") return std::nullopt;
  return below;
}

namespace {

// A whole decimal number of at most nine digits, no sign, no blanks.
std::optional<unsigned> ParseCount(std::string_view text) {
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char digit : text) value = value * 10 + static_cast<unsigned>(digit - '0');
  return value;
}

}  // namespace

std::optional<Shard> ChooseShard(const std::string& shard, unsigned shardCount, const char* jobIndex) {
  if (!shard.empty()) {
    const std::size_t slash = shard.find('/');
    const std::optional<unsigned> index = ParseCount(std::string_view(shard).substr(0, slash));
    const std::optional<unsigned> count =
        slash == std::string::npos ? std::nullopt : ParseCount(std::string_view(shard).substr(slash + 1));
    // Requiring the index to be below the count also rules out a count of zero, with which
    // TakeShard's loop would never advance: "0/0" is refused, "2/3" is the last of three.
    if (!index || !count || *index >= *count) {
      throw PlanError("--shard: '" + shard + "' is not I/N, the shard I of N from 0 to N-1");
    }
    return Shard{*index, *count};
  }
  if (shardCount == 0) return std::nullopt;
  if (!jobIndex) {
    throw PlanError("--shard-count: JOB_COMPLETION_INDEX is not set; it gives the shard's index (or give --shard I/N)");
  }
  const std::optional<unsigned> index = ParseCount(jobIndex);
  if (!index || *index >= shardCount) {
    throw PlanError("--shard-count: JOB_COMPLETION_INDEX '" + std::string(jobIndex) + "' is not an index from 0 to " +
                    std::to_string(shardCount - 1));
  }
  return Shard{*index, shardCount};
}

// Workers given the same photos must agree on their order, so it depends on neither the locale nor
// the order of discovery.
std::vector<PlannedPhoto> TakeShard(std::vector<PlannedPhoto> photos, const Shard& shard) {
  const auto key = [](const PlannedPhoto& photo) -> const std::string& {
    return photo.relative.empty() ? photo.path : photo.relative;
  };
  // std::string compares as unsigned bytes (char_traits<char>::compare), whatever char's sign.
  std::stable_sort(photos.begin(), photos.end(),
                   [&](const PlannedPhoto& a, const PlannedPhoto& b) { return key(a) < key(b); });
  std::vector<PlannedPhoto> taken;
  // Of seven photos, shard 1/3 takes places 1 and 4; an index past the end takes none.
  for (std::size_t place = shard.index; place < photos.size(); place += shard.count) {
    taken.push_back(std::move(photos[place]));
  }
  return taken;
}

void RefuseCollisions(const std::vector<PlannedPhoto>& photos, const fs::path& output) {
  std::unordered_map<std::string_view, const PlannedPhoto*> written;
  written.reserve(photos.size());
  for (const PlannedPhoto& photo : photos) {
    // emplace keeps the first photo under a path, so the message can name both. Two photos called
    // x.jpg, named from different folders, clash here.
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
    // stat follows links, so a photo given through a link to its own output is caught too. If stat
    // fails, the output is merely marked as existing.
    if (::stat(photo.path.c_str(), &input) == 0 && input.st_dev == existing->device &&
        input.st_ino == existing->inode) {
      throw PlanError(photo.path + " would be written over itself: it is its own output " +
                      (output.path() / photo.relative).string());
    }
    photo.outputExists = true;
  }
}

}  // namespace marquelle::cli
