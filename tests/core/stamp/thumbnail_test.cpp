#include "stamp/thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "metadata/tiff_directory.h"
#include "platform/bytes.h"
#include "stamp/render_stamp.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/photo_notes.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using namespace testing;
using namespace std::string_view_literals;
using Bytes = testing::Bytes;

// A stamp large enough to show on a 160 x 120 thumbnail: a white box with black text, 10% of
// the shorter side high, at the bottom right.
StampSettings AStamp() {
  StampSettings settings;
  settings.Text = "\xC2\xA9 Jane Doe";
  settings.SizePercent = 10;
  settings.Font.Color = MakeColour(0, 0, 0);
  settings.Back = 1;
  settings.BackCol = MakeColour(255, 255, 255);
  return settings;
}

RasterImage Decoded(std::span<const std::uint8_t> jpeg) {
  MemorySource source(jpeg);
  return DecodeJpeg(source, kPhotoMemoryLimit);
}

// The mean difference of the channels of two pictures of one size, inside `area` or outside it.
double MeanDifference(const RasterImage& a, const RasterImage& b, const Rect& area, bool inside) {
  const int channels = BytesPerPixel(a.format());
  double sum = 0;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (area.Contains(x, y) != inside) continue;
      for (int channel = 0; channel < channels; ++channel) {
        sum += std::abs(a.Row(y)[x * channels + channel] - b.Row(y)[x * channels + channel]);
      }
      ++count;
    }
  }
  return count == 0 ? 0 : sum / (count * channels);
}

// The EXIF section of a JPEG as TimgData captures it.
tSection ExifSectionOf(const Bytes& jpeg) {
  TimgData metadata(255);
  MemorySource source(jpeg);
  metadata.ReadOpenJpeg("photo.jpg", source);
  if (!metadata.exifSlot) throw std::runtime_error("no EXIF section");
  return *metadata.exifSlot;
}

// Where a section's bytes stand in its file.
std::size_t FileOffset(const tSection& section, std::size_t inSection) {
  return static_cast<std::size_t>(section.fileOffset) + inSection;
}

// The photo with the value of the first directory's Orientation set to `orientation` (every one
// of them: canon-powershot-s330.jpg has two).
Bytes WithOrientation(Bytes photo, int orientation) {
  const tSection exif = ExifSectionOf(photo);
  const bool bigEndian = exif.sectionBytes[8] == 'M';
  const ByteReader reader(exif.sectionBytes, bigEndian);
  const std::uint64_t first = 8 + reader.Long(12);
  int found = 0;
  for (std::uint64_t index = 0; index < reader.Word(first); ++index) {
    const DirectoryEntry entry = ReadDirectoryEntry(reader, static_cast<std::int64_t>(first + 2 + 12 * index), 8);
    if (entry.tag != 0x0112) continue;
    const std::span<std::uint8_t> value(photo.data() + FileOffset(exif, entry.valuePosition), 2);
    const auto number = static_cast<std::uint64_t>(orientation);
    bigEndian ? StoreBigEndian(value, number) : StoreLittleEndian(value, number);
    ++found;
  }
  if (found == 0) throw std::runtime_error("no Orientation");
  return photo;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  TemporaryFolder folder;
  StampSettings settings = AStamp();
};

