#include "stamp/logo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "platform/byte_stream.h"
#include "stamp/render_stamp.h"
#include "support/png_builder.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using testing::TemporaryFolder;

// A logo whose every pixel differs, its alpha running from clear to opaque.
RgbaImage Pattern(int width, int height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.Row(y) + x * 4;
      pixel[0] = static_cast<std::uint8_t>(40 + x * 23);
      pixel[1] = static_cast<std::uint8_t>(200 - y * 17);
      pixel[2] = static_cast<std::uint8_t>(x * y * 11);
      pixel[3] = static_cast<std::uint8_t>((x + y * width) * 255 / (width * height - 1));
    }
  }
  return image;
}

RgbaImage Uniform(int width, int height, std::array<std::uint8_t, 4> pixel) {
  RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
  return image;
}

std::string WritePng(const TemporaryFolder& folder, const std::string& name, const RgbaImage& image) {
  const std::string path = folder / name;
  testing::WriteFile(path, testing::EncodePng(image));
  return path;
}

TEST(Logo, ReadsAPngWithItsAlphaAndAJpegAsOpaque) {
  const TemporaryFolder folder;
  const RgbaImage pattern = Pattern(7, 5);
  const auto png = LoadLogo(WritePng(folder, "logo.png", pattern));
  ASSERT_EQ(png->width(), 7);
  ASSERT_EQ(png->height(), 5);
  EXPECT_EQ(png->Scaled({7, 5})->pixels, Premultiply(pattern).pixels);

  RasterImage grey(4, 3, PixelFormat::Rgb24);
  FillRect(grey.View(), {0, 0, 4, 3}, MakeColour(90, 90, 90));
  MemorySink jpeg;
  EncodeJpeg(grey, jpeg);
  const std::string jpegPath = folder / "logo.jpg";
  testing::WriteFile(jpegPath, jpeg.bytes());
  const auto opaque = LoadLogo(jpegPath);
  const auto pixels = opaque->Scaled({4, 3});
  for (std::size_t i = 0; i < pixels->pixels.size(); i += 4) {
    EXPECT_EQ(pixels->pixels[i + 3], 255);
    EXPECT_NEAR(pixels->pixels[i], 90, 2);
  }
}

TEST(Logo, RefusesAFileThatIsNoPicture) {
  const TemporaryFolder folder;
  testing::Bytes truncated = testing::EncodePng(Pattern(9, 9));
  truncated.resize(truncated.size() / 2);
  testing::WriteFile(folder / "truncated.png", truncated);
  testing::WriteFile(folder / "text.png", {'h', 'e', 'l', 'l', 'o'});
  testing::WriteFile(folder / "empty.png", {});
  std::filesystem::create_directory(folder / "folder.png");
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);  // no writer: a read would wait forever
  for (const char* name : {"missing.png", "truncated.png", "text.png", "empty.png", "folder.png", "pipe.png"}) {
    SCOPED_TRACE(name);
    try {
      LoadLogo(folder / name);
      ADD_FAILURE() << "read";
    } catch (const LogoError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("cannot read the logo " + folder / name + ": ", 0), 0u) << error.what();
    }
  }
}

TEST(Logo, IsDecodedOnceAndScaledOncePerSizeUntilTheFileChanges) {
  const TemporaryFolder folder;
  const std::string path = WritePng(folder, "logo.png", Pattern(8, 4));
  const auto first = LoadLogo(path);
  EXPECT_EQ(LoadLogo(path), first);
  EXPECT_EQ(first->Scaled({4, 2}), first->Scaled({4, 2}));
  EXPECT_NE(first->Scaled({4, 2}), first->Scaled({2, 1}));

  // Photos stamped on several threads at once share one scaling of a size.
  std::vector<std::shared_ptr<const PremultipliedImage>> seen(4);
  std::vector<std::thread> threads;
  for (auto& scaled : seen) threads.emplace_back([&path, &scaled] { scaled = LoadLogo(path)->Scaled({5, 3}); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& scaled : seen) EXPECT_EQ(scaled, seen[0]);

  WritePng(folder, "logo.png", Pattern(6, 3));
  const auto changed = LoadLogo(path);
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed->width(), 6);
}

