#pragma once

// The About window and the Options window: created once at start, shown without being modal,
// hidden when closed, keeping their state between showings.

#include <QWidget>

#include "settings/shell_menu.h"
#include "version.h"

class QCheckBox;
class QLabel;

namespace marquelle::ui {

class Dialogs;

// The maker's web site; its home page and its update check both live here.
inline constexpr char kMakerWebSite[] = "https://www.quorvale.example/";

// The update check's address: the site's download page asked about this product and version.
QString UpdateCheckUrl();

class TfrmAbout : public QWidget {
  Q_OBJECT

 public:
  TfrmAbout(Dialogs& dialogs, QWidget* owner);

  // Visible and in front, again if it already was.
  void ShowWindow();

 public slots:
  void Button1Click();
  void Button2Click();
  void LblDevClick();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;  // FormMouseMove
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetDeveloperHover(bool hover);

  Dialogs& dialogs_;
  QLabel* LblDev;
};

class TfrmOp : public QWidget {
  Q_OBJECT

 public:
  TfrmOp(Dialogs& dialogs, ShellMenuPlaces places, QWidget* owner);

  void ShowWindow();
  QCheckBox* saveBox() const { return ChkSave; }

 public slots:
  void ChkMenuClick();

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  Dialogs& dialogs_;
  ShellMenuPlaces places_;
  QCheckBox* ChkMenu;
  QCheckBox* ChkSave;
};

// SetShellMenu with the message its failure to add shows.
void SetShellMenuShowingErrors(bool on, ShellMenuPlaces& places, Dialogs& dialogs, QWidget* owner);

// Opens the help document that ships with the program: from the installed data folder, or from
// the source tree when the program runs from its build folder.
void OpenHelp(Dialogs& dialogs, QWidget* owner);

}  // namespace marquelle::ui