TEST_F(ThumbnailTest, FindsTheThumbnailWhereExiftoolDoes) {
  // IFD1 ThumbnailOffset and ThumbnailLength, as exiftool gives them (the offset in the file).
  const struct {
    const char* name;
    std::size_t offset, length;
  } cases[] = {
      {"canon-eos-1d.jpg", 9401, 9885},   {"canon-powershot-s330.jpg", 1508, 2347},
      {"olympus-c750uz.jpg", 1368, 5648}, {"olympus-e420.jpg", 9140, 8787},
      {"sony-cybershot.jpg", 809, 2850},  {"sony-dsc-p12.jpg", 2414, 1147},
      {"apple-iphone-xr.jpg", 0, 0},      {"nikon-d1x.jpg", 0, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const tSection exif = ExifSectionOf(ReadTestData(test.name));
    const std::optional<ExifThumbnailPlace> place = FindExifThumbnail(exif);
    ASSERT_EQ(place.has_value(), test.length > 0);
    if (!place) continue;
    EXPECT_EQ(FileOffset(exif, place->offset), test.offset);
    EXPECT_EQ(place->length, test.length);
  }
}

// Stamps `photo` and checks what a stamped thumbnail must be: the EXIF section as long as it
// was and byte-identical outside the thumbnail's bytes and its length value, the new thumbnail
// within the old bytes, zeros after it, and a picture of the old one's size that decodes.
// Returns the old and the new thumbnail.
std::pair<RasterImage, RasterImage> ExpectThumbnailStamped(const std::string& path, const StampSettings& settings) {
  const Bytes photo = ReadFile(path);
  const tSection before = ExifSectionOf(photo);
  const std::optional<ExifThumbnailPlace> place = FindExifThumbnail(before);
  if (!place) throw std::runtime_error("no thumbnail");
  TimgData metadata(255);
  const StampResult result = StampPhoto(path, settings, metadata);
  const tSection after = ExifSectionOf(ReadFile(result.OutputPath));
  const std::vector<std::string> texts = marquelle::testing::NoteTexts(result.notes);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "stamped the EXIF thumbnail"), texts.end());

  EXPECT_EQ(after.sectionBytes.size(), before.sectionBytes.size());
  if (after.sectionBytes.size() != before.sectionBytes.size()) return {};
  const ByteReader reader(after.sectionBytes, place->bigEndian);
  const std::size_t length = place->lengthValue.formatCode == TiffShort ? reader.Word(place->lengthValue.at)
                                                                        : reader.Long(place->lengthValue.at);
  EXPECT_GT(length, 0u);
  EXPECT_LE(length, place->length);
  const std::size_t valueSize = place->lengthValue.formatCode == TiffShort ? 2 : 4;
  for (std::size_t at = 0; at < before.sectionBytes.size(); ++at) {
    const bool thumbnail = at >= place->offset && at < place->offset + place->length;
    const bool lengthValue = at >= place->lengthValue.at && at < place->lengthValue.at + valueSize;
    if (thumbnail && at >= place->offset + length) {
      // Zeros, where the old thumbnail was; what followed its end of image stays.
      if (after.sectionBytes[at] != before.sectionBytes[at]) {
        EXPECT_EQ(after.sectionBytes[at], 0) << "at " << at;
      }
    } else if (!thumbnail && !lengthValue && after.sectionBytes[at] != before.sectionBytes[at]) {
      ADD_FAILURE() << "byte " << at << " of the EXIF section changed";
      break;
    }
  }
  const auto bytesAt = [&](const tSection& section, std::size_t size) {
    return std::span(section.sectionBytes).subspan(place->offset, size);
  };
  RasterImage old = Decoded(bytesAt(before, place->length));
  RasterImage stamped = Decoded(bytesAt(after, length));
  EXPECT_EQ(stamped.width(), old.width());
  EXPECT_EQ(stamped.height(), old.height());
  return {std::move(old), std::move(stamped)};
}

// Where the stamp lands on a thumbnail of `thumbnail` on a photo of `picture`, both stored, as
// the stored thumbnail holds it.
Rect StampOnThumbnail(const StampSettings& settings, PixelSize thumbnail, PixelSize picture, Orientation orientation) {
  const double factor =
      static_cast<double>(std::min(thumbnail.width, thumbnail.height)) / std::min(picture.width, picture.height);
  const StampPlan plan(ScaledStampSettings(settings, factor), thumbnail.width, thumbnail.height, orientation);
  return StoredRect(orientation, thumbnail, plan.textRect());
}

Rect Grown(const Rect& area, int by) { return {area.Left - by, area.Top - by, area.Right + by, area.Bottom + by}; }