// A batch of photos of many heights scales the logo at as many sizes: only the last few are
// kept, or a dozen sizes of a large logo would hold gigabytes.
TEST(Logo, KeepsOnlyTheSizesLastAskedFor) {
  const Logo logo(Premultiply(Pattern(8, 4)));
  std::vector<std::weak_ptr<const PremultipliedImage>> made;
  for (int height = 1; height <= 12; ++height) made.emplace_back(logo.Scaled({2 * height, height}));
  const auto kept = std::count_if(made.begin(), made.end(), [](const auto& scaled) { return !scaled.expired(); });
  EXPECT_EQ(static_cast<std::size_t>(kept), Logo::kScaledSizesKept);
  EXPECT_FALSE(made.back().expired());
  EXPECT_EQ(logo.Scaled({24, 12}), made.back().lock());
}

TEST(Logo, KeepsItsAspectRatioAtAnyHeight) {
  const Logo wide(Premultiply(Uniform(40, 20, {0, 0, 0, 255})));
  EXPECT_EQ(wide.SizeAtHeight(10), (PixelSize{20, 10}));
  EXPECT_EQ(wide.SizeAtHeight(7), (PixelSize{14, 7}));
  EXPECT_EQ(wide.SizeAtHeight(0), (PixelSize{2, 1}));  // never less than a pixel
  const Logo tall(Premultiply(Uniform(3, 7, {0, 0, 0, 255})));
  EXPECT_EQ(tall.SizeAtHeight(2), (PixelSize{1, 2}));     // 0.86 rounds to 1
  EXPECT_EQ(tall.SizeAtHeight(70), (PixelSize{30, 70}));  // enlarged
  EXPECT_EQ(tall.SizeAtHeight(11), (PixelSize{5, 11}));   // 4.71
}

TEST(ResamplePremultiplied, AveragesWithoutAliasingOrBleedingTransparentColour) {
  // A flat colour stays exactly that colour at every size, up or down.
  const PremultipliedImage flat = Premultiply(Uniform(9, 6, {200, 100, 50, 128}));
  for (const auto& [width, height] : {std::pair{3, 2}, {4, 3}, {9, 6}, {20, 13}, {1, 1}}) {
    const PremultipliedImage scaled = ResamplePremultiplied(flat, width, height);
    ASSERT_EQ(scaled.width, width);
    ASSERT_EQ(scaled.height, height);
    for (std::size_t i = 0; i < scaled.pixels.size(); ++i) EXPECT_EQ(scaled.pixels[i], flat.pixels[i % 4]);
  }

  // Stripes a pixel wide, halved, become their mean in the inside columns, not one stripe.
  RgbaImage stripes = Uniform(16, 2, {255, 255, 255, 255});
  for (int x = 1; x < 16; x += 2) stripes.Row(0)[x * 4 + 3] = stripes.Row(1)[x * 4 + 3] = 0;
  const PremultipliedImage halved = ResamplePremultiplied(Premultiply(stripes), 8, 1);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(halved.Row(0)[x * 4 + 3], 128) << x;

  // A clear pixel's colour counts for nothing: no green seeps from the clear half into the red.
  RgbaImage halves = Uniform(8, 4, {255, 0, 0, 255});
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 8; ++x) std::copy_n(std::array<std::uint8_t, 4>{0, 255, 0, 0}.data(), 4, halves.Row(y) + x * 4);
  }
  for (const int width : {3, 5, 13}) {
    const PremultipliedImage scaled = ResamplePremultiplied(Premultiply(halves), width, 3);
    for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
      EXPECT_EQ(scaled.pixels[i + 1], 0);
      EXPECT_EQ(scaled.pixels[i], scaled.pixels[i + 3]);  // red as opaque as it is red
    }
  }
}

