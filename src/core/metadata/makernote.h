#pragma once

// Maker notes: the private directories cameras keep in the MakerNote tag, decoded by the layout
// and tag table of the camera's maker. Each maker's tables and hooks live in a file of their
// own, makernotes/<maker>.cpp; this header is what they and the walk share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "metadata/tag_entry.h"

namespace marquelle {

class TImageInfo;

// Where a maker-note value's offset points.
enum class MakerOffsetRule {
  ExifOrigin,    // the place the offset designates in the main directories
  NoteOrigin10,  // from note position 10, where the note carries its own TIFF header
  NoteOrigin0,   // from the note's first byte
};

// The tables of the makers' files.
std::span<const TagRow> NikonOldTags();
std::span<const TagRow> NikonTags();
std::span<const TagRow> OlympusTags();
std::span<const TagRow> CasioTags();
std::span<const TagRow> CasioQvcTags();
std::span<const TagRow> FujiTags();
std::span<const TagRow> CanonTags();
std::span<const TagRow> SeikoTags();
std::span<const TagRow> SanyoTags();
std::span<const TagRow> MinoltaTags();

// Decodes one maker note for a TImageInfo whose first directory walk met it.
class TmsInfo {
 public:
  TmsInfo(bool tiffMode, TImageInfo& info) : tiffMode(tiffMode), info_(info) {}
  // Picks the layout from the camera make (and, for Nikon, the EXIF version and model) and walks
  // the note's directory. A make no layout fits leaves the note undecoded.
  void DecodeMakerNote();

  bool tiffMode;

 private:
  TImageInfo& info_;
};

// The index of the first row of `table` with `tagNumber`, or -1.
int FindMakerRow(std::span<const TagRow> table, std::uint16_t tagNumber);
// The k-th comma-separated item of `text` (k from 1), blanks kept.
std::string ListItem(std::string_view text, int k);
int CountSeparators(std::string_view text);

// The hooks of the maker tables.
std::string NikonColorModeText(TImageInfo& info, const std::string& text);
std::string NikonLensText(TImageInfo& info, const std::string& text);
std::string CanonSettingsText(TImageInfo& info, const std::string& text);
std::string CanonShotInfoText(TImageInfo& info, const std::string& text);
std::string CanonCustomText(TImageInfo& info, const std::string& text);

}  // namespace marquelle