TEST_F(ThumbnailTest, StampsTheExifThumbnailInItsOwnBytes) {
  const struct {
    const char* name;
    PixelSize picture;
  } cases[] = {
      {"canon-powershot-s330.jpg", {800, 600}}, {"olympus-e420.jpg", {400, 300}}, {"sony-cybershot.jpg", {640, 480}},
      {"olympus-c750uz.jpg", {250, 250}},  // lists the thumbnail's size in its directory
      {"canon-eos-1d.jpg", {50, 33}},      // a thumbnail larger than the picture
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto [old, stamped] = ExpectThumbnailStamped(Put(test.name, ReadTestData(test.name)), settings);
    if (stamped.width() == 0) continue;
    const Rect stamp = StampOnThumbnail(settings, {old.width(), old.height()}, test.picture, Orientation::Normal);
    ASSERT_FALSE(stamp.IsEmpty());
    EXPECT_GT(MeanDifference(old, stamped, stamp, true), 40);
    // Elsewhere the old picture, re-encoded at the quality that fits: JPEG noise only, and a few
    // pixels' ringing around the stamp.
    EXPECT_LT(MeanDifference(old, stamped, Grown(stamp, 8), false), 8);
  }
}

// A picture that keeps every block outside the stamp has its thumbnail stamped all the same.
TEST_F(ThumbnailTest, StampsTheExifThumbnailWhenThePictureKeepsItsBlocks) {
  settings.Lossless = true;
  const auto [old, stamped] =
      ExpectThumbnailStamped(Put("s330.jpg", ReadTestData("canon-powershot-s330.jpg")), settings);
  ASSERT_GT(stamped.width(), 0);
  const Rect stamp = StampOnThumbnail(settings, {old.width(), old.height()}, {800, 600}, Orientation::Normal);
  EXPECT_GT(MeanDifference(old, stamped, stamp, true), 40);
}

TEST_F(ThumbnailTest, TurnsTheStampOnTheThumbnailAsOnThePicture) {
  const Bytes photo = WithOrientation(ReadTestData("canon-powershot-s330.jpg"), 6);
  const auto [old, stamped] = ExpectThumbnailStamped(Put("a.jpg", photo), settings);
  ASSERT_GT(stamped.width(), 0);
  const PixelSize thumbnail{old.width(), old.height()};
  const Rect turned = StampOnThumbnail(settings, thumbnail, {800, 600}, Orientation::Rotate90);
  const Rect asStored = StampOnThumbnail(settings, thumbnail, {800, 600}, Orientation::Normal);
  EXPECT_GT(MeanDifference(old, stamped, turned, true), 40);
  EXPECT_LT(MeanDifference(old, stamped, Grown(turned, 8), false), 8);
  ASSERT_TRUE(asStored.Intersect(Grown(turned, 8)).IsEmpty());
}

// olympus-c750uz.jpg lists its 256 x 256 thumbnail's size in the thumbnail's directory; with a
// length value of 2000 bytes no stamped one of that size fits.
TEST_F(ThumbnailTest, AThumbnailMadeSmallerToFitIsListedAtItsNewSize) {
  Bytes photo = ReadTestData("olympus-c750uz.jpg");
  const tSection exif = ExifSectionOf(photo);
  const ExifThumbnailPlace place = *FindExifThumbnail(exif);
  ASSERT_TRUE(place.widthValue && place.heightValue);
  const auto write = [&](Bytes& bytes, const InlineNumber& number, std::uint32_t value) {
    const std::span<std::uint8_t> run(bytes.data() + FileOffset(exif, number.at),
                                      number.formatCode == TiffShort ? 2 : 4);
    place.bigEndian ? StoreBigEndian(run, value) : StoreLittleEndian(run, value);
  };
  write(photo, place.lengthValue, 2000);

  TimgData metadata(255);
  const StampResult result = StampPhoto(Put("a.jpg", photo), settings, metadata);
  EXPECT_EQ(marquelle::testing::NoteTexts(result.notes), std::vector<std::string>{"stamped the EXIF thumbnail"});
  const Bytes stamped = ReadFile(result.OutputPath);
  const tSection after = ExifSectionOf(stamped);
  const ByteReader reader(after.sectionBytes, place.bigEndian);
  const auto read = [&](const InlineNumber& number) {
    return number.formatCode == TiffShort ? reader.Word(number.at) : reader.Long(number.at);
  };
  const std::uint32_t length = read(place.lengthValue);
  EXPECT_LE(length, 2000u);
  const RasterImage thumbnail = Decoded(std::span(after.sectionBytes).subspan(place.offset, length));
  EXPECT_EQ(thumbnail.width(), 128);
  EXPECT_EQ(thumbnail.height(), 128);
  EXPECT_EQ(read(*place.widthValue), 128u);
  EXPECT_EQ(read(*place.heightValue), 128u);

  // Every other byte of the section as it was.
  Bytes expected = photo;
  write(expected, place.lengthValue, length);
  write(expected, *place.widthValue, 128);
  write(expected, *place.heightValue, 128);
  std::vector<std::uint8_t> section = ExifSectionOf(expected).sectionBytes;
  const auto thumbnailAt = static_cast<std::ptrdiff_t>(place.offset);
  std::copy_n(after.sectionBytes.begin() + thumbnailAt, place.length, section.begin() + thumbnailAt);
  EXPECT_EQ(after.sectionBytes, section);
}

