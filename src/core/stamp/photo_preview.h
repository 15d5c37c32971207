#pragma once

// The wizard's preview of a stamp on the user's own photo. The photo is read once: its metadata
// (for the orientation) and its picture, decoded reduced with libjpeg's DCT scaling and averaged
// down to fit the preview square, kept as the file stores it. Each redraw turns a copy upright
// and stamps only that small copy, with the stamp's lengths scaled so that it has the proportion
// it will have on the full photo.

#include <memory>
#include <string>

#include "platform/geometry.h"
#include "platform/raster.h"
#include "stamp/orientation.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

class TimgData;

// What the preview square shows where the picture does not fill it.
inline constexpr ColorRef kPreviewGround = MakeColour(128, 128, 128);

// The size that `picture` takes inside a size x size square, keeping its aspect: the picture's
// own size when it fits (a small photo is never enlarged), else the longer side made `size`
// and the shorter rounded to the nearest pixel, never less than one.
PixelSize FitInSquare(PixelSize picture, int size);

class PhotoPreview {
 public:
  // Reads the photo at `path` and keeps its picture reduced to fit inside size x size. Raises
  // FileError, JpegError, UnsupportedPictureError or PictureTooLargeError for a photo that
  // cannot be shown (JpegError for a file that is not a JPEG).
  PhotoPreview(const std::string& path, int size);
  ~PhotoPreview();
  PhotoPreview(const PhotoPreview&) = delete;
  PhotoPreview& operator=(const PhotoPreview&) = delete;

  const std::string& path() const { return path_; }

  // The reduced picture as a stamp of `settings` sees it (upright, unless the settings ignore
  // the photo's orientation), with that stamp drawn at the proportion it has on the full photo,
  // its fields filled from this photo when the settings fill them.
  // Raises FontError when the font cannot be made.
  RasterImage StampedPicture(const StampSettings& settings) const;

  // What the preview square shows: StampedPicture, or Picture, centred on kPreviewGround in a
  // size x size RGB picture.
  RasterImage Render(const StampSettings& settings) const;
  RasterImage RenderUnstamped(const StampSettings& settings) const;

  // The reduced picture's size over the full photo's, the factor its stamp's lengths take.
  double Scale() const;

 private:
  // The reduced picture turned as the stamp of `settings` would see it, without the stamp.
  RasterImage Picture(const StampSettings& settings) const;
  RasterImage Framed(const RasterImage& picture) const;

  std::string path_;
  int size_;
  PixelSize full_;                      // the photo's stored grid
  RasterImage reduced_;                 // the stored grid, reduced
  std::unique_ptr<TimgData> metadata_;  // the orientation's source
};

}  // namespace marquelle
