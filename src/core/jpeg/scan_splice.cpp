#include "jpeg/scan_splice.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "jpeg/block_coding.h"
#include "jpeg/entropy_stream.h"
#include "jpeg/huffman_table.h"
#include "jpeg/markers.h"
#include "jpeg/segment_reader.h"
#include "jpeg/table_fit.h"
#include "platform/byte_reader.h"
#include "platform/translatable.h"

namespace marquelle {

std::string_view SpliceRefusalText(SpliceRefusal refusal) {
  switch (refusal) {
    case SpliceRefusal::UnreadableSegments:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "its segments before the picture data cannot be read");
    case SpliceRefusal::UnknownSegment:
      return QT_TRANSLATE_NOOP("SpliceRefusal",
                               "it has a segment before the picture data that the splice does not know");
    case SpliceRefusal::Progressive: return QT_TRANSLATE_NOOP("SpliceRefusal", "the photo is progressive");
    case SpliceRefusal::Arithmetic: return QT_TRANSLATE_NOOP("SpliceRefusal", "the photo is arithmetic-coded");
    case SpliceRefusal::OtherCoding:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "the photo is coded losslessly or hierarchically");
    case SpliceRefusal::SeveralScans: return QT_TRANSLATE_NOOP("SpliceRefusal", "the photo has more than one scan");
    case SpliceRefusal::NotEightBit: return QT_TRANSLATE_NOOP("SpliceRefusal", "its samples are not 8-bit");
    case SpliceRefusal::Components:
      return QT_TRANSLATE_NOOP("SpliceRefusal",
                               "its colour components or their sampling are not ones the splice takes");
    case SpliceRefusal::MissingTable:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "its scan names a Huffman table the photo does not define");
    case SpliceRefusal::TooManySymbols: return HuffmanRefusalText(HuffmanRefusal::TooManySymbols);
    case SpliceRefusal::TooManyCodesForLength: return HuffmanRefusalText(HuffmanRefusal::TooManyCodesForLength);
    case SpliceRefusal::AllOnesCode: return HuffmanRefusalText(HuffmanRefusal::AllOnesCode);
    case SpliceRefusal::DuplicateSymbol: return HuffmanRefusalText(HuffmanRefusal::DuplicateSymbol);
    case SpliceRefusal::QuantisationTables:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "a quantisation table is missing or has a step of zero");
    case SpliceRefusal::FrameDisagrees:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "its frame reads otherwise to the splice than to the decoder");
    case SpliceRefusal::RowsTooLarge:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "the stamp's rows of blocks need more memory than a photo may use");
    case SpliceRefusal::RestartsOutOfTurn:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "its restart markers are out of turn before the stamp");
    case SpliceRefusal::Damaged:
      return QT_TRANSLATE_NOOP("SpliceRefusal", "its picture data is damaged before the stamp");
    case SpliceRefusal::TablesLackCodes:
      return QT_TRANSLATE_NOOP(
          "SpliceRefusal", "its Huffman tables lack codes the stamp needs, too many to code it closely without them");
  }
  return QT_TRANSLATE_NOOP("SpliceRefusal", "the splice cannot take it");
}

namespace {

// The tables and miscellaneous segments of B.2.4 (quantisation, Huffman and arithmetic tables,
// restart interval, comment, application data): what stands before a scan, and what some writers
// also put between the last scan and the end of image, where decoders read past it.
bool IsTableOrMiscellany(int marker) {
  return marker == kMarkerQuantisationTables || marker == kMarkerHuffmanTables ||
         marker == kMarkerArithmeticConditioning || marker == kMarkerRestartInterval || marker == kMarkerComment ||
         IsApplication(marker);
}

// Why a frame of another coding process than sequential Huffman (B.2.2, Table B.1) is refused.
SpliceRefusal FrameRefusal(int marker) {
  if (marker == kMarkerStartOfFrame2) return SpliceRefusal::Progressive;
  if (marker >= 0xC9) return SpliceRefusal::Arithmetic;  // SOF9 to SOF15, the arithmetic-coded ones
  return SpliceRefusal::OtherCoding;                     // lossless, and the differential (hierarchical) ones
}

SpliceRefusal Refusal(HuffmanRefusal refusal) {
  switch (refusal) {
    case HuffmanRefusal::TooManySymbols: return SpliceRefusal::TooManySymbols;
    case HuffmanRefusal::TooManyCodesForLength: return SpliceRefusal::TooManyCodesForLength;
    case HuffmanRefusal::AllOnesCode: return SpliceRefusal::AllOnesCode;
    case HuffmanRefusal::DuplicateSymbol: return SpliceRefusal::DuplicateSymbol;
  }
  return SpliceRefusal::UnreadableSegments;
}

// Reads the current segment of `reader` on from byte `from` to its end, undecoded, copying it to
// `writer` when there is one, and moves past a restart marker, which must be RST`number` (copied
// too). Returns the marker; any other ends the scan, and is left for the caller.
int CarrySegment(EntropyReader& reader, EntropyWriter* writer, std::uint64_t from, int number) {
  for (;;) {
    reader.Ensure(from + kEntropyChunk);
    const std::uint64_t available = reader.available();
    if (writer && available > from) writer->Copy(reader.At(from), 0, (available - from) * 8);
    from = available;
    reader.Discard(from);
    if (reader.ended()) break;
  }
  const int marker = reader.marker();
  if (marker < 0) throw ScanDamageError(ScanDamage::EndOfData);
  if (!IsRestart(marker)) return marker;
  if (marker != kMarkerRestart0 + number) throw ScanDamageError(ScanDamage::MissingRestart, marker, number);
  if (writer) writer->Marker(static_cast<std::uint8_t>(marker));
  reader.NextSegment();
  return marker;
}

}  // namespace

