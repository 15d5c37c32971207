// Stamping with Lossless: only the MCUs the stamp touches are re-encoded.

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "metadata/img_data.h"
#include "platform/files.h"
#include "platform/jpeg_codec.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/png_builder.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::JpegBuilder;
using testing::PhotoShape;
using testing::ReadFile;
using testing::WriteFile;

struct Component {
  int hSampling = 0, vSampling = 0;
  int widthInBlocks = 0, heightInBlocks = 0;
  std::vector<JCOEF> blocks;  // row by row, 64 a block

  const JCOEF* Block(int x, int y) const { return &blocks[(static_cast<std::size_t>(y) * widthInBlocks + x) * 64]; }
};

struct Coefficients {
  int mcuWidth = 0, mcuHeight = 0;  // in pixels
  bool sequentialHuffman = false;
  std::vector<Component> components;
};

// Every quantised coefficient of a JPEG, read with libjpeg itself.
Coefficients ReadCoefficients(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  Coefficients read;
  read.mcuWidth = info.max_h_samp_factor * DCTSIZE;
  read.mcuHeight = info.max_v_samp_factor * DCTSIZE;
  read.sequentialHuffman = !info.progressive_mode && !info.arith_code;
  for (int index = 0; index < info.num_components; ++index) {
    const jpeg_component_info& from = info.comp_info[index];
    Component component{from.h_samp_factor,
                        from.v_samp_factor,
                        static_cast<int>(from.width_in_blocks),
                        static_cast<int>(from.height_in_blocks),
                        {}};
    for (JDIMENSION y = 0; y < from.height_in_blocks; ++y) {
      JBLOCKARRAY row =
          (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[index], y, 1, FALSE);
      for (JDIMENSION x = 0; x < from.width_in_blocks; ++x) {
        component.blocks.insert(component.blocks.end(), row[0][x], row[0][x] + 64);
      }
    }
    read.components.push_back(std::move(component));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return read;
}

RasterImage Decode(const Bytes& jpeg) {
  MemorySource source(jpeg);
  return DecodeJpeg(source, kPhotoMemoryLimit);
}

// What the stamp alone touches, worked out from its pixels: drawn on a black and on a white
// picture of the photo's size, every pixel that differs from its ground.
Rect TouchedArea(const StampSettings& settings, int width, int height, PixelFormat format, Orientation orientation) {
  const StampPlan plan(settings, width, height, orientation);
  Rect touched{width, height, 0, 0};
  for (const std::uint8_t ground : {0, 255}) {
    RasterImage picture(width, height, format);
    for (int y = 0; y < height; ++y) std::fill_n(picture.Row(y), width * BytesPerPixel(format), ground);
    plan.Apply(picture.View());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * BytesPerPixel(format); ++x) {
        if (picture.Row(y)[x] == ground) continue;
        const int column = x / BytesPerPixel(format);
        touched = {std::min(touched.Left, column), std::min(touched.Top, y), std::max(touched.Right, column + 1),
                   std::max(touched.Bottom, y + 1)};
      }
    }
  }
  return touched;
}

struct Case {
  std::string name;
  PhotoShape shape;
  StampPosition place = StampPosition::BottomRight;
  std::string text = "Lossless \xC2\xA9 2026";
  int orientationTag = 0;  // 0: no EXIF orientation
  bool logo = false;       // a logo with a clear margin
};

class LosslessStamp : public ::testing::TestWithParam<Case> {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder.path() / name).string();
    WriteFile(path, bytes);
    return path;
  }
  testing::TemporaryFolder folder;
};

StampSettings OutlinedStamp(const std::string& text, StampPosition place) {
  StampSettings settings;
  settings.Text = text;
  settings.Font.lfHeight = -15;
  settings.Font.Color = MakeColour(250, 240, 40);
  settings.Pos = place;
  settings.Outline.on = true;
  settings.Outline.lengths = {1};
  settings.Shadow.on = true;
  settings.Shadow.colour = MakeColour(20, 20, 120);
  settings.Shadow.lengths = {2, 2};
  settings.Lossless = true;
  return settings;
}

