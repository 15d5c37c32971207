/*
 * Turns the IPTC data of a photo into a list of named text entries and lets callers look up, set,
 * merge and remove them. ReadIptcFromFile has a temporary TimgData capture the photo, then hands
 * its joined block to ParseIptcSection, which walks the datasets and names each from the table
 * behind IptcTagTable. Two datasets hold comma lists, so their text goes through the split, merge
 * and join helpers, both when parsed and when stored by name. Entry text stays in the bytes of the
 * file; TextAsUtf8 converts it on request by the character set that the last parse found. The
 * first entryCount slots of entries are the live ones.
 */
#include "metadata/iptc.h"

#include <algorithm>
#include <string_view>

#include "metadata/img_data.h"
#include "metadata/value_text.h"
#include "platform/ascii.h"
#include "platform/byte_reader.h"
#include "platform/text_encoding.h"

namespace marquelle {

namespace {

constexpr std::uint16_t kSuppCategory = 20, kKeywords = 25;  // datasets that hold comma lists
constexpr std::int32_t kCustomLength = 64;
constexpr std::uint8_t kEnvelopeRecord = 1, kCodedCharacterSet = 90;
// ESC % G, the ISO 2022 sequence that announces UTF-8.
constexpr std::string_view kUtf8CharacterSet = "\x1B%G";

// One table row in literal form, so that the table can be constexpr; IptcTagTable turns the rows
// into TTagEntry.
struct IptcRow {
  std::uint16_t record;
  std::uint16_t dataset;
  const char* keyName;
  const char* label;
  // Becomes the entry's rawLength. The parser doesn't cut a value to it: a longer text is stored
  // whole.
  std::int32_t maximumLength;
};

// Record:dataset, key name, label, maximum length.
// clang-format off
constexpr IptcRow kIptcRows[] = {
    {2, 0,   "SKIP",               "Record Version",                  64},
    {2, 3,   "ObjectType",         "Object Type Ref",                 67},
    {2, 4,   "ObjectAttr",         "Object Attribute Ref",            67},
    {2, 5,   "ObjectName",         "Object name",                     64},
    {2, 7,   "EditStatus",         "Edit Status",                     64},
    {2, 8,   "EditorialUpdate",    "Editorial Update",                2},
    {2, 10,  "Urgency",            "Urgency",                         1},
    {2, 12,  "SubRef",             "Subject Reference",               236},
    {2, 15,  "Category",           "Category",                        3},
    {2, 20,  "SuppCategory",       "Supplemental category",           32},
    {2, 22,  "FixtureID",          "Fixture ID",                      32},
    {2, 25,  "Keywords",           "Keywords",                        64},
    {2, 26,  "ContentLocCode",     "Content Location Code",           3},
    {2, 27,  "ContentLocName",     "Content Location Name",           64},
    {2, 30,  "ReleaseDate",        "Release Date",                    8},
    {2, 35,  "ReleaseTime",        "Release Time",                    11},
    {2, 37,  "ExpireDate",         "Expiration Date",                 8},
    {2, 38,  "ExpireTime",         "Expiration Time",                 11},
    {2, 40,  "SpecialInstru",      "Special Instructions",            256},
    {2, 42,  "ActionAdvised",      "Action Advised",                  2},
    {2, 45,  "RefService",         "Reference Service",               10},
    {2, 47,  "RefDate",            "Reference Date",                  8},
    {2, 50,  "RefNumber",          "Reference Number",                8},
    {2, 55,  "DateCreated",        "Date created",                    8},
    {2, 60,  "TimeCreated",        "Time created",                    11},
    {2, 62,  "DigitizeDate",       "Digital Creation Date",           8},
    {2, 63,  "DigitizeTime",       "Digital Creation Time",           11},
    {2, 65,  "OriginatingProgram", "Originating Program",             32},
    {2, 70,  "ProgramVersion",     "Program version",                 10},
    {2, 75,  "ObjectCycle",        "Object Cycle",                    1},
    {2, 80,  "ByLine",             "ByLine",                          32},
    {2, 85,  "ByLineTitle",        "ByLine Title",                    32},
    {2, 90,  "City",               "City",                            32},
    {2, 92,  "SubLocation",        "Sublocation",                     32},
    {2, 95,  "State",              "Province/State",                  32},
    {2, 100, "LocationCode",       "Country/Primary Location Code",   3},
    {2, 101, "LocationName",       "Country/Primary Location Name",   64},
    {2, 103, "TransmissionRef",    "Original Transmission Reference", 32},
    {2, 105, "ImageHeadline",      "Image headline",                  256},
    {2, 110, "ImageCredit",        "Image credit",                    32},
    {2, 115, "Source",             "Source",                          32},
    {2, 116, "Copyright",          "Copyright Notice",                128},
    {2, 118, "Contact",            "Contact",                         128},
    {2, 120, "ImageCaption",       "Image caption",                   2000},
    {2, 122, "ImageCaptionWriter", "Image caption writer",            32},
    {2, 130, "ImageType",          "Image type",                      2},
    {2, 131, "Orientation",        "Image Orientation",               1},
    {2, 135, "LangID",             "Language ID",                     3},
    {8, 10,  "Subfile",            "Subfile",                         2},
};
// clang-format on
static_assert(std::size(kIptcRows) == 49);

// Case folded for comparing list items: ASCII and the Latin-1 letters.
std::u32string Folded(std::string_view text) {
  std::u32string folded = DecodeText(text);
  for (char32_t& c : folded) {
    // In both ranges the lower-case letter lies 0x20 above the capital: 0xC9 (É) becomes 0xE9 (é).
    // 0xD7 is the multiplication sign, which has no case, and the range stops at 0xDE because 0xDF
    // (ß) is already lower case.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return folded;
}

// The cast keeps bytes from 0x80 up from counting as negative where char is signed. Zero is not a
// space here, so SplitCommaList has to cut the text at a zero byte first: its loop could neither
// skip one nor take it into an item, and would never advance.
bool IsSpace(char c) { return static_cast<std::uint8_t>(c) >= 1 && static_cast<std::uint8_t>(c) <= 32; }

// Splits at commas and also at spaces outside quotes: `red fox, "sea, sky"` gives `red`, `fox` and
// `sea, sky`. An empty place before a comma counts as an empty item, so `a,,b` has three, but a
// comma at the end adds none.
std::vector<std::string> SplitCommaList(std::string_view text) {
  // A zero byte ends the text, as it ends a C string: past it no item could ever start.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  std::size_t at = 0;
  const auto skipSpaces = [&] {
    while (at < text.size() && IsSpace(text[at])) ++at;
  };
  skipSpaces();
  while (at < text.size()) {
    std::string item;
    if (text[at] == '"') {
      for (++at; at < text.size(); ++at) {
        if (text[at] == '"') {
          // A doubled quote inside a quoted item stands for one quote character; a single one
          // closes the item. Without a closing quote the item runs to the end of the text.
          if (at + 1 < text.size() && text[at + 1] == '"') {
            item += '"';
            ++at;
          } else {
            ++at;
            break;
          }
        } else {
          item += text[at];
        }
      }
    } else {
      while (at < text.size() && static_cast<std::uint8_t>(text[at]) > 32 && text[at] != ',') item += text[at++];
    }
    items.push_back(item);
    skipSpaces();
    // At most one comma is consumed per item, so a second comma in a row starts an empty item on
    // the next turn.
    if (at < text.size() && text[at] == ',') {
      ++at;
      skipSpaces();
    }
  }
  return items;
}

std::string JoinCommaList(const std::vector<std::string>& items) {
  // A lone empty item needs the quotes, since an empty text would split back into no items at all.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string text;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) text += ',';
    const std::string& item = items[index];
    // Quotes go around just those items that SplitCommaList would otherwise break apart or
    // misread: `red fox` is written as `"red fox"`, while `sea` stays bare.
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) { return IsSpace(c) || c == '"' || c == ','; });
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (const char c : item) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

}  // namespace

// Built once, on the first call, and kept for the life of the program, so the span stays valid.
// The rows keep the order of kIptcRows, and FindIptcRow returns indexes into this span.
std::span<const TTagEntry> IptcTagTable() {
  static const std::vector<TTagEntry> table = [] {
    std::vector<TTagEntry> rows;
    for (const IptcRow& row : kIptcRows) {
      TTagEntry entry;
      entry.recordNumber = row.record;
      entry.tagNumber = row.dataset;
      entry.keyName = row.keyName;
      entry.label = row.label;
      entry.rawLength = row.maximumLength;
      rows.push_back(entry);
    }
    return rows;
  }();
  return table;
}

// Keeps the items of `a` in order and appends those of `b` not yet held, ignoring case: `Sea,sky`
// with `SKY,"red fox"` gives `Sea,sky,"red fox"`. Each added item joins the comparison, so repeats
// within `b` collapse too, whereas repeats already in `a` stay.
std::string MergeCommaLists(std::string_view a, std::string_view b) {
  std::vector<std::string> merged = SplitCommaList(a);
  for (const std::string& item : SplitCommaList(b)) {
    const std::string trimmed = TrimmedText(item);
    const std::u32string key = Folded(trimmed);
    if (std::none_of(merged.begin(), merged.end(), [&](const std::string& held) { return Folded(held) == key; })) {
      merged.push_back(trimmed);
    }
  }
  return JoinCommaList(merged);
}

// Returns the first match, or -1. The search stops at entryCount, not at the size of `entries`,
// because the slots past the count are not live.
int TIPTCdata::FindEntry(std::string_view name) const {
  for (int index = 0; index < entryCount; ++index) {
    if (EqualIgnoringAsciiCase(entries[static_cast<std::size_t>(index)].keyName, name)) return index;
  }
  return -1;
}

int TIPTCdata::FindIptcRow(std::string_view name) {
  const std::span<const TTagEntry> rows = IptcTagTable();
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (EqualIgnoringAsciiCase(rows[index].keyName, name)) return static_cast<int>(index);
  }
  return -1;
}

