#include "metadata/image_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "metadata/img_data.h"
#include "metadata/tiff_directory.h"
#include "metadata/value_text.h"
#include "platform/ascii.h"

namespace marquelle {

namespace {

// The tag number of a camera setting a maker-note hook decoded: not 0, so that the entry is kept
// and can be found by its name, and not a tag of any table.
constexpr std::uint16_t kSettingTag = 0xFFFF;

// Real photos nest directories three deep (first, Exif, Interoperability) and hold a few hundred
// entries. A file that builds a chain of thousands of directories, or directories overlapping
// each other at every offset, would otherwise exhaust the stack or take hours; past these
// bounds a walk ends as one that met broken data.
constexpr int kDeepestNesting = 16;
constexpr std::int64_t kMostEntries = 1 << 16;

bool BuildsListing(int buildMask) { return buildMask == 2 || buildMask == 255; }
bool BuildsEntries(int buildMask) { return buildMask == 4 || buildMask == 255; }

constexpr std::uint16_t kImageWidth = 0x0100, kImageLength = 0x0101, kMake = 0x010F, kModel = 0x0110;
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kSubIfds = 0x014A, kExifOffset = 0x8769, kGpsInfo = 0x8825, kExifVersion = 0x9000;
constexpr std::uint16_t kMakerNote = 0x927C, kUserComment = 0x9286, kExifImageWidth = 0xA002;
constexpr std::uint16_t kExifImageLength = 0xA003, kInteroperabilityOffset = 0xA005;

// The text a value hook makes of a rendered value. A hook that cannot read the value (a Flash
// tag of two items) costs that value its words only: it is shown as rendered.
std::string HookText(TImageInfo& info, RenderHook hook, const std::string& text) {
  try {
    return hook(info, text);
  } catch (const std::exception&) {
    info.settingsListed = false;
    return PrintableText(text);
  }
}

std::int32_t RoundHalfEven(double value) {
  if (!(value > std::numeric_limits<std::int32_t>::min()) || !(value < std::numeric_limits<std::int32_t>::max())) {
    return value > 0   ? std::numeric_limits<std::int32_t>::max()
           : value < 0 ? std::numeric_limits<std::int32_t>::min()
                       : 0;
  }
  return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace

TImageInfo::TImageInfo(TimgData* owner, int buildMask) : ownerData(owner), buildMask(buildMask) { PrepareTagTables(); }

TImageInfo::~TImageInfo() = default;

void TImageInfo::AddEntry(const TTagEntry& entry) { AppendTagEntry(entries, entryCount, entryCapacity, entry); }

int TImageInfo::FindEntry(std::string_view name) const {
  // A maker note's entries are added when the walk meets MakerNote, before the Exif tags that
  // follow it; Canon's decoded settings are named Contrast, Saturation, Sharpness as EXIF tags
  // are. The standard directories' entry of a name wins; a maker-note entry is found when no
  // standard entry has its name.
  int makerNoteIndex = -1;
  for (int index = 0; index < entryCount; ++index) {
    const TTagEntry& entry = entries[static_cast<std::size_t>(index)];
    if (!EqualIgnoringAsciiCase(entry.keyName, name)) continue;
    if (entry.makerNoteEntry == 0) return index;
    if (makerNoteIndex < 0) makerNoteIndex = index;
  }
  return makerNoteIndex;
}

int TImageInfo::FindMakerNoteEntry(std::string_view name) const {
  for (int index = 0; index < entryCount; ++index) {
    const TTagEntry& entry = entries[static_cast<std::size_t>(index)];
    if (entry.makerNoteEntry != 0 && EqualIgnoringAsciiCase(entry.keyName, name)) return index;
  }
  return -1;
}

std::string TImageInfo::EntryText(std::string_view name) const {
  const int index = FindEntry(name);
  return index < 0 ? std::string() : entries[static_cast<std::size_t>(index)].valueText;
}

TTagEntry TImageInfo::GetEntry(std::string_view name) const {
  const int index = FindEntry(name);
  return index < 0 ? BlankTagEntry() : entries[static_cast<std::size_t>(index)];
}

double TImageInfo::EntryNumber(std::string_view name) const {
  const TTagEntry entry = GetEntry(name);
  return entry.tagNumber == 0 ? 0 : NumericValue(entry.bigEndian, entry.rawBytes, entry.formatCode);
}

std::int32_t TImageInfo::EntryInteger(std::string_view name) const { return RoundHalfEven(EntryNumber(name)); }

void TImageInfo::AddWalkedEntry(TTagEntry entry, std::uint16_t tag) {
  if (entry.tagNumber != 0) return AddEntry(entry);
  entry.tagNumber = tag;
  unkeptEntries.push_back({entryCount, std::move(entry)});
}

void TImageInfo::AddSettingEntry(const std::string& name, const std::string& text, int formatCode) {
  if (!BuildsEntries(buildMask)) return;
  try {
    TTagEntry entry;
    entry.makerNoteEntry = 1;
    entry.tagNumber = kSettingTag;
    entry.formatCode = static_cast<std::uint16_t>(formatCode);
    entry.keyName = entry.label = name;
    entry.valueText = text;
    entry.rawBytes.assign(text.begin(), text.end());
    entry.rawLength = static_cast<std::int32_t>(text.size());
    AddEntry(entry);
  } catch (const std::exception&) {
    // A setting that cannot be kept is left out; the decoding goes on.
  }
}

void TImageInfo::DecodeExifSection() {
  TimgData& owner = *ownerData;
  const ByteReader section = owner.Reader();
  if (!section.HoldsAt(2, std::string_view("Exif\0", 5))) {
    owner.statusText = "Incorrect Exif header";
    return;
  }
  if (section.HoldsAt(8, "II")) {
    owner.bigEndian = false;
  } else if (section.HoldsAt(8, "MM")) {
    owner.bigEndian = true;
  } else {
    owner.statusText = "Invalid Exif alignment marker";
    return;
  }
  listing.clear();
  dataBuffer = owner.dataBuffer;
  bigEndian = owner.bigEndian;
  const std::uint32_t first = owner.ReadLong(12);
  const std::int64_t dataSize = (owner.exifSlot ? owner.exifSlot->lengthField : std::int64_t(section.size())) - 6;
  WalkDirectory(first == 0 ? 16 : 8 + std::int64_t{first}, 8, MainDirectory, dataSize);
  FinishFocalLength35();
}

void TImageInfo::WalkDirectory(std::int64_t start, std::int64_t origin, int kind, std::int64_t dataSize) {
  walk_.visitedDirectories.insert({origin, start});
  if (start < 0) throw DecodingError("a directory before the start of the data");
  const std::int64_t count = ReadWord(static_cast<std::uint64_t>(start));
  if (2 + 12 * count > origin + 1 + dataSize) {
    ownerData->statusText = "Illegally sized directory";
    return;
  }
  if (walk_.depth >= kDeepestNesting) throw DecodingError("directories nested too deep");
  ++walk_.depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{walk_.depth};
  for (std::int64_t index = 0; index < count; ++index) {
    if (++walk_.entriesWalked > kMostEntries) throw DecodingError("too many directory entries");
    DecodeEntry(start + 2 + 12 * index, origin, kind, dataSize);
  }
}

std::string TImageInfo::ValueText(const TTagEntry& row, int format, const std::vector<std::uint8_t>& raw) {
  std::string text;
  if (format == TiffAscii) {
    text.assign(raw.begin(), raw.end());
    if (!text.empty() && text.back() == '\0') text.pop_back();
  } else if (format == TiffUndefined) {
    const auto end = std::find(raw.begin(), raw.end(), 0);
    text = "\"" + std::string(raw.begin(), end) + "\"";
  } else {
    text = FormatValue(bigEndian, raw, format, row.valueNames, row.formatPattern);
  }
  text = row.tagNumber != 0 && row.renderHook ? HookText(*this, row.renderHook, text) : PrintableText(text);
  if (row.tagNumber == kUserComment) {
    // The first 8 bytes name the character code.
    text = raw.size() > 8 ? TrimmedText(std::string(raw.begin() + 8, raw.end())) : std::string();
  }
  return text;
}

void TImageInfo::DecodeEntry(std::int64_t entryStart, std::int64_t origin, int kind, std::int64_t dataSize) {
  const DirectoryEntry field = ReadDirectoryEntry(Reader(), entryStart, origin);
  if (field.size == 0) return;
  const std::uint16_t tag = field.tag;
  const std::uint16_t format = field.formatCode;
  const std::int64_t valueOffset = field.valuePosition;

  // The value's bytes, cut short at the ends of the section.
  const std::vector<std::uint8_t>& section = ownerData->exifSlot ? ownerData->exifSlot->sectionBytes : dataBuffer;
  const std::span<const std::uint8_t> value = ByteReader(section, bigEndian).Clipped(valueOffset, field.size);
  const std::vector<std::uint8_t> raw(value.begin(), value.end());

  const TTagEntry row = LookupTag(tag, kind);
  std::string text;
  if (BuildsListing(buildMask)) {
    text = ValueText(row, format, raw);
    listing += "\r\n" + row.label + " = " + text;
  }

  switch (tag) {
    case kImageWidth:
    case kExifImageWidth: imageWidth = RoundHalfEven(NumericValue(bigEndian, raw, format)); break;
    case kImageLength:
    case kExifImageLength: imageHeight = RoundHalfEven(NumericValue(bigEndian, raw, format)); break;
    case kMake: cameraMake = CutText(text, 32); break;
    case kModel: cameraModel = CutText(text, 40); break;
    case kOrientation:
      // Only the picture's own directory: a thumbnail's or a sub-image's orientation is not the
      // picture's.
      if (walk_.depth == 1 && kind == MainDirectory && IsIntegerFormat(format)) {
        const std::vector<double> items = ItemValues(bigEndian, raw, format);
        if (!items.empty()) orientation = RoundHalfEven(items.front());
      }
      break;
    case kExifVersion: exifVersion.assign(raw.begin(), raw.begin() + std::min<std::size_t>(6, raw.size())); break;
    case kExifOffset:
    case kSubIfds:
    case kInteroperabilityOffset: WalkSubDirectory(valueOffset, origin, MainDirectory, dataSize); break;
    case kGpsInfo: WalkSubDirectory(valueOffset, origin, GpsDirectory, dataSize); break;
    case kMakerNote:
      makerNoteBytes = raw;
      makerNoteStart = valueOffset;
      TmsInfo(tiffMode, *this).DecodeMakerNote();
      break;
    default: break;
  }

  if (BuildsEntries(buildMask)) {
    try {
      TTagEntry entry = row;
      entry.valueText = text;
      entry.rawBytes = raw;
      entry.rawLength = static_cast<std::int32_t>(raw.size());
      entry.valueStart = static_cast<std::int32_t>(valueOffset);
      entry.formatCode = format;
      entry.bigEndian = bigEndian;
      AddWalkedEntry(std::move(entry), tag);
    } catch (const std::exception&) {
      // An entry that cannot be kept is left out; the walk goes on.
    }
  }
}

void TImageInfo::WalkSubDirectory(std::int64_t valueOffset, std::int64_t origin, int kind, std::int64_t dataSize) {
  try {
    if (valueOffset < 0) return;
    const std::int64_t start = origin + std::int64_t{ReadLong(static_cast<std::uint64_t>(valueOffset))};
    if (walk_.visitedDirectories.count({origin, start})) return;
    WalkDirectory(start, origin, kind, dataSize);
  } catch (const std::exception& error) {
    // A broken sub-directory ends only its own walk; what was decoded stays.
    NoteFailure(error);
  }
}

void TImageInfo::NoteFailure(const std::exception& error) {
  if (ownerData) ownerData->diagnostic = error.what();
}

void TImageInfo::WalkMakerNote(const std::vector<std::uint8_t>& note, std::span<const TagRow> table, std::int64_t start,
                               MakerOffsetRule rule) {
  const ByteReader reader(note, bigEndian);
  // The EXIF buffer the note lies in, for values that the offsets place outside the note.
  const ByteReader around(ownerData->dataBuffer, bigEndian);
  const std::int64_t origin = tiffMode ? -8 : 8;
  const std::int64_t offsetBase = rule == MakerOffsetRule::ExifOrigin     ? origin - makerNoteStart
                                  : rule == MakerOffsetRule::NoteOrigin10 ? 10
                                                                          : 0;
  try {
    const std::int64_t count = reader.Word(static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)));
    for (std::int64_t index = 0; index < count; ++index) {
      const DirectoryEntry field = ReadDirectoryEntry(reader, start + 2 + 12 * index, offsetBase);
      const std::uint16_t format = field.formatCode;
      // From the note, or else from the EXIF buffer around it, cut short at its ends.
      const std::int64_t position = field.valuePosition;
      const std::span<const std::uint8_t> value = reader.Contains(position, field.size)
                                                      ? reader.Bytes(static_cast<std::uint64_t>(position), field.size)
                                                      : around.Clipped(makerNoteStart + position, field.size);
      const std::vector<std::uint8_t> raw(value.begin(), value.end());

      const int row = FindMakerRow(table, field.tag);
      const std::string label = row >= 0 ? table[static_cast<std::size_t>(row)].label : "Unknown";
      if (EqualIgnoringAsciiCase(label, "SKIP")) continue;
      if (!BuildsEntries(buildMask)) continue;
      const TagRow* found = row >= 0 ? &table[static_cast<std::size_t>(row)] : nullptr;
      std::string text;
      if (format == TiffAscii) {
        text = "\"" + std::string(raw.begin(), std::find(raw.begin(), raw.end(), 0)) + "\"";
      } else if (format == TiffUndefined) {
        text = "\"" + std::string(raw.begin(), raw.end()) + "\"";
      } else {
        text = FormatValue(bigEndian, raw, format, found ? found->valueNames : "", found ? found->formatPattern : "");
      }
      settingsListed = false;
      const std::string shown =
          found && found->renderHook ? HookText(*this, found->renderHook, text) : PrintableText(text);
      makerNoteListing += settingsListed ? shown + "\r\n" + label + " = " + text : "\r\n" + label + " = " + shown;
      try {
        TTagEntry entry = found ? EntryOf(*found) : FallbackRow();
        entry.valueText = settingsListed ? text : shown;
        entry.rawBytes = raw;
        entry.formatCode = format;
        entry.bigEndian = bigEndian;
        entry.makerNoteEntry = 1;
        AddWalkedEntry(std::move(entry), field.tag);
      } catch (const std::exception&) {
        // An entry that cannot be kept is left out.
      }
    }
  } catch (const std::exception& error) {
    ownerData->statusText = std::string("Error Detected = ") + error.what();
    NoteFailure(error);
  }
}

void TImageInfo::FinishFocalLength35() {
  if (FindEntry("FocalLengthin35mmFilm") >= 0) return;
  int unit = EntryInteger("FocalPlaneResolutionUnit");
  if (unit <= 0) unit = EntryInteger("ResolutionUnit");
  const double millimetres = unit == 2 ? 25.4 : unit == 3 ? 10 : 0;
  if (millimetres == 0) return;
  const double focalLength = EntryNumber("FocalLength");
  if (focalLength == 0) return;
  const int xResolution = EntryInteger("FocalPlaneXResolution");
  const int yResolution = EntryInteger("FocalPlaneYResolution");
  const double width = xResolution > 0 ? imageWidth * millimetres / xResolution : 0;
  const double height = yResolution > 0 ? imageHeight * millimetres / yResolution : 0;
  if (width * height <= 0) return;
  const double equivalent = focalLength * 43.26661531 / std::sqrt(width * width + height * height);

  TTagEntry entry = MainTagTable()[static_cast<std::size_t>(FindTableRow("FocalLengthIn35mmFilm"))];
  entry.valueText = FormatNumber("%5.2f", equivalent);
  entry.formatPattern = "%s mm";  // kept for the reader; the text stays a bare number
  entry.formatCode = TiffSRational;
  AddEntry(entry);
  listing += "\r\n" + entry.label + " = " + entry.valueText;
}

}  // namespace marquelle