struct ScanSplicer::Tables {
  std::array<HuffmanTable, 4> dc, ac;
  // The scan's components, in its order: the frame component and its two tables.
  struct InScan {
    int component = 0, dc = 0, ac = 0;
  };
  std::vector<InScan> scan;
};

ScanSplicer::Band ScanSplicer::Band::OfBox(int left, int top, int right, int bottom, int mcuWidth, int mcuHeight,
                                           int mcuRows) {
  if (right <= left || bottom <= top) return {};
  Band band;
  band.first = top / mcuHeight;
  band.last = std::min(mcuRows - 1, (bottom - 1) / mcuHeight + 1);
  band.left = left / mcuWidth;
  band.right = (right + mcuWidth - 1) / mcuWidth;
  band.bottom = (bottom + mcuHeight - 1) / mcuHeight;
  return band;
}

ScanSplicer::ScanSplicer() : tables_(std::make_unique<Tables>()) {}
namespace {

// The held rows' blocks of the photo before, kept for the next photo this thread splices: a batch
// of photos of one size then holds each band in memory already mapped, not in fresh pages the
// kernel must clear first (megabytes for a 24 MP photo). Only a modest band is kept.
thread_local std::vector<std::vector<short>> spareHeld;
constexpr std::size_t kMostSpareShorts = std::size_t{8} << 20;  // 16 MB

}  // namespace

ScanSplicer::~ScanSplicer() {
  std::size_t shorts = 0;
  for (const std::vector<short>& blocks : held_) shorts += blocks.capacity();
  if (shorts > 0 && shorts <= kMostSpareShorts) spareHeld = std::move(held_);
}

void ScanSplicer::Require(std::initializer_list<Step> allowed, const char* step) const {
  if (std::find(allowed.begin(), allowed.end(), step_) == allowed.end())
    throw std::logic_error(std::string("ScanSplicer: ") + step + " out of turn");
}

std::variant<std::unique_ptr<ScanSplicer>, SpliceRefusal> ScanSplicer::Open(ByteSource& source) {
  std::unique_ptr<ScanSplicer> splicer(new ScanSplicer());
  ScanSplicer& self = *splicer;
  self.reader_ = std::make_unique<EntropyReader>(source);
  SegmentReader segments(*self.reader_);
  if (!segments.ReadStartOfImage()) return SpliceRefusal::UnreadableSegments;
  try {
    for (;;) {
      const std::optional<Segment> segment = segments.Next();
      if (!segment) return SpliceRefusal::UnreadableSegments;
      const std::uint8_t marker = segment->marker;
      if (IsApplication(marker) || marker == kMarkerComment) continue;  // metadata sections travel on their own
      const ByteReader payload(segment->payload(), /*bigEndian=*/true);
      std::optional<SpliceRefusal> refusal;
      if (marker == kMarkerQuantisationTables) {
        // copied as they are
      } else if (marker == kMarkerHuffmanTables) {
        refusal = self.ReadHuffmanTables(payload);
      } else if (marker == kMarkerRestartInterval) {
        // B.2.4.4
        if (payload.size() != 2) return SpliceRefusal::UnreadableSegments;
        self.restartInterval_ = payload.Word(0);
      } else if (marker == kMarkerStartOfFrame0 || marker == kMarkerStartOfFrame1) {
        refusal = self.ReadFrame(payload);
      } else if (IsStartOfFrame(marker)) {
        refusal = FrameRefusal(marker);
      } else if (marker == kMarkerArithmeticConditioning) {
        refusal = SpliceRefusal::Arithmetic;
      } else if (marker == kMarkerStartOfScan) {
        refusal = self.ReadScanHeader(payload);
      } else {
        refusal = SpliceRefusal::UnknownSegment;  // or a marker out of place
      }
      if (refusal) return *refusal;
      self.header_.insert(self.header_.end(), {kMarkerPrefix, marker});
      self.header_.insert(self.header_.end(), segment->bytes.begin(), segment->bytes.end());
      if (marker == kMarkerStartOfScan) {
        self.scanOffset_ = self.reader_->RawPosition();
        self.at_.predictors.assign(self.components_.size(), 0);
        return splicer;
      }
    }
  } catch (const DecodingError&) {
    return SpliceRefusal::UnreadableSegments;
  }
}

