/*
 * Renders the raw bytes of a directory entry as text or numbers and rewrites such text for
 * particular tags. FormatValue cuts the bytes into items and joins them with ", ", writing
 * rationals as "n/d"; the hooks for coordinates, times, lenses and decimals parse that same text
 * again, so a change to either separator must be made on both sides. ItemValues goes straight from
 * bytes to numbers instead. The functions keep no state between calls, and the hooks read nothing
 * from the TImageInfo they are given.
 */
#include "metadata/value_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "metadata/image_info.h"
#include "metadata/tiff_directory.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/text_encoding.h"

namespace marquelle {

namespace {

// This limit holds for the text of FormatValue alone; ItemValues returns every whole item.
constexpr int kMostItems = 128;
constexpr std::size_t kPrintableLength = 50;
constexpr std::size_t kCoordinatePartLength = 64;

// "%0.0f" and friends for our own texts: fixed notation with a point, rounded half to even on
// the exact binary value as printf does.
std::string Fixed(double value, int precision) {
  // Large enough for any double at the precisions FormatNumber allows: a sign, 309 digits, the
  // point and 20 decimals come to 331 characters.
  char buffer[512];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (error != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

}  // namespace

// "51/1, 30/1, 0/1" splits into "51/1" and " 30/1, 0/1", and splitting the second part again gives
// " 30/1" and " 0/1". The leading blanks stay; ParseFraction trims them. Without a separator the
// second part is empty, which ParseFraction reads as 0.
std::pair<std::string_view, std::string_view> SplitItem(std::string_view text) {
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return {text, {}};
  return {text.substr(0, comma), text.substr(comma + 1, kCoordinatePartLength)};
}

// The sign comes only from bit 31, so shorter items are not sign-extended: one byte FF gives 255,
// four bytes FF give -1. ItemValues corrects this for the signed types.
std::int32_t BytesToInteger(bool bigEndian, std::span<const std::uint8_t> bytes) {
  // Longer runs keep their low four bytes, as the 32-bit number they are read into would.
  const std::uint64_t value = bigEndian ? LoadBigEndian(bytes) : LoadLittleEndian(bytes);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Gives one number for the whole run. A rational uses only its first eight bytes, a float or
// double only its first item, and a run too short for a float or double gives 0.
double NumericValue(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode) {
  if (IsIntegerFormat(formatCode)) return BytesToInteger(bigEndian, raw);
  if (formatCode == TiffRational || formatCode == TiffSRational) {
    const std::int32_t numerator = BytesToInteger(bigEndian, raw.first(std::min<std::size_t>(4, raw.size())));
    // The size test also guards the subtraction, which would wrap round for a run shorter than
    // four bytes. Such a run gets a denominator of 0 and so the result 0.
    const std::int32_t denominator =
        raw.size() > 4 ? BytesToInteger(bigEndian, raw.subspan(4, std::min<std::size_t>(4, raw.size() - 4))) : 0;
    return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
  }
  if ((formatCode == TiffFloat && raw.size() >= 4) || (formatCode == TiffDouble && raw.size() >= 8)) {
    // IEEE values in the data's byte order.
    const std::size_t size = formatCode == TiffFloat ? 4 : 8;
    std::uint8_t bytes[8];
    for (std::size_t i = 0; i < size; ++i) {
      const bool littleHost = std::endian::native == std::endian::little;
      // Reverses the bytes exactly when the data's order differs from the host's. The condition is
      // true for big-endian data on a little-endian host and for little-endian data on a
      // big-endian one.
      bytes[i] = raw[(bigEndian == littleHost) ? size - 1 - i : i];
    }
    if (size == 4) {
      float value;
      std::memcpy(&value, bytes, 4);
      return value;
    }
    double value;
    std::memcpy(&value, bytes, 8);
    return value;
  }
  return 0;
}

std::vector<double> ItemValues(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode) {
  const int size = ItemSize(formatCode);
  std::vector<double> values;
  // A size of 0 has to leave here, since the loop below would never advance.
  if (size == 0 || formatCode == TiffAscii || formatCode == TiffUndefined) return values;
  // An incomplete item at the end is dropped: seven bytes of SHORT data give three values.
  for (std::size_t at = 0; at + static_cast<std::size_t>(size) <= raw.size(); at += static_cast<std::size_t>(size)) {
    const std::span<const std::uint8_t> item = raw.subspan(at, static_cast<std::size_t>(size));
    const auto unsignedValue = [&](std::span<const std::uint8_t> bytes) {
      // The cast takes back the sign BytesToInteger gave, so a LONG of four FF bytes is 4294967295
      // and not -1.
      return static_cast<double>(static_cast<std::uint32_t>(BytesToInteger(bigEndian, bytes)));
    };
    const auto signedValue = [&](std::span<const std::uint8_t> bytes) {
      const std::uint32_t value = static_cast<std::uint32_t>(BytesToInteger(bigEndian, bytes));
      const int bits = static_cast<int>(bytes.size()) * 8;
      // Subtracts 2^bits when the item's top bit is set: an SBYTE of FE is 254 - 256 = -2. With 32
      // bits the cast alone gives the sign.
      return bits == 32
                 ? double(static_cast<std::int32_t>(value))
                 : double(static_cast<std::int64_t>(value) - ((value >> (bits - 1)) ? (std::int64_t{1} << bits) : 0));
    };
    switch (formatCode) {
      case TiffByte:
      case TiffShort:
      case TiffLong: values.push_back(unsignedValue(item)); break;
      case TiffSByte:
      case TiffSShort:
      case TiffSLong: values.push_back(signedValue(item)); break;
      case TiffRational:
      case TiffSRational: {
        const bool isSigned = formatCode == TiffSRational;
        const double numerator = isSigned ? signedValue(item.first(4)) : unsignedValue(item.first(4));
        const double denominator = isSigned ? signedValue(item.subspan(4)) : unsignedValue(item.subspan(4));
        values.push_back(denominator == 0 ? 0 : numerator / denominator);
        break;
      }
      // Only float and double get here; the other types are handled above or have already
      // returned.
      default: values.push_back(NumericValue(bigEndian, item, formatCode)); break;
    }
  }
  return values;
}

// Interprets the pattern itself rather than passing it to printf, so a pattern can ask for no
// argument but the number. "%5.2f mm" with 3.14159 formats "3.14", pads it to five characters and
// gives " 3.14 mm".
std::string FormatNumber(std::string_view pattern, double value) {
  std::string text;
  bool used = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%') {
      text += pattern[at];
      continue;
    }
    if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
      text += '%';
      ++at;
      continue;
    }
    // %[flags][width][.precision]f
    std::size_t end = at + 1;
    bool leftAlign = false, zeroPad = false, plus = false;
    // A blank or "#" is accepted as a flag but has no effect.
    for (; end < pattern.size() && std::strchr("-0+ #", pattern[end]); ++end) {
      leftAlign |= pattern[end] == '-';
      zeroPad |= pattern[end] == '0';
      plus |= pattern[end] == '+';
    }
    int width = 0;
    for (; end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])); ++end) {
      // Capping at each digit keeps a long run of digits from overflowing the int and limits the
      // padding to 64 characters.
      width = std::min(width * 10 + (pattern[end] - '0'), 64);
    }
    int precision = 6;
    if (end < pattern.size() && pattern[end] == '.') {
      // A point without digits means precision 0, as in printf; without a point the precision
      // stays 6.
      precision = 0;
      for (++end; end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])); ++end) {
        precision = std::min(precision * 10 + (pattern[end] - '0'), 20);
      }
    }
    // A second %f is copied as it stands, like an unknown conversion such as "%d", because there
    // is only one number to give.
    if (end >= pattern.size() || pattern[end] != 'f' || used) {
      text += pattern.substr(at, end - at + (end < pattern.size() ? 1 : 0));  // not ours: literal
      at = end;
      continue;
    }
    used = true;
    std::string number = Fixed(value, precision);
    if (plus && !number.empty() && number[0] != '-') number.insert(number.begin(), '+');
    if (static_cast<int>(number.size()) < width) {
      const std::size_t padding = static_cast<std::size_t>(width) - number.size();
      if (leftAlign) {
        number.append(padding, ' ');
      } else if (zeroPad) {
        // Zeros go between the sign and the digits: "%06.1f" with -2.5 gives "-002.5". The "-"
        // flag, tested first, wins over "0".
        const std::size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
        number.insert(sign, padding, '0');
      } else {
        number.insert(0, padding, ' ');
      }
    }
    text += number;
    at = end;
  }
  return text;
}

