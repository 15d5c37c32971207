#pragma once

// The IPTC datasets (IIM records 2 and 8) of a photo's APP13 section, kept as tag entries with
// operations to look them up by name, change, merge, add and remove them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/tag_entry.h"

namespace marquelle {

class TimgData;

// The 49 datasets known by name, in table order: record, dataset, key name, label, maximum length.
std::span<const TTagEntry> IptcTagTable();

// Merges comma list `b` into comma list `a`: every item of `b`, trimmed, that `a` does not hold
// yet (ignoring case) is appended. Items are separated by commas or blanks; an item with a blank,
// a comma or a double quote is written in double quotes.
std::string MergeCommaLists(std::string_view a, std::string_view b);

class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* owner) : ownerData(owner) {}
  virtual ~TIPTCdata() = default;

  TTagEntry EntryAt(int index) const { return entries.at(static_cast<std::size_t>(index)); }
  virtual int FindEntry(std::string_view name) const;
  static int FindIptcRow(std::string_view name);
  int AddEntry(const TTagEntry& entry);
  virtual void RemoveEntry(std::string_view name);
  virtual int SetEntryText(std::string_view name, const std::string& text);
  virtual int MergeEntryText(std::string_view name, const std::string& text);
  virtual int StoreEntryText(std::string_view name, const std::string& text);
  virtual std::string EntryTextOrDefault(std::string_view name, const std::string& fallback) const;
  void ClearEntries();
  bool HasIptcData() const { return entryCount > 0; }
  // A dataset's text as UTF-8: UTF-8 when the block's coded character set (1:90) is "ESC % G",
  // else the 8-bit text of the Windows code page.
  std::string TextAsUtf8(std::string_view text) const;

  // Replaces the entries with the datasets of an APP13 section (its bytes from the length on).
  void ParseIptcSection(std::span<const std::uint8_t> section);
  // Decodes the APP13 section of the photo at `path`. The photo is read with a reader of its own,
  // not through the owner, whose read would free this very object.
  virtual bool ReadIptcFromFile(const std::string& path);

  int capacity = 0;
  TimgData* ownerData;
  int entryCount = 0;
  std::vector<TTagEntry> entries;  // `capacity` slots, the first `entryCount` in use
  std::string codedCharacterSet;   // the value of dataset 1:90 of the last section parsed
};

}  // namespace marquelle
