#pragma once

// One marker segment of a photo as the metadata object captures it: the sections the metadata
// lives in (APPn, COM) and, while the slot rules run, whatever segment stands in a slot.

#include <cstdint>
#include <string_view>
#include <vector>

#include "jpeg/markers.h"
#include "platform/byte_reader.h"

namespace marquelle {

// The marker's two bytes (FF and the code) are not stored.
struct tSection {
  int markerCode = 0;                      // kMarkerApp1, kMarkerApp13, kMarkerComment, ...
  int lengthField = 0;                     // counts its own two bytes and the body
  std::vector<std::uint8_t> sectionBytes;  // the two length bytes, then the body
  std::uint64_t fileOffset = 0;            // where the length bytes stood in the photo

  // True when the section is a `code` section whose body starts with `signature` ("Exif\0",
  // "MPF\0", …): how an APPn section says what it holds.
  bool Holds(int code, std::string_view signature) const {
    return markerCode == code && ByteReader(sectionBytes, /*bigEndian=*/true).HoldsAt(2, signature);
  }
};

}  // namespace marquelle
