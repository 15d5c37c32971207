#pragma once

// A sequential Huffman-coded JPEG worked on at the level of its entropy-coded data: the scan is
// copied bit for bit except for a band of MCU rows, which is Huffman-coded again with the photo's
// own tables. Nothing here decodes a pixel; JpegBlockRewriter brings the pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_stream.h"

namespace marquelle {

// What made a scan unreadable: a code no table has, the photo's end, a marker before the last
// MCU of a segment, another marker than the restart marker due (found: the marker, expected: the
// restart number), or something other than table and miscellaneous segments and the end of
// image after the scan.
enum class ScanDamage { BadCode, EndOfData, EarlyMarker, MissingRestart, UnexpectedMarker };

class ScanDamageError : public std::runtime_error {
 public:
  explicit ScanDamageError(ScanDamage damage, int found = 0, int expected = 0)
      : std::runtime_error("damaged scan"), damage_(damage), found_(found), expected_(expected) {}
  ScanDamage damage() const { return damage_; }
  int found() const { return found_; }
  int expected() const { return expected_; }

 private:
  ScanDamage damage_;
  int found_, expected_;
};

// One scan with every component, sequential, Huffman-coded, 8-bit: the only kind spliced. Band
// is a run of MCU rows; `first` to `last` inclusive.
class ScanSplicer {
 public:
  struct Component {
    int h = 1, v = 1;         // sampling factors
    int blocksPerRow = 0;     // in the held rows: MCUs per row times h, dummy blocks included
    std::vector<short> held;  // the held rows' blocks, 64 coefficients each in natural order
  };

  // Reads the photo's marker segments up to its scan. Empty when the photo is not of the kind
  // above (progressive, arithmetic-coded, several scans, 12-bit, a table it names missing), or
  // its segments cannot be read: it is then for a transcoder to take, or to refuse.
  static std::unique_ptr<ScanSplicer> Open(ByteSource& source);
  ~ScanSplicer();

  int width() const { return width_; }
  int height() const { return height_; }
  int mcuWidth() const { return mcuWidth_; }
  int mcuHeight() const { return mcuHeight_; }
  int mcuRows() const { return mcuRows_; }
  // In the order of the frame header.
  std::vector<Component>& components() { return components_; }

  // Whether the tables the scan uses hold a code for every symbol a block of 8-bit samples can
  // need, as the standard tables most cameras use do: no band can then lack a code.
  bool CodesEverything() const;

  // Decodes the scan up to and including MCU row `last`, holding the coefficients of the rows
  // `held` to `last`, so that the rows from `band` on can be coded again. False when a block
  // cannot be decoded, a restart marker is not where it belongs, or the held rows would need more
  // than `memoryLimit`: the photo is then not spliced. With `early` (when CodesEverything), the
  // start of the photo up to the band is written there as it is read rather than read again by
  // Write; damage then raises ScanDamageError, and false means only that nothing was written.
  bool ReadThrough(int heldFrom, int bandFrom, int last, std::uint64_t memoryLimit, ByteSink* early = nullptr);
  int heldFrom() const { return heldFrom_; }

  // Whether the photo's Huffman tables hold a code for every symbol the band's held blocks need.
  bool CanCode();
  // How far a step of one coefficient (natural order) of a component's block (block column and
  // row in the photo) would show, in levels of the pixels a viewer sees; infinity where it may not
  // be made.
  using StepCost = std::function<double(int component, int column, int row, int position)>;
  // Once the band's blocks are final and CanCode said yes: lets the scan after the band be copied
  // byte for byte rather than bit-shifted and decoded, by changing one coefficient of a block
  // inside the box (MCU columns left to right, rows top to bottom, exclusive) from 0 to 1 so that
  // the band's bits end at the photo's bit phase: of all such changes, the one `cost` finds least
  // visible. False, changing nothing, when no block offers such a change, or when the band ends
  // the scan or restart markers follow it (those align the rest anyway).
  bool AlignTail(int left, int right, int top, int bottom, const StepCost& cost);

  // Writes the photo: start of image, a JFIF header, the photo's own tables, frame and scan
  // header, then the scan: up to the band as the photo has it (read again from `again`, a second
  // reading of the photo from its first byte, unless ReadThrough wrote it to `sink` already), the band coded from the
  // held blocks, and the rest copied on from where ReadThrough stopped, to the end of image: byte for byte after the
  // first restart marker or when AlignTail aligned it (damage there is carried as the photo has it), else shifted and
  // decoded to find the scan's end; table and miscellaneous segments after the scan (a comment) are carried as they
  // are. Raises ScanDamageError for a photo that ends before its end-of-image marker, and
  // for damage where the rest is decoded.
  void Write(ByteSource& again, ByteSink& sink);
  // After Write: how many bytes of the photo the picture took, up to its end-of-image marker.
  std::uint64_t BytesConsumed() const { return consumed_; }

  struct Tables;
  class Stream;
  class BitWriter;

 private:
  ScanSplicer();
  // Every coefficient kept, the DC predictors followed, or only the MCU's end found.
  enum class McuReading { Keep, Track, Skip };
  void DecodeMcu(std::int64_t mcu, McuReading reading);
  void Restart(std::int64_t mcu, std::uint64_t keepFrom, bool strict, std::uint64_t* copyFrom = nullptr);
  void WriteHeader();
  void CopyRest(BitWriter& writer, std::uint64_t from);
  void FinishScan(BitWriter& writer, int marker);
  int PassSegment(BitWriter* writer, std::uint64_t from);
  template <typename Coder>
  void CodeBand(Coder& coder) const;

  int width_ = 0, height_ = 0;
  int mcuWidth_ = 8, mcuHeight_ = 8, mcusPerRow_ = 0, mcuRows_ = 0;
  int restartInterval_ = 0;
  std::vector<Component> components_;
  std::unique_ptr<Tables> tables_;
  std::vector<std::uint8_t> header_;  // the photo's segments from its first table to its scan header
  std::uint64_t scanOffset_ = 0;      // where the entropy-coded data starts in the photo
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<BitWriter> writer_;
  int heldFrom_ = 0, bandFrom_ = 0, bandLast_ = -1;
  // Where the band starts: the segment (restart interval) and the bit in it where the MCU before
  // the band ends, with the DC predictors there.
  std::int64_t bandSegment_ = 0;
  std::uint64_t bandBit_ = 0;
  std::vector<int> bandPredictors_;
  // Where the first reading is: the segment, the bit in it, the DC predictors.
  std::int64_t segment_ = 0;
  std::uint64_t bit_ = 0;
  std::vector<int> predictors_;
  std::uint64_t bandBits_ = 0;  // the band's bits, as CanCode counted them
  bool tailAligned_ = false;
  std::uint64_t consumed_ = 0;
};

}  // namespace marquelle
