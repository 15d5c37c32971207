#pragma once

// The marker codes of ITU T.81 (Table B.1), for every part that reads or writes a JPEG. A marker
// is 0xFF then its code; the code is what these constants hold.

#include <cstdint>
#include <string>

namespace marquelle {

// Start of frame: baseline, extended, progressive, lossless; differential, arithmetic-coded.
inline constexpr std::uint8_t kMarkerStartOfFrame0 = 0xC0;
inline constexpr std::uint8_t kMarkerStartOfFrame1 = 0xC1;
inline constexpr std::uint8_t kMarkerStartOfFrame2 = 0xC2;
inline constexpr std::uint8_t kMarkerStartOfFrame15 = 0xCF;
inline constexpr std::uint8_t kMarkerHuffmanTables = 0xC4;           // DHT
inline constexpr std::uint8_t kMarkerJpegExtension = 0xC8;           // JPG
inline constexpr std::uint8_t kMarkerArithmeticConditioning = 0xCC;  // DAC
inline constexpr std::uint8_t kMarkerRestart0 = 0xD0;                // RST0 to RST7: 0xD0 to 0xD7
inline constexpr std::uint8_t kMarkerStartOfImage = 0xD8;
inline constexpr std::uint8_t kMarkerEndOfImage = 0xD9;
inline constexpr std::uint8_t kMarkerStartOfScan = 0xDA;
inline constexpr std::uint8_t kMarkerQuantisationTables = 0xDB;  // DQT
inline constexpr std::uint8_t kMarkerNumberOfLines = 0xDC;       // DNL
inline constexpr std::uint8_t kMarkerRestartInterval = 0xDD;     // DRI
inline constexpr std::uint8_t kMarkerApp0 = 0xE0;                // APP0 to APP15: 0xE0 to 0xEF
inline constexpr std::uint8_t kMarkerApp1 = 0xE1;
inline constexpr std::uint8_t kMarkerApp2 = 0xE2;
inline constexpr std::uint8_t kMarkerApp11 = 0xEB;
inline constexpr std::uint8_t kMarkerApp13 = 0xED;
inline constexpr std::uint8_t kMarkerApp14 = 0xEE;
inline constexpr std::uint8_t kMarkerApp15 = 0xEF;
inline constexpr std::uint8_t kMarkerComment = 0xFE;
inline constexpr std::uint8_t kMarkerTemporary = 0x01;  // TEM
// Not a code: the byte every marker starts with, and the fill byte that may stand before it.
inline constexpr std::uint8_t kMarkerPrefix = 0xFF;

// The application segments, APP0 to APP15.
constexpr bool IsApplication(int code) { return code >= kMarkerApp0 && code <= kMarkerApp15; }

// The restart markers, RST0 to RST7 (B.2.1).
constexpr bool IsRestart(int code) { return code >= kMarkerRestart0 && code <= kMarkerRestart0 + 7; }

// SOF0 to SOF15, the frame headers of every coding process (B.2.2); 0xC4, 0xC8 and 0xCC among
// them are DHT, JPG and DAC.
constexpr bool IsStartOfFrame(int code) {
  return code >= kMarkerStartOfFrame0 && code <= kMarkerStartOfFrame15 && code != kMarkerHuffmanTables &&
         code != kMarkerJpegExtension && code != kMarkerArithmeticConditioning;
}

// The markers that stand alone, with no length after them (B.1.1.3): SOI, EOI, RSTn and TEM.
constexpr bool IsStandalone(int code) {
  return code == kMarkerStartOfImage || code == kMarkerEndOfImage || IsRestart(code) || code == kMarkerTemporary;
}

// The marker's name in T.81 ("SOF0", "DHT", "APP1", "COM"); "FFxx", its two bytes in hex, for a
// code T.81 reserves or leaves undefined.
std::string MarkerName(int code);

}  // namespace marquelle
