#pragma once

// A wizard window with scripted dialogs and its progress window, shown on the offscreen
// platform, with helpers to find, click and navigate.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/more_options_dialog.h"
#include "ui/progress_window.h"
#include "ui/scripted_dialogs.h"

namespace marquelle::ui {

using marquelle::ui::testing::ScriptedDialogs;

class WizardTest : public ::testing::Test {
 protected:
  WizardTest() : window(dialogs, {QStringLiteral("marquelle")}), progress(&window) {
    SetErrorDialogs(&dialogs);
    window.SetProgressWindow(&progress);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~WizardTest() override { SetErrorDialogs(nullptr); }

  template <typename Widget = QWidget>
  Widget* Find(const char* name) {
    auto* widget = window.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QAction* PageMenuItem(int page) {
    const char* names[] = {"Text1", "Position1", "Border1", "Files1", "Options1"};
    return Find<QMenu>("PopDown")->findChild<QAction*>(QLatin1String(names[page]));
  }
  void Click(const char* button) { QTest::mouseClick(Find<QAbstractButton>(button), Qt::LeftButton); }
  void Navigate(const std::string& steps) {
    for (const char step : steps) {
      if (step == 'N') {
        Click("BtnNext");
      } else if (step == 'B') {
        Click("BtnBack");
      } else {
        window.ChangePanel(PageMenuItem(step - '0'));
      }
    }
  }
  // Opens a page's "More…" (the page shown) on the dialog a person sees, sets its controls
  // with `play` and presses OK.
  void PlayMore(const char* button, const std::function<void(MoreOptionsDialog&)>& play) {
    dialogs.moreOptionsScript = [&](StoredSettings& options) {
      MoreOptionsDialog dialog(*dialogs.morePage, options, dialogs.moreFont, &window, &dialogs);
      play(dialog);
      options = dialog.options();
      return true;
    };
    Click(button);
  }
  // What the page's "More…" dialog shows when it opens.
  StoredSettings MoreShown(const char* button) {
    StoredSettings shown;
    dialogs.moreOptionsScript = [&shown](StoredSettings& options) {
      shown = options;
      return false;
    };
    Click(button);
    return shown;
  }
  bool WaitForTimer() {
    return QTest::qWaitFor([this] { return !window.UpdateTimer()->isActive(); }, 1000);
  }
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const auto& message : dialogs.messages) texts.push_back(message.text);
    return texts;
  }

  ScriptedDialogs dialogs;
  TfrmMain window;
  TfrmPrg progress;
};

}  // namespace marquelle::ui