// A length value that counts bytes after the thumbnail's end of image: they are no picture, and
// stay as they were.
TEST_F(ThumbnailTest, KeepsWhatFollowsTheThumbnailsEndOfImage) {
  Bytes photo = ReadTestData("canon-eos-1d.jpg");  // 5 bytes of the section follow its thumbnail
  const tSection exif = ExifSectionOf(photo);
  const ExifThumbnailPlace place = *FindExifThumbnail(exif);
  const std::size_t end = FileOffset(exif, place.offset + place.length);
  ASSERT_EQ(end + 5, FileOffset(exif, exif.sectionBytes.size()));
  std::copy_n("after", 5, photo.begin() + static_cast<std::ptrdiff_t>(end));
  const std::span<std::uint8_t> length(photo.data() + FileOffset(exif, place.lengthValue.at), 4);
  place.bigEndian ? StoreBigEndian(length, place.length + 5) : StoreLittleEndian(length, place.length + 5);

  const auto [old, stamped] = ExpectThumbnailStamped(Put("a.jpg", photo), settings);
  ASSERT_GT(stamped.width(), 0);
  const std::vector<std::uint8_t> section = ExifSectionOf(ReadFile(folder / "a.jpg")).sectionBytes;
  EXPECT_EQ(std::string(section.end() - 5, section.end()), "after");
}

TEST_F(ThumbnailTest, KeepThumbnailLeavesTheExifSectionAsItWas) {
  settings.KeepThumbnail = true;
  const Bytes photo = ReadTestData("canon-powershot-s330.jpg");
  TimgData metadata(255);
  const StampResult result = StampPhoto(Put("a.jpg", photo), settings, metadata);
  EXPECT_EQ(ExifSectionOf(ReadFile(result.OutputPath)).sectionBytes, ExifSectionOf(photo).sectionBytes);
  EXPECT_TRUE(result.notes.empty());
}

