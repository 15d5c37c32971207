#include "stamp/stamp_settings.h"

#include <algorithm>
#include <cstdint>

namespace marquelle {

int PictureLength::InPixels(int width, int height) const {
  if (unit == Unit::Pixels) return value;
  const std::int64_t shorterSide = std::min(width, height);
  return static_cast<int>((std::int64_t{value} * shorterSide + 50) / 100);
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
