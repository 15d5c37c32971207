#pragma once

// libjpeg's decompressor and compressor, each made, wired to our byte streams, capped and
// trapped in this one place; the codec, the splice and the transcoder build on them. Only the
// files of this folder include this header: it brings jpeglib.h with it.

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "jpeg/jpeg_errors.h"
#include "platform/byte_stream.h"

namespace marquelle {

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to
// the Guard call that entered libjpeg; that frame holds no C++ object that needs destroying,
// and turns the error into an exception. An exception from our own callbacks (source, sink,
// progress) takes the same way out and is raised again as it was.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first, so libjpeg's err pointer is also a pointer to the trap
  std::jmp_buf jump;
  std::exception_ptr pending;
};

// Raises what the trap caught: a callback's exception as it was, else libjpeg's fatal error as a
// JpegError.
[[noreturn]] void RaiseTrapped(ErrorTrap& trap, j_common_ptr info);

// What a decompressor does with libjpeg's warnings.
enum class Warnings {
  Ignored,
  // The first warning that the picture's data is damaged is kept (Damage), and the photo is
  // handed to libjpeg in pieces small enough that every damaged code warns.
  Recorded,
};

// A decompressor reading from a ByteSource with its header read. `memoryLimit` caps what
// libjpeg may allocate for the picture; more than kMostScans scans are refused with
// UnsupportedPictureError. Every call into libjpeg goes through Guard.
class Decompressor {
 public:
  Decompressor(ByteSource& source, std::uint64_t memoryLimit, Warnings warnings = Warnings::Ignored);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct& info();
  const jpeg_decompress_struct& info() const;
  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&info()); }

  // Runs `call`, which calls libjpeg: libjpeg's fatal error comes out of it as JpegError.
  template <typename Call>
  void Guard(const Call& call) {
    if (setjmp(trap().jump) != 0) RaiseTrapped(trap(), common());
    call();
  }

  // How many bytes of the source libjpeg has taken: once the picture is read to its end, where
  // the bytes that follow its end-of-image marker start.
  std::uint64_t BytesConsumed() const;

  // With Warnings::Recorded: the damage the first warning of it named, as libjpeg words it; none
  // when the picture read without such a warning.
  std::optional<JpegError> Damage() const;
  // The damage libjpeg's warning `code` names, as a JpegError worded by libjpeg.
  JpegError WarningError(int code, int first = 0, int second = 0);

  struct State;

 private:
  ErrorTrap& trap();
  std::unique_ptr<State> state_;
};

// A compressor writing to a ByteSink, made but not yet set up: the caller sets its parameters
// and starts it inside Guard.
class Compressor {
 public:
  explicit Compressor(ByteSink& sink);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  jpeg_compress_struct& info();
  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&info()); }

  template <typename Call>
  void Guard(const Call& call) {
    if (setjmp(trap().jump) != 0) RaiseTrapped(trap(), common());
    call();
  }

  struct State;

 private:
  ErrorTrap& trap();
  std::unique_ptr<State> state_;
};

// Room for every row buffer of decoder, band and encoder, per picture column.
inline constexpr std::uint64_t kWorkingBytesPerColumn = 3 * 256;

// The bytes of a coefficient buffer of the decompressor's picture as libjpeg allocates them.
std::uint64_t CoefficientBufferBytes(const jpeg_decompress_struct& info);

}  // namespace marquelle