TEST_F(ThumbnailTest, LeavesAThumbnailThatCannotBeDecodedAndSaysSo) {
  const Bytes photo = ReadTestData("canon-powershot-s330.jpg");
  const tSection exif = ExifSectionOf(photo);
  const ExifThumbnailPlace place = *FindExifThumbnail(exif);
  const auto damaged = [&](std::size_t inSection, std::uint32_t value) {
    Bytes bytes = photo;
    StoreBigEndian(std::span(bytes).subspan(FileOffset(exif, inSection), 4), value);  // a Motorola EXIF block
    return bytes;
  };
  // The thumbnail's frame header claiming 60000 x 60000 pixels: FF C0, length, precision, height, width.
  Bytes huge = photo;
  const auto thumbnail = huge.begin() + static_cast<std::ptrdiff_t>(FileOffset(exif, place.offset));
  const std::uint8_t frame[] = {kMarkerPrefix, kMarkerStartOfFrame0};
  const auto header = std::search(thumbnail, thumbnail + static_cast<std::ptrdiff_t>(place.length), frame, frame + 2);
  ASSERT_NE(header, thumbnail + static_cast<std::ptrdiff_t>(place.length));
  StoreBigEndian(std::span(&*header + 5, 4), 0xEA60EA60);
  const struct {
    const char* what;
    Bytes photo;
    std::string note;
  } cases[] = {
      {"not a JPEG", damaged(place.offset, 0x12345678),
       "left the EXIF thumbnail as it is: it cannot be decoded (JPEG error #53 (Not a JPEG file: starts with 0x12 "
       "0x34))"},
      {"past the section", damaged(place.lengthValue.at, 60000),
       "left the EXIF thumbnail as it is: it cannot be decoded (its 60000 bytes at offset 1496 lie outside the EXIF "
       "section)"},
      {"a header claiming a huge picture", huge,
       "left the EXIF thumbnail as it is: it cannot be decoded (its header claims a 60000 x 60000 picture, too "
       "large for a thumbnail)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    TimgData metadata(255);
    const StampResult result = StampPhoto(Put("a.jpg", test.photo), settings, metadata);
    const Bytes stamped = ReadFile(result.OutputPath);
    EXPECT_EQ(ExifSectionOf(stamped).sectionBytes, ExifSectionOf(test.photo).sectionBytes);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(NoteText(result.notes[0]), test.note);
    EXPECT_NE(Decoded(stamped).pixels(), Decoded(test.photo).pixels()) << "the picture is stamped all the same";
  }
}

// Photoshop's image resources: "8BIM", the id, an empty name (and its padding byte), the size
// and the data, padded to an even size.
Bytes Resource(std::uint16_t id, const Bytes& data) {
  // Sized whole before it is filled: GCC 12 at -O3 misreads an insert after a short list.
  Bytes resource(12 + data.size() + data.size() % 2);
  const std::uint8_t head[] = {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  std::copy(std::begin(head), std::end(head), resource.begin());
  StoreBigEndian(std::span(resource).subspan(8, 4), data.size());
  std::copy(data.begin(), data.end(), resource.begin() + 12);
  return resource;
}

// A thumbnail resource: format 1 (JPEG), width, height, row bytes, total size, JPEG size, 24 bits
// per pixel, 1 plane, then the JPEG.
Bytes ThumbnailResource(std::uint16_t id, const Bytes& jpeg) {
  const RasterImage picture = Decoded(jpeg);
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(picture.width()) * 24 + 31) / 32 * 4;
  Bytes data(28);
  const std::uint32_t fields[] = {1,
                                  static_cast<std::uint32_t>(picture.width()),
                                  static_cast<std::uint32_t>(picture.height()),
                                  rowBytes,
                                  rowBytes * static_cast<std::uint32_t>(picture.height()),
                                  static_cast<std::uint32_t>(jpeg.size())};
  for (std::size_t index = 0; index < 6; ++index) StoreBigEndian(std::span(data).subspan(4 * index, 4), fields[index]);
  StoreBigEndian(std::span(data).subspan(24, 2), 24);
  StoreBigEndian(std::span(data).subspan(26, 2), 1);
  data.insert(data.end(), jpeg.begin(), jpeg.end());
  return Resource(id, data);
}

Bytes Photoshop(const std::vector<Bytes>& resources) {
  std::string body("Photoshop 3.0\0"sv);
  for (const Bytes& resource : resources) body.append(resource.begin(), resource.end());
  return Section(kMarkerApp13, body);
}

// The resources of an APP13 section as Photoshop() takes them.
std::vector<Bytes> ResourcesOf(const Bytes& section) {
  std::vector<Bytes> resources;
  for (std::size_t at = 4 + 14; at + 12 <= section.size();) {
    const std::size_t size = LoadBigEndian(std::span(section).subspan(at + 8, 4));
    const std::size_t end = std::min(section.size(), at + 12 + size + size % 2);
    resources.emplace_back(section.begin() + static_cast<std::ptrdiff_t>(at),
                           section.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return resources;
}

TEST_F(ThumbnailTest, StampsPhotoshopsThumbnailOrRemovesItKeepingEveryOtherResource) {
  // The stamp a red box, large enough to find on a 32 x 24 thumbnail.
  settings.Text = "   ";
  settings.SizePercent = 50;
  settings.BackCol = MakeColour(255, 0, 0);
  const Bytes iptc = Resource(1028, {0x1C, 0x02, 0x78, 0x00, 0x03, 'c', 'a', 'p'});
  const Bytes digest = Resource(1061, Bytes(16, 0xAB));
  const Bytes thumbnail = MakeJpeg({.width = 32, .height = 24});
  const Bytes greyThumbnail = MakeJpeg({.width = 8, .height = 8, .components = 1});
  const struct {
    const char* what;
    std::uint16_t id;
    Bytes jpeg;
    std::string note;
    ColorRef box;  // of the stamped thumbnail as its JPEG holds it; 0 when it is removed
  } cases[] = {
      {"resource 1036", 1036, thumbnail, "stamped Photoshop's thumbnail (APP13)", MakeColour(255, 0, 0)},
      {"the old resource 1033, blue, green, red", 1033, thumbnail, "stamped Photoshop's thumbnail (APP13)",
       MakeColour(0, 0, 255)},
      // A grey JPEG needs fewer tables than any stamped (colour) one.
      {"too small for a stamped one", 1036, greyThumbnail,
       "removed Photoshop's thumbnail (APP13): no stamped one fits in its " + std::to_string(greyThumbnail.size()) +
           " bytes",
       0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Bytes app13 = Photoshop({iptc, ThumbnailResource(test.id, test.jpeg), digest});
    const Bytes photo = JpegBuilder().Add(Exif()).Add(app13).Picture({.width = 64, .height = 48}).Build();
    TimgData metadata(255);
    const StampResult result = StampPhoto(Put("a.jpg", photo), settings, metadata);
    EXPECT_EQ(marquelle::testing::NoteTexts(result.notes), std::vector<std::string>{test.note});
    const std::vector<Bytes> sections = SectionsOf(ReadFile(result.OutputPath));
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0], Exif());
    const std::vector<Bytes> resources = ResourcesOf(sections[1]);
    if (test.box == 0) {
      EXPECT_EQ(sections[1], Photoshop({iptc, digest}));
      continue;
    }
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0], iptc);
    EXPECT_EQ(resources[2], digest);
    EXPECT_LE(resources[1].size(), ThumbnailResource(test.id, test.jpeg).size());
    const Bytes& stamped = resources[1];
    const std::span<const std::uint8_t> jpeg =
        std::span(stamped).subspan(12 + 28, LoadBigEndian(std::span(stamped).subspan(12 + 20, 4)));
    EXPECT_EQ(ThumbnailResource(test.id, Bytes(jpeg.begin(), jpeg.end())), stamped) << "the header describes the JPEG";
    RasterImage picture = Decoded(jpeg);
    const Rect box = StampOnThumbnail(settings, {32, 24}, {64, 48}, Orientation::Normal);
    const int x = (box.Left + box.Right) / 2, y = (box.Top + box.Bottom) / 2;
    for (const int shift : {0, 8, 16}) {
      EXPECT_NEAR((GetPixel(picture.View(), x, y) >> shift) & 0xFF, (test.box >> shift) & 0xFF, 40) << shift;
    }
  }
}

