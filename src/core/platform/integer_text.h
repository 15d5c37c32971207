#pragma once

// Decimal integers typed or stored as text, and the one message every failed conversion gives.

#include <stdexcept>
#include <string_view>

namespace marquelle {

// A text that had to be a decimal integer and is not one.
class ConversionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A decimal integer with an optional sign, surrounded by spaces at most.
bool ParseInteger(std::string_view text, long long& value);

// As ParseInteger; raises ConversionError "'<text>' is not a valid integer value" otherwise.
long long RequireInteger(std::string_view text);

// As RequireInteger, for values that must also fit a 32-bit int.
int StrToInt(std::string_view text);

}  // namespace marquelle
