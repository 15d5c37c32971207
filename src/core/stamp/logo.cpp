/*
 * Reads a PNG or JPEG logo and serves it at the sizes asked for, as premultiplied pixels. LoadLogo
 * opens and checks the file, then has ReadLogo decode it unless the picture kept for that path
 * still matches the file. The Logo it returns is shared, and Logo::Scaled resamples its picture on
 * demand. Two locks guard the shared state: one for all of LoadLogo's cache, and one in each Logo
 * for its own scaled sizes.
 */
#include "stamp/logo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "jpeg/jpeg_codec.h"
#include "jpeg/markers.h"
#include "platform/byte_stream.h"
#include "platform/files.h"

namespace marquelle {

PremultipliedImage Premultiply(const RgbaImage& image) {
  PremultipliedImage result{image.width, image.height, image.pixels};
  for (std::size_t i = 0; i < result.pixels.size(); i += 4) {
    const int alpha = result.pixels[i + 3];
    for (int channel = 0; channel < 3; ++channel) {
      // Adding 127 before the division rounds to the nearest: 200 at alpha 128 gives 25727 / 255 =
      // 100. Alpha 255 leaves a colour unchanged and alpha 0 makes it 0.
      result.pixels[i + channel] = static_cast<std::uint8_t>((result.pixels[i + channel] * alpha + 127) / 255);
    }
  }
  return result;
}

namespace {

// The source pixels one output pixel along a side takes, and their weights (summing to 1).
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

// Halving 4 pixels to 2 gives scale 2 and radius 2. The first output pixel is centred at 0.5 and
// takes pixels 0, 1 and 2 with weights 0.75, 0.75 and 0.25, which are then divided by their sum,
// 1.75.
std::vector<Taps> TriangleTaps(int from, int to) {
  const double scale = static_cast<double>(from) / to;
  // Enlarging makes the scale less than 1; the radius stays at 1 so that an output pixel still
  // blends the source pixels on both sides of it.
  const double radius = std::max(1.0, scale);
  std::vector<Taps> all(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;  // in source pixels, whose centres are whole
    const int first = std::max(0, static_cast<int>(std::ceil(centre - radius)));
    const int last = std::min(from - 1, static_cast<int>(std::floor(centre + radius)));
    Taps& taps = all[static_cast<std::size_t>(i)];
    taps.first = first;
    double sum = 0;
    std::vector<double> weights;
    for (int j = first; j <= last; ++j) {
      const double weight = std::max(0.0, 1.0 - std::abs(j - centre) / radius);
      weights.push_back(weight);
      sum += weight;
    }
    if (sum <= 0) {  // the centre exactly between pixels at the edge: take the nearest
      taps.first = std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1);
      taps.weights = {1.0F};
      continue;
    }
    // Taps cut off at the picture's edge leave a smaller sum, and dividing by it keeps the edges
    // from fading. Going from 2 pixels to 4, the first centre is -0.25, so only pixel 0 remains,
    // and its 0.75 becomes 1.
    for (const double weight : weights) taps.weights.push_back(static_cast<float>(weight / sum));
  }
  return all;
}

// The clamp comes before the cast, which would otherwise wrap 256 round to 0.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

// Two passes, across and then down, so the work per output pixel grows with the sum of the two tap
// counts and not with their product. Values stay floats between the passes, so rounding happens
// once, at the end.
PremultipliedImage ResamplePremultiplied(const PremultipliedImage& image, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == image.width && height == image.height) return image;
  const std::vector<Taps> across = TriangleTaps(image.width, width);
  const std::vector<Taps> down = TriangleTaps(image.height, height);

  // Across first, into floats: every source row at the new width.
  std::vector<float> wide(static_cast<std::size_t>(width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    float* out = wide.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      const Taps& taps = across[static_cast<std::size_t>(x)];
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const std::uint8_t* pixel = row + (taps.first + static_cast<int>(k)) * 4;
        // This adds to what is there, relying on the vector having started at zero.
        for (int channel = 0; channel < 4; ++channel) out[channel] += taps.weights[k] * pixel[channel];
      }
    }
  }

  PremultipliedImage result{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  std::vector<float> sums(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    // One row of sums serves every output row, so it must be cleared before each.
    std::fill(sums.begin(), sums.end(), 0.0F);
    const Taps& taps = down[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const float* row = wide.data() + static_cast<std::size_t>(taps.first + static_cast<int>(k)) * width * 4;
      for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += taps.weights[k] * row[i];
    }
    std::uint8_t* out = result.Row(y);
    for (int x = 0; x < width; ++x) {
      // Alpha is settled before the colours because it is their upper limit.
      const std::uint8_t alpha = ToByte(sums[x * 4 + 3]);
      out[x * 4 + 3] = alpha;
      // Rounding may lift a colour a step above its alpha; a premultiplied colour never is.
      for (int channel = 0; channel < 3; ++channel)
        out[x * 4 + channel] = std::min(alpha, ToByte(sums[x * 4 + channel]));
    }
  }
  return result;
}

bool LogoKeepsItsOwnHeight(const StampSettings& settings) { return settings.Text.empty() && !settings.FillFields; }

LogoError::LogoError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot read the logo " + path + ": " + reason) {}

