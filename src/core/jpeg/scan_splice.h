#pragma once

// The splice of a stamp into a sequential Huffman-coded scan (ITU T.81 B.2 for the segments it
// reads before the scan, E.1.4 for restart intervals, F.1.2 and F.2.2 for the blocks): the scan
// is copied bit for bit except for a band of MCU rows, which is Huffman-coded again with the
// photo's own tables. Split off from the table, bit and block coding it drives because what it
// owns is the scan's state: where the band starts, the DC predictors there, the held blocks. It
// decodes no pixel; JpegSplicer (jpeg_splicer.h) brings the pixels.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "jpeg/scan_damage.h"
#include "platform/byte_stream.h"

namespace marquelle {

class ByteReader;
class EntropyReader;
class EntropyWriter;
enum class BlockReading;

// Why a photo is not spliced, and its blocks are left to the transcoder instead.
enum class SpliceRefusal {
  UnreadableSegments,  // the segments before the scan cannot be read
  UnknownSegment,      // a segment before the scan that the splice does not know
  Progressive,
  Arithmetic,
  OtherCoding,     // lossless or hierarchical
  SeveralScans,    // the scan does not hold every component
  NotEightBit,     // samples of another precision
  Components,      // not one or three components, or sampling factors the splice does not take
  MissingTable,    // the scan names a Huffman table the photo does not define
  TooManySymbols,  // a Huffman table's refusal (HuffmanRefusal)
  TooManyCodesForLength,
  AllOnesCode,
  DuplicateSymbol,
  QuantisationTables,  // a quantisation table missing, or a step of zero
  FrameDisagrees,      // the frame reads otherwise here than in the decoder
  RowsTooLarge,        // the held rows need more memory than a photo may use
  RestartsOutOfTurn,   // before the stamp's rows
  Damaged,             // the scan before the stamp's rows
  TablesLackCodes,     // no code for symbols the stamped blocks need, nor a close block without them
};

// The reason in English, as a transcoded photo's note gives it: "the photo is progressive"; the
// wizard translates it in the context "SpliceRefusal".
std::string_view SpliceRefusalText(SpliceRefusal refusal);

// One scan with every component, sequential, Huffman-coded, 8-bit: the only kind spliced. The
// steps go in order: Open, ReadThrough, then (with a band) the new blocks put in with HeldBlock
// and checked with CanCode, AlignTail if wanted, and Write; each step refuses to run out of turn.
class ScanSplicer {
 public:
  struct Component {
    int h = 1, v = 1;      // sampling factors
    int blocksPerRow = 0;  // MCUs per row times h, dummy blocks included
  };

  // The MCU rows coded again: `first` to `last` inclusive, the rows of the stamp's box and the
  // one after it (whose first DC difference changes), and the columns and rows of the box itself
  // (exclusive ends). The row before the band is held too, for the decoder's upsampling.
  struct Band {
    int first = 0, last = -1;
    int left = 0, right = 0, bottom = 0;

    // The band of the stamp's MCU box (pixels, whole MCUs), in a picture of `mcuRows` rows.
    static Band OfBox(int left, int top, int right, int bottom, int mcuWidth, int mcuHeight, int mcuRows);
    bool empty() const { return first > last; }
    int held() const { return first > 0 ? first - 1 : 0; }
    int heldRows() const { return empty() ? 0 : last - held() + 1; }
  };

  // Reads the photo's marker segments up to its scan; the splicer, or why the photo is not of the
  // kind above or its segments cannot be read: it is then for a transcoder to take, or to refuse.
  static std::variant<std::unique_ptr<ScanSplicer>, SpliceRefusal> Open(ByteSource& source);
  ~ScanSplicer();

  int width() const { return width_; }
  int height() const { return height_; }
  int mcuWidth() const { return mcuWidth_; }
  int mcuHeight() const { return mcuHeight_; }
  int mcuRows() const { return mcuRows_; }
  // In the order of the frame header.
  const std::vector<Component>& components() const { return components_; }

  // Whether the tables the scan uses hold a code for every symbol a block of 8-bit samples can
  // need, as the standard tables most cameras use do: no band can then lack a code.
  bool CodesEverything() const;

  // Decodes the scan up to and including the band's last row, holding the coefficients of its
  // held rows, so that the band can be coded again. A refusal when a block cannot be decoded, a
  // restart marker is not where it belongs, or the held rows would need more than `memoryLimit`:
  // the photo is then not spliced. With `early` (when CodesEverything), the start of the photo up
  // to the band is written there as it is read rather than read again by Write; damage then
  // raises ScanDamageError, and a refusal means only that nothing was written.
  std::optional<SpliceRefusal> ReadThrough(const Band& band, std::uint64_t memoryLimit, ByteSink* early = nullptr);
  const Band& band() const { return band_; }

  // The held block of a component at a block column and row of the photo, 64 coefficients in
  // natural order; the row must be one of the held rows.
  short* HeldBlock(int component, int column, int row);

