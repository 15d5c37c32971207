#pragma once

// How the JPEG code refuses a picture, and the limit that refuses one before libjpeg spends
// without end on it.

#include <stdexcept>
#include <string>

namespace marquelle {

// A fatal libjpeg error: "JPEG error #<code> (<libjpeg's text for it>)", e.g. "JPEG error #51
// (JPEG datastream contains no image)"; messageCode() and detail() give the two parts.
class JpegError : public std::runtime_error {
 public:
  JpegError(int messageCode, std::string detail);
  int messageCode() const { return messageCode_; }
  const std::string& detail() const { return detail_; }

 private:
  int messageCode_;
  std::string detail_;
};

// A JPEG the program reads but will not re-encode.
class UnsupportedPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most scans a picture may come in; the decoder refuses more with UnsupportedPictureError.
inline constexpr int kMostScans = 200;

}  // namespace marquelle