// B.2.4.2: class and slot, 16 counts of codes by length, the symbols; as many tables as fit.
std::optional<SpliceRefusal> ScanSplicer::ReadHuffmanTables(const ByteReader& payload) {
  for (std::size_t at = 0; at < payload.size();) {
    const std::uint8_t which = payload.Byte(at);
    const int slot = which & 0x0F, kind = which >> 4;
    if (slot > 3 || kind > 1 || at + 17 > payload.size()) return SpliceRefusal::UnreadableSegments;
    std::array<std::uint8_t, 17> counts{};
    std::size_t total = 0;
    for (int length = 1; length <= 16; ++length) total += counts[length] = payload.Byte(at + length);
    if (total > 256) return SpliceRefusal::TooManySymbols;
    if (at + 17 + total > payload.size()) return SpliceRefusal::UnreadableSegments;
    HuffmanTable& table = (kind == 0 ? tables_->dc : tables_->ac)[slot];
    if (const std::optional<HuffmanRefusal> refusal = table.Build(counts, payload.Bytes(at + 17, total)))
      return Refusal(*refusal);
    at += 17 + total;
  }
  return std::nullopt;
}

// B.2.2: precision, height, width, components; of each its identifier, sampling factors and
// quantisation table.
std::optional<SpliceRefusal> ScanSplicer::ReadFrame(const ByteReader& payload) {
  if (!components_.empty() || payload.size() < 6) return SpliceRefusal::UnreadableSegments;
  if (payload.Byte(0) != 8) return SpliceRefusal::NotEightBit;
  height_ = payload.Word(1);
  width_ = payload.Word(3);
  const int count = payload.Byte(5);
  if (width_ == 0 || height_ == 0 || payload.size() != 6 + 3 * static_cast<std::size_t>(count))
    return SpliceRefusal::UnreadableSegments;
  if (count != 1 && count != 3) return SpliceRefusal::Components;
  int maxH = 1, maxV = 1, blocks = 0;
  for (int index = 0; index < count; ++index) {
    const std::uint8_t sampling = payload.Byte(7 + 3 * static_cast<std::uint64_t>(index));
    Component component;
    component.h = sampling >> 4;
    component.v = sampling & 0x0F;
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) return SpliceRefusal::Components;
    if (count == 1 && (component.h != 1 || component.v != 1)) return SpliceRefusal::Components;
    maxH = std::max(maxH, component.h);
    maxV = std::max(maxV, component.v);
    blocks += component.h * component.v;
    components_.push_back(component);
  }
  if (blocks > 10) return SpliceRefusal::Components;  // B.2.3: no MCU holds more
  mcuWidth_ = 8 * maxH;
  mcuHeight_ = 8 * maxV;
  mcusPerRow_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcuRows_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
  for (Component& component : components_) component.blocksPerRow = mcusPerRow_ * component.h;
  // The frame's component identifiers, for the scan header.
  for (int index = 0; index < count; ++index)
    tables_->scan.push_back({payload.Byte(6 + 3 * static_cast<std::uint64_t>(index)), 0, 0});
  return std::nullopt;
}