  // Whether the photo's Huffman tables hold a code for every symbol the band's held blocks need.
  bool CanCode();
  // What FitToTables changed: how many blocks, and how far they moved: the sum over their
  // coefficients of the squares of each change times its quantisation step, which is the sum of
  // the squared changes of their samples (the DCT keeps the energy).
  struct Fit {
    int blocks = 0;
    double squaredError = 0;
    double worstBlock = 0;  // the largest of one block
  };
  // A component's quantisation steps, in natural order.
  using Steps = std::array<int, 64>;
  // When CanCode said no: changes the blocks of the band's box (never another) to the nearest
  // ones the photo's tables can code (table_fit.h), a DC value between the DC values of the
  // blocks beside it in the scan's order; `steps` holds each frame component's quantisation
  // steps. Nothing when the tables cannot code even those (no end-of-block code, or no DC size
  // that both neighbours of a block allow). CanCode is asked again after it.
  std::optional<Fit> FitToTables(const std::vector<Steps>& steps);
  // How far a step of one coefficient (natural order) of a component's block (block column and
  // row in the photo) would show, in levels of the pixels a viewer sees; infinity where it may not
  // be made.
  using StepCost = std::function<double(int component, int column, int row, int position)>;
  // Once CanCode said yes: lets the scan after the band be copied byte for byte rather than
  // bit-shifted and decoded, by changing one coefficient of a block inside the band's box from 0
  // to 1 so that the band's bits end at the photo's bit phase: of all such changes, the one `cost`
  // finds least visible. False, changing nothing, when no block offers such a change, or when the
  // band ends the scan or restart markers follow it (those align the rest anyway).
  bool AlignTail(const StepCost& cost);

  // Writes the photo: start of image, a JFIF header, the photo's own tables, frame and scan
  // header, then the scan: up to the band as the photo has it (read again from `again`, a second
  // reading of the photo from its first byte, unless ReadThrough wrote it already), the band coded
  // from the held blocks, and the rest copied on from where ReadThrough stopped, to the end of
  // image: byte for byte after the first restart marker or when AlignTail aligned it (damage there
  // is carried as the photo has it), else shifted and decoded to find the scan's end; table and
  // miscellaneous segments after the scan (a comment) are carried as they are. Raises
  // ScanDamageError for a photo that ends before its end-of-image marker, and for damage where the
  // rest is decoded.
  void Write(ByteSource& again, ByteSink& sink);
  // After Write: how many bytes of the photo the picture took, up to its end-of-image marker.
  std::uint64_t BytesConsumed() const { return consumed_; }

 private:
  struct Tables;
  ScanSplicer();
  // Where a step leaves the splicer; each step checks it stands where it may run.
  enum class Step { Opened, Read, Checked, Aligned, Written };
  void Require(std::initializer_list<Step> allowed, const char* step) const;

  std::optional<SpliceRefusal> ReadHuffmanTables(const ByteReader& payload);
  std::optional<SpliceRefusal> ReadFrame(const ByteReader& payload);
  std::optional<SpliceRefusal> ReadScanHeader(const ByteReader& payload);

  // HeldBlock unchecked, for the block loops.
  short* Block(int component, int column, int row) {
    return const_cast<short*>(static_cast<const ScanSplicer&>(*this).Block(component, column, row));
  }
  const short* Block(int component, int column, int row) const {
    const Component& held = components_[static_cast<std::size_t>(component)];
    const auto blockRow = static_cast<std::size_t>(row - band_.held() * held.v);
    return &held_[static_cast<std::size_t>(component)]
                 [(blockRow * static_cast<std::size_t>(held.blocksPerRow) + static_cast<std::size_t>(column)) * 64];
  }
  void DecodeMcu(std::int64_t mcu, BlockReading reading);
  void Restart(std::int64_t mcu, std::uint64_t keepFrom, bool strict, std::uint64_t* copyFrom = nullptr);
  void WriteHeader();
  void CopyRest(std::uint64_t from);
  void FinishScan(int marker);
  int PassSegment(std::uint64_t from);
  template <typename Coder>
  void CodeBand(Coder& coder) const;

  Step step_ = Step::Opened;
  int width_ = 0, height_ = 0;
  int mcuWidth_ = 8, mcuHeight_ = 8, mcusPerRow_ = 0, mcuRows_ = 0;
  int restartInterval_ = 0;
  std::vector<Component> components_;
  std::vector<std::vector<short>> held_;  // each component's held rows of blocks
  std::unique_ptr<Tables> tables_;
  std::vector<std::uint8_t> header_;  // the photo's segments from its first table to its scan header
  std::uint64_t scanOffset_ = 0;      // where the entropy-coded data starts in the photo
  std::unique_ptr<EntropyReader> reader_;
  std::unique_ptr<EntropyWriter> writer_;
  Band band_;
  // A place in the first reading: the segment (restart interval), the bit in it, the DC
  // predictors there.
  struct Place {
    std::int64_t segment = 0;
    std::uint64_t bit = 0;
    std::vector<int> predictors;
  };
  Place at_;                        // where the first reading is
  Place bandStart_;                 // where the MCU before the band ends
  std::uint64_t bandBitCount_ = 0;  // how many bits the band's new codes take, as CanCode counted
  std::uint64_t consumed_ = 0;
};

}  // namespace marquelle
