#pragma once

// The wizard's pages in their order: the page menu's item for each, what the upper area shows,
// and the panel that holds the page's controls. Next, Back and the page menu all turn pages by
// this table; a page's index is its row here and its menu item's Tag.

#include <array>

#include "stamp/batch.h"

namespace marquelle::ui {

enum class UpperArea { Preview, FileList };

struct WizardPage {
  const char* menuItem;  // the page menu's item for the page, and its caption
  const char* caption;
  const char* panel;  // the object name of the panel of the page's controls
  UpperArea upper;
};

inline constexpr int kTextPage = 0;
inline constexpr int kPositionPage = 1;
inline constexpr int kBorderPage = 2;
inline constexpr int kFilesPage = 3;
inline constexpr int kOptionsPage = 4;
inline constexpr int kPageCount = 5;
static_assert(kOptionsPage == kLastPage && kPageCount == kLastPage + 1, "the run returns to the Options page");

inline constexpr std::array<WizardPage, kPageCount> kWizardPages = {{
    {"Text1",     "Text",     "PnlText", UpperArea::Preview},
    {"Position1", "Position", "PnlPos",  UpperArea::Preview},
    {"Border1",   "Border",   "PnlBor",  UpperArea::Preview},
    {"Files1",    "Files",    "PnlFIle", UpperArea::FileList},
    {"Options1",  "Options",  "PnlOp",   UpperArea::FileList},
}};

constexpr bool IsPageIndex(int index) { return index >= 0 && index < kPageCount; }

// The Next button's caption, and its caption on the last page, where it starts the run.
inline constexpr char kNextCaption[] = "Next >";
inline constexpr char kDoStampingCaption[] = "Do Stamping";

// How a page is reached: a step forward gives its panel the keyboard, a step back does not.
enum class PageStep { Forward, Back };

}  // namespace marquelle::ui
