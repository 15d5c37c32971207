#include "jpeg/markers.h"

#include <array>
#include <cstdio>

namespace marquelle {

namespace {

struct MarkerRow {
  std::uint8_t code;
  const char* name;
};

// Every code ITU T.81 Table B.1 defines, in the order of the codes; 0x02 to 0xBF are reserved.
constexpr std::array<MarkerRow, 64> kMarkers = {{
    {0x01, "TEM"},    // temporary, for arithmetic coding
    {0xC0, "SOF0"},   // baseline
    {0xC1, "SOF1"},   // extended sequential, Huffman
    {0xC2, "SOF2"},   // progressive, Huffman
    {0xC3, "SOF3"},   // lossless, Huffman
    {0xC4, "DHT"},    // Huffman tables
    {0xC5, "SOF5"},   // differential sequential, Huffman
    {0xC6, "SOF6"},   // differential progressive, Huffman
    {0xC7, "SOF7"},   // differential lossless, Huffman
    {0xC8, "JPG"},    // reserved for JPEG extensions
    {0xC9, "SOF9"},   // extended sequential, arithmetic
    {0xCA, "SOF10"},  // progressive, arithmetic
    {0xCB, "SOF11"},  // lossless, arithmetic
    {0xCC, "DAC"},    // arithmetic conditioning
    {0xCD, "SOF13"},  // differential sequential, arithmetic
    {0xCE, "SOF14"},  // differential progressive, arithmetic
    {0xCF, "SOF15"},  // differential lossless, arithmetic
    {0xD0, "RST0"},   // restart 0
    {0xD1, "RST1"},   // restart 1
    {0xD2, "RST2"},   // restart 2
    {0xD3, "RST3"},   // restart 3
    {0xD4, "RST4"},   // restart 4
    {0xD5, "RST5"},   // restart 5
    {0xD6, "RST6"},   // restart 6
    {0xD7, "RST7"},   // restart 7
    {0xD8, "SOI"},    // start of image
    {0xD9, "EOI"},    // end of image
    {0xDA, "SOS"},    // start of scan
    {0xDB, "DQT"},    // quantisation tables
    {0xDC, "DNL"},    // number of lines
    {0xDD, "DRI"},    // restart interval
    {0xDE, "DHP"},    // hierarchical progression
    {0xDF, "EXP"},    // expand reference components
    {0xE0, "APP0"},   // application data
    {0xE1, "APP1"},   // application data
    {0xE2, "APP2"},   // application data
    {0xE3, "APP3"},   // application data
    {0xE4, "APP4"},   // application data
    {0xE5, "APP5"},   // application data
    {0xE6, "APP6"},   // application data
    {0xE7, "APP7"},   // application data
    {0xE8, "APP8"},   // application data
    {0xE9, "APP9"},   // application data
    {0xEA, "APP10"},  // application data
    {0xEB, "APP11"},  // application data
    {0xEC, "APP12"},  // application data
    {0xED, "APP13"},  // application data
    {0xEE, "APP14"},  // application data
    {0xEF, "APP15"},  // application data
    {0xF0, "JPG0"},   // reserved for JPEG extensions
    {0xF1, "JPG1"},   // reserved for JPEG extensions
    {0xF2, "JPG2"},   // reserved for JPEG extensions
    {0xF3, "JPG3"},   // reserved for JPEG extensions
    {0xF4, "JPG4"},   // reserved for JPEG extensions
    {0xF5, "JPG5"},   // reserved for JPEG extensions
    {0xF6, "JPG6"},   // reserved for JPEG extensions
    {0xF7, "JPG7"},   // reserved for JPEG extensions
    {0xF8, "JPG8"},   // reserved for JPEG extensions
    {0xF9, "JPG9"},   // reserved for JPEG extensions
    {0xFA, "JPG10"},  // reserved for JPEG extensions
    {0xFB, "JPG11"},  // reserved for JPEG extensions
    {0xFC, "JPG12"},  // reserved for JPEG extensions
    {0xFD, "JPG13"},  // reserved for JPEG extensions
    {0xFE, "COM"},    // comment
}};

}  // namespace

std::string MarkerName(int code) {
  for (const MarkerRow& row : kMarkers) {
    if (row.code == code) return row.name;
  }
  char text[8];
  std::snprintf(text, sizeof text, "FF%02X", code & 0xFF);
  return text;
}

}  // namespace marquelle
