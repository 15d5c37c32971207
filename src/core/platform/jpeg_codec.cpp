#include "platform/jpeg_codec.h"

#include "jpeg/scan_splice.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <variant>
#include <vector>

namespace marquelle {

JpegError::JpegError(int messageCode, std::string detail)
    : std::runtime_error("JPEG error #" + std::to_string(messageCode) + " (" + detail + ")"),
      messageCode_(messageCode),
      detail_(std::move(detail)) {}

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr const char* kZeroStepRefusal =
    "its quantisation tables hold a step of 0, with which no block can be encoded: this photo must be re-encoded whole";
constexpr const char* kUncodableRefusal =
    "its blocks hold values beyond those of 8-bit samples, which its Huffman tables cannot code again: this photo "
    "must be re-encoded whole";
constexpr const char* kScanTailRefusal =
    "its picture data goes on after the scan's last block with more than segments and the end of the image (another "
    "scan, or bytes outside any segment), which keeping the blocks cannot carry: this photo must be re-encoded whole";
// Room for every row buffer of decoder, band and encoder, per picture column.
constexpr std::uint64_t kWorkingBytesPerColumn = 3 * 256;

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to
// the Guarded call that entered libjpeg; that frame holds no C++ object that needs destroying,
// and turns the error into an exception. An exception from our own callbacks (source, sink,
// progress) takes the same way out and is raised again as it was.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first, so libjpeg's err pointer is also a pointer to the trap
  std::jmp_buf jump;
  std::exception_ptr pending;
};

[[noreturn]] void OnFatalError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }

void OnMessage(j_common_ptr, int) {}  // warnings and trace messages are ignored

void InstallTrap(ErrorTrap& trap) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnFatalError;
  trap.manager.emit_message = OnMessage;
}

[[noreturn]] void RaiseTrapped(ErrorTrap& trap, j_common_ptr info) {
  if (trap.pending) std::rethrow_exception(std::exchange(trap.pending, nullptr));
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  throw JpegError(info->err->msg_code, text);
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

// Leaves libjpeg for the Guarded call with the exception CallbackWorked kept. The calling frame
// must hold no C++ object that needs destroying.
[[noreturn]] void FailFromCallback(j_common_ptr info) {
  (*info->err->error_exit)(info);
  std::abort();  // error_exit never returns
}

template <typename Call>
void Guarded(ErrorTrap& trap, j_common_ptr info, const Call& call) {
  if (setjmp(trap.jump) != 0) RaiseTrapped(trap, info);
  call();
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
void RefuseTooManyScans(j_common_ptr info) {
  reinterpret_cast<ErrorTrap*>(info->err)->pending = std::make_exception_ptr(UnsupportedPictureError(
      "refused: the picture comes in more than " + std::to_string(kMostScans) +
      " scans, where a progressive photo has about ten, and every scan costs a pass over the whole picture"));
}

void OnProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostScans) return;
  RefuseTooManyScans(info);
  FailFromCallback(info);
}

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

}  // namespace

namespace {

// A libjpeg decompressor reading from a ByteSource, its errors trapped and its memory capped.
struct Reading {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  SourceManager source{};
  jpeg_progress_mgr progress{};
  bool created = false;

  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&info); }
  ~Reading() {
    if (created) jpeg_destroy_decompress(&info);
  }

  // Reads the header. `warn`, when given, hears libjpeg's warnings (info.client_data is this),
  // and is then told of every code no table holds.
  void ReadHeader(ByteSource& from, std::uint64_t memoryLimit, void (*warn)(j_common_ptr, int) = nullptr) {
    InstallTrap(trap);
    if (warn) trap.manager.emit_message = warn;
    info.client_data = this;
    info.err = &trap.manager;
    source.source = &from;
    source.handOut = warn ? kCheckedHandOut : kBufferSize;
    source.manager = {nullptr, 0, InitSource, FillInputBuffer, SkipInputData, jpeg_resync_to_restart, TermSource};
    progress.progress_monitor = OnProgress;
    Guarded(trap, common(), [&] {
      jpeg_create_decompress(&info);
      created = true;
      info.src = &source.manager;
      info.progress = &progress;
      info.mem->max_memory_to_use = static_cast<long>(memoryLimit);
      jpeg_read_header(&info, TRUE);
    });
  }
};

}  // namespace

struct JpegDecoder::State : Reading {
  bool started = false;
  unsigned nextRow = 0;
};