int TIPTCdata::AddEntry(const TTagEntry& entry) {
  AppendTagEntry(entries, entryCount, capacity, entry);
  return entryCount - 1;
}

// An empty text leaves an existing entry's value as it is, yet a missing entry is created even
// with empty text. Since the entries are searched before the table, a parsed `Custom_` entry can
// be changed by name, but a name in neither place gives -1 and adds nothing.
int TIPTCdata::SetEntryText(std::string_view name, const std::string& text) {
  if (const int index = FindEntry(name); index >= 0) {
    if (!text.empty()) entries[static_cast<std::size_t>(index)].valueText = text;
    return index;
  }
  const int row = FindIptcRow(name);
  if (row < 0) return -1;
  TTagEntry entry = IptcTagTable()[static_cast<std::size_t>(row)];
  entry.valueText = text;
  return AddEntry(entry);
}

int TIPTCdata::MergeEntryText(std::string_view name, const std::string& text) {
  const int index = FindEntry(name);
  // Merging with an empty list brings the first value into the same form as later ones: split, rid
  // of repeats and quoted where needed.
  if (index < 0) return SetEntryText(name, MergeCommaLists("", text));
  if (!text.empty()) {
    std::string& value = entries[static_cast<std::size_t>(index)].valueText;
    value = MergeCommaLists(value, text);
  }
  return index;
}

