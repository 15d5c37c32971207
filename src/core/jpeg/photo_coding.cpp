/*
 * Turns the pixels of one area of a photo into DCT blocks that fit among the photo's own.
 * BlockHeader admits or refuses the photo, McuBox widens the area to the grid its blocks lie on,
 * and the table checks tell whether its quantisation steps can be used. EncodeBoxBlocks compresses
 * the box in memory with the settings UsePhotoCoding takes from the photo, reads the coefficients
 * back and passes them on row by row. Sampling, colour space and tables all come from the photo's
 * decompress struct, so its header must be read first.
 */
#include "jpeg/photo_coding.h"

#include <jerror.h>

#include <algorithm>
#include <iterator>

namespace marquelle {

JpegHeader BlockHeader(Decompressor& photo) {
  const jpeg_decompress_struct& info = photo.info();
  JpegHeader header;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: header.format = PixelFormat::Grey8; break;
    case JCS_YCbCr: header.format = PixelFormat::Rgb24; break;
    case JCS_CMYK:
    case JCS_YCCK:
      throw UnsupportedPictureError("CMYK photos are not supported: re-encoding would change their colours");
    default:
      // An RGB-coded picture is told apart by its Adobe section alone, which the JFIF header the
      // stamped photo starts with would overrule.
      throw UnsupportedPictureError(
          "only grey and YCbCr photos can keep their blocks: this one must be re-encoded whole");
  }
  header.width = static_cast<int>(info.image_width);
  header.height = static_cast<int>(info.image_height);
  // libjpeg can answer this only once the header is read, and raises an error in an earlier state.
  photo.Guard([&] { header.multipleScans = jpeg_has_multiple_scans(&photo.info()); });
  // The coefficients held here, plus those the decoder of the area's pixels holds for a
  // multi-scan photo, plus the row buffers.
  header.workingBytes = CoefficientBufferBytes(info) * (header.multipleScans ? 2 : 1) +
                        std::uint64_t{info.image_width} * kWorkingBytesPerColumn;
  return header;
}

Rect McuBox(const jpeg_decompress_struct& photo, const Rect& area) {
  const int width = static_cast<int>(photo.image_width), height = static_cast<int>(photo.image_height);
  const int mcuWidth = photo.max_h_samp_factor * DCTSIZE, mcuHeight = photo.max_v_samp_factor * DCTSIZE;
  // Clipping first keeps negative coordinates out of the divisions, which would round them towards
  // zero.
  const Rect clipped = area.Intersect({0, 0, width, height});
  if (clipped.IsEmpty()) return {};
  // With 16 x 16 MCUs, 20 to 40 across becomes 16 to 48; in a picture 100 wide, a right edge of 99
  // rounds to 112 and is cut back to 100.
  return {clipped.Left / mcuWidth * mcuWidth, clipped.Top / mcuHeight * mcuHeight,
          std::min(width, (clipped.Right + mcuWidth - 1) / mcuWidth * mcuWidth),
          std::min(height, (clipped.Bottom + mcuHeight - 1) / mcuHeight * mcuHeight)};
}

const JQUANT_TBL* QuantTable(const jpeg_decompress_struct& photo, const jpeg_component_info& component) {
  // A file may redefine a table slot between scans, so the slot may no longer hold what this
  // component was coded with.
  if (component.quant_table) return component.quant_table;
  if (component.quant_tbl_no < 0 || component.quant_tbl_no >= NUM_QUANT_TBLS) return nullptr;
  return photo.quant_tbl_ptrs[component.quant_tbl_no];
}

bool HasQuantTables(const jpeg_decompress_struct& photo) {
  for (int index = 0; index < photo.num_components; ++index) {
    if (!QuantTable(photo, photo.comp_info[index])) return false;
  }
  return true;
}

// Components without a table are passed over, so false does not mean that each has one.
bool HasZeroStep(const jpeg_decompress_struct& photo) {
  for (int index = 0; index < photo.num_components; ++index) {
    const JQUANT_TBL* table = QuantTable(photo, photo.comp_info[index]);
    if (table && std::find(std::begin(table->quantval), std::end(table->quantval), 0) != std::end(table->quantval)) {
      return true;
    }
  }
  return false;
}

