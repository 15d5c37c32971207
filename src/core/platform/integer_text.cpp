/*
 * Converts text to integers in layers: ParseInteger reports failure by its result, RequireInteger
 * turns that into an exception, and StrToInt adds the range check for int.
 */
#include "platform/integer_text.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/ascii.h"

namespace marquelle {

bool ParseInteger(std::string_view text, long long& value) {
  text = Trim(text, kSpaces);
  // from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For "12x" parsing stops at the x, so this returns false although value already holds 12.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

long long RequireInteger(std::string_view text) {
  long long value = 0;
  if (!ParseInteger(text, value)) NotAnInteger(text);
  return value;
}

int StrToInt(std::string_view text) {
  const long long value = RequireInteger(text);
  // 2147483648 parses as long long but is refused here, before the cast could change it.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) NotAnInteger(text);
  return static_cast<int>(value);
}

}  // namespace marquelle
