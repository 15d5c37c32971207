#include "ui/stamp_controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "settings/settings_store.h"
#include "support/settings_samples.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/more_options_dialog.h"
#include "ui/scripted_dialogs.h"
#include "ui/secondary_windows.h"
#include "ui/wizard_pages.h"

namespace marquelle::ui {
namespace {

using marquelle::ui::testing::ScriptedDialogs;

// Every row of the schema has a control: a value other than its default, stored, goes into the
// wizard when it is shown and back into the store when it closes, and no other value moves.
TEST(StampControlsTest, EveryStoredValueGoesIntoItsControlAndBackIntoTheStore) {
  for (const SettingRow& row : SettingsSchema()) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(UserHiveFile());
    StoredSettings stored;
    stored.Save = true;
    PutValue(stored, row, marquelle::testing::NonDefaultValue(row));
    {
      Registry user = Registry::CurrentUser();
      SaveSettings(user, stored);
    }
    {
      ScriptedDialogs dialogs;
      SetErrorDialogs(&dialogs);
      TfrmMain window(dialogs, {QStringLiteral("marquelle")});
      TfrmOp options(dialogs, UserShellMenuPlaces(), &window);
      window.SetSecondaryWindows(nullptr, &options);
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.close();
      SetErrorDialogs(nullptr);
      for (const auto& message : dialogs.messages) ADD_FAILURE() << message.text.toStdString();
    }
    Registry user = Registry::CurrentUser();
    marquelle::testing::ExpectSameRows(marquelle::testing::LoadStored(user), stored);
  }
  std::filesystem::remove(UserHiveFile());
}

// Every stored value the schema puts in a page's "More…" has its control in the page's dialog, in
// the schema's order: an on/off value its check box, "Chk" and its name, with its caption; any
// other the group box of its page's table line, whose control shows its kind of value. No line of
// a table is left over, and each "More…" of the schema is a page's.
TEST(StampControlsTest, EachPagesMoreShowsTheValuesTheSchemaPlacesThere) {
  using enum ExtraControl;
  const std::map<ExtraControl, SettingKind> shows = {
      {Size, SettingKind::Percent},    {Places, SettingKind::Place},  {Length, SettingKind::Length},
      {Outline, SettingKind::Outline}, {Shadow, SettingKind::Shadow}, {Picture, SettingKind::Text},
      {Opacity, SettingKind::Percent},
  };
  std::set<SettingPlace> mores;
  for (const WizardPage& page : kWizardPages) {
    if (!page.more.place) continue;
    SCOPED_TRACE(page.menuItem);
    mores.insert(*page.more.place);
    const MoreOptionsDialog dialog(page.more, StoredSettings{}, DefaultStampFont());
    QStringList expected;
    std::size_t lines = 0;
    for (const SettingRow& row : SettingsSchema()) {
      if (row.place != *page.more.place) continue;
      SCOPED_TRACE(row.name);
      if (row.kind == SettingKind::Flag && row.caption != nullptr) {
        expected << QLatin1String("Chk") + QLatin1String(row.name);
        const auto* box = dialog.findChild<QCheckBox*>(expected.back());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(row.caption));
        continue;
      }
      const auto line = std::ranges::find_if(page.more.options, [&row](const ExtraOption& option) {
        return std::string_view(option.setting) == row.name;
      });
      ASSERT_NE(line, page.more.options.end());
      ++lines;
      EXPECT_EQ(shows.at(line->control), row.kind);
      expected << QLatin1String(line->name);
      const auto* group = dialog.findChild<QGroupBox*>(expected.back());
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->title(), QString::fromUtf8(line->caption));
    }
    EXPECT_EQ(lines, page.more.options.size());
    QStringList laidOut;  // the dialog's controls from the top, before its OK and Cancel
    for (int i = 0; i < dialog.layout()->count(); ++i) {
      const QWidget* control = dialog.layout()->itemAt(i)->widget();
      if (control != nullptr && control->objectName() != "Buttons") laidOut << control->objectName();
    }
    EXPECT_EQ(laidOut, expected);
  }
  EXPECT_EQ(mores, (std::set{SettingPlace::TextMore, SettingPlace::PositionMore, SettingPlace::OptionsMore}));

  // A value of a "More…" its page's table has no control for is said at once, not left out.
  PageExtras lacking = kWizardPages[kTextPage].more;
  lacking.options = lacking.options.first(1);
  EXPECT_THROW(MoreControls(lacking), std::logic_error);
}

}  // namespace
}  // namespace marquelle::ui