void UsePhotoCoding(jpeg_compress_struct& encoder, const jpeg_decompress_struct& photo, int width, int height) {
  const auto common = reinterpret_cast<j_common_ptr>(&encoder);
  const bool grey = photo.jpeg_color_space == JCS_GRAYSCALE;
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = grey ? 1 : 3;
  encoder.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&encoder);
  // This resets the components' sampling and table numbers, so the loop below has to follow it.
  jpeg_set_colorspace(&encoder, photo.jpeg_color_space);
  if (encoder.num_components != photo.num_components) ERREXIT(common, JERR_COMPONENT_COUNT);
  for (int index = 0; index < photo.num_components; ++index) {
    const jpeg_component_info& from = photo.comp_info[index];
    jpeg_component_info& to = encoder.comp_info[index];
    const JQUANT_TBL* table = QuantTable(photo, from);
    if (!table) ERREXIT1(common, JERR_NO_QUANT_TABLE, from.quant_tbl_no);
    to.h_samp_factor = from.h_samp_factor;
    to.v_samp_factor = from.v_samp_factor;
    // Components that share a slot in the photo are split: slots 0, 1, 1 become 0, 1, 2. The
    // defaults fill only slots 0 and 1, so a third has to be allocated.
    to.quant_tbl_no = index;
    if (!encoder.quant_tbl_ptrs[index]) encoder.quant_tbl_ptrs[index] = jpeg_alloc_quant_table(common);
    std::copy(std::begin(table->quantval), std::end(table->quantval), encoder.quant_tbl_ptrs[index]->quantval);
    encoder.quant_tbl_ptrs[index]->sent_table = FALSE;
  }
}

void EncodeBoxBlocks(const jpeg_decompress_struct& photo, const Rect& box, const RasterView& rows,
                     std::uint64_t memoryLimit, const PutBlocks& put) {
  // The JPEG in memory is only a carrier: entropy coding loses nothing, so the coefficients read
  // back are exactly those the encoder quantised.
  MemorySink coded;
  {
    Compressor encoder(coded);
    jpeg_compress_struct& info = encoder.info();
    encoder.Guard([&] {
      UsePhotoCoding(info, photo, box.Width(), box.Height());
      jpeg_start_compress(&info, TRUE);
      for (int y = box.Top; y < box.Bottom; ++y) {
        JSAMPROW row[1] = {rows.At(box.Left, y)};
        jpeg_write_scanlines(&info, row, 1);
      }
      jpeg_finish_compress(&info);
    });
  }

  MemorySource source(coded.bytes());
  Decompressor decoder(source, memoryLimit);
  jpeg_decompress_struct& area = decoder.info();
  const int mcuWidth = photo.max_h_samp_factor * DCTSIZE, mcuHeight = photo.max_v_samp_factor * DCTSIZE;
  decoder.Guard([&] {
    jvirt_barray_ptr* areaBlocks = jpeg_read_coefficients(&area);
    for (int index = 0; index < photo.num_components; ++index) {
      const jpeg_component_info& from = area.comp_info[index];
      const jpeg_component_info& to = photo.comp_info[index];
      // With 2x2 luma sampling and 16-pixel MCUs, a box starting at 48 gives luma block column 6
      // and chroma column 3.
      const auto left = static_cast<JDIMENSION>(box.Left / mcuWidth * to.h_samp_factor);
      const auto top = static_cast<JDIMENSION>(box.Top / mcuHeight * to.v_samp_factor);
      // The box must start on an MCU inside the picture, or this unsigned subtraction would wrap.
      const JDIMENSION columns = std::min(from.width_in_blocks, to.width_in_blocks - left);
      const JDIMENSION blockRows = std::min(from.height_in_blocks, to.height_in_blocks - top);
      for (JDIMENSION y = 0; y < blockRows; ++y) {
        // The row stays valid only until the next access to the array, so `put` must be done with
        // it when it returns.
        JBLOCKARRAY blocks = (*area.mem->access_virt_barray)(decoder.common(), areaBlocks[index], y, 1, FALSE);
        put(index, top + y, left, blocks[0], columns);
      }
    }
  });
}

}  // namespace marquelle