// B.2.3: components, of each its identifier and tables, then the spectral selection and
// successive approximation, which a sequential scan has as 0, 63, 0.
std::optional<SpliceRefusal> ScanSplicer::ReadScanHeader(const ByteReader& payload) {
  const std::size_t count = payload.size() == 0 ? 0 : payload.Byte(0);
  if (components_.empty() || payload.size() != 4 + 2 * count) return SpliceRefusal::UnreadableSegments;
  if (count != components_.size()) return SpliceRefusal::SeveralScans;
  if (payload.Byte(1 + 2 * count) != 0 || payload.Byte(2 + 2 * count) != 63 || payload.Byte(3 + 2 * count) != 0)
    return SpliceRefusal::UnreadableSegments;
  std::vector<Tables::InScan> scan;
  std::vector<bool> taken(count, false);
  for (std::size_t index = 0; index < count; ++index) {
    const int id = payload.Byte(1 + 2 * index), tables = payload.Byte(2 + 2 * index);
    const int dc = tables >> 4, ac = tables & 0x0F;
    std::size_t component = 0;
    while (component < count && tables_->scan[component].component != id) ++component;
    if (component == count || taken[component]) return SpliceRefusal::UnreadableSegments;
    if (dc > 3 || ac > 3 || !tables_->dc[dc].defined || !tables_->ac[ac].defined) return SpliceRefusal::MissingTable;
    taken[component] = true;
    scan.push_back({static_cast<int>(component), dc, ac});
  }
  tables_->scan = std::move(scan);
  return std::nullopt;
}

short* ScanSplicer::HeldBlock(int component, int column, int row) {
  Require({Step::Read, Step::Checked, Step::Aligned}, "HeldBlock");
  const Component& held = components_[static_cast<std::size_t>(component)];
  if (row < band_.held() * held.v || row >= (band_.held() + band_.heldRows()) * held.v || column < 0 ||
      column >= held.blocksPerRow) {
    throw std::logic_error("ScanSplicer: a block outside the held rows");
  }
  return Block(component, column, row);
}

// One MCU from the first reading, its blocks kept, its DC predictors followed, or only its end
// found. Leaves the bit position in at_.
void ScanSplicer::DecodeMcu(std::int64_t mcu, BlockReading reading) {
  EntropyReader& reader = *reader_;
  reader.Ensure(at_.bit / 8 + kMcuLookahead);
  BitReader bits(reader.At(at_.bit / 8), static_cast<int>(at_.bit & 7));
  const int row = static_cast<int>(mcu / mcusPerRow_), column = static_cast<int>(mcu % mcusPerRow_);
  for (const Tables::InScan& part : tables_->scan) {
    const Component& component = components_[static_cast<std::size_t>(part.component)];
    const HuffmanTable &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                       &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
    int& predictor = at_.predictors[static_cast<std::size_t>(part.component)];
    for (int y = 0; y < component.v; ++y) {
      for (int x = 0; x < component.h; ++x) {
        switch (reading) {
          case BlockReading::Keep:
            DecodeBlock<BlockReading::Keep>(bits, dc, ac, predictor,
                                            Block(part.component, column * component.h + x, row * component.v + y));
            break;
          case BlockReading::Track: DecodeBlock<BlockReading::Track>(bits, dc, ac, predictor, nullptr); break;
          case BlockReading::Skip: DecodeBlock<BlockReading::Skip>(bits, dc, ac, predictor, nullptr); break;
        }
      }
    }
  }
  at_.bit = at_.bit / 8 * 8 + bits.Position();
  if (reader.ended() && at_.bit > reader.end() * 8) {
    throw ScanDamageError(reader.marker() < 0 ? ScanDamage::EndOfData : ScanDamage::EarlyMarker);
  }
}

// Moves on past the restart marker before `mcu`, keeping the window from byte `keepFrom` on.
// With `strict`, bytes between the interval's last MCU and the marker count as damage too.
void ScanSplicer::Restart(std::int64_t mcu, std::uint64_t keepFrom, bool strict, std::uint64_t* copyFrom) {
  EntropyReader& reader = *reader_;
  reader.ReadToEnd(copyFrom ? *copyFrom / 8 : keepFrom);
  if (reader.marker() < 0) throw ScanDamageError(ScanDamage::EndOfData);
  const int number = static_cast<int>((mcu / restartInterval_ - 1) & 7);
  if (reader.marker() != kMarkerRestart0 + number)
    throw ScanDamageError(ScanDamage::MissingRestart, reader.marker(), number);
  if (at_.bit > reader.end() * 8) throw ScanDamageError(ScanDamage::EarlyMarker);
  if (strict && reader.end() * 8 - at_.bit >= 8) throw ScanDamageError(ScanDamage::UnexpectedMarker);
  if (copyFrom) {
    // The whole interval, its padding too, as the photo has it.
    writer_->Copy(reader.At(*copyFrom / 8), *copyFrom & 7, reader.end() * 8 - *copyFrom);
    writer_->Marker(static_cast<std::uint8_t>(reader.marker()));
    *copyFrom = 0;
  }
  reader.NextSegment();
  ++at_.segment;
  at_.bit = 0;
  std::fill(at_.predictors.begin(), at_.predictors.end(), 0);
}