// Builds the item list first, then lets the pattern decide: none returns the list, "%s" embeds it,
// and a numeric pattern discards it and formats NumericValue. The RATIONAL 50/10 gives "50/10"
// without a pattern and " 5.00 mm" with "%5.2f mm".
std::string FormatValue(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode, std::string_view codeList,
                        std::string_view pattern) {
  const int size = ItemSize(formatCode);
  // Also keeps the division below from dividing by 0.
  if (size == 0) return "0";
  const std::size_t items = std::min<std::size_t>(raw.size() / static_cast<std::size_t>(size), kMostItems);
  std::string text;
  for (std::size_t i = 0; i < items; ++i) {
    if (!text.empty()) text += ", ";
    const std::span<const std::uint8_t> item = raw.subspan(i * size, size);
    if (IsIntegerFormat(formatCode)) {
      const std::string number = std::to_string(BytesToInteger(bigEndian, item));
      // A code missing from the list adds an empty text, not its number.
      text += codeList.empty() ? number : DecodeCode(codeList, number);
    } else if (formatCode == TiffRational || formatCode == TiffSRational) {
      text += std::to_string(BytesToInteger(bigEndian, item.first(4))) + "/" +
              std::to_string(BytesToInteger(bigEndian, item.subspan(4, 4)));
    } else if (formatCode == TiffFloat || formatCode == TiffDouble) {
      // The list never shows the real number of a float; a numeric pattern does, through
      // NumericValue.
      text += "-9999.99";
    } else {
      text += "?";
    }
  }
  if (pattern.empty()) return text;
  if (const std::size_t slot = pattern.find("%s"); slot != std::string_view::npos) {
    return std::string(pattern.substr(0, slot)) + text + std::string(pattern.substr(slot + 2));
  }
  return FormatNumber(pattern, NumericValue(bigEndian, raw, formatCode));
}