PixelSize Logo::SizeAtHeight(int height) const {
  height = std::max(1, height);
  // Adding half the divisor rounds to the nearest: a 100 x 40 logo at height 15 is 37.5 wide, and
  // (3000 + 40) / 80 gives 38. The 64-bit product cannot overflow as an int could. The picture's
  // height is the divisor, so it must not be 0. A width cut to kLargestPictureSide no longer keeps
  // the aspect ratio.
  const std::int64_t width = (std::int64_t{picture_.width} * height * 2 + picture_.height) / (2 * picture_.height);
  return {static_cast<int>(std::clamp<std::int64_t>(width, 1, kLargestPictureSide)), height};
}

std::shared_ptr<const PremultipliedImage> Logo::Scaled(PixelSize size) const {
  const std::lock_guard lock(mutex_);
  auto kept = std::find_if(scaled_.begin(), scaled_.end(), [&](const auto& entry) { return entry.first == size; });
  if (kept == scaled_.end()) {
    // Made under the lock: photos of one size wait for the first to scale it rather than each
    // scaling it again.
    scaled_.emplace_back(
        size, std::make_shared<const PremultipliedImage>(ResamplePremultiplied(picture_, size.width, size.height)));
    // Appending may have moved the vector's storage, so the iterator is taken afresh.
    kept = scaled_.end() - 1;
  }
  // Brings the entry to the front and moves those before it back one place, so the last is the one
  // unused longest. With A, B, C kept, asking for D leaves D, A, B. A caller still holding C keeps
  // its pixels through the shared pointer.
  std::rotate(scaled_.begin(), kept, kept + 1);
  if (scaled_.size() > kScaledSizesKept) scaled_.pop_back();
  return scaled_.front().second;
}

namespace {

// The largest logo file read: far above any logo, far below what would strain memory.
constexpr std::uint64_t kLargestLogoFile = std::uint64_t{256} << 20;

RgbaImage OpaqueRgba(const RasterImage& picture) {
  RgbaImage image{picture.width(), picture.height(),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(picture.width()) * picture.height() * 4)};
  const int bytes = BytesPerPixel(picture.format());
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* in = picture.Row(y);
    std::uint8_t* out = image.Row(y);
    for (int x = 0; x < picture.width(); ++x, in += bytes, out += 4) {
      out[0] = in[0];
      // A picture without three bytes a pixel gives its first byte to all three colours, which
      // makes it grey.
      out[1] = in[bytes == 3 ? 1 : 0];
      out[2] = in[bytes == 3 ? 2 : 0];
      out[3] = 255;
    }
  }
  return image;
}

std::shared_ptr<const Logo> ReadLogo(const std::string& path, int descriptor, std::uint64_t size) {
  // Refused before any byte is read, so an oversized file never takes up memory.
  if (size > kLargestLogoFile) throw LogoError(path, "the file is larger than a logo may be");
  FileSource source(descriptor, path);
  const std::vector<std::uint8_t> bytes = ReadBytes(source, size);
  try {
    if (LooksLikePng(bytes)) return std::make_shared<const Logo>(Premultiply(DecodePng(bytes, kLargestLogoPixels)));
    // The length is tested first, since a file may hold fewer than two bytes.
    if (bytes.size() >= 2 && bytes[0] == kMarkerPrefix && bytes[1] == kMarkerStartOfImage) {
      MemorySource jpeg(bytes);
      JpegDecoder decoder(jpeg, kLargestLogoPixels * 8);
      const JpegHeader& header = decoder.header();
      // Checked from the header, before ReadPicture decodes the whole picture. The sides are
      // widened first so that their product cannot overflow.
      if (std::uint64_t{static_cast<std::uint32_t>(header.width)} * static_cast<std::uint32_t>(header.height) >
          kLargestLogoPixels) {
        throw LogoError(path, "its picture is larger than a logo may be");
      }
      return std::make_shared<const Logo>(Premultiply(OpaqueRgba(decoder.ReadPicture())));
    }
  } catch (const LogoError&) {
    // Passed on as it is; the handler below would put a second "cannot read the logo" in front of
    // its message.
    throw;
  } catch (const std::exception& error) {
    throw LogoError(path, error.what());
  }
  throw LogoError(path, "it is neither a PNG nor a JPEG");
}

}  // namespace

std::shared_ptr<const Logo> LoadLogo(const std::string& path) {
  struct Cached {
    FileIdentity identity;
    std::shared_ptr<const Logo> logo;
  };
  static std::mutex mutex;
  static std::map<std::string, Cached> cache;

  // Not blocking: a named pipe given as the logo is refused below rather than waited on.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) throw LogoError(path, std::strerror(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw LogoError(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw LogoError(path, "it is not a file");
  // Taken from the open descriptor, the same one the bytes are read from, so a file put in its
  // place under that path meanwhile cannot be mistaken for it.
  const FileIdentity identity = IdentityOf(file.get(), path);

  // Held while decoding too, so threads asking for a new logo together decode it once. Calls for
  // other paths wait as well.
  const std::lock_guard lock(mutex);
  Cached& cached = cache[path];
  if (!cached.logo || cached.identity.device != identity.device || cached.identity.inode != identity.inode ||
      cached.identity.size != identity.size || cached.identity.modifiedNanoseconds != identity.modifiedNanoseconds) {
    // Dropped before reading: if ReadLogo throws, the entry stays empty and the next call tries
    // again instead of returning the old picture. Callers that hold the old logo keep it.
    cached.logo.reset();
    cached.logo = ReadLogo(path, file.get(), static_cast<std::uint64_t>(identity.size));
    cached.identity = identity;
  }
  return cached.logo;
}

}  // namespace marquelle