JpegDecoder::JpegDecoder(ByteSource& source, std::uint64_t memoryLimit) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.ReadHeader(source, memoryLimit);

  jpeg_decompress_struct& info = state.info;
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.buffered_image = FALSE;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      header_.format = PixelFormat::Grey8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // Printing inks have no one true RGB; a re-encoded photo would come out with other colours.
      throw UnsupportedPictureError("CMYK photos are not supported: re-encoding would change their colours");
    default: info.out_color_space = JCS_RGB; break;
  }
  header_.width = static_cast<int>(info.image_width);
  header_.height = static_cast<int>(info.image_height);
  outputWidth_ = header_.width;
  outputHeight_ = header_.height;
  Guarded(state.trap, state.common(), [&] { header_.multipleScans = jpeg_has_multiple_scans(&info); });
  header_.workingBytes = (header_.multipleScans ? CoefficientBufferBytes(info) : 0) +
                         std::uint64_t{info.image_width} * kWorkingBytesPerColumn;
}

JpegDecoder::~JpegDecoder() = default;

void JpegDecoder::ReduceToCover(int width, int height) {
  State& state = *state_;
  jpeg_decompress_struct& info = state.info;
  if (state.started) throw std::logic_error("JpegDecoder: the scale is set before the first rows are read");
  // libjpeg's own rounding of a scaled side: up, so that no column or row of the picture is lost.
  const auto scaled = [](JDIMENSION side, int eighths) {
    return (std::uint64_t{side} * static_cast<unsigned>(eighths) + 7) / 8;
  };
  int eighths = 1;
  while (eighths < 8 && (scaled(info.image_width, eighths) < static_cast<std::uint64_t>(std::max(width, 0)) ||
                         scaled(info.image_height, eighths) < static_cast<std::uint64_t>(std::max(height, 0)))) {
    ++eighths;
  }
  info.scale_num = static_cast<unsigned>(eighths);
  info.scale_denom = 8;
  Guarded(state.trap, state.common(), [&] { jpeg_calc_output_dimensions(&info); });
  outputWidth_ = static_cast<int>(info.output_width);
  outputHeight_ = static_cast<int>(info.output_height);
}

void JpegDecoder::ReadRows(const RasterView& band) {
  State& state = *state_;
  jpeg_decompress_struct& info = state.info;
  if (band.format != header_.format || band.width != outputWidth_ || band.top != static_cast<int>(state.nextRow) ||
      band.top + band.rowCount > outputHeight_) {
    throw std::invalid_argument("JpegDecoder: band does not follow the rows read so far");
  }
  if (!state.started) {
    // For a progressive photo this decodes all of its scans into the coefficient buffer.
    Guarded(state.trap, state.common(), [&] { jpeg_start_decompress(&info); });
    state.started = true;
  }
  for (int row = 0; row < band.rowCount;) {
    JSAMPROW rows[16];
    const int wanted = std::min(band.rowCount - row, 16);
    for (int index = 0; index < wanted; ++index) rows[index] = band.Row(band.top + row + index);
    JDIMENSION read = 0;
    Guarded(state.trap, state.common(),
            [&] { read = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(wanted)); });
    if (read == 0) throw std::logic_error("JpegDecoder: libjpeg returned no rows");
    row += static_cast<int>(read);
  }
  state.nextRow += static_cast<unsigned>(band.rowCount);
}

void JpegDecoder::ReadBands(int rowCount, const std::function<void(const RasterView&)>& each) {
  if (rowCount <= 0) return;
  RasterImage band(outputWidth_, std::min(kBandRows, rowCount), header_.format);
  const int first = static_cast<int>(state_->nextRow);
  for (int top = first; top < first + rowCount; top += band.height()) {
    RasterView rows = band.View();
    rows.top = top;
    rows.rowCount = std::min(band.height(), first + rowCount - top);
    ReadRows(rows);
    each(rows);
  }
}

void JpegDecoder::Finish() {
  State& state = *state_;
  Guarded(state.trap, state.common(), [&] { jpeg_finish_decompress(&state.info); });
}

std::uint64_t JpegDecoder::BytesConsumed() const {
  const SourceManager& source = state_->source;
  return source.endReached ? source.delivered : source.delivered - source.manager.bytes_in_buffer;
}

struct JpegEncoder::State {
  jpeg_compress_struct info{};
  ErrorTrap trap{};
  DestinationManager destination{};
  bool created = false;
  std::vector<JSAMPLE> rgbRow;  // grey rows widened to RGB

  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&info); }
  ~State() {
    if (created) jpeg_destroy_compress(&info);
  }
};

