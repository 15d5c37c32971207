// What stamping a 24-megapixel photo costs next to the codec work it cannot avoid, what the
// wizard's preview of that photo costs next to the stamp, and what `marquelle-cli stamp` costs on
// a batch of 12-megapixel camera photos.
//
// "floor" decodes and re-encodes the photo band by band with nothing drawn, written the way
// StampFile writes; "stamp" is StampFile itself. "preview-decode" reads the photo for the
// preview once, as selecting it in the wizard's list does; "preview-redraw" is one redraw of
// that preview, as every change of a stamp control makes. Only ratios, measured in one run, mean
// anything: absolute times depend on the machine. The peak memory of one photo comes from a
// fresh child process, as a long-lived benchmark process keeps the high-water mark of
// everything it did before.
//
// The batch runs the real command, as a child process, over a folder of photos that carry an
// EXIF section, with one worker and with two. Its time per photo is set against the floor of one
// such photo, so that everything the command adds around the stamp shows: starting up, finding
// the photos, reading their sections and writing them back.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "jpeg/jpeg_codec.h"
#include "jpeg/libjpeg_objects.h"
#include "metadata/img_data.h"
#include "platform/byte_stream.h"
#include "platform/files.h"
#include "platform/raster.h"
#include "stamp/photo_preview.h"
#include "stamp/stamp_file.h"
#include "stamp/stamp_settings.h"
#include "support/png_builder.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using marquelle::RasterImage;
using marquelle::RasterView;
using marquelle::testing::ReadFile;
using marquelle::testing::TemporaryFolder;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
// Rows the photo is painted and encoded at a time.
constexpr int kBandRows = 16;
constexpr std::uint64_t kSeed = 20260101;
// A run takes a quarter to one second, depending on the machine; this many of each, interleaved,
// keeps the ratio within a few percent on a busy machine without passing two minutes.
constexpr int kRepetitions = 40;
constexpr double kRatioGoal = 1.15;
constexpr double kMemoryGoalMegabytes = 32;

// The side of the wizard's preview square.
constexpr int kPreviewSize = 329;

constexpr const char* kStampOnce = "--stamp-once";
constexpr const char* kFloorOnce = "--floor-once";
constexpr const char* kStampRotatedOnce = "--stamp-rotated-once";
constexpr const char* kStampLosslessOnce = "--stamp-lossless-once";
// What a stamp that keeps every block outside it aims at, against the stamp that re-encodes all:
// at the bottom right (the scan copied up to the stamp's rows) and at the top left (the scan
// copied after them).
constexpr double kLosslessBottomGoal = 0.35;
constexpr double kLosslessTopGoal = 0.15;
// For the photo as an editor writes it, its Huffman tables optimised for its own blocks.
constexpr double kOptimisedBottomGoal = 0.4;
constexpr double kOptimisedTopGoal = 0.2;
constexpr double kOptimisedMemoryGoalMegabytes = 16;

marquelle::StampSettings BenchStamp() {
  marquelle::StampSettings settings;
  settings.Text = "\u00A9 Jane Doe 2026";
  settings.Font.lfHeight = -120;
  settings.Font.Color = marquelle::MakeColour(255, 255, 255);
  settings.Pos = marquelle::StampPosition::BottomRight;
  settings.Back = 1;
  settings.BackCol = marquelle::MakeColour(0, 0, 0);
  settings.OpacBack = 50;
  settings.Bor = 1;
  settings.BorCol = marquelle::MakeColour(255, 255, 255);
  settings.OpacBor = 50;  // the default 100 would leave the border bars out
  // A copy leaves the photo as it was, so every run stamps the same picture.
  settings.Copy = true;
  settings.Append = "stamped-";
  return settings;
}

std::string FloorOutput(const std::string& photo) {
  const fs::path path(photo);
  return (path.parent_path() / ("floor-" + path.filename().string())).string();
}

void Stamp(const std::string& photo) {
  if (!marquelle::StampFile(photo, BenchStamp()).stamped()) {
    throw std::runtime_error(photo + " was not taken for a JPEG");
  }
}

// The same stamp with smooth edges: the text blended by its glyphs' coverage.
void StampSmooth(const std::string& photo) {
  marquelle::StampSettings settings = BenchStamp();
  settings.Smooth = true;
  if (!marquelle::StampFile(photo, settings).stamped()) throw std::runtime_error(photo + " was not taken for a JPEG");
}

// The same stamp, smooth, with a dark outline and a soft shadow: the masks around the text.
void StampOutlined(const std::string& photo) {
  marquelle::StampSettings settings = BenchStamp();
  settings.Smooth = true;
  settings.Outline = *marquelle::ParseOutline("000000@80");
  settings.Shadow = *marquelle::ParseShadow("000000@60:8,8,12");
  if (!marquelle::StampFile(photo, settings).stamped()) throw std::runtime_error(photo + " was not taken for a JPEG");
}

