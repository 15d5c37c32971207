#pragma once

// The About window and the Options window: created once at start, shown without being modal,
// hidden when closed, keeping their state between showings.

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "settings/shell_menu.h"
#include "version.h"

class QCheckBox;
class QLabel;
class QTextBrowser;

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

// The help document in a window of the program's own: its relative links and anchors are
// followed in place, others go to the desktop. Escape or Close hides it; it keeps its place in the
// document between showings.
class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  HelpWindow(Dialogs& dialogs, QWidget* owner);

  // Shows `document` (a local file), visible and in front.
  void ShowDocument(const QUrl& document);
  QTextBrowser* browser() const { return browser_; }

 private:
  void FollowLink(const QUrl& link);

  Dialogs& dialogs_;
  QTextBrowser* browser_;
};

// Where the help document that ships with the program is looked for, in order: the installed
// data folder, then the source tree (the program running from its build folder).
QStringList HelpDocumentPlaces();

// Shows the first of `places` that exists in the owner's one HelpWindow; when none exists, a
// message names the first.
void OpenHelp(Dialogs& dialogs, QWidget* owner, const QStringList& places = HelpDocumentPlaces());

}  // namespace marquelle::ui