JpegEncoder::JpegEncoder(ByteSink& sink, int width, int height, int quality) : state_(std::make_unique<State>()) {
  State& state = *state_;
  InstallTrap(state.trap);
  state.info.err = &state.trap.manager;
  state.destination.sink = &sink;
  state.destination.manager = {nullptr, 0, InitDestination, EmptyOutputBuffer, TermDestination};
  state.rgbRow.resize(static_cast<std::size_t>(width) * 3);
  Guarded(state.trap, state.common(), [&] {
    jpeg_create_compress(&state.info);
    state.created = true;
    state.info.dest = &state.destination.manager;
    state.info.image_width = static_cast<JDIMENSION>(width);
    state.info.image_height = static_cast<JDIMENSION>(height);
    state.info.input_components = 3;
    state.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&state.info);
    jpeg_set_quality(&state.info, quality, TRUE);
    jpeg_start_compress(&state.info, TRUE);
  });
}

JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::WriteRows(const RasterView& band) {
  State& state = *state_;
  for (int row = 0; row < band.rowCount;) {
    JSAMPROW rows[16];
    const bool widen = band.format == PixelFormat::Grey8;
    const int count = widen ? 1 : std::min(band.rowCount - row, 16);
    for (int index = 0; index < count; ++index) rows[index] = band.Row(band.top + row + index);
    if (widen) {
      const std::uint8_t* grey = rows[0];
      for (int x = 0; x < band.width; ++x) {
        state.rgbRow[x * 3] = state.rgbRow[x * 3 + 1] = state.rgbRow[x * 3 + 2] = grey[x];
      }
      rows[0] = state.rgbRow.data();
    }
    Guarded(state.trap, state.common(),
            [&] { jpeg_write_scanlines(&state.info, rows, static_cast<JDIMENSION>(count)); });
    row += count;
  }
}

void JpegEncoder::Finish() {
  State& state = *state_;
  Guarded(state.trap, state.common(), [&] { jpeg_finish_compress(&state.info); });
}

struct JpegBlockRewriter::State : Reading {
  jvirt_barray_ptr* coefficients = nullptr;
  std::uint64_t memoryLimit = 0;
  std::uint64_t splicedEnd = 0;  // where the picture ended, when it was spliced
  int damageCode = 0;            // the first warning that the picture's data is damaged
  char damage[JMSG_LENGTH_MAX] = {};
};

namespace {

// The area's pixels on their way to coefficients: encoded alone into memory, then read back.
struct AreaCodec {
  jpeg_compress_struct encoder{};
  ErrorTrap encoderTrap{};
  bool encoderCreated = false;
  jpeg_decompress_struct decoder{};
  ErrorTrap decoderTrap{};
  bool decoderCreated = false;
  unsigned char* bytes = nullptr;  // libjpeg's memory destination, malloc'ed
  unsigned long size = 0;

  ~AreaCodec() {
    if (encoderCreated) jpeg_destroy_compress(&encoder);
    if (decoderCreated) jpeg_destroy_decompress(&decoder);
    std::free(bytes);
  }
};

struct CoefficientWriter {
  jpeg_compress_struct info{};
  ErrorTrap trap{};
  DestinationManager destination{};
  bool created = false;

  ~CoefficientWriter() {
    if (created) jpeg_destroy_compress(&info);
  }
};

}  // namespace

namespace {

// Blocks that could not be decoded read as zeros (grey): re-encoding the whole picture would
// merely keep that grey, but keeping them as blocks would write the damage out as if it were the
// picture. The warnings that say so are noted, the others ignored.
void NoteDamage(j_common_ptr info, int level) {
  auto& state = static_cast<JpegBlockRewriter::State&>(*static_cast<Reading*>(info->client_data));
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

// A picture that reaches its end of image before every component came in a scan, or (progressive)
// before every coefficient's last bit did, reads without a warning: libjpeg leaves the rest zero,
// as for a photo cut short, and the transcoder would write those zeros out as the picture. A
// component's quantisation table is latched when its first scan starts.
bool EveryCoefficientCoded(const jpeg_decompress_struct& photo) {
  for (int index = 0; index < photo.num_components; ++index) {
    if (!photo.comp_info[index].quant_table) return false;
    if (photo.progressive_mode && photo.coef_bits) {
      const int* bits = photo.coef_bits[index];
      if (std::any_of(bits, bits + DCTSIZE2, [](int al) { return al != 0; })) return false;
    }
  }
  return true;
}

// The damage a libjpeg warning names, as a JpegError worded by libjpeg.
JpegError WarningError(Reading& reading, int code, int first = 0, int second = 0) {
  jpeg_error_mgr& errors = reading.trap.manager;
  errors.msg_code = code;
  errors.msg_parm.i[0] = first;
  errors.msg_parm.i[1] = second;
  char text[JMSG_LENGTH_MAX] = {};
  (*errors.format_message)(reading.common(), text);
  return JpegError(code, text);
}

}  // namespace

JpegBlockRewriter::JpegBlockRewriter(ByteSource& source, std::uint64_t memoryLimit)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.memoryLimit = memoryLimit;
  state.ReadHeader(source, memoryLimit, NoteDamage);
  jpeg_decompress_struct& info = state.info;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: header_.format = PixelFormat::Grey8; break;
    case JCS_YCbCr: header_.format = PixelFormat::Rgb24; break;
    case JCS_CMYK:
    case JCS_YCCK:
      throw UnsupportedPictureError("CMYK photos are not supported: re-encoding would change their colours");
    default:
      // An RGB-coded picture is told apart by its Adobe section alone, which the JFIF header the
      // stamped photo starts with would overrule.
      throw UnsupportedPictureError(
          "only grey and YCbCr photos can keep their blocks: this one must be re-encoded whole");
  }
  header_.width = static_cast<int>(info.image_width);
  header_.height = static_cast<int>(info.image_height);
  Guarded(state.trap, state.common(), [&] { header_.multipleScans = jpeg_has_multiple_scans(&info); });
  // The coefficients held here, plus those the decoder of the area's pixels holds for a
  // multi-scan photo, plus the row buffers.
  header_.workingBytes = CoefficientBufferBytes(info) * (header_.multipleScans ? 2 : 1) +
                         std::uint64_t{info.image_width} * kWorkingBytesPerColumn;
}