// Every block outside the stamp's MCUs keeps its coefficients, in every component; the blocks
// inside carry the stamp as the re-encoding mode draws it.
TEST_P(LosslessStamp, KeepsEveryBlockOutsideTheStampsMcus) {
  const Case& test = GetParam();
  JpegBuilder builder;
  Orientation orientation = Orientation::Normal;
  if (test.orientationTag) {
    testing::TiffBuilder tiff(testing::ByteOrder::Intel);
    tiff.Directory({testing::Short(0x0112, {static_cast<std::uint16_t>(test.orientationTag)})});
    builder.Add(tiff.ExifSection());
    orientation = static_cast<Orientation>(test.orientationTag);
  }
  const Bytes original = builder.Add(testing::PictureBody(test.shape)).Build();
  StampSettings settings = OutlinedStamp(test.text, test.place);
  if (test.logo) {
    // Opaque red within a clear margin wider than an MCU at its size: only the red may count.
    RgbaImage logo{12, 12, std::vector<std::uint8_t>(12 * 12 * 4, 0)};
    settings.LogoSize = {60, PictureLength::Unit::Pixels};
    for (int y = 5; y < 7; ++y) {
      for (int x = 5; x < 7; ++x)
        std::copy_n(std::array<std::uint8_t, 4>{220, 0, 0, 255}.data(), 4, logo.Row(y) + x * 4);
    }
    settings.Logo = Put("logo.png", testing::EncodePng(logo));
  }
  const std::string path = Put("photo.jpg", original);
  TimgData metadata(255);
  ASSERT_TRUE(StampPhoto(path, settings, metadata).success);
  const Bytes stamped = ReadFile(path);

  const Coefficients before = ReadCoefficients(original), after = ReadCoefficients(stamped);
  const RasterImage originalPixels = Decode(original);
  const int width = originalPixels.width(), height = originalPixels.height();
  const Rect touched = TouchedArea(settings, width, height, originalPixels.format(), orientation);
  ASSERT_FALSE(touched.IsEmpty());
  const Rect box{touched.Left / before.mcuWidth * before.mcuWidth, touched.Top / before.mcuHeight * before.mcuHeight,
                 std::min(width, (touched.Right + before.mcuWidth - 1) / before.mcuWidth * before.mcuWidth),
                 std::min(height, (touched.Bottom + before.mcuHeight - 1) / before.mcuHeight * before.mcuHeight)};

  ASSERT_EQ(after.components.size(), before.components.size());
  EXPECT_TRUE(after.sequentialHuffman) << "progressive and arithmetic-coded photos come out baseline";
  int changedInside = 0;
  for (std::size_t index = 0; index < before.components.size(); ++index) {
    const Component &from = before.components[index], &to = after.components[index];
    ASSERT_EQ(to.widthInBlocks, from.widthInBlocks);
    ASSERT_EQ(to.heightInBlocks, from.heightInBlocks);
    for (int y = 0; y < from.heightInBlocks; ++y) {
      for (int x = 0; x < from.widthInBlocks; ++x) {
        const int pixelX = x / from.hSampling * before.mcuWidth, pixelY = y / from.vSampling * before.mcuHeight;
        const bool same = std::equal(from.Block(x, y), from.Block(x, y) + 64, to.Block(x, y));
        if (box.Contains(pixelX, pixelY)) {
          changedInside += same ? 0 : 1;
        } else {
          ASSERT_TRUE(same) << "component " << index << ", block " << x << ", " << y << " outside " << box.Left << ","
                            << box.Top << " - " << box.Right << "," << box.Bottom;
        }
      }
    }
  }
  EXPECT_GT(changedInside, 0);

  // Decoded, the picture changes nowhere beyond one pixel around the box, where the colour's
  // upsampling reads a stamped block's samples.
  const RasterImage result = Decode(stamped);
  const Rect reach{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1};
  const int bytes = BytesPerPixel(result.format());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (reach.Contains(x, y)) continue;
      ASSERT_TRUE(
          std::equal(result.Row(y) + x * bytes, result.Row(y) + (x + 1) * bytes, originalPixels.Row(y) + x * bytes))
          << "pixel " << x << ", " << y;
    }
  }

  // Inside the stamp: as close to the original's pixels stamped exactly as the re-encoding
  // mode's own stamp is, and far from the unstamped pixels.
  RasterImage expected = originalPixels;
  StampPlan(settings, width, height, orientation).Apply(expected.View());
  StampSettings recode = settings;
  recode.Lossless = false;
  const std::string recodePath = Put("recoded.jpg", original);
  TimgData recodeMetadata(255);
  StampPhoto(recodePath, recode, recodeMetadata);
  const RasterImage recoded = Decode(ReadFile(recodePath));
  long long toStamped = 0, recodedToStamped = 0, toOriginal = 0;
  int farOff = 0, recodedFarOff = 0;  // bytes more than a third of the range off: a stamp missing
  for (int y = touched.Top; y < touched.Bottom; ++y) {
    for (int x = touched.Left * bytes; x < touched.Right * bytes; ++x) {
      toStamped += std::abs(result.Row(y)[x] - expected.Row(y)[x]);
      recodedToStamped += std::abs(recoded.Row(y)[x] - expected.Row(y)[x]);
      toOriginal += std::abs(result.Row(y)[x] - originalPixels.Row(y)[x]);
      farOff += std::abs(result.Row(y)[x] - expected.Row(y)[x]) > 85 ? 1 : 0;
      recodedFarOff += std::abs(recoded.Row(y)[x] - expected.Row(y)[x]) > 85 ? 1 : 0;
    }
  }
  EXPECT_LT(toStamped, recodedToStamped * 3 / 2) << "the re-encoding mode's stamp is closer";
  EXPECT_GT(toOriginal, 2 * toStamped);
  EXPECT_LE(farOff, 2 * recodedFarOff + 8);
}

