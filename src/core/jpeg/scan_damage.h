#pragma once

// What makes the entropy-coded data of a scan unreadable, as the block decoder and the splice find
// it (ITU T.81 F.2.2: a code no table has; B.1.1.5 and E.1.4: markers and restart markers where
// they do not belong). Split off so that whoever reports the damage (the lossless stamp, as
// libjpeg would word it) needs none of the code that finds it.

#include <stdexcept>

namespace marquelle {

// A code no table has, the photo's end, a marker before the last MCU of a segment, another marker
// than the restart marker due (found: the marker, expected: the restart number), or something
// other than table and miscellaneous segments and the end of image after the scan.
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

}  // namespace marquelle
