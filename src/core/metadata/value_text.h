#pragma once

// Value rendering: the text and the number of a directory entry's raw bytes, the clean-up that
// makes text printable, and the hooks the tag tables name for particular tags. Multi-byte
// numbers are read in the byte order of the data (`bigEndian`).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/tiff_directory.h"
#include "platform/integer_text.h"

namespace marquelle {

class TImageInfo;

// Splits a rendered list "a, b, c": the part before the first ", " and at most 64 characters
// after its comma (the rest, with its leading blank).
std::pair<std::string_view, std::string_view> SplitItem(std::string_view text);

// The text of a value: at most 128 items joined by ", "; integers in decimal (through the code
// list when there is one), rationals as "n/d", float and double as "-9999.99", ASCII and
// undefined as "?". A pattern with "%s" takes the text; any other pattern is applied to
// NumericValue as a floating-point argument.
std::string FormatValue(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode, std::string_view codeList,
                        std::string_view pattern);
double NumericValue(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode);
// The bytes as one unsigned number in the given order, of which the low 32 bits are read as a
// signed integer.
std::int32_t BytesToInteger(bool bigEndian, std::span<const std::uint8_t> bytes);
// Every item of a value as a number, as the field type defines it: unsigned or signed
// integers, rationals as quotients (0 for a zero denominator), IEEE float and double. ASCII and
// undefined data have no items.
std::vector<double> ItemValues(bool bigEndian, std::span<const std::uint8_t> raw, int formatCode);

// The words for `valueText` in `codeList`, or empty text.
std::string DecodeCode(std::string_view codeList, std::string_view valueText);
// The text without characters of code 0 to 32 at either end.
std::string TrimmedText(std::string_view text);

// At most the first 50 characters, with every control character (C0, DEL, C1) replaced by ".".
std::string PrintableText(std::string_view text);
// "4038/100" or "1 1/2" as a number; 0 when unreadable.
double ParseFraction(std::string_view text);

// Applies a format pattern of the tag tables to a number: one "%f" conversion (flags, width and
// precision allowed), "%%" for a percent sign, everything else literal. The pattern cannot make
// it read anything but the one number, and "." is the decimal point in every locale.
std::string FormatNumber(std::string_view pattern, double value);

// At most `maximum` bytes of the text; a UTF-8 text without a character cut in two at the end.
std::string CutText(std::string_view text, std::size_t maximum);

// The value hooks.
std::string GpsCoordinateText(TImageInfo& info, const std::string& text);
std::string GpsTimeText(TImageInfo& info, const std::string& text);
std::string ComponentsText(TImageInfo& info, const std::string& text);
std::string FlashText(TImageInfo& info, const std::string& text);
std::string ExposureTimeText(TImageInfo& info, const std::string& text);
// An APEX aperture value Av as the f-number it stands for, 2^(Av/2): "F2.8". Raises
// ConversionError for a text that is not one readable fraction.
std::string ApertureText(TImageInfo& info, const std::string& text);
std::string WideText(TImageInfo& info, const std::string& text);
// Rationals "n/d, ..." as the decimals exiftool shows: "22/10" gives "2.2"; a zero denominator
// gives "inf". TemperatureText adds exiftool's unit: "215/10" gives "21.5 C".
std::string DecimalText(TImageInfo& info, const std::string& text);
std::string TemperatureText(TImageInfo& info, const std::string& text);
// Four rationals (minimum and maximum focal length, f-number at each) in exiftool's words:
// "18-70mm f/3.5-4.5", "4.25mm f/1.8"; an unknown value (0/0) is "?".
std::string LensSpecificationText(TImageInfo& info, const std::string& text);

}  // namespace marquelle
