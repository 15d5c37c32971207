#pragma once

// Photoshop's image resources, which an APP13 section holds after "Photoshop 3.0\0": the IPTC
// block, a thumbnail, the resolution the picture was saved at, and more. Each resource:
//
//   "8BIM" | id (2) | name: length byte and text, padded to an even size | size (4) | data,
//   padded to an even size
//
// all numbers big-endian.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "metadata/section.h"

namespace marquelle {

inline constexpr std::string_view kPhotoshopSignature{"Photoshop 3.0\0", 14};

inline constexpr std::uint16_t kResolutionInfoResource = 1005;

struct ImageResource {
  std::size_t start = 0;  // of "8BIM", in the section's bytes
  std::size_t end = 0;    // after its padding
  std::uint16_t id = 0;
  std::size_t dataAt = 0;
  std::size_t dataSize = 0;
};

inline bool IsPhotoshopSection(const tSection& section) { return section.Holds(kMarkerApp13, kPhotoshopSignature); }

// The resources of an APP13 section up to the first that does not lie whole in it (one that
// goes on in the next APP13 section, or bytes that are no resource).
std::vector<ImageResource> ImageResources(const tSection& section);

}  // namespace marquelle
