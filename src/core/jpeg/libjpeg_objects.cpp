#include "jpeg/libjpeg_objects.h"

#include <jerror.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace marquelle {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void OnFatalError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }

void OnMessage(j_common_ptr, int) {}  // warnings and trace messages are ignored

void InstallTrap(ErrorTrap& trap, j_common_ptr info) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnFatalError;
  trap.manager.emit_message = OnMessage;
  info->err = &trap.manager;
}

// Runs a callback's own work. An exception cannot pass through libjpeg's C frames: it is kept in
// the trap and the handler is left normally before the caller leaves libjpeg with FailFromCallback
// (a longjmp out of a catch block would leave the exception active for good).
template <typename Work>
bool CallbackWorked(j_common_ptr info, const Work& work) noexcept {
  try {
    work();
    return true;
  } catch (...) {
    reinterpret_cast<ErrorTrap*>(info->err)->pending = std::current_exception();
  }
  return false;
}

// Leaves libjpeg for the Guard call with the exception CallbackWorked kept. The calling frame
// must hold no C++ object that needs destroying.
[[noreturn]] void FailFromCallback(j_common_ptr info) {
  (*info->err->error_exit)(info);
  std::abort();  // error_exit never returns
}

// libjpeg-turbo decodes a Huffman-coded MCU on a fast path whenever it has 512 bytes a block at
// hand (DCTSIZE2 * 8 in jdhuff.c), and that path takes a code that no table holds for a zero
// without a warning; handed fewer bytes at a time, it decodes every MCU on the path that warns.
// Whether damage is seen must not depend on how much of the photo a read brings.
constexpr std::size_t kCheckedHandOut = 256;

struct SourceManager {
  jpeg_source_mgr manager;  // first: libjpeg's src pointer is a pointer to this
  ByteSource* source;
  std::uint64_t delivered;  // bytes of the source handed to libjpeg so far
  bool endReached;          // the buffer holds the end-of-image marker put in at the end
  std::size_t handOut;      // the most bytes handed to libjpeg at once
  std::size_t next, held;   // the buffer's bytes from next to held are still to be handed out
  std::array<JOCTET, kBufferSize> buffer;
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* self = reinterpret_cast<SourceManager*>(info->src);
  if (self->next == self->held) {
    std::size_t count = 0;
    const auto common = reinterpret_cast<j_common_ptr>(info);
    if (!CallbackWorked(common, [&] { count = self->source->Read(self->buffer); })) FailFromCallback(common);
    self->next = 0;
    self->held = count;
    if (count == 0) {
      // A truncated photo: end it with an EOI marker, as libjpeg's own readers do.
      WARNMS(info, JWRN_JPEG_EOF);
      self->endReached = true;
      self->buffer[0] = 0xFF;
      self->buffer[1] = JPEG_EOI;
      self->manager.next_input_byte = self->buffer.data();
      self->manager.bytes_in_buffer = 2;
      return TRUE;
    }
  }
  const std::size_t count = std::min(self->handOut, self->held - self->next);
  self->manager.next_input_byte = self->buffer.data() + self->next;
  self->manager.bytes_in_buffer = count;
  self->next += count;
  self->delivered += count;
  self->endReached = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  auto& manager = *info->src;
  while (count > 0 && static_cast<std::size_t>(count) > manager.bytes_in_buffer) {
    count -= static_cast<long>(manager.bytes_in_buffer);
    FillInputBuffer(info);
  }
  if (count > 0) {
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

void TermSource(j_decompress_ptr) {}

struct DestinationManager {
  jpeg_destination_mgr manager;  // first: libjpeg's dest pointer is a pointer to this
  ByteSink* sink;
  std::array<JOCTET, kBufferSize> buffer;
};

void InitDestination(j_compress_ptr info) {
  auto* self = reinterpret_cast<DestinationManager*>(info->dest);
  self->manager.next_output_byte = self->buffer.data();
  self->manager.free_in_buffer = self->buffer.size();
}

void Flush(j_compress_ptr info, std::size_t count) {
  auto* self = reinterpret_cast<DestinationManager*>(info->dest);
  const auto common = reinterpret_cast<j_common_ptr>(info);
  if (!CallbackWorked(common, [&] { self->sink->Write({self->buffer.data(), count}); })) FailFromCallback(common);
  InitDestination(info);
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  Flush(info, kBufferSize);
  return TRUE;
}

void TermDestination(j_compress_ptr info) { Flush(info, kBufferSize - info->dest->free_in_buffer); }

// Each scan of a progressive picture costs a pass over its whole coefficient buffer, so a file that
// repeats scans costs CPU time without end (a thousand scans: seconds for a small photo). Encoders
// write about ten (libjpeg's progression: 10 for colour, 6 for grey; others a few dozen at most,
// since a scan per coefficient band and bit plane is all a picture can use); 200 is far above
// any real photo.
void OnProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostScans) return;
  reinterpret_cast<ErrorTrap*>(info->err)->pending = std::make_exception_ptr(UnsupportedPictureError(
      "refused: the picture comes in more than " + std::to_string(kMostScans) +
      " scans, where a progressive photo has about ten, and every scan costs a pass over the whole picture"));
  FailFromCallback(info);
}

}  // namespace