std::optional<SpliceRefusal> ScanSplicer::ReadThrough(const Band& band, std::uint64_t memoryLimit, ByteSink* early) {
  Require({Step::Opened}, "ReadThrough");
  band_ = band;
  if (!band.empty()) {
    const auto rows = static_cast<std::uint64_t>(band.heldRows());
    std::uint64_t bytes = 0;
    for (const Component& component : components_)
      bytes += rows * static_cast<std::uint64_t>(component.v * component.blocksPerRow) * 64 * sizeof(short);
    if (bytes > memoryLimit) return SpliceRefusal::RowsTooLarge;
    held_ = std::exchange(spareHeld, {});
    held_.resize(components_.size());
    for (std::size_t index = 0; index < components_.size(); ++index) {
      const Component& component = components_[index];
      held_[index].assign(static_cast<std::size_t>(rows) * component.v * component.blocksPerRow * 64, short{0});
    }
  }
  // Written as it is read, up to the band: where it starts in the current segment.
  std::optional<std::uint64_t> copyFrom;
  if (early) {
    writer_ = std::make_unique<EntropyWriter>(*early);
    WriteHeader();
    copyFrom = 0;
  }
  const auto copy = [&] {
    writer_->Copy(reader_->At(*copyFrom / 8), *copyFrom & 7, at_.bit - *copyFrom);
    copyFrom = at_.bit;
  };
  const std::int64_t bandStart = std::int64_t{band.first} * mcusPerRow_,
                     end = std::int64_t{band.last + 1} * mcusPerRow_;
  try {
    // Restart intervals wholly before the held rows are passed undecoded: nothing in them counts
    // for the rows after them, and their markers say where they end.
    std::int64_t first = 0;
    if (restartInterval_ > 0 && !band.empty()) {
      const std::int64_t skipTo = std::int64_t{band.held()} * mcusPerRow_ / restartInterval_ * restartInterval_;
      for (; first + restartInterval_ <= skipTo; first += restartInterval_) {
        if (!IsRestart(PassSegment(0))) throw ScanDamageError(ScanDamage::EarlyMarker);
      }
    }
    for (std::int64_t mcu = first; mcu <= end; ++mcu) {
      if (mcu == bandStart) {
        bandStart_ = at_;
        if (copyFrom) {
          copy();
          copyFrom.reset();
        }
      }
      if (mcu == end) break;
      if (restartInterval_ > 0 && mcu > first && mcu % restartInterval_ == 0) {
        Restart(mcu, at_.bit / 8, !early, copyFrom ? &*copyFrom : nullptr);
      }
      const int row = static_cast<int>(mcu / mcusPerRow_);
      DecodeMcu(mcu, !band.empty() && row >= band.held() ? BlockReading::Keep : BlockReading::Track);
      if (mcu % mcusPerRow_ == mcusPerRow_ - 1) {
        if (copyFrom) copy();
        reader_->Discard(at_.bit / 8);
      }
    }
  } catch (const ScanDamageError& damage) {
    if (early) throw;
    return damage.damage() == ScanDamage::MissingRestart ? SpliceRefusal::RestartsOutOfTurn : SpliceRefusal::Damaged;
  }
  step_ = Step::Read;
  return std::nullopt;
}

bool ScanSplicer::CodesEverything() const {
  for (const Tables::InScan& part : tables_->scan) {
    const HuffmanTable &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                       &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
    // Eight-bit samples give DC differences of up to 11 bits and AC values of up to 10.
    for (int size = 0; size <= 11; ++size)
      if (dc.size[static_cast<std::size_t>(size)] == 0) return false;
    if (ac.size[0x00] == 0 || ac.size[0xF0] == 0) return false;
    for (int run = 0; run < 16; ++run) {
      for (int size = 1; size <= 10; ++size)
        if (ac.size[static_cast<std::size_t>(run << 4 | size)] == 0) return false;
    }
  }
  return true;
}

