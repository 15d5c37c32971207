/*
 * Checks how the metadata sections captured from one JPEG end up in front of the body of another.
 * ReadPhotoMetadata takes the sections from a file, and they then leave TimgData by three routes:
 * SpliceEncodedPicture for a picture in memory, WriteCapturedSections followed by a
 * PictureBodySink for one that arrives in pieces, and SpliceMetadataInto for a file already on
 * disk. FindBodyStart is tested directly for where a picture's own leading sections end. Expected
 * files are assembled from the same builder pieces as the inputs, so comparisons are byte for
 * byte.
 */
#include <gtest/gtest.h>

#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "support/jpeg_builder.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

const Bytes kStartOfImage = {kMarkerPrefix, kMarkerStartOfImage};
// Expected only where the photo has neither a JFIF header nor EXIF, as in the "comment only" case.
const Bytes kDefaultJfif(DefaultJfifHeader.begin(), DefaultJfifHeader.end());

struct SpliceCase {
  const char* name;
  Bytes photo;    // what the metadata is read from
  // Its own leading sections must not reach the output, except an APP0 that follows an APP1 or
  // COM, which counts as body.
  Bytes picture;  // the re-encoded picture
  Bytes expected;
};

std::vector<SpliceCase> SpliceCases() {
  // The same body goes into the picture and the expected bytes, so any change to the compressed
  // data would show.
  const Bytes body = PictureBody({.width = 24, .height = 16});
  const Bytes encoded = JpegBuilder().Add(Jfif()).Add(body).Build();  // as the encoder writes it
  // EXIF comes first wherever the photo had it, and then the photo's JFIF header is left out.
  // Without EXIF the photo's last JFIF header leads. The other kept sections follow in file order,
  // while tables, JFXX, Adobe and the APP11 "JP" section are dropped because they describe the old
  // encoding.
  return {
      {"EXIF, IPTC and comment", JpegBuilder().Add(Jfif()).Add(Exif()).Add(Iptc()).Add(Comment("c")).Picture().Build(),
       encoded, Concat({kStartOfImage, Exif(), Iptc(), Comment("c"), body})},
      {"comment only", JpegBuilder().Add(Comment("c")).Picture().Build(), encoded,
       Concat({kStartOfImage, kDefaultJfif, Comment("c"), body})},
      {"APP0 and IPTC", JpegBuilder().Add(Jfif()).Add(Iptc()).Picture().Build(), encoded,
       Concat({kStartOfImage, Jfif(), Iptc(), body})},
      {"every section in file order, EXIF first",
       JpegBuilder()
           .Add(Jfif())
           .Add(Comment("a"))
           .Add(Iptc("a"))
           .Add(Xmp())
           .Add(Exif())
           .Add(Other(kMarkerApp0 + 3, "META"))
           .Add(Other(kMarkerApp0 + 12, "Ducky"))
           .Add(Other(kMarkerApp1, "FLIR"))
           .Add(Comment("b"))
           .Add(Iptc("b"))
           .Add(Other(kMarkerApp0, "AVI1"))
           .Picture()
           .Build(),
       encoded,
       Concat({kStartOfImage, Exif(), Comment("a"), Iptc("a"), Xmp(), Other(kMarkerApp0 + 3, "META"),
               Other(kMarkerApp0 + 12, "Ducky"), Other(kMarkerApp1, "FLIR"), Comment("b"), Iptc("b"),
               Other(kMarkerApp0, "AVI1"), body})},
      {"the old encoding's sections dropped, the last JFIF header kept",
       JpegBuilder()
           .Add(Other(kMarkerApp0, std::string("JFIF\0\x01\x02", 7)))
           .Add(Comment("c"))
           .Add(Jfif())
           .Add(Other(kMarkerApp0, std::string("JFXX\0\x10thumb", 11)))
           .Add(Adobe())
           .Add(Other(kMarkerApp11, std::string_view("JP\0\x01"
                                                     "jumb",
                                                     8)))
           .Picture()
           .Build(),
       encoded, Concat({kStartOfImage, Jfif(), Comment("c"), body})},
      {"sections past the slot rules",
       JpegBuilder()
           .Add(Other(kMarkerQuantisationTables))
           .Add(Other(kMarkerQuantisationTables))
           .Add(Other(kMarkerHuffmanTables))
           .Add(Other(kMarkerHuffmanTables))
           .Add(Comment("a"))
           .Add(Iptc())
           .Add(Exif())
           .Picture()
           .Build(),
       encoded, Concat({kStartOfImage, Exif(), Comment("a"), Iptc(), body})},
      {"picture with APP1 then APP0", JpegBuilder().Add(Exif()).Picture().Build(),
       JpegBuilder().Add(Exif("old")).Add(Jfif()).Add(body).Build(), Concat({kStartOfImage, Exif(), Jfif(), body})},
      {"picture with COM then APP0", JpegBuilder().Add(Exif()).Picture().Build(),
       JpegBuilder().Add(Comment("old")).Add(Jfif()).Add(body).Build(), Concat({kStartOfImage, Exif(), Jfif(), body})},
      {"ICC and XMP carried after",
       JpegBuilder().Add(Exif()).Add(IccProfile(1, 1)).Add(Xmp()).Add(Adobe()).Picture().Build(), encoded,
       Concat({kStartOfImage, Exif(), IccProfile(1, 1), Xmp(), body})},
  };
}

