#include "stamp/stamp_settings.h"

namespace marquelle {

StampFont DefaultStampFont() {
  StampFont font;
  font.lfHeight = -11;
  font.lfWeight = 400;
  font.lfCharSet = 1;  // DEFAULT_CHARSET
  font.SetFaceName("MS Sans Serif");
  font.Color = 0;
  return font;
}

}  // namespace marquelle
