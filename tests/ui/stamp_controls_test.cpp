#include "ui/stamp_controls.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_store.h"
#include "support/settings_samples.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/scripted_dialogs.h"
#include "ui/secondary_windows.h"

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

}  // namespace
}  // namespace marquelle::ui