// The same stamp keeping every block outside its MCUs as the photo holds it, at `place`.
void StampLossless(const std::string& photo, marquelle::StampPosition place = marquelle::StampPosition::BottomRight) {
  marquelle::StampSettings settings = BenchStamp();
  settings.Lossless = true;
  settings.Pos = place;
  if (!marquelle::StampFile(photo, settings).stamped()) throw std::runtime_error(photo + " was not taken for a JPEG");
}

// How --lossless kept the photo's blocks, as its note says: spliced (with the stamp's blocks
// coded to the photo's tables, or not), or transcoded and why.
std::string LosslessWay(const std::string& photo,
                        marquelle::StampPosition place = marquelle::StampPosition::BottomRight) {
  marquelle::StampSettings settings = BenchStamp();
  settings.Lossless = true;
  settings.Pos = place;
  const marquelle::StampResult result = marquelle::StampFile(photo, settings);
  for (const marquelle::PhotoNote& note : result.notes) {
    if (note.kind == marquelle::NoteKind::FittedToTables || note.kind == marquelle::NoteKind::Transcoded) {
      return marquelle::NoteText(note);
    }
  }
  return "spliced";
}

// The same stamp with a logo at the left of the text, as tall as its line: a 640 x 320 PNG whose
// alpha runs from clear to opaque, read and scaled on the first run and taken from the cache
// after, as a batch of photos of one size takes it.
void StampLogo(const std::string& photo, const std::string& logo) {
  marquelle::StampSettings settings = BenchStamp();
  settings.Logo = logo;
  settings.OpacLogo = 80;
  if (!marquelle::StampFile(photo, settings).stamped()) throw std::runtime_error(photo + " was not taken for a JPEG");
}

void WriteLogo(const std::string& path) {
  marquelle::RgbaImage logo{640, 320, {}};
  for (int y = 0; y < logo.height; ++y) {
    for (int x = 0; x < logo.width; ++x) {
      logo.pixels.insert(logo.pixels.end(), {static_cast<std::uint8_t>(x * 255 / logo.width),
                                             static_cast<std::uint8_t>(y * 255 / logo.height), 200,
                                             static_cast<std::uint8_t>((x + y) * 255 / (logo.width + logo.height))});
    }
  }
  marquelle::testing::WriteFile(path, marquelle::testing::EncodePng(logo));
}

// A phone's portrait photo: the same picture stored on its side, with the EXIF orientation 6
// that has viewers turn it; the stamp is drawn on the upright picture and turned into the
// stored grid, and the photo's metadata is read and written back as the wizard does.
void StampRotated(const std::string& photo) {
  marquelle::TimgData metadata(255);
  if (!marquelle::StampPhoto(photo, BenchStamp(), metadata).stamped()) {
    throw std::runtime_error(photo + " was not taken for a JPEG");
  }
}

// StampFile's own streaming, minus the stamp: same open, same bands, same replacement file.
void DecodeEncode(const std::string& photo) {
  marquelle::FileDescriptor file(::open(photo.c_str(), O_RDWR | O_CLOEXEC));
  if (!file) throw marquelle::FileError("cannot open", photo, errno);
  marquelle::FileSource source(file.get(), photo);
  marquelle::JpegDecoder decoder(source, marquelle::kPhotoMemoryLimit);
  marquelle::ReplacementFile output(FloorOutput(photo));
  marquelle::RecodeJpeg(decoder, /*plan=*/nullptr, output);
  output.Commit();
}

// What a redraw of the wizard's preview does: the kept picture copied, turned and stamped.
void RedrawPreview(const marquelle::PhotoPreview& preview) {
  const RasterImage shown = preview.Render(BenchStamp());
  benchmark::DoNotOptimize(shown.pixels().data());
}

// ---------------------------------------------------------------------------------------------
// The photo: a landscape with a cloudy sky, a textured ground, a few shaded shapes and sensor
// noise. Smooth regions next to busy ones make the encoder spend its bits as it does on a
// camera picture; texture and noise strengths set where bits per pixel land. It is drawn a band
// at a time so the bench itself never holds a whole frame, and from hashes rather than
// <random> so every standard library draws the same picture.

std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

