#include "ui/stamp_controls.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "settings/settings_store.h"
#include "support/settings_samples.h"
#include "ui/application.h"
#include "ui/main_window.h"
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

// A stored value the schema puts into a page's "More…" is an extra option of that page, and the
// page's extra options are exactly those values: the dialog and the store cannot drift apart.
TEST(StampControlsTest, EachPagesMoreShowsTheValuesTheSchemaPlacesThere) {
  const std::pair<SettingPlace, int> mores[] = {
      {SettingPlace::TextMore, kTextPage},
      {SettingPlace::PositionMore, kPositionPage},
      {SettingPlace::OptionsMore, kOptionsPage},
  };
  for (const auto& [place, page] : mores) {
    SCOPED_TRACE(kWizardPages[page].menuItem);
    std::vector<std::string> placed, shown;
    for (const SettingRow& row : SettingsSchema()) {
      if (row.place == place) placed.emplace_back(row.name);
    }
    for (const ExtraOption& option : kWizardPages[page].more.options) {
      shown.emplace_back(option.setting != nullptr ? option.setting : "(no stored value)");
      const SettingRow* row = FindSettingRow(shown.back());
      ASSERT_NE(row, nullptr) << shown.back();
      EXPECT_EQ(row->kind, SettingKind::Flag) << "a check box shows a flag";
    }
    EXPECT_EQ(shown, placed);
  }
}

}  // namespace
}  // namespace marquelle::ui