JpegBlockRewriter::~JpegBlockRewriter() = default;

Rect JpegBlockRewriter::McuBox(const Rect& area) const {
  const jpeg_decompress_struct& info = state_->info;
  const int mcuWidth = info.max_h_samp_factor * DCTSIZE, mcuHeight = info.max_v_samp_factor * DCTSIZE;
  const Rect clipped = area.Intersect({0, 0, header_.width, header_.height});
  if (clipped.IsEmpty()) return {};
  return {clipped.Left / mcuWidth * mcuWidth, clipped.Top / mcuHeight * mcuHeight,
          std::min(header_.width, (clipped.Right + mcuWidth - 1) / mcuWidth * mcuWidth),
          std::min(header_.height, (clipped.Bottom + mcuHeight - 1) / mcuHeight * mcuHeight)};
}

void JpegBlockRewriter::ReadCoefficients() {
  State& state = *state_;
  Guarded(state.trap, state.common(), [&] { state.coefficients = jpeg_read_coefficients(&state.info); });
  if (state.damageCode != 0) throw JpegError(state.damageCode, state.damage);
  if (!EveryCoefficientCoded(state.info)) throw WarningError(state, JWRN_JPEG_EOF);
}

namespace {

// A component's quantisation table: the one libjpeg latched when it read the coefficients, else
// the one its frame header names (null when it names none there is; only reading the picture
// checks that).
const JQUANT_TBL* QuantTable(const jpeg_decompress_struct& photo, const jpeg_component_info& component) {
  if (component.quant_table) return component.quant_table;
  if (component.quant_tbl_no < 0 || component.quant_tbl_no >= NUM_QUANT_TBLS) return nullptr;
  return photo.quant_tbl_ptrs[component.quant_tbl_no];
}

// Whether every component has a quantisation table.
bool HasQuantTables(const jpeg_decompress_struct& photo) {
  for (int index = 0; index < photo.num_components; ++index) {
    if (!QuantTable(photo, photo.comp_info[index])) return false;
  }
  return true;
}

// A decoder multiplies by a table's steps, an encoder divides by them: a step of 0 decodes, but
// no block can be encoded with it.
bool HasZeroStep(const jpeg_decompress_struct& photo) {
  for (int index = 0; index < photo.num_components; ++index) {
    const JQUANT_TBL* table = QuantTable(photo, photo.comp_info[index]);
    if (table && std::find(std::begin(table->quantval), std::end(table->quantval), 0) != std::end(table->quantval)) {
      return true;
    }
  }
  return false;
}

// Sets up `encoder` (defaults set) to code as the photo does: its colour space, and each component
// with the photo's sampling and quantisation table, in a table slot of its own.
void UsePhotoCoding(jpeg_compress_struct& encoder, const jpeg_decompress_struct& photo) {
  const auto common = reinterpret_cast<j_common_ptr>(&encoder);
  jpeg_set_colorspace(&encoder, photo.jpeg_color_space);
  if (encoder.num_components != photo.num_components) ERREXIT(common, JERR_COMPONENT_COUNT);
  for (int index = 0; index < photo.num_components; ++index) {
    const jpeg_component_info& from = photo.comp_info[index];
    jpeg_component_info& to = encoder.comp_info[index];
    const JQUANT_TBL* table = QuantTable(photo, from);
    if (!table) ERREXIT1(common, JERR_NO_QUANT_TABLE, from.quant_tbl_no);
    to.h_samp_factor = from.h_samp_factor;
    to.v_samp_factor = from.v_samp_factor;
    to.quant_tbl_no = index;
    if (!encoder.quant_tbl_ptrs[index]) encoder.quant_tbl_ptrs[index] = jpeg_alloc_quant_table(common);
    std::copy(std::begin(table->quantval), std::end(table->quantval), encoder.quant_tbl_ptrs[index]->quantval);
    encoder.quant_tbl_ptrs[index]->sent_table = FALSE;
  }
}

// Where the blocks of a box go: component, the photo's block row and first block column, and
// the row's blocks.
using PutBlocks =
    std::function<void(int component, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count)>;

// Encodes the pixels of `box` (whole MCUs; `rows` full picture width) with the photo's tables,
// sampling and colour space, and hands on the blocks that fall inside the photo's own blocks:
// the writer makes up the padding of partial MCUs itself.
void EncodeBoxBlocks(const jpeg_decompress_struct& photo, const Rect& box, const RasterView& rows,
                     const PutBlocks& put) {
  const bool grey = rows.format == PixelFormat::Grey8;
  const int bytesPerPixel = BytesPerPixel(rows.format);
  AreaCodec codec;
  InstallTrap(codec.encoderTrap);
  codec.encoder.err = &codec.encoderTrap.manager;
  jpeg_compress_struct& encoder = codec.encoder;
  Guarded(codec.encoderTrap, reinterpret_cast<j_common_ptr>(&encoder), [&] {
    jpeg_create_compress(&encoder);
    codec.encoderCreated = true;
    jpeg_mem_dest(&encoder, &codec.bytes, &codec.size);
    encoder.image_width = static_cast<JDIMENSION>(box.Width());
    encoder.image_height = static_cast<JDIMENSION>(box.Height());
    encoder.input_components = grey ? 1 : 3;
    encoder.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&encoder);
    UsePhotoCoding(encoder, photo);
    jpeg_start_compress(&encoder, TRUE);
    for (int y = box.Top; y < box.Bottom; ++y) {
      JSAMPROW row[1] = {rows.Row(y) + box.Left * bytesPerPixel};
      jpeg_write_scanlines(&encoder, row, 1);
    }
    jpeg_finish_compress(&encoder);
  });