float Lattice(int column, int row, std::uint64_t salt) {
  const std::uint64_t key = (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(column);
  return static_cast<float>(Mix(key ^ salt) >> 40) * (1.0f / (1 << 24));
}

float Smooth(float t) { return t * t * (3 - 2 * t); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// One octave of value noise in 0..1 with a lattice every `cell` pixels, one row at a time: the
// lattice is hashed once per row and cell, then only interpolated per pixel.
class NoiseOctave {
 public:
  NoiseOctave(int width, int cell, std::uint64_t salt)
      : cell_(cell), salt_(Mix(kSeed ^ salt)), columns_(width / cell + 2), row_(width) {}

  const std::vector<float>& Row(int y) {
    const int latticeRow = y / cell_;
    const float ty = Smooth(static_cast<float>(y % cell_) / cell_);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      columns_[i] = Lerp(Lattice(i, latticeRow, salt_), Lattice(i, latticeRow + 1, salt_), ty);
    }
    for (int x = 0; x < static_cast<int>(row_.size()); ++x) {
      const int i = x / cell_;
      row_[x] = Lerp(columns_[i], columns_[i + 1], Smooth(static_cast<float>(x % cell_) / cell_));
    }
    return row_;
  }

 private:
  int cell_;
  std::uint64_t salt_;
  std::vector<float> columns_;
  std::vector<float> row_;
};

struct Colour {
  float r, g, b;
};

Colour Mixed(const Colour& a, const Colour& b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

struct Shape {
  float cx, cy, rx, ry;
  Colour colour;
  float edge;     // width of the soft rim, in pixels
  bool textured;  // takes the ground's texture (rocks, bushes) or stays smooth (the sun)
};

// The scene is laid out on a 6000x4000 picture and stretched to the size asked for; texture and
// noise keep their size in pixels, so that every size compresses alike.
constexpr float kSceneWidth = 6000;
constexpr float kSceneHeight = 4000;

const std::vector<Shape>& SceneShapes() {
  static const std::vector<Shape> shapes = {
      {4700, 620, 210, 210, {255, 244, 210}, 60, false}, {900, 2350, 520, 260, {58, 70, 40}, 6, true},
      {1650, 2550, 380, 300, {96, 90, 84}, 3, true},     {3100, 2300, 640, 180, {46, 62, 34}, 8, true},
      {4300, 3000, 700, 420, {110, 104, 96}, 3, true},   {2500, 3500, 450, 330, {70, 58, 44}, 4, true},
      {5500, 2250, 300, 120, {52, 66, 38}, 10, true},
  };
  return shapes;
}

class PhotoPainter {
 public:
  PhotoPainter(int width, int height)
      : width_(width),
        height_(height),
        horizon_(width),
        cloudsWide_(width, 700, 1),
        cloudsNear_(width, 170, 2),
        cloudsEdge_(width, 40, 3),
        soil_(width, 480, 4),
        textureWide_(width, 40, 5),
        textureFine_(width, 9, 6),
        grain_(width, 2, 7) {
    const float sx = width / kSceneWidth;
    const float sy = height / kSceneHeight;
    for (int x = 0; x < width; ++x) {
      const float u = x / sx;
      horizon_[x] = sy * (1750 + 170 * std::sin(u * 0.00125f + 1.0f) + 55 * std::sin(u * 0.0049f));
    }
    for (Shape shape : SceneShapes()) {
      shape.cx *= sx;
      shape.rx *= sx;
      shape.cy *= sy;
      shape.ry *= sy;
      shapes_.push_back(shape);
    }
  }

  void PaintRow(int y, std::uint8_t* pixels) {
    const std::vector<float>& cloudsWide = cloudsWide_.Row(y);
    const std::vector<float>& cloudsNear = cloudsNear_.Row(y);
    const std::vector<float>& cloudsEdge = cloudsEdge_.Row(y);
    const std::vector<float>& soil = soil_.Row(y);
    const std::vector<float>& textureWide = textureWide_.Row(y);
    const std::vector<float>& textureFine = textureFine_.Row(y);
    const std::vector<float>& grain = grain_.Row(y);
    for (int x = 0; x < width_; ++x) {
      const std::uint64_t noise = Mix(kSeed ^ (std::uint64_t(y) << 32 | std::uint32_t(x)));
      const float horizon = horizon_[x];
      const float skyDepth = std::clamp(y / horizon, 0.0f, 1.0f);
      Colour sky = Mixed({52, 98, 178}, {190, 208, 226}, skyDepth);
      const float cloud = 0.6f * cloudsWide[x] + 0.3f * cloudsNear[x] + 0.1f * cloudsEdge[x];
      const float cover = Smooth(std::clamp((cloud - 0.52f) * 3.2f, 0.0f, 1.0f));
      sky = Mixed(sky, {236, 236, 240}, cover * 0.9f);

      // Near ground (low in the picture) shows more fine texture than far ground.
      const float near = std::clamp((y - horizon) / (height_ - horizon), 0.0f, 1.0f);
      const float detail =
          (textureWide[x] - 0.5f) * 40 +
          ((textureFine[x] - 0.5f) * kFine + (grain[x] - 0.5f) * kGrain + Triangular(noise >> 48) * kGrit) *
              (0.6f + 0.6f * near);
      Colour ground = Mixed({84, 104, 56}, {136, 114, 80}, soil[x]);
      ground = {ground.r + detail, ground.g + detail * 0.9f, ground.b + detail * 0.7f};

      Colour colour = Mixed(sky, ground, std::clamp(y - horizon + 0.5f, 0.0f, 1.0f));
      for (const Shape& shape : shapes_) colour = OverShape(shape, x, y, colour, detail);

      const float luma = Triangular(noise) * kLumaNoise;
      pixels[x * 3 + 0] = Byte(colour.r + luma + Triangular(noise >> 16) * kChromaNoise);
      pixels[x * 3 + 1] = Byte(colour.g + luma);
      pixels[x * 3 + 2] = Byte(colour.b + luma + Triangular(noise >> 32) * kChromaNoise);
    }
  }

 private:
  // Strengths, in levels, of the ground's texture at 9 px, 2 px and 1 px, and of the sensor
  // noise everywhere: they set where the photo's bits per pixel land (about 3).
  static constexpr float kFine = 50;
  static constexpr float kGrain = 60;
  static constexpr float kGrit = 90;
  static constexpr float kLumaNoise = 4;
  static constexpr float kChromaNoise = 2;

  static Colour OverShape(const Shape& shape, int x, int y, const Colour& under, float detail) {
    const float dx = (x - shape.cx) / shape.rx;
    const float dy = (y - shape.cy) / shape.ry;
    if (std::abs(dx) > 1.5f || std::abs(dy) > 1.5f) return under;
    const float inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(shape.rx, shape.ry) / shape.edge;
    if (inside <= 0) return under;
    const float shade = 1.1f - 0.3f * (dx + dy);
    Colour colour = {shape.colour.r * shade, shape.colour.g * shade, shape.colour.b * shade};
    if (shape.textured) colour = {colour.r + detail, colour.g + detail, colour.b + detail};
    return Mixed(under, colour, Smooth(std::min(inside, 1.0f)));
  }

  // A triangular spread in -1..1 from 16 bits of a hash.
  static float Triangular(std::uint64_t bits) { return ((bits & 0xFF) + ((bits >> 8) & 0xFF) - 255.0f) / 255.0f; }

  static std::uint8_t Byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

  int width_;
  int height_;
  std::vector<float> horizon_;
  std::vector<Shape> shapes_;
  NoiseOctave cloudsWide_, cloudsNear_, cloudsEdge_;
  NoiseOctave soil_, textureWide_, textureFine_, grain_;
};

// Encodes a width x height photo at quality 90 into `sink`.
void EncodePhoto(marquelle::ByteSink& sink, int width, int height) {
  PhotoPainter painter(width, height);
  marquelle::JpegEncoder encoder(sink, width, height);
  RasterImage band(width, kBandRows, marquelle::PixelFormat::Rgb24);
  for (int top = 0; top < height; top += kBandRows) {
    RasterView rows = band.View();
    rows.top = top;
    rows.rowCount = std::min(kBandRows, height - top);
    for (int y = top; y < top + rows.rowCount; ++y) painter.PaintRow(y, rows.Row(y));
    encoder.WriteRows(rows);
  }
  encoder.Finish();
}

// Writes the 24-megapixel photo and returns its size in bytes.
std::uintmax_t WritePhoto(const std::string& path) {
  marquelle::ReplacementFile file(path);
  EncodePhoto(file, kPhotoWidth, kPhotoHeight);
  file.Commit();
  return fs::file_size(path);
}

// How the photo's coefficients are written again: the same picture to the last coefficient, coded
// otherwise.
enum class Coding {
  Optimised,    // Huffman tables made for its own blocks, as photo editors and jpegtran -optimize write
  Progressive,  // libjpeg's progression of scans
};

void WriteCodedAs(const std::string& from, const std::string& to, Coding coding) {
  const std::vector<std::uint8_t> bytes = marquelle::testing::ReadFile(from);
  marquelle::MemorySource source(bytes);
  marquelle::Decompressor photo(source, std::uint64_t{1} << 30);
  jvirt_barray_ptr* coefficients = nullptr;
  photo.Guard([&] { coefficients = jpeg_read_coefficients(&photo.info()); });
  marquelle::ReplacementFile file(to);
  {
    marquelle::Compressor out(file);
    jpeg_compress_struct& info = out.info();
    out.Guard([&] {
      jpeg_copy_critical_parameters(&photo.info(), &info);
      if (coding == Coding::Optimised) {
        info.optimize_coding = TRUE;
      } else {
        jpeg_simple_progression(&info);
      }
      jpeg_write_coefficients(&info, coefficients);
      jpeg_finish_compress(&info);
    });
  }
  file.Commit();
}

// ---------------------------------------------------------------------------------------------

// Megabytes of 2^20 bytes, as ru_maxrss counts KiB.
double Megabytes(long kibibytes) { return kibibytes / 1024.0; }

// The private memory a fork copies into its child's count, in KiB.
long AnonymousKibibytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return 0;
}

// Peak resident memory (KiB) of this program run again to do `mode` once on `photo`.
//
// fork + exec, not posix_spawn: glibc's posix_spawn lends the child this process's memory until
// the exec, and the kernel then carries this process's lifetime peak into the child's maxrss.
// After a fork the child's count starts from the private memory this process holds at that
// moment, under a megabyte here; the check below makes sure it stays under the figure.
long ChildPeakKibibytes(const char* mode, const std::string& photo) {
  std::vector<std::string> arguments = {"marquelle-bench", mode, photo};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const long heldHere = AnonymousKibibytes();

  std::fflush(nullptr);  // or the child's copy of unwritten output could be written twice
  const pid_t child = ::fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string("the child run with ") + mode + " failed");
  }
  if (usage.ru_maxrss <= heldHere) {
    std::fprintf(stderr, "warning: %s peak %.1f MB is no more than the bench's own %.1f MB\n", mode,
                 Megabytes(usage.ru_maxrss), Megabytes(heldHere));
  }
  return usage.ru_maxrss;
}