void RaiseTrapped(ErrorTrap& trap, j_common_ptr info) {
  if (trap.pending) std::rethrow_exception(std::exchange(trap.pending, nullptr));
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  throw JpegError(info->err->msg_code, text);
}

struct Decompressor::State {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  SourceManager source{};
  jpeg_progress_mgr progress{};
  bool created = false;
  int damageCode = 0;  // the first warning that the picture's data is damaged
  char damage[JMSG_LENGTH_MAX] = {};

  ~State() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

namespace {

// Blocks that could not be decoded read as zeros (grey): re-encoding the whole picture would
// merely keep that grey, but keeping them as blocks would write the damage out as if it were the
// picture. The warnings that say so are noted, the others ignored.
void NoteDamage(j_common_ptr info, int level) {
  auto& state = *static_cast<Decompressor::State*>(info->client_data);
  if (level != -1 || state.damageCode != 0) return;
  switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      state.damageCode = info->err->msg_code;
      (*info->err->format_message)(info, state.damage);
      break;
    default: break;
  }
}

}  // namespace

Decompressor::Decompressor(ByteSource& source, std::uint64_t memoryLimit, Warnings warnings)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  InstallTrap(state.trap, common());
  const bool recorded = warnings == Warnings::Recorded;
  if (recorded) state.trap.manager.emit_message = NoteDamage;
  state.info.client_data = &state;
  state.source.source = &source;
  state.source.handOut = recorded ? kCheckedHandOut : kBufferSize;
  state.source.manager = {nullptr, 0, InitSource, FillInputBuffer, SkipInputData, jpeg_resync_to_restart, TermSource};
  state.progress.progress_monitor = OnProgress;
  Guard([&] {
    jpeg_create_decompress(&state.info);
    state.created = true;
    state.info.src = &state.source.manager;
    state.info.progress = &state.progress;
    state.info.mem->max_memory_to_use = static_cast<long>(memoryLimit);
    jpeg_read_header(&state.info, TRUE);
  });
}

Decompressor::~Decompressor() = default;

jpeg_decompress_struct& Decompressor::info() { return state_->info; }
const jpeg_decompress_struct& Decompressor::info() const { return state_->info; }
ErrorTrap& Decompressor::trap() { return state_->trap; }

std::uint64_t Decompressor::BytesConsumed() const {
  const SourceManager& source = state_->source;
  return source.endReached ? source.delivered : source.delivered - source.manager.bytes_in_buffer;
}

std::optional<JpegError> Decompressor::Damage() const {
  if (state_->damageCode == 0) return std::nullopt;
  return JpegError(state_->damageCode, state_->damage);
}

JpegError Decompressor::WarningError(int code, int first, int second) {
  jpeg_error_mgr& errors = state_->trap.manager;
  errors.msg_code = code;
  errors.msg_parm.i[0] = first;
  errors.msg_parm.i[1] = second;
  char text[JMSG_LENGTH_MAX] = {};
  (*errors.format_message)(common(), text);
  return JpegError(code, text);
}

struct Compressor::State {
  jpeg_compress_struct info{};
  ErrorTrap trap{};
  DestinationManager destination{};
  bool created = false;

  ~State() {
    if (created) jpeg_destroy_compress(&info);
  }
};

Compressor::Compressor(ByteSink& sink) : state_(std::make_unique<State>()) {
  State& state = *state_;
  InstallTrap(state.trap, common());
  state.destination.sink = &sink;
  state.destination.manager = {nullptr, 0, InitDestination, EmptyOutputBuffer, TermDestination};
  Guard([&] {
    jpeg_create_compress(&state.info);
    state.created = true;
    state.info.dest = &state.destination.manager;
  });
}

Compressor::~Compressor() = default;

jpeg_compress_struct& Compressor::info() { return state_->info; }
ErrorTrap& Compressor::trap() { return state_->trap; }

std::uint64_t CoefficientBufferBytes(const jpeg_decompress_struct& info) {
  std::uint64_t bytes = 0;
  for (int index = 0; index < info.num_components; ++index) {
    const jpeg_component_info& component = info.comp_info[index];
    const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
      return step == 0 ? value : (value + step - 1) / step * step;
    };
    bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
             roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

}  // namespace marquelle