  InstallTrap(codec.decoderTrap);
  codec.decoder.err = &codec.decoderTrap.manager;
  jpeg_decompress_struct& area = codec.decoder;
  const auto areaCommon = reinterpret_cast<j_common_ptr>(&area);
  const int mcuWidth = photo.max_h_samp_factor * DCTSIZE, mcuHeight = photo.max_v_samp_factor * DCTSIZE;
  Guarded(codec.decoderTrap, areaCommon, [&] {
    jpeg_create_decompress(&area);
    codec.decoderCreated = true;
    jpeg_mem_src(&area, codec.bytes, codec.size);
    jpeg_read_header(&area, TRUE);
    jvirt_barray_ptr* areaBlocks = jpeg_read_coefficients(&area);
    for (int index = 0; index < photo.num_components; ++index) {
      const jpeg_component_info& from = area.comp_info[index];
      const jpeg_component_info& to = photo.comp_info[index];
      const auto left = static_cast<JDIMENSION>(box.Left / mcuWidth * to.h_samp_factor);
      const auto top = static_cast<JDIMENSION>(box.Top / mcuHeight * to.v_samp_factor);
      const JDIMENSION columns = std::min(from.width_in_blocks, to.width_in_blocks - left);
      const JDIMENSION blockRows = std::min(from.height_in_blocks, to.height_in_blocks - top);
      for (JDIMENSION y = 0; y < blockRows; ++y) {
        JBLOCKARRAY source = (*area.mem->access_virt_barray)(areaCommon, areaBlocks[index], y, 1, FALSE);
        put(index, top + y, left, source[0], columns);
      }
    }
  });
}

}  // namespace

void JpegBlockRewriter::ReplaceBlocks(const Rect& box, const RasterView& rows) {
  State& state = *state_;
  jpeg_decompress_struct& photo = state.info;
  if (!state.coefficients) throw std::logic_error("JpegBlockRewriter: the coefficients are read first");
  if (box.IsEmpty()) return;
  if (box != McuBox(box) || rows.format != header_.format || rows.width != header_.width || rows.top > box.Top ||
      rows.top + rows.rowCount < box.Bottom) {
    throw std::invalid_argument("JpegBlockRewriter: the rows do not hold the box of whole MCUs");
  }
  if (HasZeroStep(photo)) throw UnsupportedPictureError(kZeroStepRefusal);
  // The photo's own libjpeg call gets a guard of its own, inside the area decoder's: an error of
  // the photo's jumps to the photo's trap.
  EncodeBoxBlocks(photo, box, rows,
                  [&](int component, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count) {
                    Guarded(state.trap, state.common(), [&] {
                      JBLOCKARRAY target =
                          (*photo.mem->access_virt_barray)(state.common(), state.coefficients[component], row, 1, TRUE);
                      std::memcpy(target[0] + left, blocks, count * sizeof(JBLOCK));
                    });
                  });
}

