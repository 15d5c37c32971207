#pragma once

namespace marquelle {

class TimgData;

// The IPTC datasets of a photo's APP13 section, read through its owner. Creating it decodes
// nothing.
class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* owner) : owner(owner) {}
  TimgData* owner;
};

}  // namespace marquelle
