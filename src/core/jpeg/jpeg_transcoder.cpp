#include "jpeg/jpeg_transcoder.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "jpeg/libjpeg_objects.h"
#include "jpeg/photo_coding.h"

namespace marquelle {

namespace {

constexpr const char* kZeroStepRefusal =
    "its quantisation tables hold a step of 0, with which no block can be encoded: this photo must be re-encoded whole";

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

}  // namespace

JpegTranscoder::JpegTranscoder(ByteSource& source, std::uint64_t memoryLimit)
    : photo_(std::make_unique<Decompressor>(source, memoryLimit, Warnings::Recorded)), memoryLimit_(memoryLimit) {
  header_ = BlockHeader(*photo_);
}

JpegTranscoder::~JpegTranscoder() = default;

Rect JpegTranscoder::McuBox(const Rect& area) const { return marquelle::McuBox(photo_->info(), area); }

void JpegTranscoder::ReadCoefficients() {
  photo_->Guard([&] { coefficients_ = jpeg_read_coefficients(&photo_->info()); });
  if (const std::optional<JpegError> damage = photo_->Damage()) throw *damage;
  if (!EveryCoefficientCoded(photo_->info())) throw photo_->WarningError(JWRN_JPEG_EOF);
}

void JpegTranscoder::ReplaceBlocks(const Rect& box, const RasterView& rows) {
  Decompressor& photo = *photo_;
  const jpeg_decompress_struct& info = photo.info();
  if (!coefficients_) throw std::logic_error("JpegTranscoder: the coefficients are read first");
  if (box.IsEmpty()) return;
  if (box != McuBox(box) || rows.format != header_.format || rows.width != header_.width || rows.top > box.Top ||
      rows.top + rows.rowCount < box.Bottom) {
    throw std::invalid_argument("JpegTranscoder: the rows do not hold the box of whole MCUs");
  }
  if (HasZeroStep(info)) throw UnsupportedPictureError(kZeroStepRefusal);
  // The photo's own libjpeg call gets a guard of its own, inside the area decoder's: an error of
  // the photo's jumps to the photo's trap.
  EncodeBoxBlocks(info, box, rows, memoryLimit_,
                  [&](int component, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count) {
                    photo.Guard([&] {
                      JBLOCKARRAY target =
                          (*info.mem->access_virt_barray)(photo.common(), coefficients_[component], row, 1, TRUE);
                      std::memcpy(target[0] + left, blocks, count * sizeof(JBLOCK));
                    });
                  });
}

void JpegTranscoder::Write(ByteSink& sink) {
  if (!coefficients_) throw std::logic_error("JpegTranscoder: the coefficients are read first");
  jpeg_decompress_struct& photo = photo_->info();
  Compressor out(sink);
  jpeg_compress_struct& info = out.info();
  out.Guard([&] {
    jpeg_copy_critical_parameters(&photo, &info);
    info.optimize_coding = TRUE;
    info.restart_interval = photo.restart_interval;
    jpeg_write_coefficients(&info, coefficients_);
    jpeg_finish_compress(&info);
  });
}

std::uint64_t JpegTranscoder::BytesConsumed() const { return photo_->BytesConsumed(); }

}  // namespace marquelle