int RunOnce(const std::string& mode, const std::string& photo) {
  try {
    if (mode == kStampOnce) {
      Stamp(photo);
    } else if (mode == kStampRotatedOnce) {
      StampRotated(photo);
    } else if (mode == kStampLosslessOnce) {
      StampLossless(photo);
    } else {
      DecodeEncode(photo);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "marquelle-bench %s: %s\n", mode.c_str(), error.what());
    return 1;
  }
}

// The console report, keeping the median real time (ms) of each benchmark.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) failed_ = true;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // NaN when the benchmark was filtered out or failed.
  double Median(const std::string& name) const {
    const auto found = medians_.find(name);
    return found == medians_.end() ? NAN : found->second;
  }
  bool failed() const { return failed_; }

 private:
  std::map<std::string, double> medians_;
  bool failed_ = false;
};

template <typename Work>
void Register(const char* name, Work work) {
  benchmark::RegisterBenchmark(name,
                               [work](benchmark::State& state) {
                                 for (auto _ : state) {
                                   try {
                                     work();
                                   } catch (const std::exception& error) {
                                     state.SkipWithError(error.what());
                                     break;
                                   }
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

// ---------------------------------------------------------------------------------------------
// The batch.

constexpr int kBatchWidth = 4240;
constexpr int kBatchHeight = 2832;
constexpr int kBatchPhotos = 20;
// A one-worker run takes a few seconds, and a virtual machine has slow spells of about as long
// that move a run by up to a fifth, on either core. Both ratios are therefore taken within a
// round, whose one-worker run sits between the floor and the two-worker run (in turns before and
// after it), and their median over nine rounds is the figure; the batch takes about a minute.
constexpr int kBatchRounds = 9;
constexpr double kBatchRatioGoal = 1.15;
constexpr double kSpeedupGoal = 1.8;
constexpr const char* kCliPath = MARQUELLE_CLI_PATH;

std::vector<std::string> CliArguments(const std::string& folder, int jobs) {
  return {"marquelle-cli", "stamp",     "-t",     "\u00A9 Jane Doe 2026", "-s",  "60", "-c", "ffffff",
          "--box",         "000000@50", "--jobs", std::to_string(jobs),   folder};
}

// An APP1 EXIF section as a camera writes one, marker included: "Exif\0\0", then a big-endian
// TIFF header and IFD0 with Make, Model and DateTime besides the tags an EXIF JPEG must have
// (exiftool -validate finds nothing to say about it), and the orientation when one is given.
std::vector<std::uint8_t> ExifSection(int orientation = 0) {
  using namespace marquelle::testing;
  TiffBuilder tiff(ByteOrder::Motorola);
  std::vector<Field> fields = {Ascii(0x010F, "Marquelle"), Ascii(0x0110, "Bench Camera 12")};
  if (orientation != 0) fields.push_back(Short(0x0112, {std::uint64_t(orientation)}));
  for (Field field : {Rational(0x011A, {{72, 1}}), Rational(0x011B, {{72, 1}}), Short(0x0128, {2}),
                      Ascii(0x0132, "2026:01:01 12:00:00"), Short(0x0213, {1})}) {
    fields.push_back(field);  // in tag order, as TIFF wants
  }
  tiff.Directory(fields);
  return tiff.ExifSection();
}

// Writes the batch's photo with `exif` right after its start of image, where a camera puts it
// (the encoder's JFIF section follows), and returns the file's bytes.
std::vector<std::uint8_t> WritePhotoWithExif(const std::string& path, const std::vector<std::uint8_t>& exif, int width,
                                             int height) {
  marquelle::MemorySink encoded;
  EncodePhoto(encoded, width, height);
  const std::span<const std::uint8_t> picture(encoded.bytes());
  std::vector<std::uint8_t> bytes(picture.size() + exif.size());
  const auto afterStart = std::copy_n(picture.begin(), 2, bytes.begin());
  std::copy(picture.begin() + 2, picture.end(), std::copy(exif.begin(), exif.end(), afterStart));
  marquelle::ReplacementFile file(path);
  file.Write(bytes);
  file.Commit();
  return bytes;
}

// Puts a fresh copy of `original` at every path, synced, so that writing the copies out does not
// fall into the timed run that follows.
void CopyOriginals(const std::string& original, const std::vector<std::string>& copies) {
  for (const std::string& copy : copies) {
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    marquelle::FileDescriptor file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file || ::fsync(file.get()) != 0) throw marquelle::FileError("cannot sync", copy, errno);
  }
}

// Runs marquelle-cli and waits for it. What it says goes to `log`, shown only when it fails, so
// that a line per photo neither clutters the figures nor costs terminal time.
void RunCli(const std::vector<std::string>& arguments, const std::string& log) {
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, kCliPath, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), std::string("cannot run ") + kCliPath);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::vector<std::uint8_t> said = ReadFile(log);
    const std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                              : "died of signal " + std::to_string(WTERMSIG(status));
    throw std::runtime_error("marquelle-cli " + how + ":\n" + std::string(said.begin(), said.end()));
  }
}