TEST(SpliceEncodedPicture, PutsTheCapturedSectionsInFrontOfThePictureBody) {
  for (const SpliceCase& test : SpliceCases()) {
    SCOPED_TRACE(test.name);
    TemporaryFolder folder;
    WriteFile(folder / "photo.jpg", test.photo);
    TimgData data(255);
    data.ReadPhotoMetadata(folder / "photo.jpg");
    data.SpliceEncodedPicture(test.picture, folder / "out.jpg");
    EXPECT_EQ(ReadFile(folder / "out.jpg"), test.expected);

    MemorySink sections;
    const std::uint64_t written = data.WriteCapturedSections(sections);
    // The returned count leaves out two bytes that do reach the sink, the size of the start of
    // image marker.
    EXPECT_EQ(sections.bytes().size(), written + 2);

    // Streaming the picture in small pieces gives the same bytes.
    MemorySink streamed;
    data.WriteCapturedSections(streamed);
    PictureBodySink body(streamed);
    // Steps of three bytes split markers and length fields between writes, so the sink has to
    // carry its state from one piece to the next.
    for (std::size_t at = 0; at < test.picture.size(); at += 3) {
      // The last piece may be shorter, since subspan must not ask for more than is left: ten bytes
      // go as 3, 3, 3 and 1.
      body.Write(std::span(test.picture).subspan(at, std::min<std::size_t>(3, test.picture.size() - at)));
    }
    // Finish follows the last piece, as only then is it known that no more bytes will come.
    body.Finish();
    EXPECT_EQ(streamed.bytes(), test.expected);
  }
}

TEST(SpliceMetadataInto, CanWriteOverItsOwnSource) {
  TemporaryFolder folder;
  const std::string path = folder / "IMG_1.jpg";
  WriteFile(path, JpegBuilder().Add(Jfif()).Add(Exif()).Add(Comment("keep")).Picture().Build());
  TimgData data(255);
  ASSERT_TRUE(data.ReadPhotoMetadata(path));
  const Bytes body = PictureBody({.width = 40, .height = 8});
  const Bytes stamped = JpegBuilder().Add(Jfif()).Add(body).Build();
  WriteFile(path, stamped);  // the rewrite in place
  // The file no longer holds the EXIF and the comment at this point, so they can only come from
  // what was captured before the overwrite.
  data.SpliceMetadataInto(path);
  const Bytes spliced = ReadFile(path);
  EXPECT_EQ(spliced, Concat({kStartOfImage, Exif(), Comment("keep"), body}));
  // A single entry shows that no temporary file stays behind.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"IMG_1.jpg"});
}

// Two failures share one destination: an object that has read nothing, and one whose source was
// replaced by other bytes after reading. The destination is written once, so the final comparison
// covers both calls.
TEST(SpliceMetadataInto, RaisesBeforeTouchingTheDestination) {
  TemporaryFolder folder;
  TimgData nothingRead(255);
  WriteFile(folder / "out.jpg", {1, 2, 3});
  EXPECT_ANY_THROW(nothingRead.SpliceMetadataInto(folder / "out.jpg"));

  TimgData data(255);
  WriteFile(folder / "photo.jpg", JpegBuilder().Add(Exif()).Picture().Build());
  ASSERT_TRUE(data.ReadPhotoMetadata(folder / "photo.jpg"));
  WriteFile(folder / "photo.jpg", MakePngLikeBytes());
  EXPECT_ANY_THROW(data.SpliceMetadataInto(folder / "out.jpg"));
  EXPECT_EQ(ReadFile(folder / "out.jpg"), (Bytes{1, 2, 3}));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out.jpg", "photo.jpg"}));
}

TEST(FindBodyStart, StopsAtTheEndOfAPictureWhoseLengthsRunPastIt) {
  // The APP0 length says 65535, but only four bytes follow the marker, the length field included.
  const Bytes runaway = {kMarkerPrefix, kMarkerStartOfImage, kMarkerPrefix, kMarkerApp0, 0xFF, 0xFF, 1, 2};
  EXPECT_EQ(FindBodyStart(runaway, /*complete=*/true), runaway.size());
  // With more bytes still to come the section could yet be filled, so there is no answer instead
  // of the end of the buffer.
  EXPECT_EQ(FindBodyStart(runaway, /*complete=*/false), std::nullopt);
  EXPECT_EQ(FindBodyStart(Bytes{kMarkerPrefix, kMarkerStartOfImage}, /*complete=*/true), 2u);
}

// The picture's own header is only what libjpeg's encoder wrote; a segment that cannot be read
// ends the leading sections there rather than being taken as one.
TEST(FindBodyStart, StopsAtASectionWhoseLengthIsMalformed) {
  const Bytes body = PictureBody({.width = 8, .height = 8});
  // A length counts its own two bytes, so 1 is below the smallest possible value.
  const Bytes malformed = Concat({kStartOfImage, Jfif(), SectionWithLength(kMarkerApp1, 1, ""), body});
  EXPECT_EQ(FindBodyStart(malformed, /*complete=*/true), 2 + Jfif().size());
  // Unlike a section that is merely cut short, a malformed length is not mended by further bytes,
  // so the answer is the same for an incomplete picture.
  EXPECT_EQ(FindBodyStart(malformed, /*complete=*/false), 2 + Jfif().size());
}

}  // namespace
}  // namespace marquelle
