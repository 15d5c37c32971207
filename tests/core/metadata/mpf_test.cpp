#include "metadata/mpf.h"

#include <gtest/gtest.h>

#include "jpeg/markers.h"
#include "support/jpeg_builder.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

tSection SectionOf(const Bytes& written, std::uint64_t fileOffset) {
  return {written[1], written[2] << 8 | written[3], Bytes(written.begin() + 2, written.end()), fileOffset};
}

// The section after a start of image, for ReadMpfIndex.
MpIndexRead Read(const std::vector<std::uint8_t>& sectionBytes) {
  return ReadMpfIndex(JpegBuilder().Add(Bytes{kMarkerPrefix, kMarkerApp2}).Add(sectionBytes).Build());
}

TEST(MovedMpfSection, KeepsEachImageItsPlaceAfterThePicture) {
  // Stood at 100 (MP header at 106); the picture ended at 5000; a preview at 5000, a second
  // image at 9000, and an entry pointing into the old picture, which cannot have moved with it.
  const tSection mpf = SectionOf(MpfIndex({{5000, 0}, {4000, 5000 - 106}, {300, 9000 - 106}, {10, 2000 - 106}}), 100);
  EXPECT_EQ(MpfListedImages(mpf), 3);
  // Now at 40 (header at 46), the picture ends at 3000.
  const MpIndexRead moved = Read(MovedMpfSection(mpf, 5000, 40, 3000));
  ASSERT_EQ(moved.images.size(), 4u);
  EXPECT_EQ(moved.images[0].size, 3000u);
  EXPECT_EQ(moved.images[0].offset, 0u);
  EXPECT_EQ(moved.images[1].offset + 46, 3000u);
  EXPECT_EQ(moved.images[2].offset + 46, 7000u);
  EXPECT_EQ(moved.images[3].offset, 2000u - 106);
  EXPECT_EQ(moved.images[1].size, 4000u);
}

TEST(MovedMpfSection, LeavesWhatItCannotReadAsItWas) {
  for (const Bytes& written : {Mpf(), Other(kMarkerApp2, "MPF"), Other(kMarkerApp2, "ICC_PROFILE"), IccProfile(1, 1)}) {
    const tSection section = SectionOf(written, 10);
    EXPECT_EQ(MovedMpfSection(section, 500, 20, 300), section.sectionBytes);
    EXPECT_EQ(MpfListedImages(section), 0);
  }
}

}  // namespace
}  // namespace marquelle