PhotoShape Shape(int width, int height, int h, int v, int components = 3) {
  PhotoShape shape;
  shape.width = width;
  shape.height = height;
  shape.hSampling = h;
  shape.vSampling = v;
  shape.components = components;
  return shape;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"yuv420", Shape(320, 240, 2, 2)},
      {"yuv422", Shape(320, 240, 2, 1)},
      {"yuv444", Shape(320, 240, 1, 1)},
      {"grey", Shape(320, 240, 1, 1, 1)},
      {"odd_size_top_left", Shape(333, 211, 2, 2), StampPosition::TopLeft},
      {"odd_size_centre", Shape(333, 211, 2, 2), StampPosition::MiddleCentre},
      {"odd_size_bottom_right", Shape(333, 211, 2, 1), StampPosition::BottomRight},
      {"wider_than_the_photo", Shape(93, 61, 2, 2), StampPosition::MiddleCentre,
       "A line far wider than this small photo"},
      {"orientation_6", Shape(333, 211, 2, 2), StampPosition::TopLeft, "Turned", 6},
  };
  Case restart{"restart_interval", Shape(333, 211, 2, 2), StampPosition::BottomLeft};
  restart.shape.restartInterval = 3;
  cases.push_back(restart);
  Case progressive{"progressive", Shape(333, 211, 2, 2)};
  progressive.shape.progressive = true;
  cases.push_back(progressive);
  Case logo{"logo_alone", Shape(333, 211, 2, 2), StampPosition::TopCentre, ""};
  logo.logo = true;
  cases.push_back(logo);
  Case arithmetic{"arithmetic", Shape(333, 211, 2, 2)};
  arithmetic.shape.arithmetic = true;
  cases.push_back(arithmetic);
  return cases;
}

void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

