#include "stamp/stamp_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stamp/logo.h"

namespace marquelle {

int PictureLength::InPixels(int width, int height) const {
  if (unit == Unit::Pixels) return value;
  const std::int64_t shorterSide = std::min(width, height);
  return static_cast<int>((std::int64_t{value} * shorterSide + 50) / 100);
}

std::optional<PictureLength> ParsePictureLength(std::string_view text) {
  PictureLength length;
  if (!text.empty() && text.back() == '%') {
    length.unit = PictureLength::Unit::PercentOfShorterSide;
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  for (const char digit : text) length.value = length.value * 10 + (digit - '0');
  const int largest = length.unit == PictureLength::Unit::Pixels ? kLargestPictureSide : 100;
  if (length.value > largest) return std::nullopt;
  return length;
}

std::string PictureLengthText(const PictureLength& length) {
  return std::to_string(length.value) + (length.unit == PictureLength::Unit::Pixels ? "" : "%");
}

StampSettings ScaledStampSettings(const StampSettings& settings, double factor) {
  StampSettings scaled = settings;
  const auto scale = [factor](int pixels) { return static_cast<int>(std::lround(pixels * factor)); };
  // The sign of the height says whether it counts the character or the cell; it is kept. A
  // height of 0, the default size, stays.
  const int height = std::max(1, scale(std::abs(settings.Font.lfHeight)));
  if (settings.Font.lfHeight != 0) scaled.Font.lfHeight = settings.Font.lfHeight < 0 ? -height : height;
  if (settings.Margin.unit == PictureLength::Unit::Pixels) scaled.Margin.value = scale(settings.Margin.value);
  if (!settings.Logo.empty() && settings.LogoSize.unit == PictureLength::Unit::Pixels) {
    // A logo of its own height (alone, no size given) has that height in pixels on the picture.
    const int height = settings.LogoSize.value > 0       ? settings.LogoSize.value
                       : LogoKeepsItsOwnHeight(settings) ? LoadLogo(settings.Logo)->height()
                                                         : 0;
    if (height > 0) scaled.LogoSize.value = std::max(1, scale(height));
  }
  return scaled;
}

StampFont DefaultStampFont() {
  StampFont font;
  font.lfHeight = -11;
  font.lfWeight = 400;
  font.lfCharSet = 1;  // DEFAULT_CHARSET
  font.SetFaceName("MS Sans Serif");
  font.Color = 0;
  return font;
}

CopyNameError::CopyNameError()
    : std::invalid_argument(
          "cannot make new copies: the text put in front of their names is empty or holds a \"/\", "
          "which would write a copy over its photo or into another folder") {}

void CheckCopyName(const StampSettings& settings) {
  if (settings.Copy && (settings.Append.empty() || settings.Append.find('/') != std::string::npos)) {
    throw CopyNameError();
  }
}

}  // namespace marquelle