void ScanSplicer::WriteHeader() {
  writer_->Marker(kMarkerStartOfImage);
  // The JFIF header libjpeg's encoder writes: version 1.01, no density unit, aspect 1:1.
  static constexpr std::array<std::uint8_t, 16> kJfif = {0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01,
                                                         0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  writer_->Marker(kMarkerApp0);
  for (const std::uint8_t byte : kJfif) writer_->Raw(byte);
  for (const std::uint8_t byte : header_) writer_->Raw(byte);
}

template <typename Coder>
void ScanSplicer::CodeBand(Coder& coder) const {
  std::vector<int> predictors = bandStart_.predictors;
  const std::int64_t end = std::int64_t{band_.last + 1} * mcusPerRow_;
  for (std::int64_t mcu = std::int64_t{band_.first} * mcusPerRow_; mcu < end; ++mcu) {
    if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
      coder.Restart(static_cast<int>((mcu / restartInterval_ - 1) & 7));
      std::fill(predictors.begin(), predictors.end(), 0);
    }
    const int row = static_cast<int>(mcu / mcusPerRow_), column = static_cast<int>(mcu % mcusPerRow_);
    for (const Tables::InScan& part : tables_->scan) {
      const Component& component = components_[static_cast<std::size_t>(part.component)];
      const HuffmanTable &dc = tables_->dc[static_cast<std::size_t>(part.dc)],
                         &ac = tables_->ac[static_cast<std::size_t>(part.ac)];
      for (int y = 0; y < component.v; ++y) {
        for (int x = 0; x < component.h; ++x) {
          CodeBlock(coder, Block(part.component, column * component.h + x, row * component.v + y), dc, ac,
                    predictors[static_cast<std::size_t>(part.component)]);
        }
      }
    }
  }
}

bool ScanSplicer::CanCode() {
  Require({Step::Read, Step::Checked}, "CanCode");
  CodeChecker checker;
  CodeBand(checker);
  bandBitCount_ = checker.bits;
  step_ = checker.complete ? Step::Checked : Step::Read;
  return checker.complete;
}

std::optional<ScanSplicer::Fit> ScanSplicer::FitToTables(const std::vector<Steps>& steps) {
  Require({Step::Read}, "FitToTables");
  // Each component's blocks of the band in the scan's order: whether the stamp's box holds it,
  // and whether a restart marker stands before it (its DC difference is then from 0).
  struct Coded {
    short* block;
    bool inBox;
    bool restartBefore;
    bool changed;
    double squaredError;
  };
  Fit fit;
  const auto squaredError = [&](std::size_t component, const short* before, const short* after) {
    double sum = 0;
    for (int position = 0; position < 64; ++position) {
      const double change = (after[position] - before[position]) * steps.at(component)[position];
      sum += change * change;
    }
    return sum;
  };
  std::vector<std::vector<Coded>> order(components_.size());
  std::vector<bool> restartPending(components_.size(), false);
  const std::int64_t end = std::int64_t{band_.last + 1} * mcusPerRow_;
  for (std::int64_t mcu = std::int64_t{band_.first} * mcusPerRow_; mcu < end; ++mcu) {
    if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
      std::fill(restartPending.begin(), restartPending.end(), true);
    }
    const int row = static_cast<int>(mcu / mcusPerRow_), column = static_cast<int>(mcu % mcusPerRow_);
    const bool inBox = row < band_.bottom && column >= band_.left && column < band_.right;
    for (const Tables::InScan& part : tables_->scan) {
      const auto index = static_cast<std::size_t>(part.component);
      const Component& component = components_[index];
      const HuffmanTable& ac = tables_->ac[static_cast<std::size_t>(part.ac)];
      for (int y = 0; y < component.v; ++y) {
        for (int x = 0; x < component.h; ++x) {
          short* block = Block(part.component, column * component.h + x, row * component.v + y);
          bool changed = false;
          double error = 0;
          if (inBox) {
            std::array<short, 64> before;
            std::copy_n(block, 64, before.begin());
            if (!FitAcToTable(block, ac, steps.at(index), changed)) return std::nullopt;
            if (changed) error = squaredError(index, before.data(), block);
          }
          order[index].push_back({block, inBox, restartPending[index], changed, error});
          restartPending[index] = false;
        }
      }
    }
  }
  for (const Tables::InScan& part : tables_->scan) {
    const auto index = static_cast<std::size_t>(part.component);
    const HuffmanTable& dc = tables_->dc[static_cast<std::size_t>(part.dc)];
    std::vector<Coded>& blocks = order[index];
    int before = bandStart_.predictors[index];
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].restartBefore) before = 0;
      short& value = blocks[i].block[0];
      if (blocks[i].inBox) {
        // A block after it outside the box keeps its value, so its difference must fit too.
        std::optional<int> after;
        if (i + 1 < blocks.size() && !blocks[i + 1].inBox && !blocks[i + 1].restartBefore) {
          after = blocks[i + 1].block[0];
        }
        const std::optional<int> fitted = FitDcToTable(value, before, after, dc);
        if (!fitted) return std::nullopt;
        if (*fitted != value) {
          const double change = static_cast<double>(*fitted - value) * steps.at(index)[0];
          blocks[i].squaredError += change * change;
          value = static_cast<short>(*fitted);
          blocks[i].changed = true;
        }
      }
      before = value;
      fit.blocks += blocks[i].changed ? 1 : 0;
      fit.squaredError += blocks[i].squaredError;
      fit.worstBlock = std::max(fit.worstBlock, blocks[i].squaredError);
    }
  }
  return fit;
}

