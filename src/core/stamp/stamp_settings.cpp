/*
 * Turns stamp options written as text into values and back, and supplies the default font, the
 * bottom-row fallback for a grid place and the check on a copy's name. ParseOutline and
 * ParseShadow both hand their text to ParseEffect, which splits it and passes the colour part to
 * ParseColourText; each then adds its own limits on the lengths. The parsers answer unusable text
 * with no value, while CheckCopyName raises.
 */
#include "stamp/stamp_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "platform/ascii.h"

namespace marquelle {

StampPosition BottomPlaceOf(StampPosition place) {
  switch (place) {
    case StampPosition::TopLeft:
    case StampPosition::MiddleLeft: return StampPosition::BottomLeft;
    case StampPosition::TopCentre:
    case StampPosition::MiddleCentre: return StampPosition::BottomCentre;
    case StampPosition::TopRight:
    case StampPosition::MiddleRight: return StampPosition::BottomRight;
    // Reached by the three bottom places and by Custom, which has no column to fall back on.
    default: return place;
  }
}

int PictureLength::InPixels(int width, int height) const {
  if (unit == Unit::Pixels) return value;
  const std::int64_t shorterSide = std::min(width, height);
  // Adding 50 before the whole-number division rounds halves up: 5% of a 1250-pixel side is (6250
  // + 50) / 100 = 63. The product is taken in 64 bits so that it cannot overflow an int.
  return static_cast<int>((std::int64_t{value} * shorterSide + 50) / 100);
}

std::optional<PictureLength> ParsePictureLength(std::string_view text) {
  PictureLength length;
  if (!text.empty() && text.back() == '%') {
    length.unit = PictureLength::Unit::PercentOfShorterSide;
    text.remove_suffix(1);
  }
  // Five digits at most keep the sum below within an int, so the range check after it can be
  // relied on. Signs, spaces and a lone "%" are refused here too; leading zeros count towards the
  // five.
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

std::optional<ColorRef> ParseColourText(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Checked before std::stoul, which would raise on text without digits and accept a sign or a
  // "0x" prefix.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    return std::nullopt;
  }
  const unsigned long rgb = std::stoul(std::string(text), nullptr, 16);
  return MakeColour(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb));
}

namespace {

// "RRGGBB[@N][:L,L,...]" with as many lengths as one of `counts` says, each at most
// kLargestEffectLength either way.
std::optional<TextEffect> ParseEffect(std::string_view text, std::initializer_list<std::size_t> counts) {
  TextEffect effect;
  // An empty text returns before `counts` is looked at, with `on` still false.
  if (text.empty()) return effect;
  // Reads one whole number, with a leading "-" only where `sign` allows it. `largest` bounds the
  // magnitude, so with 1000 both "1000" and "-1000" pass and "-1001" does not.
  const auto number = [](std::string_view digits, bool sign, int largest) -> std::optional<int> {
    const bool negative = sign && !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    int value = 0;
    for (const char digit : digits) value = value * 10 + (digit - '0');
    if (value > largest) return std::nullopt;
    return negative ? -value : value;
  };
  const std::size_t colon = text.find(':');
  std::string_view lengths = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  // Without a colon this takes the whole text, since substr accepts npos as a length.
  std::string_view colour = text.substr(0, colon);
  const std::size_t at = colour.find('@');
  if (at != std::string_view::npos) {
    const std::optional<int> opacity = number(colour.substr(at + 1), false, 100);
    if (!opacity) return std::nullopt;
    effect.opacity = *opacity;
    colour = colour.substr(0, at);
  }
  const std::optional<ColorRef> rgb = ParseColourText(colour);
  if (!rgb) return std::nullopt;
  effect.colour = *rgb;
  // "FF0000@50:4,-4,6" leaves 4, -4 and 6 in `lengths`. A colon with nothing after it, or a
  // trailing comma, yields an empty piece, which `number` refuses.
  while (colon != std::string_view::npos) {
    const std::size_t comma = lengths.find(',');
    const std::optional<int> length = number(lengths.substr(0, comma), true, kLargestEffectLength);
    if (!length) return std::nullopt;
    effect.lengths.push_back(*length);
    if (comma == std::string_view::npos) break;
    lengths.remove_prefix(comma + 1);
  }
  if (std::find(counts.begin(), counts.end(), effect.lengths.size()) == counts.end()) return std::nullopt;
  effect.on = true;
  return effect;
}

}  // namespace

std::optional<TextOutline> ParseOutline(std::string_view text) {
  std::optional<TextEffect> effect = ParseEffect(text, {0, 1});
  // ParseEffect lets zero and negative lengths through, so the width's lower bound is kept here.
  if (!effect || (!effect->lengths.empty() && effect->lengths[0] < 1)) return std::nullopt;
  return TextOutline{*effect};
}

std::optional<TextShadow> ParseShadow(std::string_view text) {
  std::optional<TextEffect> effect = ParseEffect(text, {0, 2, 3});
  // Only the third length, the blur, must not be negative; the two offsets may be.
  if (!effect || (effect->lengths.size() == 3 && effect->lengths[2] < 0)) return std::nullopt;
  return TextShadow{*effect};
}

std::string TextEffectText(const TextEffect& effect) {
  if (!effect.on) return {};
  char colour[8];
  std::snprintf(colour, sizeof colour, "%02X%02X%02X", RedOf(effect.colour), GreenOf(effect.colour),
                BlueOf(effect.colour));
  // The opacity is written even at 100, so an opaque red outline 3 wide gives "FF0000@100:3".
  std::string text = std::string(colour) + "@" + std::to_string(effect.opacity);
  for (std::size_t i = 0; i < effect.lengths.size(); ++i)
    text += (i == 0 ? ":" : ",") + std::to_string(effect.lengths[i]);
  return text;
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

std::optional<FaceSubstitute> ChosenFaceSubstitute(const LogFontA& font) {
  // Only the face name is compared, so the default face in another size or weight is exempt too.
  if (EqualIgnoringAsciiCase(font.FaceName(), DefaultStampFont().FaceName())) return std::nullopt;
  return SubstitutedFace(font);
}

CopyNameError::CopyNameError()
    : std::invalid_argument(
          "cannot make new copies: the text put in front of their names is empty or holds a \"/\", "
          "which would write a copy over its photo or into another folder") {}

void CheckCopyName(const StampSettings& settings) {
  // Append is looked at only when Copy is set; settings that stamp in place pass whatever it
  // holds.
  if (settings.Copy && (settings.Append.empty() || settings.Append.find('/') != std::string::npos)) {
    throw CopyNameError();
  }
}

}  // namespace marquelle
