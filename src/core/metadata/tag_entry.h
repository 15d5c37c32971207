#pragma once

// Tag entries and the tables of known tags they are made from.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marquelle {

class TImageInfo;

// Turns a rendered value text into the text to show.
using RenderHook = std::string (*)(TImageInfo& info, const std::string& text);

// One tag of a table, or one decoded EXIF, GPS, maker-note or IPTC value.
struct TTagEntry {
  std::int32_t makerNoteEntry = 0;  // 1 when the maker-note decoder made it
  std::uint16_t formatCode = 0;     // TIFF field type (TiffType); 0 in table rows
  std::uint16_t recordNumber = 0;   // IPTC record number; 0 for EXIF
  std::uint16_t tagNumber = 0;      // 0: no tag; never kept in an entry list
  std::string keyName;
  std::string label;
  std::string valueNames;  // code list: "0:Normal,1:Soft,2:Hard"
  std::string valueText;
  std::vector<std::uint8_t> rawBytes;
  std::int32_t valueStart = 0;  // offset of the value's first byte in the walked buffer
  std::string formatPattern;    // "%5.2f mm", "%s sec"
  std::int32_t rawLength = 0;
  RenderHook renderHook = nullptr;
  // The byte order `rawBytes` were decoded in: the EXIF data's, or a maker note's own (a
  // Fujifilm note is in Intel order in a Motorola file too).
  bool bigEndian = false;
};

// A table row as written: the columns a row of a tag table can set.
struct TagRow {
  std::uint16_t tagNumber;
  const char* keyName;
  const char* label;  // empty: made from the key name when the tables are prepared
  const char* formatPattern;
  RenderHook renderHook;
  const char* valueNames;
};

enum DirectoryKind : int {
  MainDirectory = 1,  // the first directory and the Exif, Interoperability and SubIFDs directories
  GpsDirectory = 2,
};

// The entry lists of TImageInfo and TIPTCdata: `entries` holds `capacity` slots, of which the
// first `count` are in use. Adds a copy of `entry` unless its tag number is 0, growing the list
// by 25 slots whenever fewer than two are free.
void AppendTagEntry(std::vector<TTagEntry>& entries, int& count, int& capacity, const TTagEntry& entry);

// An entry made from a table row; an empty label becomes SpacedName of the key name.
TTagEntry EntryOf(const TagRow& row);

// The rows exactly as written, in table order.
std::span<const TagRow> MainTagRows();  // 251 rows, the last one the fallback row
std::span<const TagRow> GpsTagRows();   // 31 rows, tag number = row number

// The tables with their labels filled in (PrepareTagTables).
std::span<const TTagEntry> MainTagTable();
std::span<const TTagEntry> GpsTagTable();
const TTagEntry& FallbackRow();    // tag 0, "Unknown"
const TTagEntry& BlankTagEntry();  // every field zero or empty

// Fills the empty labels of both tables with SpacedName of their key names, once per run; safe
// when several threads start at once.
void PrepareTagTables();

// A label from a key name: a blank before every capital that follows a non-capital.
// "ImageWidth" gives "Image Width", "ISOSpeedRatings" gives "ISOSpeed Ratings".
std::string SpacedName(std::string_view keyName);

// A copy of the row for `tagNumber` in a directory of `kind`, or of FallbackRow.
TTagEntry LookupTag(std::uint16_t tagNumber, int kind);

// The index of the first main-table row (fallback row excluded) whose key name equals `keyName`
// ignoring ASCII case, or -1.
int FindTableRow(std::string_view keyName);

}  // namespace marquelle