// The band's new bits end where the photo's old ones did, give or take whole bytes, when one
// quantised coefficient of a stamped block changes from 0 to 1 beyond the block's last non-zero
// one. The rest of the scan then follows byte for byte, with no bit shifted and nothing decoded.
// Where the step goes is for `cost` to judge: it shows as a pattern of its frequency over the
// whole block, which only the stamp's own pixels may hide.
bool ScanSplicer::AlignTail(const StepCost& cost) {
  Require({Step::Checked}, "AlignTail");
  if (restartInterval_ > 0 || band_.last >= mcuRows_ - 1) return false;
  const auto need = static_cast<int>((at_.bit - bandStart_.bit - bandBitCount_) & 7);
  if (need == 0) {
    step_ = Step::Aligned;
    return true;
  }
  short* best = nullptr;
  int bestPosition = 0;
  double bestCost = std::numeric_limits<double>::infinity();
  for (int row = band_.first; row < band_.bottom; ++row) {
    for (int column = band_.left; column < band_.right; ++column) {
      for (const Tables::InScan& part : tables_->scan) {
        const Component& component = components_[static_cast<std::size_t>(part.component)];
        const HuffmanTable& ac = tables_->ac[static_cast<std::size_t>(part.ac)];
        for (int y = 0; y < component.v; ++y) {
          for (int x = 0; x < component.h; ++x) {
            const int blockColumn = column * component.h + x, blockRow = row * component.v + y;
            short* block = Block(part.component, blockColumn, blockRow);
            int last = 63;
            while (last > 0 && block[kNatural[last]] == 0) --last;
            if (last == 63) continue;
            const int endOfBlock = ac.size[0x00];
            for (int k = 63; k > last; --k) {
              const int run = k - last - 1, symbol = (run % 16) << 4 | 1;
              if (ac.size[symbol] == 0 || (run >= 16 && ac.size[0xF0] == 0)) continue;
              const int added = run / 16 * ac.size[0xF0] + ac.size[symbol] + 1 - (k == 63 ? endOfBlock : 0);
              if ((added & 7) != need) continue;
              const double shows = cost(part.component, blockColumn, blockRow, kNatural[k]);
              if (shows < bestCost) {
                best = block;
                bestPosition = kNatural[k];
                bestCost = shows;
              }
            }
          }
        }
      }
    }
  }
  if (!best) return false;
  best[bestPosition] = 1;
  step_ = Step::Aligned;
  return true;
}

// Copies the scan on from byte `from` of the current segment as it is, restart markers
// included, to the end of image. The blocks are not decoded: only a photo cut short and restart
// markers out of turn show as damage.
void ScanSplicer::CopyRest(std::uint64_t from) {
  int marker = 0;
  while (IsRestart(marker = PassSegment(from))) from = 0;
  FinishScan(marker);
}

// From `marker`, the first after the scan: carries the segments before the end of image as they
// are, and ends the photo.
void ScanSplicer::FinishScan(int marker) {
  EntropyReader& reader = *reader_;
  EntropyWriter& writer = *writer_;
  SegmentReader segments(reader);
  const auto damage = [&segments] {
    return ScanDamageError(segments.refusal().kind == SegmentRefusal::Kind::EndOfData ? ScanDamage::EndOfData
                                                                                      : ScanDamage::UnexpectedMarker);
  };
  while (marker != kMarkerEndOfImage) {
    if (!IsTableOrMiscellany(marker)) throw ScanDamageError(ScanDamage::UnexpectedMarker);
    const std::optional<Segment> segment = segments.ReadSegment(static_cast<std::uint8_t>(marker));
    if (!segment) throw damage();
    writer.Marker(static_cast<std::uint8_t>(marker));
    for (const std::uint8_t byte : segment->bytes) writer.Raw(byte);
    const std::optional<std::uint8_t> next = segments.ReadMarker();
    if (!next) throw damage();
    marker = *next;
  }
  writer.Marker(kMarkerEndOfImage);
  writer.Flush();
  consumed_ = reader.RawPosition();
}

