// Feeds arbitrary text to the template filler over a photo with a date, an artist and an IPTC
// by-line: no text may crash it or make it read outside the text or a field's value.

#include <cstdint>
#include <memory>
#include <string_view>

#include "metadata/image_info.h"
#include "metadata/img_data.h"
#include "metadata/iptc.h"
#include "stamp/text_template.h"

namespace {

marquelle::TTagEntry Entry(const char* key, const char* text) {
  marquelle::TTagEntry entry;
  entry.tagNumber = 1;
  entry.keyName = key;
  entry.valueText = text;
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static marquelle::TimgData* photo = [] {
    auto* made = new marquelle::TimgData(255);
    made->exifInfo = std::make_unique<marquelle::TImageInfo>(made, 255);
    made->exifInfo->AddEntry(Entry("DateTimeOriginal", "2024:03:07 09:05:01"));
    made->exifInfo->AddEntry(Entry("Artist", "Ann"));
    made->iptcInfo = std::make_unique<marquelle::TIPTCdata>(made);
    made->iptcInfo->AddEntry(Entry("ByLine", "Zo\xEB"));
    return made;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)marquelle::FillTemplate(text, *photo, "a.jpg");
  return 0;
}