std::string DecodeCode(std::string_view codeList, std::string_view valueText) {
  // The commas around key and list make a code match only as a whole: in "1:Soft,11:Hard" the key
  // ",1:" cannot hit the "1:" of "11:". The comma added at the end of the list also closes the
  // last entry, so its words end like the others. If a code occurs twice, the first one counts.
  const std::string key = "," + std::string(Trim(valueText, kSpaces)) + ":";
  const std::string list = "," + std::string(codeList) + ",";
  const std::size_t found = list.find(key);
  if (found == std::string::npos) return {};
  const std::size_t start = found + key.size();
  return list.substr(start, list.find(',', start) - start);
}

std::string CutText(std::string_view text, std::size_t maximum) {
  if (text.size() <= maximum) return std::string(text);
  // The loop below steps back while the first byte left out is a UTF-8 continuation byte. With a
  // maximum of 4, "abc" followed by the two bytes C3 A9 is cut to "abc".
  std::size_t end = maximum;
  // A UTF-8 text loses a character that the limit would cut in two; a Windows-1252 text has a
  // character a byte and is cut at the limit.
  if (IsUtf8(text)) {
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  }
  return std::string(text.substr(0, end));
}

std::string TrimmedText(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
  // letters would be trimmed as blanks.
  const auto blank = [](char c) { return static_cast<std::uint8_t>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The limit counts bytes, so UTF-8 text may come out with fewer than 50 characters.
std::string PrintableText(std::string_view text) { return ReplaceControlCharacters(CutText(text, kPrintableLength)); }

// "1 1/2" has the whole part 1 and gives (2 * 1 + 1) / 2 = 1.5. The slash is required: a bare "5"
// gives 0, as does a zero denominator.
double ParseFraction(std::string_view text) {
  text = Trim(text, kSpaces);
  long long whole = 0;
  if (const std::size_t blank = text.find(' '); blank != std::string_view::npos) {
    if (!ParseInteger(text.substr(0, blank), whole)) return 0;
    text = text.substr(blank + 1);
  }
  const std::size_t slash = text.find('/');
  long long numerator = 0, denominator = 0;
  if (slash == std::string_view::npos || !ParseInteger(text.substr(0, slash), numerator) ||
      !ParseInteger(text.substr(slash + 1), denominator) || denominator == 0) {
    return 0;
  }
  return (double(denominator) * double(whole) + double(numerator)) / double(denominator);
}

// "51/1, 3030/100, 0/1" has 30.3 minutes and no seconds, so the fraction 0.3 becomes 18 seconds:
// "51 Degrees 30 Minutes 18 Seconds". Seconds other than 0 are used as given.
std::string GpsCoordinateText(TImageInfo&, const std::string& text) {
  const auto [degrees, rest] = SplitItem(text);
  const auto [minutes, seconds] = SplitItem(rest);
  const double d = ParseFraction(degrees);
  double m = ParseFraction(minutes);
  double s = ParseFraction(seconds);
  if (s == 0) {
    // The minutes carry the seconds as a fraction.
    s = (m - std::trunc(m)) * 100 * 0.6;
    // Has to follow the line above, which still needs the fraction.
    m = std::trunc(m);
  }
  return Fixed(d, 0) + " Degrees " + Fixed(m, 0) + " Minutes " + Fixed(s, 0) + " Seconds";
}

// Parts are rounded to whole numbers and not padded: "9/1, 5/1, 7/1" gives "9:5:7".
std::string GpsTimeText(TImageInfo&, const std::string& text) {
  const auto [hours, rest] = SplitItem(text);
  const auto [minutes, seconds] = SplitItem(rest);
  return Fixed(ParseFraction(hours), 0) + ":" + Fixed(ParseFraction(minutes), 0) + ":" +
         Fixed(ParseFraction(seconds), 0);
}

// Reads the characters at positions 1 to 4 as byte codes, not as digits, and skips position 0. The
// codes 1, 2, 3, 0 give "YCbCr"; codes outside 1 to 6 add nothing.
std::string ComponentsText(TImageInfo&, const std::string& text) {
  static constexpr const char* kNames[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
  std::string components;
  for (std::size_t at = 1; at <= 4 && at < text.size(); ++at) {
    const std::uint8_t code = static_cast<std::uint8_t>(text[at]);
    if (code >= 1 && code <= 6) components += kNames[code];
  }
  return components;
}

// The value is a set of bit fields, each adding its own words. 89 is 64 + 24 + 1 and gives "On,
// auto mode, red-eye reduction".
std::string FlashText(TImageInfo&, const std::string& text) {
  const long long value = RequireInteger(text);
  std::string flash = value & 1 ? "On" : "Off";
  switch (value & 6) {
    case 2: flash += ", UNKNOWN"; break;
    case 4: flash += ", no strobe return"; break;
    case 6: flash += ", strobe return"; break;
  }
  switch (value & 24) {
    case 8: flash += ", forced"; break;
    case 16: flash += ", surpressed"; break;
    case 24: flash += ", auto mode"; break;
  }
  if (value & 32) flash += ", no flash function";
  if (value & 64) flash += ", red-eye reduction";
  return flash;
}

// The text holds an APEX time value Tv, and the time is 2^-Tv seconds: "6/1" gives "0.0156 sec
// (1/64)". Times above half a second get no fraction. An unreadable text counts as 0 and gives one
// second.
std::string ExposureTimeText(TImageInfo&, const std::string& text) {
  const double time = 1 / std::pow(2.0, ParseFraction(text));
  std::string exposure = FormatNumber("%4.4f sec", time);
  if (time <= 0.5) exposure += " (1/" + Fixed(std::nearbyint(1 / time), 0) + ")";
  return exposure;
}

std::string ApertureText(TImageInfo&, const std::string& text) {
  const std::size_t slash = text.find('/');
  long long numerator = 0, denominator = 0;
  // Parsed here rather than with ParseFraction, whose 0 for unreadable text would come out as a
  // believable "F1.0". For "4/1" the result is 2^2, "F4.0".
  if (slash == std::string::npos || !ParseInteger(text.substr(0, slash), numerator) ||
      !ParseInteger(text.substr(slash + 1), denominator) || denominator == 0) {
    throw ConversionError("'" + text + "' is not an aperture value");
  }
  return FormatNumber("F%0.1f", std::pow(2.0, double(numerator) / double(denominator) / 2));
}

namespace {

// A rational item "n/d" as exiftool prints a number: at most 10 significant digits, no
// trailing zeros ("35/10" gives "3.5"); nullopt for a zero denominator, which exiftool calls
// "inf" or "undef".
std::optional<std::string> RationalText(std::string_view item) {
  const std::size_t slash = item.find('/');
  long long numerator = 0, denominator = 0;
  if (slash == std::string_view::npos || !ParseInteger(item.substr(0, slash), numerator) ||
      !ParseInteger(item.substr(slash + 1), denominator)) {
    throw ConversionError("'" + std::string(item) + "' is not a rational value");
  }
  // Left to the caller to word: DecimalText writes "inf", LensSpecificationText "?".
  if (denominator == 0) return std::nullopt;
  char buffer[64];
  const double value = double(numerator) / double(denominator);
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
  if (error != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

}  // namespace

// Converts item by item and keeps the separators: "22/10, 1/0" gives "2.2, inf". A malformed item
// raises ConversionError from RationalText.
std::string DecimalText(TImageInfo&, const std::string& text) {
  std::string decimals;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t comma = rest.find(", ");
    if (!decimals.empty()) decimals += ", ";
    decimals += RationalText(rest.substr(0, comma)).value_or("inf");
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
  }
  return decimals;
}

std::string TemperatureText(TImageInfo& info, const std::string& text) { return DecimalText(info, text) + " C"; }

std::string LensSpecificationText(TImageInfo&, const std::string& text) {
  std::vector<std::string> values;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t comma = rest.find(", ");
    values.push_back(RationalText(rest.substr(0, comma)).value_or("?"));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
  }
  // Any other number of items returns the text unchanged, but a malformed rational has already
  // raised ConversionError by then.
  if (values.size() != 4) return text;
  // exiftool leaves out a maximum that is 0 or equals the minimum: a prime lens is "50mm f/1.8".
  const auto range = [](const std::string& low, const std::string& high) {
    // Compares the rendered decimals, so 180/10 and 18/1 count as equal.
    return high != "0" && high != low ? low + "-" + high : low;
  };
  return range(values[0], values[1]) + "mm f/" + range(values[2], values[3]);
}

// Keeps the low byte of the first, third, fifth item and so on, and drops the items between: "72,
// 0, 105, 0" gives "Hi". Zero bytes are left out, so padding and terminators vanish. A list from
// FormatValue has at most 128 items and so yields at most 64 bytes.
std::string WideText(TImageInfo&, const std::string& text) {
  std::string wide;
  std::string_view rest = text;
  for (int item = 1; !rest.empty(); ++item) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item % 2 == 0) continue;
    const long long code = RequireInteger(part);
    if ((code & 0xFF) != 0) wide += static_cast<char>(code & 0xFF);
  }
  return wide;
}

}  // namespace marquelle