// An MPF photo: a preview of the picture, then the other eye's view.
TEST_F(ThumbnailTest, StampsAnMpfPreviewInItsOwnBytesAndKeepsTheOtherView) {
  const Bytes attributes = Other(kMarkerApp2, "MPF\0 the preview's own MP attributes"sv);
  const Bytes preview = JpegBuilder().Add(attributes).Picture({.width = 32, .height = 24}).Build();
  const Bytes view = MakeJpeg({.width = 64, .height = 48});
  const auto size = [](const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
  const auto build = [&](std::uint32_t pictureEnd, std::uint32_t previewOffset) {
    return JpegBuilder()
        .Add(Exif())
        .Add(MpfIndex({{pictureEnd, 0},
                       {size(preview), previewOffset, 0x010001},
                       {size(view), previewOffset + size(preview), 0x020002}}))
        .Picture({.width = 64, .height = 48});
  };
  const Bytes primary = build(0, 0).Build();
  const std::size_t headerAt = ReadMpfIndex(primary).headerAt;
  const Bytes photo =
      build(size(primary), static_cast<std::uint32_t>(primary.size() - headerAt)).Add(preview).Add(view).Build();

  TimgData metadata(255);
  StampResult result = StampPhoto(Put("a.jpg", photo), settings, metadata);
  EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
            (std::vector<std::string>{"kept what follows the picture: 2 extra images",
                                      "stamped the preview among the extra images (image 2)"}));
  const Bytes stamped = ReadFile(result.OutputPath);
  const MpIndexRead index = ReadMpfIndex(stamped);
  ASSERT_EQ(index.images.size(), 3u);
  ASSERT_EQ(stamped.size(), index.images[0].size + preview.size() + view.size());
  EXPECT_EQ(Bytes(stamped.end() - static_cast<std::ptrdiff_t>(view.size()), stamped.end()), view);
  for (std::size_t image = 1; image < 3; ++image) {
    EXPECT_EQ(index.images[image].size, ReadMpfIndex(photo).images[image].size);
    EXPECT_EQ(index.headerAt + index.images[image].offset, index.images[0].size + (image == 1 ? 0 : preview.size()));
  }
  const auto previewAt = stamped.begin() + static_cast<std::ptrdiff_t>(index.images[0].size);
  const Bytes stampedPreview(previewAt, previewAt + static_cast<std::ptrdiff_t>(preview.size()));
  EXPECT_EQ(SectionsOf(stampedPreview)[0], attributes);
  const RasterImage old = Decoded(preview), now = Decoded(stampedPreview);
  ASSERT_EQ(now.width(), 32);
  const Rect stamp = StampOnThumbnail(settings, {32, 24}, {64, 48}, Orientation::Normal);
  EXPECT_GT(MeanDifference(old, now, stamp, true), 40);

  // Asked to keep the thumbnails, or to drop what follows the picture: no preview is stamped.
  settings.KeepThumbnail = true;
  result = StampPhoto(Put("b.jpg", photo), settings, metadata);
  EXPECT_EQ(marquelle::testing::NoteTexts(result.notes),
            std::vector<std::string>{"kept what follows the picture: 2 extra images"});
  const Bytes kept = ReadFile(result.OutputPath);
  EXPECT_EQ(Bytes(kept.end() - static_cast<std::ptrdiff_t>(preview.size() + view.size()), kept.end()),
            Bytes(photo.end() - static_cast<std::ptrdiff_t>(preview.size() + view.size()), photo.end()));
  settings.KeepThumbnail = false;
  settings.StripExtras = true;
  EXPECT_EQ(marquelle::testing::NoteTexts(StampPhoto(Put("c.jpg", photo), settings, metadata).notes),
            std::vector<std::string>{"dropped what follows the picture, as asked: 2 extra images"});
}

