/*
 * Implements the Dialogs interface with real windows that wait for an answer. It adds no data
 * members, so one call leaves nothing behind in the object for the next.
 */
#pragma once

// The dialogs of the desktop, behind the seam that tests script (dialogs.h).

#include "ui/dialogs.h"

namespace marquelle::ui {

// The dialogs a person answers.
class SystemDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) override;
  bool AskYesNo(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) override;
  bool AskSkipOrStop(QWidget* owner, const QString& text, const QString& caption) override;
  // askAgain turns false only when the person ticks the box and picks an answer other than Cancel.
  InPlaceAnswer AskInPlace(QWidget* owner, const QString& text, const QString& caption, bool& askAgain) override;
  QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& filter) override;
  QString ChooseFolder(QWidget* owner, const QString& title) override;
  bool OpenUrl(const QUrl& url) override;
  // apply may run several times while the dialog is open, even if the result is then false.
  bool ChooseFont(QWidget* owner, StampFont& font, const std::function<void(const StampFont&)>& apply) override;
  bool ChooseColour(QWidget* owner, ColorRef& colour, bool expanded) override;
  bool ChooseMoreOptions(QWidget* owner, const PageExtras& page, const StampFont& font,
                         StoredSettings& options) override;
};

}  // namespace marquelle::ui