// CarrySegment on the first reading (to the writer, once there is one), which then stands at the
// start of the next segment.
int ScanSplicer::PassSegment(std::uint64_t from) {
  const int marker = CarrySegment(*reader_, writer_.get(), from, static_cast<int>(at_.segment & 7));
  if (!IsRestart(marker)) return marker;
  ++at_.segment;
  at_.bit = 0;
  std::fill(at_.predictors.begin(), at_.predictors.end(), 0);
  return marker;
}

void ScanSplicer::Write(ByteSource& again, ByteSink& sink) {
  if (band_.empty()) {
    Require({Step::Read, Step::Checked, Step::Aligned}, "Write");
  } else {
    Require({Step::Checked, Step::Aligned}, "Write");  // with every code the band needs
  }
  const bool tailAligned = step_ == Step::Aligned;
  step_ = Step::Written;
  // Up to the band, as the photo has it: whole intervals with their markers, then the bits of the
  // band's own interval before it.
  if (!writer_) {
    writer_ = std::make_unique<EntropyWriter>(sink);
    WriteHeader();
    EntropyWriter& writer = *writer_;
    EntropyReader before(again);
    for (std::uint64_t skipped = 0; skipped < scanOffset_; ++skipped) {
      if (before.RawByte() < 0) throw ScanDamageError(ScanDamage::EndOfData);
    }
    for (std::int64_t segment = 0; segment < bandStart_.segment; ++segment) {
      // Not the bytes read first, if the scan ends here.
      if (!IsRestart(CarrySegment(before, &writer, 0, static_cast<int>(segment & 7)))) {
        throw ScanDamageError(ScanDamage::EarlyMarker);
      }
    }
    for (std::uint64_t copied = 0; copied < bandStart_.bit;) {
      before.Ensure(copied / 8 + kEntropyChunk);
      const std::uint64_t limit = std::min<std::uint64_t>(before.available() * 8, bandStart_.bit);
      if (limit == copied) throw ScanDamageError(ScanDamage::EndOfData);  // not the bytes read first
      writer.Copy(before.At(copied / 8), copied & 7, limit - copied);
      copied = limit;
      before.Discard(copied / 8);
    }
  }

  EntropyWriter& writer = *writer_;
  CodeWriter coder{writer};
  CodeBand(coder);

  EntropyReader& reader = *reader_;
  if (tailAligned) {
    // The band's last byte is completed with the photo's own bits after it.
    writer.Copy(reader.At(at_.bit / 8), at_.bit & 7, (8 - (at_.bit & 7)) & 7);
    CopyRest((at_.bit + 7) / 8);
    return;
  }
  // Else the rest is copied shifted, decoded to find where the scan ends, up to the first restart
  // marker: from there on it is copied as it is.
  std::uint64_t copyFrom = at_.bit;
  const auto copy = [&] {
    writer.Copy(reader.At(copyFrom / 8), copyFrom & 7, at_.bit - copyFrom);
    copyFrom = at_.bit;
  };
  const std::int64_t total = std::int64_t{mcuRows_} * mcusPerRow_;
  for (std::int64_t mcu = std::int64_t{band_.last + 1} * mcusPerRow_; mcu < total; ++mcu) {
    if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
      copy();
      Restart(mcu, at_.bit / 8, false);
      writer.PadToByte();
      writer.Marker(static_cast<std::uint8_t>(kMarkerRestart0 + ((mcu / restartInterval_ - 1) & 7)));
      CopyRest(0);
      return;
    }
    DecodeMcu(mcu, BlockReading::Skip);
    if (at_.bit - copyFrom >= 8 * kEntropyChunk) {
      copy();
      reader.Discard(copyFrom / 8);
    }
  }
  copy();
  reader.ReadToEnd(at_.bit / 8);
  writer.PadToByte();
  // A restart marker may follow the last MCU; what comes after it is copied as it is.
  if (IsRestart(reader.marker())) {
    CopyRest(reader.end());
    return;
  }
  if (reader.marker() < 0) throw ScanDamageError(ScanDamage::EndOfData);
  FinishScan(reader.marker());
}

}  // namespace marquelle