// The command keeps a photo's metadata: a stamped copy must start with the original's EXIF
// section byte for byte, right after its start of image, and must have been rewritten.
void CheckStamped(const std::string& copy, const std::vector<std::uint8_t>& original,
                  const std::vector<std::uint8_t>& exif) {
  const std::vector<std::uint8_t> bytes = ReadFile(copy);
  if (bytes.size() < 2 + exif.size() || bytes[0] != 0xFF || bytes[1] != 0xD8 ||
      !std::equal(exif.begin(), exif.end(), bytes.begin() + 2)) {
    throw std::runtime_error(copy + ": the EXIF section did not come through the stamp byte for " +
                             "byte right after the start of image");
  }
  if (bytes == original) {
    throw std::runtime_error(copy + " was not stamped: it is still the original");
  }
  marquelle::MemorySource source(bytes);
  const marquelle::JpegDecoder decoder(source, marquelle::kPhotoMemoryLimit);
  if (decoder.header().width != kBatchWidth || decoder.header().height != kBatchHeight) {
    throw std::runtime_error(copy + ": the stamped picture is " + std::to_string(decoder.header().width) + "x" +
                             std::to_string(decoder.header().height));
  }
}

template <typename Work>
double Milliseconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Batch(const TemporaryFolder& folder) {
  if (!fs::exists(kCliPath)) {
    throw std::runtime_error(std::string("marquelle-cli is not at ") + kCliPath + ": build its target first");
  }
  const std::string originals = folder / "originals";
  const std::string batch = folder / "batch";
  fs::create_directory(originals);
  fs::create_directory(batch);
  const std::string original = originals + "/photo.jpg";
  const std::string log = folder / "marquelle-cli.log";
  const std::vector<std::uint8_t> exif = ExifSection();
  const std::vector<std::uint8_t> photo = WritePhotoWithExif(original, exif, kBatchWidth, kBatchHeight);
  std::vector<std::string> copies;
  for (int i = 1; i <= kBatchPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i);
    copies.push_back(batch + name);
  }

  // Untimed first runs, which also warm the caches and create the floor's output.
  CopyOriginals(original, copies);
  RunCli(CliArguments(batch, 2), log);
  for (const std::string& copy : copies) CheckStamped(copy, photo, exif);
  DecodeEncode(original);

  std::vector<double> oneWorker, twoWorkers, floor, overFloor, speedup;
  const auto runCli = [&](int jobs) {
    CopyOriginals(original, copies);
    (jobs == 1 ? oneWorker : twoWorkers).push_back(Milliseconds([&] { RunCli(CliArguments(batch, jobs), log); }));
  };
  // As many photos back to back as the command takes, so that the floor averages over a batch
  // as the command's figure does.
  const auto runFloor = [&] {
    floor.push_back(Milliseconds([&] {
      for (int i = 0; i < kBatchPhotos; ++i) DecodeEncode(original);
    }));
  };
  for (int round = 0; round < kBatchRounds; ++round) {
    if (round % 2 == 0) {
      runFloor();
      runCli(1);
      runCli(2);
    } else {
      runCli(2);
      runCli(1);
      runFloor();
    }
    overFloor.push_back(oneWorker.back() / floor.back());
    speedup.push_back(oneWorker.back() / twoWorkers.back());
  }

  // The ratios are not those of the medians printed beside them, which come from other rounds.
  const double one = Median(oneWorker);
  const double two = Median(twoWorkers);
  std::printf(
      "\nbatch: %d photos of %dx%d (%.0f MP), %.1f bits/pixel, with EXIF; %d rounds: "
      "medians of the times, and of each round's own ratios\n",
      kBatchPhotos, kBatchWidth, kBatchHeight, kBatchWidth * double(kBatchHeight) / 1e6,
      photo.size() * 8.0 / (double(kBatchWidth) * kBatchHeight), kBatchRounds);
  std::printf(
      "--jobs 1: %.1f photos/s (%.0f ms a photo, the floor %.0f ms), %.2f x the floor "
      "(goal <= %.2f)\n",
      kBatchPhotos * 1000.0 / one, one / kBatchPhotos, Median(floor) / kBatchPhotos, Median(overFloor),
      kBatchRatioGoal);
  std::printf("--jobs 2: %.1f photos/s, %.2f x --jobs 1 (goal >= %.1f)\n", kBatchPhotos * 1000.0 / two, Median(speedup),
              kSpeedupGoal);
}

