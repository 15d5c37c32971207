#pragma once

// A stamped block brought within the codes of tables that were made for other blocks. An encoder
// that optimises its Huffman tables (F.1.2.1 and K.2) gives codes to the symbols its own blocks
// used and to no other, so a stamp's sharp edges can need a (run, size) or a DC size the photo's
// tables lack. The nearest block those tables can code replaces it: a coefficient's magnitude
// lowered to a size that has a code, or a coefficient dropped, as a coarser quantisation would.

#include <array>
#include <optional>

#include "jpeg/huffman_table.h"

namespace marquelle {

// Changes the AC coefficients of `block` (64, natural order) so that every symbol its coding
// needs has a code in `ac`, each change the one that moves the block's samples least (`steps`:
// the quantisation steps, natural order). A coefficient whose (run, size) has no code takes the
// nearest magnitude, with its sign, of a size that has one for the same run; or one zero of the
// run before it becomes 1, so that two shorter runs that have codes carry it; or, when neither
// can, it becomes zero and lengthens the next run. Returns false, `block` changed as far as it
// went, when the block's zeros at its end need an end of block and `ac` has no code for one.
// `changed` is set when a coefficient changed.
bool FitAcToTable(short* block, const HuffmanTable& ac, const std::array<int, 64>& steps, bool& changed);

// The DC value nearest `wanted` (of the 8-bit range a quantised DC takes) whose difference from
// `before` has a size with a code in `dc` and, given `after`, from which the difference to
// `after` has one too; nothing when no value has both.
std::optional<int> FitDcToTable(int wanted, int before, std::optional<int> after, const HuffmanTable& dc);

}  // namespace marquelle
