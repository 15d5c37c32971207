#pragma once

// The options a wizard page has no room for. The Text, Position and Options pages each have a
// place for one "More…" button; the button is made only when its page has extra options, and
// opens one dialog that shows exactly those.

#include <span>

namespace marquelle::ui {

// The values of every page's extra options.
struct MoreOptions {
  bool stripExtras = false;  // drop what follows the picture and the MPF index into it
};

// One extra option: a check box in its page's dialog, showing a stored value whose row in the
// settings schema names that page's "More…" as its place.
struct ExtraOption {
  const char* name;  // the check box's object name
  const char* caption;
  bool MoreOptions::*value;
  const char* setting = nullptr;  // the stored value's name

  // The one place that reads and sets the option's value.
  bool Get(const MoreOptions& options) const { return options.*value; }
  void Set(MoreOptions& options, bool on) const { options.*value = on; }
};

// A page's "More…" button and the dialog it opens.
struct PageExtras {
  const char* button = nullptr;  // the button's object name; none: the page has no room for one
  int x = 0;                     // the 75 x 25 button's place in the page's panel
  int y = 0;
  const char* dialog = nullptr;  // the dialog's object name and title
  const char* title = nullptr;
  std::span<const ExtraOption> options;  // none: no button
};

// The Options page's extra options: what the written file keeps.
inline constexpr ExtraOption kOptionsPageExtras[] = {
    {"ChkStripExtras", "Drop what follows the picture (motion-photo video, extra images)", &MoreOptions::stripExtras,
     "StripExtras"},
};

}  // namespace marquelle::ui
