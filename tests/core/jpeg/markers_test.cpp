/*
 * Checks marker names against a fixed table, then runs all 256 code values through both the naming
 * and the sorting functions, so that the two cannot drift apart.
 */
#include "jpeg/markers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace marquelle {
namespace {

TEST(Markers, NamesEachMarkerAsTheStandardDoes) {
  // A code with no name of its own comes back as FF and its two hex digits, such as FFBF.
  const std::pair<int, const char*> names[] = {
      {0xC0, "SOF0"}, {0xC2, "SOF2"}, {0xC4, "DHT"},   {0xCC, "DAC"},   {0xCF, "SOF15"}, {0xD0, "RST0"},
      {0xD7, "RST7"}, {0xD8, "SOI"},  {0xD9, "EOI"},   {0xDA, "SOS"},   {0xDB, "DQT"},   {0xDD, "DRI"},
      {0xE0, "APP0"}, {0xE1, "APP1"}, {0xED, "APP13"}, {0xEF, "APP15"}, {0xFE, "COM"},   {0x01, "TEM"},
      {0x02, "FF02"}, {0xBF, "FFBF"}, {0xFF, "FFFF"},  {0x00, "FF00"}};
  for (const auto& [code, name] : names) EXPECT_EQ(MarkerName(code), name) << code;
}

// Each kind of marker is named as it is sorted, both ways.
TEST(Markers, SortsTheCodesAsTheyAreNamed) {
  int standalone = 0;
  for (int code = 0; code < 256; ++code) {
    const std::string name = MarkerName(code);
    // 0xC4 and 0xCC lie between SOF0 and SOF15 but are DHT and DAC, so a bare range check fails
    // here.
    EXPECT_EQ(IsStartOfFrame(code), name.starts_with("SOF")) << name;
    EXPECT_EQ(IsApplication(code), name.starts_with("APP")) << name;
    EXPECT_EQ(IsRestart(code), name.starts_with("RST")) << name;
    standalone += IsStandalone(code);
  }
  EXPECT_EQ(standalone, 11);  // SOI, EOI, RST0 to RST7, TEM
}

}  // namespace
}  // namespace marquelle