// The dataset number alone decides between merging and replacing, which works because in the table
// 20 and 25 occur only under record 2.
int TIPTCdata::StoreEntryText(std::string_view name, const std::string& text) {
  const int row = FindIptcRow(name);
  if (row < 0) return -1;
  const std::uint16_t dataset = IptcTagTable()[static_cast<std::size_t>(row)].tagNumber;
  return dataset == kSuppCategory || dataset == kKeywords ? MergeEntryText(name, text) : SetEntryText(name, text);
}

void TIPTCdata::RemoveEntry(std::string_view name) {
  const int index = FindEntry(name);
  if (index < 0) return;
  // Closes the gap to keep the live entries contiguous, then blanks the vacated last slot.
  // Removing index 0 of three moves 1 and 2 down and clears slot 2, so indexes obtained earlier
  // for later entries no longer hold.
  std::move(entries.begin() + index + 1, entries.begin() + entryCount, entries.begin() + index);
  entries[static_cast<std::size_t>(--entryCount)] = TTagEntry{};
}

// The fallback is for a missing entry only; an entry with empty text returns that empty text.
std::string TIPTCdata::EntryTextOrDefault(std::string_view name, const std::string& fallback) const {
  const int index = FindEntry(name);
  return index >= 0 ? entries[static_cast<std::size_t>(index)].valueText : fallback;
}

void TIPTCdata::ClearEntries() {
  std::fill(entries.begin(), entries.end(), TTagEntry{});
  entryCount = 0;
}

