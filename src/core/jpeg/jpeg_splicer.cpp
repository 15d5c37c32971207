#include "jpeg/jpeg_splicer.h"

#include <jerror.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <variant>
#include <vector>

#include "jpeg/libjpeg_objects.h"
#include "jpeg/photo_coding.h"

namespace marquelle {

namespace {

constexpr const char* kUncodableRefusal =
    "its blocks hold values beyond those of 8-bit samples, which its Huffman tables cannot code again: this photo "
    "must be re-encoded whole";
constexpr const char* kScanTailRefusal =
    "its picture data goes on after the scan's last block with more than segments and the end of the image (another "
    "scan, or bytes outside any segment), which keeping the blocks cannot carry: this photo must be re-encoded whole";

// The MCU columns of the held rows whose pixels the stamp's box needs: its own, and one more on
// each side for the colour's upsampling, which reads a sample beyond a block's edge.
struct HeldColumns {
  int first = 0, end = 0;
};

HeldColumns ColumnsOfBox(const ScanSplicer& splicer) {
  const ScanSplicer::Band& band = splicer.band();
  const int mcusPerRow = (splicer.width() + splicer.mcuWidth() - 1) / splicer.mcuWidth();
  return {std::max(0, band.left - 1), std::min(mcusPerRow, band.right + 1)};
}

// The pixels of `columns` of the rows a splicer holds, decoded by libjpeg exactly as the whole
// photo would be: the blocks written into a picture of those rows and columns alone, and that
// picture decoded. Only the box's own columns are the photo's to the last pixel; the decoder
// makes up what lies beyond the picture's edge at the strip's edges.
RasterImage DecodeHeldRows(ScanSplicer& splicer, const HeldColumns& columns, const jpeg_decompress_struct& photo,
                           std::uint64_t memoryLimit) {
  const ScanSplicer::Band& band = splicer.band();
  const int top = band.held() * splicer.mcuHeight();
  const int bottom = std::min(splicer.height(), (band.last + 1) * splicer.mcuHeight());
  const int left = columns.first * splicer.mcuWidth();
  const int right = std::min(splicer.width(), columns.end * splicer.mcuWidth());
  const int heldRows = band.heldRows();
  // Out here: a libjpeg error leaves the guarded call without destroying what it made.
  std::vector<jvirt_barray_ptr> arrays;
  arrays.reserve(splicer.components().size());
  MemorySink coded;
  {
    Compressor writer(coded);
    jpeg_compress_struct& info = writer.info();
    const j_common_ptr common = writer.common();
    writer.Guard([&] {
      UsePhotoCoding(info, photo, right - left, bottom - top);
      info.optimize_coding = TRUE;
      for (const ScanSplicer::Component& component : splicer.components()) {
        const auto blockRows = static_cast<JDIMENSION>(heldRows * component.v);
        const auto blocksPerRow = static_cast<JDIMENSION>((columns.end - columns.first) * component.h);
        arrays.push_back(
            (*info.mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE, blocksPerRow, blockRows, blockRows));
      }
      jpeg_write_coefficients(&info, arrays.data());
      for (std::size_t index = 0; index < arrays.size(); ++index) {
        const ScanSplicer::Component& component = splicer.components()[index];
        const int blockRows = heldRows * component.v;
        for (int row = 0; row < blockRows; ++row) {
          JBLOCKARRAY target =
              (*info.mem->access_virt_barray)(common, arrays[index], static_cast<JDIMENSION>(row), 1, TRUE);
          std::memcpy(
              target[0],
              splicer.HeldBlock(static_cast<int>(index), columns.first * component.h, band.held() * component.v + row),
              static_cast<std::size_t>((columns.end - columns.first) * component.h) * sizeof(JBLOCK));
        }
      }
      jpeg_finish_compress(&info);
    });
  }
  MemorySource bytes(coded.bytes());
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
      const std::uint8_t* after = stamped.At(box.Left, box.Top + y);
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

// How close the stamp's box must stay to its own coding when its blocks are brought within the
// photo's tables. The camera files written again with tables optimised for them (jpegtran
// -optimize), a stamp at three places, came to 35-96 dB, all but a picture of one pixel; tables
// made for a flat picture, which hold the codes of a handful of symbols, leave nothing of the
// stamp (below 20 dB).
constexpr double kLeastFitPsnr = 30;
// And each block on its own, for a DC value the tables can only bring near (a jump between a
// glyph's edge and the sky of a size they have no code for) shows as a square. On the benchmark
// photo with optimised tables, white text with a black outline, whose fitted blocks showed grey
// squares in the outline, came below 20 dB; the text in a half-black box, which showed none,
// between 22 and 25.
constexpr double kLeastBlockPsnr = 22;

// Each frame component's quantisation steps, in natural order.
std::vector<ScanSplicer::Steps> QuantSteps(const jpeg_decompress_struct& photo) {
  std::vector<ScanSplicer::Steps> steps(static_cast<std::size_t>(photo.num_components));
  for (int index = 0; index < photo.num_components; ++index) {
    const JQUANT_TBL* table = QuantTable(photo, photo.comp_info[index]);
    std::copy(std::begin(table->quantval), std::end(table->quantval), steps[static_cast<std::size_t>(index)].begin());
  }
  return steps;
}

// The peak signal-to-noise ratio of `squaredError` over `samples` samples.
double Psnr(double squaredError, double samples) {
  if (squaredError <= 0 || samples <= 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

// The peak signal-to-noise ratio of the box's samples as fitted, against the same box coded
// without the tables' limits.
double FitPsnr(const ScanSplicer::Fit& fit, const ScanSplicer& splicer, const ScanSplicer::Band& band) {
  double samples = 0;
  for (const ScanSplicer::Component& component : splicer.components()) {
    samples += 64.0 * (band.right - band.left) * component.h * (band.bottom - band.first) * component.v;
  }
  return Psnr(fit.squaredError, samples);
}

// Whether the fitted box stays close enough to its own coding, over the box and in every block.
bool CloseEnough(const ScanSplicer::Fit& fit, const ScanSplicer& splicer, const ScanSplicer::Band& band) {
  return FitPsnr(fit, splicer, band) >= kLeastFitPsnr && Psnr(fit.worstBlock, 64) >= kLeastBlockPsnr;
}

JpegError ScanError(Decompressor& photo, const ScanDamageError& damage) {
  int code = JWRN_HUFF_BAD_CODE;
  switch (damage.damage()) {
    case ScanDamage::BadCode: code = JWRN_HUFF_BAD_CODE; break;
    case ScanDamage::EndOfData: code = JWRN_JPEG_EOF; break;
    case ScanDamage::EarlyMarker: code = JWRN_HIT_MARKER; break;
    case ScanDamage::MissingRestart: code = JWRN_MUST_RESYNC; break;
    case ScanDamage::UnexpectedMarker: throw UnsupportedPictureError(kScanTailRefusal);
  }
  return photo.WarningError(code, damage.found(), damage.expected());
}

}  // namespace

JpegSplicer::JpegSplicer(ByteSource& source, std::uint64_t memoryLimit)
    : photo_(std::make_unique<Decompressor>(source, memoryLimit)), memoryLimit_(memoryLimit) {
  header_ = BlockHeader(*photo_);
}

JpegSplicer::~JpegSplicer() = default;

Rect JpegSplicer::McuBox(const Rect& area) const { return marquelle::McuBox(photo_->info(), area); }

std::optional<SpliceRefusal> JpegSplicer::Splice(const Rect& box, const std::function<void(const RasterView&)>& stamp,
                                                 ByteSource& first, ByteSource& again, ByteSink& sink) {
  const jpeg_decompress_struct& photo = photo_->info();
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
    if (const std::optional<SpliceRefusal> refusal = splicer.ReadThrough(band, memoryLimit_, early ? &sink : nullptr)) {
      return refusal;
    }
    if (!band.empty()) {
      const HeldColumns columns = ColumnsOfBox(splicer);
      RasterImage pixels = DecodeHeldRows(splicer, columns, photo, memoryLimit_);
      const RasterView rows{pixels.format(),
                            pixels.width(),
                            box.Top,
                            box.Height(),
                            pixels.Row((band.first - band.held()) * mcuHeight),
                            pixels.stride(),
                            columns.first * splicer.mcuWidth()};
      const std::size_t rowBytes = static_cast<std::size_t>(box.Width()) * BytesPerPixel(rows.format);
      std::vector<std::uint8_t> unstamped(rowBytes * static_cast<std::size_t>(box.Height()));
      for (int y = 0; y < box.Height(); ++y) {
        std::memcpy(&unstamped[static_cast<std::size_t>(y) * rowBytes], rows.At(box.Left, box.Top + y), rowBytes);
      }
      stamp(rows);
      EncodeBoxBlocks(photo, box, rows, memoryLimit_,
                      [&](int index, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count) {
                        std::memcpy(splicer.HeldBlock(index, static_cast<int>(left), static_cast<int>(row)), blocks,
                                    count * sizeof(JBLOCK));
                      });
      if (!splicer.CanCode()) {
        // Tables made for the photo's own blocks lack codes the stamp's edges need; the nearest
        // blocks they can code take their place.
        const std::optional<ScanSplicer::Fit> fitted = splicer.FitToTables(QuantSteps(photo));
        if (!fitted || !CloseEnough(*fitted, splicer, band) || !splicer.CanCode()) {
          // Tables that code everything lack codes only for values no 8-bit photo holds.
          if (early) throw UnsupportedPictureError(kUncodableRefusal);
          return SpliceRefusal::TablesLackCodes;
        }
        fittedBlocks_ = fitted->blocks;
      }
      splicer.AlignTail(StepVisibility(photo, box, unstamped, rows));
    }
    splicer.Write(again, sink);
  } catch (const ScanDamageError& damage) {
    throw ScanError(*photo_, damage);
  }
  splicedEnd_ = splicer.BytesConsumed();
  return std::nullopt;
}

}  // namespace marquelle