INSTANTIATE_TEST_SUITE_P(Photos, LosslessStamp, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// CMYK as in the re-encoding mode; an RGB-coded photo because only its Adobe section says so, and
// the stamped photo's JFIF header would have it read as YCbCr.
TEST_F(LosslessStamp, RefusesCmykAndRgbCodedPhotosAndWritesNothing) {
  PhotoShape cmyk, rgb;
  cmyk.components = 4;
  rgb.rgbCoded = true;
  for (const PhotoShape& shape : {cmyk, rgb}) {
    const Bytes original = testing::MakeJpeg(shape);
    const std::string path = Put("photo.jpg", original);
    TimgData metadata(255);
    EXPECT_THROW(StampPhoto(path, OutlinedStamp("Refused", StampPosition::MiddleCentre), metadata),
                 UnsupportedPictureError);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
}

// A quantisation step of 0 decodes (as 0) but divides by zero in an encoder: such a photo is
// refused unchanged rather than taking the program down.
TEST_F(LosslessStamp, RefusesAPhotoWithAQuantisationStepOfZero) {
  Bytes original = testing::MakeJpeg(PhotoShape{});
  bool patched = false;
  for (std::size_t at = 2; at + 10 < original.size() && !patched; ++at) {
    if (original[at] == 0xFF && original[at + 1] == 0xDB) {
      original[at + 5 + 9] = 0;  // a step of the first table (length, id, then 64 steps)
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  const std::string path = Put("zero.jpg", original);
  TimgData metadata(255);
  EXPECT_THROW(StampPhoto(path, OutlinedStamp("Refused", StampPosition::TopLeft), metadata), UnsupportedPictureError);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// What follows the picture (a motion photo's video) still follows it.
TEST_F(LosslessStamp, KeepsTheBytesAfterThePicture) {
  const Bytes video = {'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 1, 2, 3};
  Bytes original = JpegBuilder().Add(testing::PictureBody(Shape(333, 211, 2, 2))).Build();
  original.insert(original.end(), video.begin(), video.end());
  const std::string path = Put("motion.jpg", original);
  TimgData metadata(255);
  ASSERT_TRUE(StampPhoto(path, OutlinedStamp("Video", StampPosition::TopRight), metadata).success);
  const Bytes stamped = ReadFile(path);
  ASSERT_GT(stamped.size(), video.size());
  EXPECT_EQ(Bytes(stamped.end() - static_cast<std::ptrdiff_t>(video.size()), stamped.end()), video);
  EXPECT_EQ(Decode(stamped).width(), 333);
}

// Every coefficient is held at once: a picture whose coefficients need more than one photo may
// use is refused before anything is written, though re-encoding would stream it.
TEST_F(LosslessStamp, RefusesAPictureWhoseCoefficientsDoNotFitInMemory) {
  Bytes original = testing::MakeJpeg(PhotoShape{});
  for (std::size_t at = 2; at + 9 < original.size(); ++at) {
    if (original[at] == 0xFF && original[at + 1] == 0xC0) {
      original[at + 5] = original[at + 7] = 30000 >> 8;  // 30000 x 30000
      original[at + 6] = original[at + 8] = 30000 & 0xFF;
      break;
    }
  }
  const std::string path = Put("huge.jpg", original);
  TimgData metadata(255);
  EXPECT_THROW(StampPhoto(path, OutlinedStamp("Huge", StampPosition::MiddleCentre), metadata), PictureTooLargeError);
  EXPECT_EQ(ReadFile(path), original);
}

// Blocks that cannot be decoded would be written out as grey blocks of the picture.
TEST_F(LosslessStamp, RefusesAPhotoWhoseBlocksCannotBeDecodedAndWritesNothing) {
  Bytes original = testing::MakeJpeg(PhotoShape{});
  original.resize(original.size() * 2 / 3);
  const std::string path = Put("cut.jpg", original);
  TimgData metadata(255);
  EXPECT_THROW(StampPhoto(path, OutlinedStamp("Cut", StampPosition::MiddleCentre), metadata), JpegError);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace marquelle
