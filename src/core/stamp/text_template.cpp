// Copyright (c) Marquelle developers. All rights reserved.
#include "stamp/text_template.h"

#include <array>
#include <optional>

#include "metadata/image_info.h"
#include "metadata/img_data.h"
#include "metadata/iptc.h"
#include "platform/ascii.h"
#include "platform/text_encoding.h"

namespace marquelle {
namespace {

enum class Source { Exif, Iptc, FileName };

enum class Kind { Text, Date };

struct Field {
  std::string_view name;  // as users type it
  Source source;
  std::string_view key;  // the tag table's key name
  Kind kind = Kind::Text;
};

constexpr std::array kFields{
    Field{"DateTimeOriginal", Source::Exif, "DateTimeOriginal", Kind::Date},
    Field{"Artist", Source::Exif, "Artist"},
    Field{"Copyright", Source::Exif, "Copyright"},
    Field{"Make", Source::Exif, "Make"},
    Field{"Model", Source::Exif, "Model"},
    Field{"LensModel", Source::Exif, "LensModel"},
    Field{"FNumber", Source::Exif, "FNumber"},
    Field{"ExposureTime", Source::Exif, "ExposureTime"},
    Field{"ISO", Source::Exif, "ISOSpeedRatings"},
    Field{"FocalLength", Source::Exif, "FocalLength"},
    Field{"IPTC:By-line", Source::Iptc, "ByLine"},
    Field{"IPTC:City", Source::Iptc, "City"},
    Field{"FileName", Source::FileName, ""},
};

const Field* FindField(std::string_view name) {
  for (const Field& field : kFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Empty when the photo lacks the field. Cameras pad their strings to a fixed length with blanks
// and NULs ("EX-Z3   "); the stamp takes the value without them, as exiftool shows it.
std::string FieldText(const Field& field, const TimgData& metadata, std::string_view fileName) {
  switch (field.source) {
    case Source::FileName: return std::string(fileName);
    case Source::Exif:
      if (const TImageInfo* info = metadata.exifInfo.get()) {
        for (int index = 0; index < info->entryCount; ++index) {
          const TTagEntry& entry = info->entries[static_cast<std::size_t>(index)];
          if (!entry.makerNoteEntry && entry.keyName == field.key)
            return ToUtf8(TrimEnd(entry.valueText, kControlsAndSpace));
        }
      }
      return {};
    case Source::Iptc:
      if (const TIPTCdata* iptc = metadata.iptcInfo.get()) {
        for (int index = 0; index < iptc->entryCount; ++index) {
          const TTagEntry& entry = iptc->entries[static_cast<std::size_t>(index)];
          if (entry.keyName == field.key) return iptc->TextAsUtf8(TrimEnd(entry.valueText, kControlsAndSpace));
        }
      }
      return {};
  }
  return {};
}

// A camera whose clock was never set writes "0000:00:00 00:00:00", or blanks in place of the
// digits: a date that says nothing.
bool IsUnsetDate(std::string_view date) { return date.find_first_not_of("0: ") == std::string_view::npos; }

// "YYYY:MM:DD HH:MM:SS" formatted with `pattern`; nullopt when the date is not of that form.
std::optional<std::string> FormatDate(std::string_view date, std::string_view pattern) {
  if (date.size() < 19) return std::nullopt;
  for (std::size_t at : {4u, 7u, 10u, 13u, 16u}) {
    if (at != 10 ? date[at] != ':' : date[at] != ' ') return std::nullopt;
  }
  std::string out;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%' || at + 1 == pattern.size()) {
      out += pattern[at];
      continue;
    }
    const char code = pattern[++at];
    switch (code) {
      case 'Y': out += date.substr(0, 4); break;
      case 'm': out += date.substr(5, 2); break;
      case 'd': out += date.substr(8, 2); break;
      case 'H': out += date.substr(11, 2); break;
      case 'M': out += date.substr(14, 2); break;
      case 'S': out += date.substr(17, 2); break;
      case '%': out += '%'; break;
      default:  // an unknown directive stays as typed
        out += '%';
        out += code;
    }
  }
  return out;
}

// Where a field gave nothing, the blanks on either side of it (those already written to `out`
// and those of `text` from `next` on) become one blank, or none at either end of the text:
// "{Make} {Model}" without a model is "Canon", not "Canon ". Returns where reading goes on.
std::size_t CloseGap(std::string& out, std::string_view text, std::size_t next) {
  bool blank = false;
  while (!out.empty() && out.back() == ' ') {
    out.pop_back();
    blank = true;
  }
  while (next < text.size() && text[next] == ' ') {
    ++next;
    blank = true;
  }
  if (blank && !out.empty() && next < text.size()) out += ' ';
  return next;
}

}  // namespace

FilledTemplate FillTemplate(std::string_view text, const TimgData& metadata, std::string_view fileName) {
  FilledTemplate result;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
      result.text += c;
      at += 2;
      continue;
    }
    const std::size_t close = c == '{' ? text.find_first_of("{}", at + 1) : std::string_view::npos;
    if (close == std::string_view::npos || text[close] != '}') {
      result.text += c;
      ++at;
      continue;
    }
    const std::string_view inside = text.substr(at + 1, close - at - 1);
    const std::string_view typed = text.substr(at, close - at + 1);
    std::string_view name = inside;
    std::optional<std::string_view> pattern;
    // "IPTC:" is part of a name; a pattern follows the colon after the name.
    const std::size_t colon = inside.find(':', inside.starts_with("IPTC:") ? 5 : 0);
    if (colon != std::string_view::npos) {
      name = inside.substr(0, colon);
      pattern = inside.substr(colon + 1);
    }
    const Field* field = FindField(name);
    if (field == nullptr || (pattern && field->kind != Kind::Date)) {
      result.text += typed;
    } else {
      std::string value = FieldText(*field, metadata, fileName);
      if (field->kind == Kind::Date && IsUnsetDate(value)) value.clear();
      if (value.empty()) {
        result.missing.emplace_back(typed);
        at = CloseGap(result.text, text, close + 1);
        continue;
      }
      // A date the pattern cannot read is stamped as the photo holds it.
      result.text += pattern ? FormatDate(value, *pattern).value_or(value) : value;
    }
    at = close + 1;
  }
  return result;
}

}  // namespace marquelle