// A picture with a different value in every pixel and channel.
RasterImage Scene(int width, int height, PixelFormat format) {
  RasterImage image(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * BytesPerPixel(format); ++i) image.Row(y)[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
  }
  return image;
}

void ApplyInBands(const StampPlan& plan, RasterImage& picture, int bandRows) {
  for (int top = 0; top < picture.height(); top += bandRows) {
    RasterView band = picture.View();
    band.data = picture.Row(top);
    band.top = top;
    band.rowCount = std::min(bandRows, picture.height() - top);
    plan.Apply(band);
  }
}

class StampPlanLogo : public ::testing::Test {
 protected:
  StampSettings Settings(std::string text) const {
    StampSettings settings;
    settings.Text = std::move(text);
    settings.Font.lfHeight = -16;
    settings.Font.Color = MakeColour(250, 240, 20);
    settings.Logo = logoPath_;
    return settings;
  }
  TemporaryFolder folder_;
  std::string logoPath_ = WritePng(folder_, "logo.png", Pattern(12, 8));
};

// The logo alone, placed and blended as the per-pixel rule says, with its alpha times the
// opacity, in every banding and on a grey picture too; a logo reaching past the picture's edges
// is cut there.
TEST_F(StampPlanLogo, BlendsTheLogoByItsAlphaTimesTheOpacity) {
  struct Placing {
    const char* name;
    int width, height;  // of the picture
    StampPosition position;
    int customLeft, customTop;
    Rect expected;  // 12 x 8 at 6 high: 9 x 6
  };
  const Placing placings[] = {
      {"inside", 53, 31, StampPosition::TopLeft, 0, 0, {2, 2, 11, 8}},
      {"past the right and bottom", 53, 31, StampPosition::Custom, 90, 80, {48, 25, 57, 31}},
      {"wider than the picture", 5, 31, StampPosition::MiddleCentre, 0, 0, {-2, 12, 7, 18}},
  };
  for (const Placing& placing : placings) {
    for (const int opacity : {100, 60, 0}) {
      for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Grey8}) {
        SCOPED_TRACE(::testing::Message()
                     << placing.name << ", " << opacity << "%" << (format == PixelFormat::Grey8 ? ", grey" : ""));
        StampSettings settings = Settings("");
        settings.OpacLogo = opacity;
        settings.LogoSize = {6, PictureLength::Unit::Pixels};
        settings.Pos = placing.position;
        settings.CustomLeft = placing.customLeft;
        settings.CustomTop = placing.customTop;
        if (placing.position != StampPosition::Custom) settings.Margin = {2, PictureLength::Unit::Pixels};
        const StampPlan plan(settings, placing.width, placing.height);
        const Rect& at = placing.expected;
        EXPECT_EQ(plan.textRect(), at);

        RasterImage expected = Scene(placing.width, placing.height, format);
        const auto logo = LoadLogo(logoPath_)->Scaled({9, 6});
        const int bytes = BytesPerPixel(format);
        for (int y = 0; y < 6; ++y) {
          for (int x = 0; x < 9; ++x) {
            if (!Rect{0, 0, placing.width, placing.height}.Contains(at.Left + x, at.Top + y)) continue;
            const std::uint8_t* source = logo->Row(y) + x * 4;
            const int alpha = (source[3] * opacity + 50) / 100;
            std::uint8_t* target = expected.Row(at.Top + y) + (at.Left + x) * bytes;
            std::uint8_t blended[3];
            for (int channel = 0; channel < 3; ++channel) {
              const int colour = (source[channel] * opacity + 50) / 100;
              blended[channel] =
                  static_cast<std::uint8_t>(colour + (target[bytes == 3 ? channel : 0] * (255 - alpha) + 127) / 255);
            }
            if (bytes == 1) {
              target[0] = NearestGrey(blended[0], blended[1], blended[2]);
            } else {
              std::copy_n(blended, 3, target);
            }
          }
        }
        for (const int bandRows : {1, 5, 16}) {
          RasterImage picture = Scene(placing.width, placing.height, format);
          ApplyInBands(plan, picture, bandRows);
          EXPECT_EQ(picture, expected) << "bands of " << bandRows << " rows";
        }
      }
    }
  }
}

