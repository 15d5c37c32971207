// Copyright (c) Marquelle developers. All rights reserved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marquelle {

class TimgData;

struct FilledTemplate {
  std::string text;                  // UTF-8
  std::vector<std::string> missing;  // the fields, as typed ("{Artist}"), this photo lacks
};

// Replaces each `{Field}` of `text` with the photo's value for it, the text `info --json` shows
// for that tag. `{DateTimeOriginal:PATTERN}` formats the date with %Y %m %d %H %M %S %%; `{{` and
// `}}` are literal braces; a name that is not a field stays as typed. A field the photo lacks
// (a date of zeros included) gives nothing, and the blanks around it close up to one, or to none
// at an end of the text; blanks elsewhere stay as typed.
FilledTemplate FillTemplate(std::string_view text, const TimgData& metadata, std::string_view fileName);

}  // namespace marquelle