namespace {

// The pixels of the rows a splicer holds, decoded by libjpeg exactly as the whole photo would be:
// the blocks written into a picture of those rows alone, full width, and that picture decoded.
RasterImage DecodeHeldRows(ScanSplicer& splicer, const jpeg_decompress_struct& photo, std::uint64_t memoryLimit) {
  const ScanSplicer::Band& band = splicer.band();
  const int top = band.held() * splicer.mcuHeight();
  const int bottom = std::min(splicer.height(), (band.last + 1) * splicer.mcuHeight());
  const int heldRows = band.heldRows();
  const bool grey = photo.jpeg_color_space == JCS_GRAYSCALE;
  AreaCodec codec;
  InstallTrap(codec.encoderTrap);
  codec.encoder.err = &codec.encoderTrap.manager;
  jpeg_compress_struct& writer = codec.encoder;
  const auto common = reinterpret_cast<j_common_ptr>(&writer);
  // Out here: a libjpeg error leaves the guarded call without destroying what it made.
  std::vector<jvirt_barray_ptr> arrays;
  arrays.reserve(splicer.components().size());
  Guarded(codec.encoderTrap, common, [&] {
    jpeg_create_compress(&writer);
    codec.encoderCreated = true;
    jpeg_mem_dest(&writer, &codec.bytes, &codec.size);
    writer.image_width = static_cast<JDIMENSION>(splicer.width());
    writer.image_height = static_cast<JDIMENSION>(bottom - top);
    writer.input_components = grey ? 1 : 3;
    writer.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&writer);
    UsePhotoCoding(writer, photo);
    writer.optimize_coding = TRUE;
    for (const ScanSplicer::Component& component : splicer.components()) {
      const auto blockRows = static_cast<JDIMENSION>(heldRows * component.v);
      arrays.push_back((*writer.mem->request_virt_barray)(
          common, JPOOL_IMAGE, TRUE, static_cast<JDIMENSION>(component.blocksPerRow), blockRows, blockRows));
    }
    jpeg_write_coefficients(&writer, arrays.data());
    for (std::size_t index = 0; index < arrays.size(); ++index) {
      const ScanSplicer::Component& component = splicer.components()[index];
      const int blockRows = heldRows * component.v;
      for (int row = 0; row < blockRows; ++row) {
        JBLOCKARRAY target =
            (*writer.mem->access_virt_barray)(common, arrays[index], static_cast<JDIMENSION>(row), 1, TRUE);
        std::memcpy(target[0], splicer.HeldBlock(static_cast<int>(index), 0, band.held() * component.v + row),
                    static_cast<std::size_t>(component.blocksPerRow) * sizeof(JBLOCK));
      }
    }
    jpeg_finish_compress(&writer);
  });
  MemorySource bytes({codec.bytes, codec.size});
  return DecodeJpeg(bytes, memoryLimit);
}

// Where the step that aligns the scan's rest may go, and how far it shows. It adds a pattern of
// its frequency, a step of the quantisation table high, over its whole block (over 16 x 16 pixels
// for a colour block of 4:2:0): hidden in a block whose every pixel the stamp drew, and anywhere
// when it moves no pixel by more than a level, as the rounding of any decoder does.
class StepVisibility {
 public:
  // `unstamped`: the box's pixels before the stamp, `stamped` the rows holding them after it.
  StepVisibility(const jpeg_decompress_struct& photo, const Rect& box, const std::vector<std::uint8_t>& unstamped,
                 const RasterView& stamped)
      : photo_(photo) {
    const int bytes = BytesPerPixel(stamped.format);
    const int mcuWidth = photo.max_h_samp_factor * DCTSIZE, mcuHeight = photo.max_v_samp_factor * DCTSIZE;
    std::vector<bool> drawn(static_cast<std::size_t>(box.Width()) * static_cast<std::size_t>(box.Height()));
    for (int y = 0; y < box.Height(); ++y) {
      const std::uint8_t* before = &unstamped[static_cast<std::size_t>(y) * box.Width() * bytes];
      const std::uint8_t* after = stamped.Row(box.Top + y) + box.Left * bytes;
      for (int x = 0; x < box.Width(); ++x) {
        drawn[static_cast<std::size_t>(y) * box.Width() + x] =
            std::memcmp(before + x * bytes, after + x * bytes, bytes) != 0;
      }
    }
    for (int index = 0; index < photo.num_components; ++index) {
      const jpeg_component_info& component = photo.comp_info[index];
      Component& blocks = components_.emplace_back();
      blocks.width = mcuWidth / component.h_samp_factor;
      blocks.height = mcuHeight / component.v_samp_factor;
      blocks.firstColumn = box.Left / blocks.width;
      blocks.firstRow = box.Top / blocks.height;
      blocks.columns = (box.Right + blocks.width - 1) / blocks.width - blocks.firstColumn;
      const int rows = (box.Bottom + blocks.height - 1) / blocks.height - blocks.firstRow;
      blocks.hidden.assign(static_cast<std::size_t>(blocks.columns) * static_cast<std::size_t>(rows), true);
      for (int y = 0; y < box.Height(); ++y) {
        for (int x = 0; x < box.Width(); ++x) {
          if (drawn[static_cast<std::size_t>(y) * box.Width() + x]) continue;
          const int column = (box.Left + x) / blocks.width - blocks.firstColumn,
                    row = (box.Top + y) / blocks.height - blocks.firstRow;
          blocks.hidden[static_cast<std::size_t>(row) * blocks.columns + column] = false;
        }
      }
    }
  }

