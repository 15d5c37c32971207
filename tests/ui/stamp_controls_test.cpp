#include "ui/stamp_controls.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <variant>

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
// page's extra options are exactly those values, and values of the page itself that the dialog
// offers more of: the dialog and the store cannot drift apart. Each control shows its kind of
// value.
TEST(StampControlsTest, EachPagesMoreShowsTheValuesTheSchemaPlacesThere) {
  struct Mores {
    SettingPlace more;
    SettingPlace page;
    int index;
  };
  const Mores mores[] = {
      {SettingPlace::TextMore, SettingPlace::TextPage, kTextPage},
      {SettingPlace::PositionMore, SettingPlace::PositionPage, kPositionPage},
      {SettingPlace::OptionsMore, SettingPlace::OptionsPage, kOptionsPage},
  };
  // By the alternative of ExtraValue: a check box shows a flag, radio buttons a place, a number
  // with its unit a length, the font's size or a percentage a percentage, an outline or a shadow
  // its own kind, a chosen file a text, an opacity a percentage.
  const SettingKind shows[] = {SettingKind::Flag,    SettingKind::Place,  SettingKind::Length, SettingKind::Percent,
                               SettingKind::Outline, SettingKind::Shadow, SettingKind::Text,   SettingKind::Percent};
  static_assert(std::variant_size_v<ExtraValue> == std::size(shows));
  for (const auto& [more, page, index] : mores) {
    SCOPED_TRACE(kWizardPages[index].menuItem);
    std::vector<std::string> placed, shown;
    for (const SettingRow& row : SettingsSchema()) {
      if (row.place == more) placed.emplace_back(row.name);
    }
    for (const ExtraOption& option : kWizardPages[index].more.options) {
      const char* name = option.setting != nullptr ? option.setting : "(no stored value)";
      const SettingRow* row = FindSettingRow(name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(row->kind, shows[option.value.index()]) << name;
      if (row->place == more) {
        shown.emplace_back(name);
      } else {
        EXPECT_EQ(row->place, page) << name << " is neither in the page nor in its More";
      }
    }
    EXPECT_EQ(shown, placed);
  }
}

}  // namespace
}  // namespace marquelle::ui
