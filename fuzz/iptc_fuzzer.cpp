// Feeds arbitrary bytes to the IPTC parser as an APP13 section's bytes, then edits the result
// the ways the program can: no input may crash it or make it read outside the section.

#include <cstdint>
#include <span>

#include "metadata/iptc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marquelle::TIPTCdata iptc(nullptr);
  iptc.ParseIptcSection(std::span(data, size));
  for (int index = 0; index < iptc.entryCount; ++index) {
    const marquelle::TTagEntry entry = iptc.EntryAt(index);
    iptc.StoreEntryText(entry.keyName, entry.valueText);
    (void)marquelle::MergeCommaLists(entry.valueText, entry.valueText);
  }
  iptc.RemoveEntry("Keywords");
  return 0;
}