void TIPTCdata::ParseIptcSection(std::span<const std::uint8_t> section) {
  ClearEntries();
  const std::size_t length = section.size();
  const ByteReader reader(section, /*bigEndian=*/true);
  // A dataset's marker: 0x1C and the record number.
  const auto marks = [&](std::size_t at, std::uint8_t record) {
    return at + 1 < length && reader.Byte(at) == 0x1C && reader.Byte(at + 1) == record;
  };

  static constexpr std::string_view kSignature = "Photoshop 3.0";
  const auto signature = std::search(section.begin(), section.end(), kSignature.begin(), kSignature.end());
  // For a section shorter than this start, both searches below end at once and the parse returns
  // without entries.
  std::size_t start =
      signature == section.end() ? 12 : static_cast<std::size_t>(signature - section.begin()) + kSignature.size();

  // The first 0x1C marker of record 2 or 8; the 8BIM resources around it are not read.
  std::size_t marker = start;
  while (marker < length && !marks(marker, 2) && !marks(marker, 8)) ++marker;

  // ClearEntries doesn't touch the character set, so it is reset here to keep one photo's set from
  // applying to the next.
  codedCharacterSet.clear();
  // The envelope record (1), before the datasets, names the character set of their text.
  std::size_t envelope = start;
  while (envelope + 1 < marker && !marks(envelope, kEnvelopeRecord)) ++envelope;
  // Here `r` stands on the 0x1C marker, so the value begins at r + 5. In 1C 01 5A 00 03 1B 25 47
  // the dataset is 0x5A (90) and the size 3, which yields ESC % G.
  for (std::size_t r = envelope; r + 5 <= marker && marks(r, kEnvelopeRecord);) {
    const std::size_t size = reader.Word(r + 3);
    if (reader.Byte(r + 2) == kCodedCharacterSet) {
      const std::span<const std::uint8_t> value = reader.Clipped(static_cast<std::int64_t>(r + 5), size);
      codedCharacterSet.assign(value.begin(), value.end());
      break;
    }
    r = std::min(length, r + 5 + size);
  }

  // Without a record 2 or 8 marker there are no entries, but a character set found above is kept.
  if (marker >= length) return;

  // Datasets back to back: record, dataset, two length bytes, the value, and one byte (the next
  // dataset's marker) skipped unexamined.
  for (std::size_t r = marker + 1; r + 4 <= length;) {
    const std::uint16_t record = reader.Byte(r);
    const std::uint16_t dataset = reader.Byte(r + 1);
    const std::size_t size = reader.Word(r + 2);
    const std::span<const std::uint8_t> bytes = reader.Clipped(static_cast<std::int64_t>(r + 4), size);
    const std::string value(bytes.begin(), bytes.end());

    TTagEntry entry;
    if (record == 2 || record == 8) {
      const std::span<const TTagEntry> rows = IptcTagTable();
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const TTagEntry& candidate) {
        return candidate.recordNumber == record && candidate.tagNumber == dataset;
      });
      // Dataset 2:0 has the row named SKIP and so takes the other branch, where it is stored as
      // `Custom_0`.
      if (row != rows.end() && row->keyName != "SKIP") {
        entry = *row;
      } else {
        entry.keyName = entry.label = "Custom_" + std::to_string(dataset);
        entry.tagNumber = dataset;
        entry.recordNumber = record;
        entry.rawLength = kCustomLength;
      }
      // Set after the row is copied, since that copy replaces the whole entry.
      entry.valueText = value;
    }
    // Repeated list datasets share one entry: Keywords `sea` and then `sky` end as `sea,sky`.
    // Other repeated datasets each get an entry of their own, of which FindEntry returns the
    // first.
    if (entry.tagNumber == kSuppCategory || entry.tagNumber == kKeywords) {
      MergeEntryText(entry.keyName, entry.valueText);
    } else {
      AddEntry(entry);
    }
    // Here `r` stands on the record byte, past the marker. For 02 05 00 03 and three value bytes
    // the step is 4 + 3 + 1 = 8, onto the next record byte. A size that runs past the end takes
    // `r` beyond `length` and ends the loop.
    r += 4 + size + 1;
  }
}

// A prefix test, so a value with further bytes after the UTF-8 sequence still counts. Text with no
// declared set, or with a different one, is read as Windows-1252.
std::string TIPTCdata::TextAsUtf8(std::string_view text) const {
  return codedCharacterSet.starts_with(kUtf8CharacterSet) ? ToUtf8(text) : Windows1252ToUtf8(text);
}

bool TIPTCdata::ReadIptcFromFile(const std::string& path) {
  ClearEntries();
  TimgData reader(ownerData ? ownerData->buildMask : 255);
  reader.ReadPhotoMetadata(path);
  // The slot, not the result of the read, decides whether to parse, as that result can be true for
  // other metadata. The block is a temporary that lives until the call returns, which is enough
  // because the parser copies the values into strings.
  if (reader.iptcSlot) ParseIptcSection(reader.IptcBlock());
  return HasIptcData();
}

}  // namespace marquelle
