#include "metadata/photoshop.h"

#include <algorithm>

#include "platform/byte_reader.h"

namespace marquelle {

std::vector<ImageResource> ImageResources(const tSection& section) {
  const ByteReader reader(section.sectionBytes, /*bigEndian=*/true);
  std::vector<ImageResource> resources;
  std::size_t at = 2 + kPhotoshopSignature.size();
  try {
    while (reader.HoldsAt(at, "8BIM")) {
      ImageResource resource;
      resource.start = at;
      resource.id = reader.Word(at + 4);
      const std::size_t nameSize = (1 + std::size_t{reader.Byte(at + 6)} + 1) & ~std::size_t{1};
      resource.dataSize = reader.Long(at + 6 + nameSize);
      resource.dataAt = at + 6 + nameSize + 4;
      if (!reader.Contains(static_cast<std::int64_t>(resource.dataAt), resource.dataSize)) break;
      // The last resource's padding byte may be missing.
      resource.end = std::min(resource.dataAt + resource.dataSize + (resource.dataSize & 1), reader.size());
      resources.push_back(resource);
      at = resource.end;
    }
  } catch (const DecodingError&) {
    // A resource cut short ends the list; what comes after it is kept as it is.
  }
  return resources;
}

}  // namespace marquelle
