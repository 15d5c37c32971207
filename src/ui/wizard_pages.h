#pragma once

// The wizard's pages in their order: the page menu's item for each, what the upper area shows,
// the panel that holds the page's controls, and its "More…". Next, Back and the page menu all
// turn pages by this table; a page's index is its row here and its menu item's Tag. Its texts are
// shown as PageText gives them.

#include <algorithm>
#include <array>

#include "stamp/batch.h"
#include "ui/extra_options.h"

namespace marquelle::ui {

enum class UpperArea { Preview, FileList };

struct WizardPage {
  const char* menuItem;  // the page menu's item for the page, and its caption
  const char* caption;
  const char* panel;  // the object name of the panel of the page's controls
  UpperArea upper;
  PageExtras more;
};

inline constexpr int kTextPage = 0;
inline constexpr int kPositionPage = 1;
inline constexpr int kBorderPage = 2;
inline constexpr int kFilesPage = 3;
inline constexpr int kOptionsPage = 4;
inline constexpr int kPageCount = 5;
static_assert(kOptionsPage == kLastPage && kPageCount == kLastPage + 1, "the run returns to the Options page");

using WizardPageTable = std::array<WizardPage, kPageCount>;

// The "More…" buttons stand in free room of their pages: on the Text page under the stamp,
// right-aligned with it; on the Position page above the right-hand column of positions; on the
// Options page in the right-hand column, level with the name field. A "More…" shows the values
// the schema puts in its place; the Options page's are all on/off values, whose check boxes need
// no table.
// clang-format off
inline constexpr WizardPageTable kWizardPages = {{
    {"Text1",     QT_TRANSLATE_NOOP("WizardPages", "Text"),     "PnlText", UpperArea::Preview,
     {"BtnMoreText", 166, 46, "dlgMoreText", QT_TRANSLATE_NOOP("WizardPages", "More Text Options"),
      SettingPlace::TextMore, kTextPageExtras}},
    {"Position1", QT_TRANSLATE_NOOP("WizardPages", "Position"), "PnlPos",  UpperArea::Preview,
     {"BtnMorePos",  112,  4, "dlgMorePos",  QT_TRANSLATE_NOOP("WizardPages", "More Position Options"),
      SettingPlace::PositionMore, kPositionPageExtras}},
    {"Border1",   QT_TRANSLATE_NOOP("WizardPages", "Border"),   "PnlBor",  UpperArea::Preview,  {}},
    {"Files1",    QT_TRANSLATE_NOOP("WizardPages", "Files"),    "PnlFIle", UpperArea::FileList, {}},
    {"Options1",  QT_TRANSLATE_NOOP("WizardPages", "Options"),  "PnlOp",   UpperArea::FileList,
     {"BtnMoreOp",   248, 38, "dlgMoreOp",   QT_TRANSLATE_NOOP("WizardPages", "More Options"),
      SettingPlace::OptionsMore, {}}},
}};
// clang-format on
static_assert(std::ranges::all_of(kWizardPages,
                                  [](const WizardPage& page) {
                                    return page.more.button != nullptr || !page.more.place;
                                  }),
              "a page with extra options needs room for its More… button");

constexpr bool IsPageIndex(int index) { return index >= 0 && index < kPageCount; }

// The Next button's caption, and its caption on the last page, where it starts the run.
inline constexpr char kNextCaption[] = QT_TRANSLATE_NOOP("WizardPages", "Next >");
inline constexpr char kDoStampingCaption[] = QT_TRANSLATE_NOOP("WizardPages", "Do Stamping");

// How a page is reached: a step forward gives its panel the keyboard, a step back does not.
enum class PageStep { Forward, Back };

}  // namespace marquelle::ui
