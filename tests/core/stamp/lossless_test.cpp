// Stamping with Lossless: only the MCUs the stamp touches are re-encoded.

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "platform/files.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/photo_notes.h"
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
  int restartInterval = 0;  // in MCUs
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
  read.restartInterval = static_cast<int>(info.restart_interval);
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

struct WarningLog {
  jpeg_error_mgr manager;  // first, so libjpeg's err pointer also points at the log
  std::jmp_buf fatal;
  std::vector<std::string> messages;
};

void LogMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  reinterpret_cast<WarningLog*>(info->err)->messages.emplace_back(text);
}

// Every warning libjpeg gives as it reads all of a JPEG's blocks up to its end of image, and its
// fatal error, if any, last.
std::vector<std::string> DecodingWarnings(const Bytes& jpeg) {
  WarningLog log;
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&log.manager);
  log.manager.emit_message = [](j_common_ptr common, int level) {
    if (level < 0) LogMessage(common);
  };
  log.manager.error_exit = [](j_common_ptr common) {
    LogMessage(common);
    std::longjmp(reinterpret_cast<WarningLog*>(common->err)->fatal, 1);
  };
  jpeg_create_decompress(&info);
  if (setjmp(log.fatal) == 0) {
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    jpeg_read_coefficients(&info);
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return log.messages;
}

// The sections that say how the picture is coded: quantisation and Huffman tables, frame, restart
// interval and scan header, in their order.
std::vector<Bytes> CodingSections(const Bytes& jpeg) {
  std::vector<Bytes> coding;
  for (Bytes& section : testing::SectionsOf(jpeg)) {
    const int marker = section[1];
    if (IsStartOfFrame(marker) || marker == kMarkerHuffmanTables || marker == kMarkerQuantisationTables ||
        marker == kMarkerRestartInterval || marker == kMarkerStartOfScan) {
      coding.push_back(std::move(section));
    }
  }
  return coding;
}

// Where each restart marker of the scan stands in the file.
std::vector<std::size_t> RestartMarkers(const Bytes& jpeg) {
  std::size_t at = 2;
  for (const Bytes& section : testing::SectionsOf(jpeg)) at += section.size();
  std::vector<std::size_t> markers;
  for (; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == kMarkerPrefix && IsRestart(jpeg[at + 1])) markers.push_back(at);
  }
  return markers;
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

// `touched` grown to whole MCUs of `photo` and clipped to its width x height picture.
Rect McuBoxAround(const Rect& touched, const Coefficients& photo, int width, int height) {
  return {touched.Left / photo.mcuWidth * photo.mcuWidth, touched.Top / photo.mcuHeight * photo.mcuHeight,
          std::min(width, (touched.Right + photo.mcuWidth - 1) / photo.mcuWidth * photo.mcuWidth),
          std::min(height, (touched.Bottom + photo.mcuHeight - 1) / photo.mcuHeight * photo.mcuHeight)};
}

struct Case {
  std::string name;
  PhotoShape shape;
  StampPosition place = StampPosition::BottomRight;
  std::string text = "Lossless \xC2\xA9 2026";
  int orientationTag = 0;       // 0: no EXIF orientation
  bool logo = false;            // a logo with a clear margin
  std::string cameraFile = {};  // a camera's photo from the test data in place of the shape's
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

// A case's photo and the same photo stamped in place.
struct Stamped {
  Bytes original, stamped;
  StampSettings settings;
  Orientation orientation = Orientation::Normal;
  bool success = false;
};

class LosslessStamp : public ::testing::TestWithParam<Case> {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder.path() / name).string();
    WriteFile(path, bytes);
    return path;
  }

  Stamped StampCase(const Case& test) {
    JpegBuilder builder;
    Stamped result;
    if (test.orientationTag) {
      testing::TiffBuilder tiff(testing::ByteOrder::Intel);
      tiff.Directory({testing::Short(0x0112, {static_cast<std::uint16_t>(test.orientationTag)})});
      builder.Add(tiff.ExifSection());
      result.orientation = static_cast<Orientation>(test.orientationTag);
    }
    result.original = test.cameraFile.empty() ? builder.Add(testing::PictureBody(test.shape)).Build()
                                              : testing::ReadTestData(test.cameraFile);
    result.settings = OutlinedStamp(test.text, test.place);
    if (test.logo) {
      // Opaque red within a clear margin wider than an MCU at its size: only the red may count.
      RgbaImage logo{12, 12, std::vector<std::uint8_t>(12 * 12 * 4, 0)};
      result.settings.LogoSize = {60, PictureLength::Unit::Pixels};
      for (int y = 5; y < 7; ++y) {
        for (int x = 5; x < 7; ++x)
          std::copy_n(std::array<std::uint8_t, 4>{220, 0, 0, 255}.data(), 4, logo.Row(y) + x * 4);
      }
      result.settings.Logo = Put("logo.png", testing::EncodePng(logo));
    }
    const std::string path = Put("photo.jpg", result.original);
    TimgData metadata(255);
    result.success = StampPhoto(path, result.settings, metadata).stamped();
    result.stamped = ReadFile(path);
    return result;
  }

  testing::TemporaryFolder folder;
};

