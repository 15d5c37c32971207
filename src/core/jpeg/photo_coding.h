#pragma once

// What the splice and the transcoder share: a photo read for its blocks, and new blocks coded
// as the photo codes its own (its colour space, sampling and quantisation tables).

#include <functional>

#include "jpeg/jpeg_codec.h"
#include "jpeg/libjpeg_objects.h"
#include "platform/geometry.h"
#include "platform/raster.h"

namespace marquelle {

// The header of a photo whose blocks are kept. Width, height and format are those JpegDecoder
// gives; workingBytes counts the coefficients of the picture, plus what decoding the pixels of
// the area beside them needs. Photos coded in other colour spaces than grey and YCbCr are refused
// with UnsupportedPictureError.
JpegHeader BlockHeader(Decompressor& photo);

// `area` grown to whole MCUs of the photo and clipped to the picture; empty for an empty area.
Rect McuBox(const jpeg_decompress_struct& photo, const Rect& area);

// A component's quantisation table: the one libjpeg latched when it read the coefficients, else
// the one its frame header names (null when it names none there is; only reading the picture
// checks that).
const JQUANT_TBL* QuantTable(const jpeg_decompress_struct& photo, const jpeg_component_info& component);

// Whether every component has a quantisation table.
bool HasQuantTables(const jpeg_decompress_struct& photo);

// A decoder multiplies by a table's steps, an encoder divides by them: a step of 0 decodes, but
// no block can be encoded with it.
bool HasZeroStep(const jpeg_decompress_struct& photo);

// Sets up `encoder` for a width x height picture of the photo's pixels (grey or RGB, as decoded)
// to code as the photo does: libjpeg's defaults, then the photo's colour space, and each
// component with the photo's sampling and quantisation table, in a table slot of its own.
void UsePhotoCoding(jpeg_compress_struct& encoder, const jpeg_decompress_struct& photo, int width, int height);

// Where the blocks of a box go: component, the photo's block row and first block column, and
// the row's blocks.
using PutBlocks =
    std::function<void(int component, JDIMENSION row, JDIMENSION left, const JBLOCK* blocks, JDIMENSION count)>;

// Encodes the pixels of `box` (whole MCUs; `rows` full picture width) with the photo's tables,
// sampling and colour space, and hands on the blocks that fall inside the photo's own blocks:
// the writer makes up the padding of partial MCUs itself.
void EncodeBoxBlocks(const jpeg_decompress_struct& photo, const Rect& box, const RasterView& rows,
                     std::uint64_t memoryLimit, const PutBlocks& put);

}  // namespace marquelle