  // A ScanSplicer::StepCost.
  double operator()(int index, int column, int row, int position) const {
    const Component& blocks = components_[static_cast<std::size_t>(index)];
    const JQUANT_TBL* table = QuantTable(photo_, photo_.comp_info[index]);
    // The basis function of frequency (u, v) peaks at C(u) C(v) / 4, C(0) being 1/sqrt(2); a
    // colour difference reaches blue 1.772 times over.
    constexpr double kHalfRoot = 1 / std::numbers::sqrt2;
    const double peak = (position % DCTSIZE != 0 ? 1 : kHalfRoot) * (position / DCTSIZE != 0 ? 1 : kHalfRoot) / 4;
    const double levels = table->quantval[position] * peak * (index > 0 ? 1.772 : 1);
    if (levels <= 1) return levels;
    column -= blocks.firstColumn;
    row -= blocks.firstRow;
    if (column < 0 || row < 0 || column >= blocks.columns ||
        static_cast<std::size_t>(row) * blocks.columns + column >= blocks.hidden.size()) {
      return std::numeric_limits<double>::infinity();
    }
    return blocks.hidden[static_cast<std::size_t>(row) * blocks.columns + column]
               ? levels
               : std::numeric_limits<double>::infinity();
  }

 private:
  // A component's blocks in the box: their size in pixels, and whether the stamp drew every
  // pixel of each that lies in the picture.
  struct Component {
    int width = 0, height = 0;
    int firstColumn = 0, firstRow = 0, columns = 0;
    std::vector<bool> hidden;
  };
  const jpeg_decompress_struct& photo_;
  std::vector<Component> components_;
};

JpegError ScanError(Reading& reading, const ScanDamageError& damage) {
  int code = JWRN_HUFF_BAD_CODE;
  switch (damage.damage()) {
    case ScanDamage::BadCode: code = JWRN_HUFF_BAD_CODE; break;
    case ScanDamage::EndOfData: code = JWRN_JPEG_EOF; break;
    case ScanDamage::EarlyMarker: code = JWRN_HIT_MARKER; break;
    case ScanDamage::MissingRestart: code = JWRN_MUST_RESYNC; break;
    case ScanDamage::UnexpectedMarker: throw UnsupportedPictureError(kScanTailRefusal);
  }
  return WarningError(reading, code, damage.found(), damage.expected());
}

}  // namespace