// Every block outside the stamp's MCUs keeps its coefficients, in every component; the blocks
// inside carry the stamp as the re-encoding mode draws it.
TEST_P(LosslessStamp, KeepsEveryBlockOutsideTheStampsMcus) {
  const auto [original, stamped, settings, orientation, success] = StampCase(GetParam());
  ASSERT_TRUE(success);

  const Coefficients before = ReadCoefficients(original), after = ReadCoefficients(stamped);
  const RasterImage originalPixels = Decode(original);
  const int width = originalPixels.width(), height = originalPixels.height();
  const Rect touched = TouchedArea(settings, width, height, originalPixels.format(), orientation);
  ASSERT_FALSE(touched.IsEmpty());
  const Rect box = McuBoxAround(touched, before, width, height);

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

using testing::Shape;

PhotoShape WithRestarts(PhotoShape shape, int interval) {
  shape.restartInterval = interval;
  return shape;
}

PhotoShape WithProgression(PhotoShape shape) {
  shape.progressive = true;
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
      // The last MCU row holds 3 of the picture's rows, and whole MCUs follow the stamp's in it.
      {"odd_height_bottom_centre", Shape(333, 211, 2, 2), StampPosition::BottomCentre},
      // Intervals of 5 MCUs start and end inside the stamp's rows; intervals of one MCU row
      // start with each row.
      {"restart_interval_centre", WithRestarts(Shape(333, 211, 2, 2), 5), StampPosition::MiddleCentre},
      {"restart_interval_top_right", WithRestarts(Shape(333, 211, 2, 1), 21), StampPosition::TopRight},
      {"grey_restart_interval", WithRestarts(Shape(320, 240, 1, 1, 1), 7), StampPosition::MiddleLeft},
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
  Case optimized{"optimized_tables", Shape(333, 211, 2, 2)};
  optimized.shape.optimizedTables = true;
  cases.push_back(optimized);
  // Tables made for a flat grey picture hold the codes of a handful of symbols: the stamp's
  // blocks need codes they lack.
  Case lacking{"tables_lacking_the_stamps_codes", Shape(333, 211, 2, 2), StampPosition::MiddleCentre};
  lacking.shape.optimizedTables = lacking.shape.flat = true;
  cases.push_back(lacking);
  // A camera's restart interval of 4 MCUs and a restart marker after the last interval too.
  Case camera{"camera_restart_interval", {}, StampPosition::MiddleCentre};
  camera.cameraFile = "casio-ex-s1.jpg";
  cases.push_back(camera);
  return cases;
}

void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

INSTANTIATE_TEST_SUITE_P(Photos, LosslessStamp, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// libjpeg reads every stamped photo without a word: a wrong bit or byte where the stamped blocks
// meet the photo's own (a padding byte, a stuffed zero, a restart marker) says so at least.
TEST_P(LosslessStamp, DecodesWithoutAWarning) {
  const Stamped result = StampCase(GetParam());
  ASSERT_TRUE(result.success);
  EXPECT_EQ(DecodingWarnings(result.stamped), std::vector<std::string>{});
}

class LosslessOwnCoding : public LosslessStamp {};

// A photo coded with the standard Huffman tables, as cameras code them, has a code for every
// symbol: it keeps its own coding, the same tables, frame and scan header, and about its size (at
// this size the stamp's own MCUs add a few tenths of a percent; tables made anew would save a
// percent or more). Its restart intervals after the stamp's MCU rows and the row after them
// (whose first DC difference changes) keep their bytes.
TEST_P(LosslessOwnCoding, KeepsThePhotosTablesAndTheScanAfterTheStamp) {
  const auto [original, stamped, settings, orientation, success] = StampCase(GetParam());
  ASSERT_TRUE(success);
  const std::vector<Bytes> before = CodingSections(original), after = CodingSections(stamped);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t index = 0; index < before.size(); ++index) {
    EXPECT_TRUE(after[index] == before[index]) << "section " << index << ", FF " << std::hex << int{before[index][1]};
  }
  const long long grown = static_cast<long long>(stamped.size()) - static_cast<long long>(original.size());
  EXPECT_LE(std::abs(grown) * 100, static_cast<long long>(original.size()))
      << original.size() << " bytes became " << stamped.size();

  const Coefficients photo = ReadCoefficients(original);
  const int interval = photo.restartInterval;
  if (interval == 0) return;
  const RasterImage pixels = Decode(original);
  const Rect touched = TouchedArea(settings, pixels.width(), pixels.height(), pixels.format(), orientation);
  const int mcusPerRow = (pixels.width() + photo.mcuWidth - 1) / photo.mcuWidth;
  const int rowsChanged = (touched.Bottom - 1) / photo.mcuHeight + 2;  // from the top, with the row after
  // The marker that ends the interval holding the last MCU changed.
  const std::size_t first = static_cast<std::size_t>((rowsChanged * mcusPerRow + interval - 1) / interval - 1);
  const std::vector<std::size_t> from = RestartMarkers(original), to = RestartMarkers(stamped);
  ASSERT_EQ(to.size(), from.size());
  ASSERT_LT(first, from.size()) << "no restart interval follows the stamp";
  EXPECT_TRUE(std::equal(stamped.begin() + static_cast<std::ptrdiff_t>(to[first]), stamped.end(),
                         original.begin() + static_cast<std::ptrdiff_t>(from[first]), original.end()))
      << "from restart marker " << first << " of " << from.size();
}

std::vector<Case> OwnCodingCases() {
  // A short stamp on the camera's photo: its smooth blocks cost a fraction of the stamp's.
  Case camera{"camera_restart_interval", {}, StampPosition::MiddleCentre, "\xC2\xA9"};
  camera.cameraFile = "casio-ex-s1.jpg";
  return {
      {"yuv420", Shape(1280, 960, 2, 2)},
      {"yuv422", Shape(1280, 960, 2, 1), StampPosition::TopLeft},
      {"yuv444", Shape(1280, 960, 1, 1), StampPosition::MiddleCentre},
      {"grey", Shape(1280, 960, 1, 1, 1), StampPosition::BottomLeft},
      {"restart_interval", WithRestarts(Shape(1280, 960, 2, 2), 7), StampPosition::MiddleCentre},
      {"restart_every_row", WithRestarts(Shape(1280, 960, 1, 1), 160), StampPosition::TopRight},
      camera,
  };
}

INSTANTIATE_TEST_SUITE_P(Photos, LosslessOwnCoding, ::testing::ValuesIn(OwnCodingCases()),
                         [](const auto& info) { return info.param.name; });

// The step that lets the scan's rest follow byte for byte moves a coefficient under the stamp's
// drawn pixels, never in a block of the box the stamp leaves as it was: in plain sky at quality
// 50 a step of a high frequency is a checker pattern of some 25 levels. Here every block whose
// pixels the stamp does not touch keeps its coefficients (all zero, the photo being flat grey).
TEST_F(LosslessStamp, MovesNoCoefficientWhereTheStampDrawsNothing) {
  PhotoShape sky = Shape(480, 320, 2, 2);
  sky.flat = true;
  sky.quality = 50;
  const Bytes original = testing::MakeJpeg(sky);
  const RasterImage pixels = Decode(original);
  const Coefficients before = ReadCoefficients(original);
  const struct {
    std::string text;
    StampPosition place;
    int height;
  } stamps[] = {
      {"Lossless \xC2\xA9 2026", StampPosition::BottomRight, -15},
      {"Sky over the hills", StampPosition::TopLeft, -30},
      {"aaa ... ooo", StampPosition::MiddleCentre, -60},
      {"~ ~ ~", StampPosition::BottomLeft, -40},
      {"In plain sky", StampPosition::TopRight, -24},
      {"q50", StampPosition::MiddleLeft, -80},
  };
  for (const auto& stamp : stamps) {
    SCOPED_TRACE(stamp.text);
    const std::string path = Put("sky.jpg", original);
    StampSettings settings = OutlinedStamp(stamp.text, stamp.place);
    settings.Font.lfHeight = stamp.height;
    TimgData metadata(255);
    ASSERT_TRUE(StampPhoto(path, settings, metadata).stamped());
    const Coefficients after = ReadCoefficients(ReadFile(path));

    RasterImage drawn = pixels;
    StampPlan(settings, pixels.width(), pixels.height(), Orientation::Normal).Apply(drawn.View());
    const auto touched = [&](const Rect& area) {
      for (int y = area.Top; y < std::min(area.Bottom, pixels.height()); ++y) {
        for (int x = area.Left; x < std::min(area.Right, pixels.width()); ++x) {
          if (!std::equal(drawn.Row(y) + x * 3, drawn.Row(y) + x * 3 + 3, pixels.Row(y) + x * 3)) return true;
        }
      }
      return false;
    };
    for (std::size_t index = 0; index < before.components.size(); ++index) {
      const Component &from = before.components[index], &to = after.components[index];
      // The pixels a block of this component covers.
      const int blockWidth = 8 * before.mcuWidth / (8 * from.hSampling),
                blockHeight = 8 * before.mcuHeight / (8 * from.vSampling);
      for (int y = 0; y < from.heightInBlocks; ++y) {
        for (int x = 0; x < from.widthInBlocks; ++x) {
          if (touched({x * blockWidth, y * blockHeight, (x + 1) * blockWidth, (y + 1) * blockHeight})) continue;
          ASSERT_TRUE(std::equal(from.Block(x, y), from.Block(x, y) + 64, to.Block(x, y)))
              << "component " << index << ", block " << x << ", " << y;
        }
      }
    }
  }
}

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
    if (original[at] == kMarkerPrefix && original[at + 1] == kMarkerQuantisationTables) {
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
  ASSERT_TRUE(StampPhoto(path, OutlinedStamp("Video", StampPosition::TopRight), metadata).stamped());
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
    if (original[at] == kMarkerPrefix && original[at + 1] == kMarkerStartOfFrame0) {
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

// 64 one bits in a row from `fromEnd` bytes before the end: longer than any Huffman code, and no
// code of the standard tables.
std::function<void(Bytes&)> BreakCodesAt(std::size_t fromEnd) {
  return [fromEnd](Bytes& jpeg) {
    for (std::size_t at = jpeg.size() - fromEnd; at < jpeg.size() - fromEnd + 16; at += 2)
      jpeg[at] = 0xFF, jpeg[at + 1] = 0;
  };
}

// The photo's first scan and its end of image, as if the photo had been cut short after that scan
// and ended anew: libjpeg reads it without a word, the colours of the other scans left blank.
void EndAfterTheFirstScan(Bytes& jpeg) {
  std::size_t at = 2;
  for (const Bytes& section : testing::SectionsOf(jpeg)) at += section.size();
  while (at + 1 < jpeg.size() && !(jpeg[at] == kMarkerPrefix && jpeg[at + 1] != 0 && !IsRestart(jpeg[at + 1]))) ++at;
  jpeg.resize(at);
  jpeg.insert(jpeg.end(), {kMarkerPrefix, kMarkerEndOfImage});
}

PhotoShape WithQuality(PhotoShape shape, int quality) {
  shape.quality = quality;
  return shape;
}

PhotoShape Optimised(PhotoShape shape) {
  shape.optimizedTables = true;
  return shape;
}

PhotoShape ScanPerComponent(PhotoShape shape) {
  shape.scanPerComponent = true;
  return shape;
}

// Blocks that cannot be decoded would be written out as grey blocks of the picture. A photo cut
// short, and restart markers out of turn, are refused wherever they are.
TEST_F(LosslessStamp, RefusesAPhotoWhoseBlocksCannotBeDecodedAndWritesNothing) {
  struct Damage {
    std::string name;
    PhotoShape shape;
    StampPosition place;
    std::function<void(Bytes&)> damage;
    bool libjpegWarns = true;  // reading it whole from memory; else it may say nothing of the damage
  };
  const Damage damages[] = {
      {"cut inside the stamp's rows", PhotoShape{}, StampPosition::MiddleCentre,
       [](Bytes& jpeg) { jpeg.resize(jpeg.size() * 2 / 3); }},
      {"cut after the stamp's rows", Shape(333, 211, 2, 2), StampPosition::TopLeft,
       [](Bytes& jpeg) { jpeg.resize(jpeg.size() * 9 / 10); }},
      {"no such code in the rows read for the stamp", Shape(333, 211, 2, 2), StampPosition::BottomRight,
       BreakCodesAt(900)},
      {"restart marker out of turn after the stamp's rows", WithRestarts(Shape(333, 211, 2, 2), 5),
       StampPosition::TopLeft,
       [](Bytes& jpeg) {
         std::uint8_t& marker = jpeg[RestartMarkers(jpeg).back() + 1];
         marker = static_cast<std::uint8_t>(kMarkerRestart0 + (marker + 1) % 8);
       }},
      // Read from memory whole, libjpeg-turbo takes a code no table has for a zero without a word.
      {"no such code in optimised tables, before the stamp's rows", Optimised(Shape(333, 211, 2, 2)),
       StampPosition::BottomRight, [](Bytes& jpeg) { BreakCodesAt(jpeg.size() * 2 / 3)(jpeg); }, false},
      {"no such code in optimised tables, one scan per colour", ScanPerComponent(Optimised(Shape(333, 211, 2, 2))),
       StampPosition::TopLeft, [](Bytes& jpeg) { BreakCodesAt(jpeg.size() / 2)(jpeg); }, false},
      // Every colour's coefficients are written out by the transcoder: those never coded too.
      {"one scan per colour, ended after the first", ScanPerComponent(Shape(333, 211, 2, 2)),
       StampPosition::BottomRight, EndAfterTheFirstScan, false},
      {"one scan per colour, ended after the first, stamp at the top", ScanPerComponent(Shape(333, 211, 1, 1)),
       StampPosition::TopLeft, EndAfterTheFirstScan, false},
      {"progressive, ended after its first scan", WithProgression(Shape(333, 211, 2, 2)), StampPosition::MiddleCentre,
       EndAfterTheFirstScan, false},
  };
  for (const Damage& test : damages) {
    SCOPED_TRACE(test.name);
    Bytes original = testing::MakeJpeg(test.shape);
    test.damage(original);
    if (test.libjpegWarns) {
      ASSERT_FALSE(DecodingWarnings(original).empty()) << "libjpeg reads it without a word";
    }
    const std::string path = Put("damaged.jpg", original);
    TimgData metadata(255);
    EXPECT_THROW(StampPhoto(path, OutlinedStamp("Damaged", test.place), metadata), JpegError);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
}

// Some writers put a comment or an application segment between the scan and the end of image,
// where libjpeg reads past it: the splice carries it there, whichever way the scan's rest is
// written (copied byte for byte, shifted and decoded, or after restart markers). A photo the splice
// cannot take is transcoded, as libjpeg reads it.
TEST_F(LosslessStamp, CarriesSegmentsBetweenTheScanAndTheEndOfImage) {
  Bytes between = testing::Comment("written after the scan");
  const Bytes application = testing::Other(kMarkerApp11, "application data");
  between.insert(between.end(), application.begin(), application.end());
  const struct {
    std::string name;
    PhotoShape shape;
    StampPosition place;
    bool spliced = true;
  } cases[] = {
      {"standard tables, top", Shape(333, 211, 2, 2), StampPosition::TopLeft},
      {"standard tables, bottom", Shape(333, 211, 2, 2), StampPosition::BottomRight},
      // Steps of a block's highest frequencies that move no pixel by a level: the rest aligned.
      {"quality 98", WithQuality(Shape(333, 211, 2, 2), 98), StampPosition::TopLeft},
      {"quality 98, bottom", WithQuality(Shape(333, 211, 2, 2), 98), StampPosition::BottomCentre},
      {"grey, middle", Shape(320, 240, 1, 1, 1), StampPosition::MiddleCentre},
      {"restart intervals", WithRestarts(Shape(333, 211, 2, 1), 5), StampPosition::MiddleLeft},
      {"optimised tables lacking the stamp's codes", Optimised(Shape(333, 211, 2, 2)), StampPosition::TopRight, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes original = testing::MakeJpeg(test.shape);
    original.insert(original.end() - 2, between.begin(), between.end());
    ASSERT_EQ(DecodingWarnings(original), std::vector<std::string>{});
    const std::string path = Put("photo.jpg", original);
    TimgData metadata(255);
    const StampResult result = StampPhoto(path, OutlinedStamp("Between", test.place), metadata);
    ASSERT_TRUE(result.stamped());
    const Bytes stamped = ReadFile(path);
    EXPECT_EQ(DecodingWarnings(stamped), std::vector<std::string>{});
    if (!test.spliced) continue;
    EXPECT_EQ(marquelle::testing::NoteTexts(result.notes), std::vector<std::string>{}) << "transcoded";
    Bytes end = between;
    end.insert(end.end(), {kMarkerPrefix, kMarkerEndOfImage});
    ASSERT_GT(stamped.size(), end.size());
    EXPECT_EQ(Bytes(stamped.end() - static_cast<std::ptrdiff_t>(end.size()), stamped.end()), end);
  }
}

// The standard's DC table with one symbol given twice: a table libjpeg reads, but not one the
// splice may code with, since a symbol's code would depend on which of its two it took.
Bytes WithDuplicateDcSymbol(Bytes photo) {
  const Bytes table = {kMarkerPrefix, kMarkerHuffmanTables};
  const auto at = std::search(photo.begin(), photo.end(), table.begin(), table.end());
  // FF C4, length, class and slot, the 16 counts, then the symbols 0 to 11: 1 becomes 0.
  EXPECT_EQ(at[4], 0x00) << "the DC table of slot 0 first";
  at[2 + 2 + 1 + 16 + 1] = 0;
  return photo;
}

// A transcoded photo's note says why the splice turned it down.
TEST_F(LosslessStamp, ATranscodedPhotosNoteSaysWhyItWasNotSpliced) {
  PhotoShape progressive = Shape(333, 211, 2, 2);
  progressive.progressive = true;
  PhotoShape lacking = Optimised(Shape(333, 211, 2, 2));
  lacking.flat = true;
  const struct {
    std::string name;
    Bytes photo;
    std::string why;
  } cases[] = {
      {"progressive", testing::MakeJpeg(progressive), "the photo is progressive"},
      {"tables lacking the stamp's codes", testing::MakeJpeg(lacking),
       "its Huffman tables lack codes the stamp needs, too many to code it closely without them"},
      {"a symbol coded twice", WithDuplicateDcSymbol(testing::MakeJpeg(Shape(333, 211, 2, 2))),
       "a Huffman table codes a symbol twice"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = Put("photo.jpg", test.photo);
    TimgData metadata(255);
    const StampResult result = StampPhoto(path, OutlinedStamp("Why", StampPosition::MiddleCentre), metadata);
    ASSERT_TRUE(result.stamped());
    EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
              std::vector<std::string>{"kept its blocks by transcoding: " + test.why +
                                       "; the picture is now one baseline scan with optimised Huffman tables"});
    EXPECT_EQ(DecodingWarnings(ReadFile(path)), std::vector<std::string>{});
  }
}

// Tables an encoder optimised for the photo hold the codes of its own blocks only, and the stamp's
// sharp edges need others. The stamp's blocks are then coded with the nearest ones those tables
// can code: the photo is spliced, not transcoded, says so, and its stamp comes within a hair of
// the same stamp on its twin coded with the standard tables (the same coefficients, other codes).
TEST_F(LosslessStamp, CodesTheStampWithTheCodesOfTablesOptimisedForThePhoto) {
  const struct {
    std::string name;
    PhotoShape shape;
  } cases[] = {
      {"yuv420", Shape(333, 211, 2, 2)},
      {"yuv444", Shape(320, 240, 1, 1)},
      {"grey", Shape(320, 240, 1, 1, 1)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const StampSettings settings = OutlinedStamp("Fitted 2026", StampPosition::MiddleCentre);
    const std::string standard = Put("standard.jpg", testing::MakeJpeg(test.shape));
    const std::string optimised = Put("optimised.jpg", testing::MakeJpeg(Optimised(test.shape)));
    TimgData standardMetadata(255), optimisedMetadata(255);
    ASSERT_TRUE(StampPhoto(standard, settings, standardMetadata).stamped());
    const StampResult result = StampPhoto(optimised, settings, optimisedMetadata);
    ASSERT_TRUE(result.stamped());
    ASSERT_EQ(result.notes.size(), 1u) << ::testing::PrintToString(marquelle::testing::NoteTexts(result.notes));
    EXPECT_EQ(result.notes[0].kind, NoteKind::FittedToTables);
    EXPECT_GT(result.notes[0].count, 0);
    EXPECT_EQ(DecodingWarnings(ReadFile(optimised)), std::vector<std::string>{});

    const RasterImage exact = Decode(ReadFile(standard)), fitted = Decode(ReadFile(optimised));
    double squared = 0;
    const int bytes = BytesPerPixel(exact.format());
    for (int y = 0; y < exact.height(); ++y) {
      for (int x = 0; x < exact.width() * bytes; ++x) {
        const int difference = fitted.Row(y)[x] - exact.Row(y)[x];
        squared += difference * difference;
      }
    }
    // These come to 65-78 dB over the picture; 40 dB leaves room for other pictures, while a
    // stamp that lost a glyph's edge falls far short of it.
    const double psnr =
        squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * exact.width() * bytes * exact.height() / squared);
    EXPECT_GE(psnr, 40);
  }
}

// After the stamp's rows the scan is copied byte for byte where restart markers (or the one
// aligning step) let it, not decoded: damaged blocks there stay exactly as the photo has them
// (never turned grey), a photo cut short that still ends in an end-of-image marker too, and the
// stamp is made.
TEST_F(LosslessStamp, CarriesDamageAfterTheStampsRowsAsItIs) {
  const struct {
    std::string name;
    std::function<void(Bytes&)> damage;
  } damages[] = {
      {"codes no table has", BreakCodesAt(60)},
      {"cut short, still ending in an end-of-image marker",
       [](Bytes& jpeg) {
         jpeg.resize(jpeg.size() * 9 / 10);
         jpeg.insert(jpeg.end(), {kMarkerPrefix, kMarkerEndOfImage});
       }},
  };
  for (const auto& test : damages) {
    SCOPED_TRACE(test.name);
    Bytes original = testing::MakeJpeg(WithRestarts(Shape(333, 211, 2, 2), 5));
    test.damage(original);
    ASSERT_FALSE(DecodingWarnings(original).empty());
    const std::string path = Put("damaged.jpg", original);
    TimgData metadata(255);
    ASSERT_TRUE(StampPhoto(path, OutlinedStamp("Damaged", StampPosition::TopLeft), metadata).stamped());
    const Bytes stamped = ReadFile(path);
    ASSERT_GT(stamped.size(), 200u);
    EXPECT_EQ(Bytes(stamped.end() - 200, stamped.end()), Bytes(original.end() - 200, original.end()));
  }
}

}  // namespace
}  // namespace marquelle
