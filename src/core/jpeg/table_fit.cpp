#include "jpeg/table_fit.h"

#include <algorithm>
#include <tuple>

#include "jpeg/block_coding.h"

namespace marquelle {

namespace {

constexpr int kZeroRun = 0xF0, kEndOfBlock = 0x00;

bool HasCode(const HuffmanTable& table, int symbol) {
  return symbol >= 0 && symbol <= 255 && table.size[static_cast<std::size_t>(symbol)] != 0;
}

}  // namespace

bool FitAcToTable(short* block, const HuffmanTable& ac, const std::array<int, 64>& steps, bool& changed) {
  const bool zeroRuns = HasCode(ac, kZeroRun);
  // Whether a coefficient of `size` after `run` zeros has its codes: a run of sixteen or more
  // goes out as ZRL codes before the coefficient's own.
  const auto codes = [&](int run, int size) { return (run <= 15 || zeroRuns) && HasCode(ac, (run & 15) << 4 | size); };
  const auto squared = [](double value) { return value * value; };
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    short& value = block[kNatural[k]];
    if (value == 0) {
      ++run;
      continue;
    }
    const int size = Category(value);
    if (codes(run, size)) {
      run = 0;
      continue;
    }
    // The change of least energy that leaves the coefficient codable: its magnitude moved into
    // another size that has a code; or a zero of the run before it made a 1, so that shorter
    // runs carry it; or, when neither can, the coefficient dropped.
    const int magnitude = value < 0 ? -value : value;
    const double step = steps[kNatural[k]];
    const auto nearestIn = [&](int inSize) { return std::clamp(magnitude, 1 << (inSize - 1), (1 << inSize) - 1); };
    double best = squared(magnitude * step);
    int bestSize = 0, bestSplit = -1;
    for (int inSize = 1; inSize <= 15; ++inSize) {
      if (!codes(run, inSize)) continue;
      const double error = squared((magnitude - nearestIn(inSize)) * step);
      if (error < best) std::tie(best, bestSize, bestSplit) = std::tuple(error, inSize, -1);
    }
    for (int split = k - run; split < k; ++split) {
      if (!codes(split - (k - run), 1)) continue;
      const double made = squared(steps[kNatural[split]]);
      for (int inSize = 1; inSize <= 15; ++inSize) {
        if (!codes(k - 1 - split, inSize)) continue;
        const double error = made + squared((magnitude - nearestIn(inSize)) * step);
        if (error < best) std::tie(best, bestSize, bestSplit) = std::tuple(error, inSize, split);
      }
    }
    changed = true;
    if (bestSize == 0) {
      value = 0;
      ++run;
      continue;
    }
    if (bestSplit >= 0) block[kNatural[bestSplit]] = 1;
    const auto fitted = static_cast<short>(nearestIn(bestSize));
    value = value < 0 ? static_cast<short>(-fitted) : fitted;
    run = 0;
  }
  return run == 0 || HasCode(ac, kEndOfBlock);
}

std::optional<int> FitDcToTable(int wanted, int before, std::optional<int> after, const HuffmanTable& dc) {
  // A quantised DC of 8-bit samples lies within [-1024, 1023]; a photo's own may stray beyond.
  const int lowest = std::min(-1024, wanted), highest = std::max(1023, wanted);
  // A DC size is at most 15 (F.2.2.1), whatever symbols a table may hold.
  const auto codes = [&](int difference) {
    const int size = Category(difference);
    return size <= 15 && HasCode(dc, size);
  };
  const auto fits = [&](int value) { return codes(value - before) && (!after || codes(*after - value)); };
  for (int distance = 0;; ++distance) {
    const int down = wanted - distance, up = wanted + distance;
    if (down < lowest && up > highest) return std::nullopt;
    if (down >= lowest && fits(down)) return down;
    if (up <= highest && fits(up)) return up;
  }
}

}  // namespace marquelle