std::optional<SpliceRefusal> JpegBlockRewriter::Splice(const Rect& box,
                                                       const std::function<void(const RasterView&)>& stamp,
                                                       ByteSource& first, ByteSource& again, ByteSink& sink) {
  State& state = *state_;
  const jpeg_decompress_struct& photo = state.info;
  if (state.coefficients) throw std::logic_error("JpegBlockRewriter: splicing is instead of reading the coefficients");
  if (!HasQuantTables(photo) || HasZeroStep(photo)) return SpliceRefusal::QuantisationTables;
  std::variant<std::unique_ptr<ScanSplicer>, SpliceRefusal> opened = ScanSplicer::Open(first);
  if (const SpliceRefusal* refusal = std::get_if<SpliceRefusal>(&opened)) return *refusal;
  ScanSplicer& splicer = *std::get<std::unique_ptr<ScanSplicer>>(opened);
  if (splicer.width() != header_.width || splicer.height() != header_.height ||
      splicer.components().size() != static_cast<std::size_t>(photo.num_components) ||
      splicer.mcuWidth() != photo.max_h_samp_factor * DCTSIZE ||
      splicer.mcuHeight() != photo.max_v_samp_factor * DCTSIZE) {
    return SpliceRefusal::FrameDisagrees;
  }
  for (int index = 0; index < photo.num_components; ++index) {
    const ScanSplicer::Component& component = splicer.components()[static_cast<std::size_t>(index)];
    if (component.h != photo.comp_info[index].h_samp_factor || component.v != photo.comp_info[index].v_samp_factor) {
      return SpliceRefusal::FrameDisagrees;
    }
  }
  const int mcuHeight = splicer.mcuHeight();
  const ScanSplicer::Band band = ScanSplicer::Band::OfBox(box.Left, box.Top, box.Right, box.Bottom, splicer.mcuWidth(),
                                                          mcuHeight, splicer.mcuRows());
  // With tables that code everything the photo's start is written as it is read: nothing can
  // turn the splice down once the rows are read, bar damage, which the transcoder refuses too.
  const bool early = splicer.CodesEverything();
  try {
    if (const std::optional<SpliceRefusal> refusal =
            splicer.ReadThrough(band, state.memoryLimit, early ? &sink : nullptr)) {
      return refusal;
    }
    if (!band.empty()) {
      RasterImage pixels = DecodeHeldRows(splicer, photo, state.memoryLimit);
      const RasterView rows{
          pixels.format(), pixels.width(), box.Top, box.Height(), pixels.Row((band.first - band.held()) * mcuHeight),
          pixels.stride()};
      const std::size_t rowBytes = static_cast<std::size_t>(box.Width()) * BytesPerPixel(rows.format);
      std::vector<std::uint8_t> unstamped(rowBytes * static_cast<std::size_t>(box.Height()));
      for (int y = 0; y < box.Height(); ++y) {
        std::memcpy(&unstamped[static_cast<std::size_t>(y) * rowBytes],
                    rows.Row(box.Top + y) + box.Left * BytesPerPixel(rows.format), rowBytes);
      }
      stamp(rows);
      EncodeBoxBlocks(photo, box, rows,
                      [&](int index, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count) {
                        std::memcpy(splicer.HeldBlock(index, static_cast<int>(left), static_cast<int>(row)), blocks,
                                    count * sizeof(JBLOCK));
                      });
      if (!splicer.CanCode()) {
        // Only blocks no 8-bit photo holds need more than such tables code.
        if (early) throw UnsupportedPictureError(kUncodableRefusal);
        return SpliceRefusal::TablesLackCodes;
      }
      splicer.AlignTail(StepVisibility(photo, box, unstamped, rows));
    }
    splicer.Write(again, sink);
  } catch (const ScanDamageError& damage) {
    throw ScanError(state, damage);
  }
  state.splicedEnd = splicer.BytesConsumed();
  return std::nullopt;
}

void JpegBlockRewriter::Write(ByteSink& sink) {
  State& state = *state_;
  if (!state.coefficients) throw std::logic_error("JpegBlockRewriter: the coefficients are read first");
  auto writer = std::make_unique<CoefficientWriter>();
  CoefficientWriter& out = *writer;
  InstallTrap(out.trap);
  out.info.err = &out.trap.manager;
  out.destination.sink = &sink;
  out.destination.manager = {nullptr, 0, InitDestination, EmptyOutputBuffer, TermDestination};
  Guarded(out.trap, reinterpret_cast<j_common_ptr>(&out.info), [&] {
    jpeg_create_compress(&out.info);
    out.created = true;
    out.info.dest = &out.destination.manager;
    jpeg_copy_critical_parameters(&state.info, &out.info);
    out.info.optimize_coding = TRUE;
    out.info.restart_interval = state.info.restart_interval;
    jpeg_write_coefficients(&out.info, state.coefficients);
    jpeg_finish_compress(&out.info);
  });
}

std::uint64_t JpegBlockRewriter::BytesConsumed() const {
  if (state_->splicedEnd != 0) return state_->splicedEnd;
  const SourceManager& source = state_->source;
  return source.endReached ? source.delivered : source.delivered - source.manager.bytes_in_buffer;
}

RasterImage DecodeJpeg(ByteSource& source, std::uint64_t memoryLimit) {
  JpegDecoder decoder(source, memoryLimit);
  RasterImage picture(decoder.header().width, decoder.header().height, decoder.header().format);
  decoder.ReadRows(picture.View());
  decoder.Finish();
  return picture;
}

void EncodeJpeg(RasterImage& picture, ByteSink& sink, int quality) {
  JpegEncoder encoder(sink, picture.width(), picture.height(), quality);
  encoder.WriteRows(picture.View());
  encoder.Finish();
}

}  // namespace marquelle