int Bench(int argc, char** argv) {
  // Interleaved, so that a slow spell of the machine falls on both cases alike; a later
  // --benchmark_enable_random_interleaving=false on the command line still wins. Flags are read
  // before the photo exists, as --help exits on the spot.
  std::vector<char*> arguments = {argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.push_back(interleave.data());
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

  TemporaryFolder folder;
  const std::string photo = folder / "photo.jpg";
  const double bitsPerPixel = WritePhoto(photo) * 8.0 / (double(kPhotoWidth) * kPhotoHeight);
  const std::string rotated = folder / "rotated.jpg";
  WritePhotoWithExif(rotated, ExifSection(6), kPhotoWidth, kPhotoHeight);
  const std::string optimised = folder / "optimised.jpg", progressive = folder / "progressive.jpg";
  WriteCodedAs(photo, optimised, Coding::Optimised);
  WriteCodedAs(photo, progressive, Coding::Progressive);

  // Before this process stamps anything itself, so that its own memory stays out of the figures.
  const long stampPeak = ChildPeakKibibytes(kStampOnce, photo);
  const long floorPeak = ChildPeakKibibytes(kFloorOnce, photo);
  const long rotatedPeak = ChildPeakKibibytes(kStampRotatedOnce, rotated);
  const long losslessPeak = ChildPeakKibibytes(kStampLosslessOnce, photo);
  const long optimisedPeak = ChildPeakKibibytes(kStampLosslessOnce, optimised);
  const long progressivePeak = ChildPeakKibibytes(kStampLosslessOnce, progressive);

  // Untimed first runs: fontconfig's first font match, and outputs that already exist, as every
  // timed run then replaces them.
  Stamp(photo);
  DecodeEncode(photo);
  StampRotated(rotated);
  StampSmooth(photo);
  StampOutlined(photo);
  const std::string logo = folder / "logo.png";
  WriteLogo(logo);
  StampLogo(photo, logo);
  StampLossless(photo);
  const std::string losslessOutput = marquelle::OutputPath(photo, BenchStamp());
  const double losslessGrowth =
      (double(fs::file_size(losslessOutput)) / double(fs::file_size(photo)) - 1) * 100;  // per cent

  Stamp(optimised);
  Stamp(progressive);
  const std::string optimisedWay = LosslessWay(optimised),
                    optimisedTopWay = LosslessWay(optimised, marquelle::StampPosition::TopLeft);
  const std::string progressiveWay = LosslessWay(progressive);

  const auto preview = std::make_shared<const marquelle::PhotoPreview>(photo, kPreviewSize);
  RedrawPreview(*preview);

  Register("stamp", [photo] { Stamp(photo); });
  Register("floor", [photo] { DecodeEncode(photo); });
  Register("stamp_rotated", [rotated] { StampRotated(rotated); });
  Register("stamp_smooth", [photo] { StampSmooth(photo); });
  Register("stamp_outline_shadow", [photo] { StampOutlined(photo); });
  Register("stamp_logo", [photo, logo] { StampLogo(photo, logo); });
  Register("stamp_lossless_br", [photo] { StampLossless(photo); });
  Register("stamp_lossless_tl", [photo] { StampLossless(photo, marquelle::StampPosition::TopLeft); });
  Register("stamp_optimised", [optimised] { Stamp(optimised); });
  Register("stamp_lossless_optimised_br", [optimised] { StampLossless(optimised); });
  Register("stamp_lossless_optimised_tl", [optimised] { StampLossless(optimised, marquelle::StampPosition::TopLeft); });
  Register("stamp_progressive", [progressive] { Stamp(progressive); });
  Register("stamp_lossless_progressive_br", [progressive] { StampLossless(progressive); });
  Register("preview-decode", [photo] {
    const marquelle::PhotoPreview fresh(photo, kPreviewSize);
    benchmark::DoNotOptimize(&fresh);
  });
  Register("preview-redraw", [preview] { RedrawPreview(*preview); });
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double stamp = reporter.Median("stamp");
  const double floor = reporter.Median("floor");
  const double stampRotated = reporter.Median("stamp_rotated");
  const double stampSmooth = reporter.Median("stamp_smooth");
  const double stampOutlined = reporter.Median("stamp_outline_shadow");
  const double stampLogo = reporter.Median("stamp_logo");
  const double losslessBottom = reporter.Median("stamp_lossless_br");
  const double losslessTop = reporter.Median("stamp_lossless_tl");
  const double stampOptimised = reporter.Median("stamp_optimised");
  const double optimisedBottom = reporter.Median("stamp_lossless_optimised_br");
  const double optimisedTop = reporter.Median("stamp_lossless_optimised_tl");
  const double stampProgressive = reporter.Median("stamp_progressive");
  const double progressiveBottom = reporter.Median("stamp_lossless_progressive_br");
  const double decode = reporter.Median("preview-decode");
  const double redraw = reporter.Median("preview-redraw");
  std::printf("\nphoto: %dx%d, %.1f bits/pixel\n", kPhotoWidth, kPhotoHeight, bitsPerPixel);
  std::printf("stamp: %.0f ms   floor: %.0f ms   stamp/floor: %.2f (goal <= %.2f)\n", stamp, floor, stamp / floor,
              kRatioGoal);
  std::printf("preview of the photo: first decode %.0f ms (%.2f x the stamp), redraw %.2f ms (%.4f x the stamp)\n",
              decode, decode / stamp, redraw, redraw / stamp);
  std::printf("peak memory: stamp %.1f MB, floor %.1f MB (goal <= %.0f MB)\n", Megabytes(stampPeak),
              Megabytes(floorPeak), kMemoryGoalMegabytes);
  std::printf(
      "orientation 6, stamped upright with its metadata: %.0f ms, %.2f x the floor (goal <= %.2f), peak %.1f MB "
      "(goal <= %.0f MB)\n",
      stampRotated, stampRotated / floor, kRatioGoal, Megabytes(rotatedPeak), kMemoryGoalMegabytes);
  std::printf("smooth edges: %.0f ms, %.2f x the floor (goal <= %.2f)\n", stampSmooth, stampSmooth / floor, kRatioGoal);
  std::printf("smooth with outline and shadow: %.0f ms, %.2f x the floor (goal <= %.2f)\n", stampOutlined,
              stampOutlined / floor, kRatioGoal);
  std::printf("a logo beside the text: %.0f ms, %.2f x the floor (goal <= %.2f), %.2f x the stamp without it\n",
              stampLogo, stampLogo / floor, kRatioGoal, stampLogo / stamp);
  std::printf(
      "the rest of the photo untouched (--lossless): bottom right %.0f ms, %.2f x the stamp (goal <= %.2f); top left "
      "%.0f ms, %.2f x the stamp (goal <= %.2f); peak %.1f MB (goal <= %.0f MB); output %+.2f %% of the photo's size "
      "(goal within 1 %%)\n",
      losslessBottom, losslessBottom / stamp, kLosslessBottomGoal, losslessTop, losslessTop / stamp, kLosslessTopGoal,
      Megabytes(losslessPeak), kMemoryGoalMegabytes, losslessGrowth);
  std::printf(
      "the same picture with Huffman tables optimised for it, as an editor writes it: stamp %.0f ms; --lossless "
      "bottom right %.0f ms, %.2f x its stamp (goal <= %.2f), top left %.0f ms, %.2f x (goal <= %.2f); peak %.1f MB "
      "(goal <= %.0f MB)\n  bottom right: %s\n  top left: %s\n",
      stampOptimised, optimisedBottom, optimisedBottom / stampOptimised, kOptimisedBottomGoal, optimisedTop,
      optimisedTop / stampOptimised, kOptimisedTopGoal, Megabytes(optimisedPeak), kOptimisedMemoryGoalMegabytes,
      optimisedWay.c_str(), optimisedTopWay.c_str());
  std::printf(
      "the same picture progressive: stamp %.0f ms; --lossless bottom right %.0f ms, %.2f x its stamp; peak %.1f "
      "MB\n  %s\n",
      stampProgressive, progressiveBottom, progressiveBottom / stampProgressive, Megabytes(progressivePeak),
      progressiveWay.c_str());
  std::fflush(stdout);  // the figures above stand even when the batch fails

  Batch(folder);
  return reporter.failed() ? 1 : 0;
}

}  // namespace

// `--write-photo PATH WIDTH HEIGHT`: one photo of the batch kind (with an EXIF section) of any
// size, for bench/load.sh.
int WriteLoadPhoto(const std::string& path, int width, int height) {
  WritePhotoWithExif(path, ExifSection(), width, height);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--write-photo") == 0) {
    return WriteLoadPhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  const bool once =
      argc == 3 && (std::strcmp(argv[1], kStampOnce) == 0 || std::strcmp(argv[1], kFloorOnce) == 0 ||
                    std::strcmp(argv[1], kStampRotatedOnce) == 0 || std::strcmp(argv[1], kStampLosslessOnce) == 0);
  if (once) {
    return RunOnce(argv[1], argv[2]);
  }
  try {
    return Bench(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "marquelle-bench: %s\n", error.what());
    return 1;
  }
}
