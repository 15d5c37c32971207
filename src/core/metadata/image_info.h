#pragma once

// The EXIF model of one photo: the TIFF-structured data of its EXIF section (or the head of a
// TIFF file) walked into tag entries, a text listing with a line per tag, and summary fields.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/end_ind.h"
#include "metadata/makernote.h"
#include "metadata/tag_entry.h"

namespace marquelle {

class TimgData;

class TImageInfo : public tEndInd {
 public:
  TImageInfo(TimgData* owner, int buildMask);
  virtual ~TImageInfo();

  // The entry list.
  void AddEntry(const TTagEntry& entry);
  // The first entry of that name ignoring ASCII case, an entry of the standard directories
  // before a maker note's; -1 when none.
  virtual int FindEntry(std::string_view name) const;
  // The first maker-note entry of that name (a camera's own setting), or -1.
  int FindMakerNoteEntry(std::string_view name) const;
  virtual std::string EntryText(std::string_view name) const;
  TTagEntry GetEntry(std::string_view name) const;
  double EntryNumber(std::string_view name) const;
  std::int32_t EntryInteger(std::string_view name) const;
  void AddSettingEntry(const std::string& name, const std::string& text, int formatCode);
  // AddEntry, or for an entry of tag number 0 (a tag no table names, or GPSVersionID) an
  // unkept entry that carries `tag`.
  void AddWalkedEntry(TTagEntry entry, std::uint16_t tag);

  // Tests the EXIF header in the owner's dataBuffer and walks the first directory.
  void DecodeExifSection();
  // Walks the directory at buffer offset `start`; TIFF offset 0 lies at buffer offset `origin`.
  void WalkDirectory(std::int64_t start, std::int64_t origin, int kind, std::int64_t dataSize);
  // Adds a 35 mm equivalent focal length where the photo lacks one.
  void FinishFocalLength35();
  // Walks a maker note's directory at note position `start` with the maker's table.
  void WalkMakerNote(const std::vector<std::uint8_t>& note, std::span<const TagRow> table, std::int64_t start,
                     MakerOffsetRule rule);

  TimgData* ownerData;
  int buildMask;
  bool tiffMode = false;
  std::string listing;  // a "\r\n" + label + " = " + text line per tag
  int imageWidth = 0;
  int imageHeight = 0;
  std::string cameraMake;   // at most 32 bytes
  std::string cameraModel;  // at most 40 bytes
  std::string exifVersion;  // at most 6 bytes
  // The first directory's Orientation: its first item when it is a whole number, else 0.
  int orientation = 0;
  std::vector<std::uint8_t> makerNoteBytes;
  std::int64_t makerNoteStart = 0;
  std::string makerNoteListing;  // a "\r\n" + label + " = " + text line per maker-note tag
  // Set by a value hook that wrote its own lines of settings (the Canon arrays).
  bool settingsListed = false;

  std::vector<TTagEntry> entries;  // entryCapacity slots, the first entryCount in use
  int entryCount = 0;
  int entryCapacity = 0;

  // What the walk met but the entry list does not keep: tags no table names (key "Unknown")
  // and named tags whose number is 0 (GPSVersionID), each with the tag number it had and the
  // entryCount when it was met, so that a listing can show them where they stood. Lookups never
  // see them.
  struct UnkeptEntry {
    int position;
    TTagEntry entry;
  };
  std::vector<UnkeptEntry> unkeptEntries;

 private:
  // What a read's walk keeps from one directory to the next.
  struct WalkState {
    // The directories walked, as (origin, start): ends cycles of directories that point at each
    // other.
    std::set<std::pair<std::int64_t, std::int64_t>> visitedDirectories;
    int depth = 0;  // directories being walked, one inside the other
    std::int64_t entriesWalked = 0;
  };

  void DecodeEntry(std::int64_t entryStart, std::int64_t origin, int kind, std::int64_t dataSize);
  std::string ValueText(const TTagEntry& row, int format, const std::vector<std::uint8_t>& raw);
  void WalkSubDirectory(std::int64_t valueOffset, std::int64_t origin, int kind, std::int64_t dataSize);
  // Keeps a failure that the walk goes on past as the read's diagnostic.
  void NoteFailure(const std::exception& error);

  WalkState walk_;
};

}  // namespace marquelle