// Beside the text: the logo at its left, a space between, both in the box; the text itself
// drawn where it would be without the logo (at the bottom right, which both keep to).
TEST_F(StampPlanLogo, StandsAtTheLeftOfTheTextInsideTheBox) {
  const int width = 160, height = 60;
  StampSettings withLogo = Settings("Hg");
  StampSettings textOnly = withLogo;
  textOnly.Logo.clear();
  const Rect text = StampPlan(textOnly, width, height).textRect();
  const StampPlan plan(withLogo, width, height);
  const Rect both = plan.textRect();
  const int logoWidth = LoadLogo(logoPath_)->SizeAtHeight(text.Height()).width;  // the line's height
  const int space = GetTextExtentPoint32A(Font(withLogo.Font), " ").cx;
  EXPECT_EQ(both, (Rect{text.Left - space - logoWidth, text.Top, text.Right, text.Bottom}));

  RasterImage expected = Scene(width, height, PixelFormat::Rgb24);
  StampPlan(textOnly, width, height).Apply(expected.View());
  RasterImage picture = Scene(width, height, PixelFormat::Rgb24);
  plan.Apply(picture.View());
  RasterImage scene = Scene(width, height, PixelFormat::Rgb24);
  int logoChanged = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inLogo = x >= both.Left && x < both.Left + logoWidth && y >= both.Top && y < both.Bottom;
      if (!inLogo) {
        ASSERT_EQ(GetPixel(picture.View(), x, y), GetPixel(expected.View(), x, y)) << x << "," << y;
      } else {
        logoChanged += GetPixel(picture.View(), x, y) != GetPixel(scene.View(), x, y);
      }
    }
  }
  EXPECT_GT(logoChanged, logoWidth * text.Height() / 2);

  // The box takes all of it: with a clear logo every pixel of the rectangle is the box's.
  withLogo.Back = 1;
  withLogo.BackCol = MakeColour(10, 20, 30);
  withLogo.OpacLogo = 0;
  withLogo.Text = " ";
  picture = Scene(width, height, PixelFormat::Rgb24);
  const StampPlan boxed(withLogo, width, height);
  boxed.Apply(picture.View());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const ColorRef shown = GetPixel(picture.View(), x, y);
      if (boxed.textRect().Contains(x, y)) {
        ASSERT_EQ(shown, withLogo.BackCol) << x << "," << y;
      } else {
        ASSERT_EQ(shown, GetPixel(scene.View(), x, y)) << x << "," << y;
      }
    }
  }
}

// However tall it is asked to be, a logo is held within the pixels a logo may have, also one so
// wide that its width stops at the largest side a picture has.
TEST_F(StampPlanLogo, IsNeverScaledPastTheLargestLogo) {
  for (const auto& [width, height] : {std::pair{1'000'000, 1}, std::pair{400, 300}}) {
    SCOPED_TRACE(width);
    StampSettings settings = Settings("");
    settings.Logo = WritePng(folder_, std::to_string(width) + ".png", Uniform(width, height, {10, 20, 30, 255}));
    settings.LogoSize = {65500, PictureLength::Unit::Pixels};
    const Rect stamp = StampPlan(settings, 100, 50).textRect();
    EXPECT_LE(std::uint64_t{static_cast<std::uint32_t>(stamp.Width())} * static_cast<std::uint32_t>(stamp.Height()),
              kLargestLogoPixels);
    EXPECT_GT(stamp.Height(), 1);
  }
}

