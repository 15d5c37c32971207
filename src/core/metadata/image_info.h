#pragma once

#include "metadata/end_ind.h"

namespace marquelle {

class TimgData;

// The EXIF model of one photo: the tag entries decoded from its EXIF section or TIFF header.
// Decoding fills it in; until then it only records where its data came from.
class TImageInfo : public tEndInd {
 public:
  TImageInfo(TimgData* owner, int buildMask) : ownerData(owner), buildMask(buildMask) {}

  TimgData* ownerData;
  int buildMask;
  bool tiffMode = false;

  // Tests the EXIF header in dataBuffer and walks its directories.
  void DecodeExifSection() {}
  // Walks one TIFF directory; `origin` maps directory offsets to buffer offsets.
  void WalkDirectory(std::int64_t /*start*/, std::int64_t /*origin*/, int /*kind*/, std::uint64_t /*size*/) {}
  // Adds the 35 mm equivalent focal length where the photo lacks it.
  void FinishFocalLength35() {}
};

inline constexpr int kMainDirectory = 0;

}  // namespace marquelle
