/*
 * Composes the message in the base class, which is initialised before `detail` is moved away.
 */
#include "jpeg/jpeg_errors.h"

#include <utility>

namespace marquelle {

JpegError::JpegError(int messageCode, std::string detail)
    : std::runtime_error("JPEG error #" + std::to_string(messageCode) + " (" + detail + ")"),
      messageCode_(messageCode),
      detail_(std::move(detail)) {}

}  // namespace marquelle