TEST_F(StampPlanLogo, TakesItsOwnHeightAloneAndAPercentageOfTheShorterSide) {
  StampSettings settings = Settings("");
  settings.Pos = StampPosition::BottomRight;
  EXPECT_EQ(StampPlan(settings, 100, 50).textRect(), (Rect{88, 42, 100, 50}));
  settings.LogoSize = {20, PictureLength::Unit::PercentOfShorterSide};
  EXPECT_EQ(StampPlan(settings, 100, 50).textRect(), (Rect{85, 40, 100, 50}));  // 10 high
  EXPECT_EQ(StampPlan(settings, 50, 100, Orientation::Rotate90).textRect(), (Rect{85, 40, 100, 50}));

  // On a half-size copy (a thumbnail) the logo keeps its proportion.
  settings.LogoSize = {};
  EXPECT_EQ(ScaledStampSettings(settings, 0.5).LogoSize, (PictureLength{4, PictureLength::Unit::Pixels}));
  settings.LogoSize = {30, PictureLength::Unit::Pixels};
  EXPECT_EQ(ScaledStampSettings(settings, 0.1).LogoSize, (PictureLength{3, PictureLength::Unit::Pixels}));
  settings.Text = "x";  // the line's height, which scales with the font
  settings.LogoSize = {};
  EXPECT_EQ(ScaledStampSettings(settings, 0.5).LogoSize, PictureLength{});

  // A photo whose fields fill the text with nothing gets the logo every other photo gets: as
  // tall as the line, not its own height.
  settings.Text.clear();
  settings.FillFields = true;
  const StampPlan empty(settings, 100, 50);
  StampSettings textOnly = settings;
  textOnly.Text = "x";
  textOnly.Logo.clear();
  EXPECT_EQ(empty.textRect().Height(), StampPlan(textOnly, 100, 50).textRect().Height());
  EXPECT_EQ(empty.textRect().Right, 100);
}

// The shown picture of a stored grid of `orientation`, as a viewer turns it upright.
RasterImage Upright(const RasterImage& stored, Orientation orientation) {
  const PixelSize storedSize{stored.width(), stored.height()};
  const PixelSize shown = DisplayedSize(orientation, storedSize);
  RasterImage upright(shown.width, shown.height, stored.format());
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      const PixelPoint at = DisplayedPixel(orientation, storedSize, {x, y});
      std::copy_n(stored.Row(y) + x * 3, 3, upright.Row(at.y) + at.x * 3);
    }
  }
  return upright;
}

// A turned photo shows the logo upright at its place, as on a photo stored upright.
TEST_F(StampPlanLogo, ShowsUprightOnATurnedPhoto) {
  const int width = 70, height = 40;  // as shown
  StampSettings settings = Settings("Hg");
  settings.Back = 1;
  settings.OpacBack = 30;
  for (const auto& [position, left] : {std::pair{StampPosition::MiddleCentre, 0}, {StampPosition::Custom, 95}}) {
    settings.Pos = position;
    settings.CustomLeft = left;  // at 95 %, the logo is cut at the right edge
    RasterImage expected(width, height, PixelFormat::Rgb24);
    StampPlan(settings, width, height).Apply(expected.View());
    for (const Orientation orientation :
         {Orientation::Rotate90, Orientation::Rotate180, Orientation::MirrorHorizontalRotate270}) {
      SCOPED_TRACE(::testing::Message() << left << ", orientation " << static_cast<int>(orientation));
      const PixelSize stored = StoredSize(orientation, {width, height});
      RasterImage picture(stored.width, stored.height, PixelFormat::Rgb24);
      ApplyInBands(StampPlan(settings, stored.width, stored.height, orientation), picture, 16);
      EXPECT_EQ(Upright(picture, orientation), expected);
    }
  }
}

}  // namespace
}  // namespace marquelle