TEST(StampedThumbnail, FitsTheBudgetAtTheHighestQualityThenAtHalfTheSize) {
  const Bytes thumbnail = MakeJpeg({.width = 160, .height = 120});
  StampSettings settings = AStamp();
  const auto stamp = [&](std::size_t budget) {
    return StampedThumbnail(thumbnail, settings, {1600, 1200}, Orientation::Normal, budget);
  };
  const std::optional<EncodedThumbnail> roomy = stamp(thumbnail.size() * 4);
  ASSERT_TRUE(roomy);
  EXPECT_EQ(roomy->width, 160);
  EXPECT_FALSE(roomy->smaller);
  EXPECT_EQ(roomy->bytes[2], 0xFF);
  EXPECT_NE(roomy->bytes[3], 0xE0) << "no JFIF header";

  // Each a little less room: a lower quality, then half the size.
  std::size_t previous = roomy->bytes.size();
  for (const std::size_t budget : {roomy->bytes.size() - 1, roomy->bytes.size() / 2, std::size_t{1000}}) {
    SCOPED_TRACE(budget);
    const std::optional<EncodedThumbnail> tight = stamp(budget);
    ASSERT_TRUE(tight);
    EXPECT_LE(tight->bytes.size(), budget);
    EXPECT_LT(tight->bytes.size(), previous);
    const RasterImage decoded = Decoded(tight->bytes);
    EXPECT_EQ(decoded.width(), tight->width);
    EXPECT_EQ(decoded.height(), tight->height);
    EXPECT_EQ(tight->smaller, tight->width < 160);
    EXPECT_EQ(tight->width * 120, tight->height * 160);
    previous = tight->bytes.size();
  }
  EXPECT_LT(stamp(1000)->width, 160);
  // Fewer bytes than the tables of any JPEG: nothing fits.
  EXPECT_FALSE(stamp(300));
}

}  // namespace
}  // namespace marquelle
