/*
 * Puts each question to the person in a dialog that lives only for the call and blocks it until
 * answered. Simple answers come back as return values, while a font, a colour, a set of options or
 * the ask-again flag comes back through a reference parameter. Those references are written only
 * after the person confirms, so a cancelled dialog leaves the caller's value as it was. Web
 * addresses take another path and are handed to the desktop.
 */
#include "ui/system_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/font_dialog.h"
#include "ui/more_options_dialog.h"

namespace marquelle::ui {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
  }
  // With no default label above, a compiler can warn about an enumerator left out of the switch; a
  // value outside the enumeration ends here and gets no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

void SystemDialogs::ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool SystemDialogs::AskYesNo(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setDefaultButton(QMessageBox::Yes);
  // Enter answers Yes. Escape or closing the box counts as No, the only button with a rejecting
  // role, and gives false.
  return box.exec() == QMessageBox::Yes;
}

bool SystemDialogs::AskSkipOrStop(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton, owner);
  QPushButton* skip = box.addButton(QCoreApplication::translate("Dialogs", "Skip"), QMessageBox::AcceptRole);
  QPushButton* stop = box.addButton(QCoreApplication::translate("Dialogs", "Stop"), QMessageBox::RejectRole);
  box.setDefaultButton(skip);
  box.setEscapeButton(stop);
  box.exec();
  // The buttons are custom ones, so the clicked pointer is compared instead of exec's result.
  // Escape and the close box arrive as Stop through the escape button, and give false.
  return box.clickedButton() != stop;
}

InPlaceAnswer SystemDialogs::AskInPlace(QWidget* owner, const QString& text, const QString& caption, bool& askAgain) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
  // This button and the next share the accept role, so only their pointers tell the two answers
  // apart after exec.
  QPushButton* inPlace =
      box.addButton(QCoreApplication::translate("Dialogs", "Stamp in Place"), QMessageBox::AcceptRole);
  QPushButton* copies =
      box.addButton(QCoreApplication::translate("Dialogs", "Make Copies Instead"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  cancel->setText(QCoreApplication::translate("Dialogs", "Cancel"));
  // Enter keeps the originals.
  box.setDefaultButton(copies);
  box.setEscapeButton(cancel);
  auto* dontAsk = new QCheckBox(QCoreApplication::translate("Dialogs", "Do not ask again"), &box);
  box.setCheckBox(dontAsk);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  // Cancel is settled before the check box is read: ticking "Do not ask again" and then cancelling
  // leaves askAgain untouched.
  if (clicked == cancel || clicked == nullptr) return InPlaceAnswer::Cancel;
  // The flag is only ever cleared here, never set to true, so the caller must initialise it.
  if (dontAsk->isChecked()) askAgain = false;
  return clicked == inPlace ? InPlaceAnswer::StampInPlace : InPlaceAnswer::MakeCopies;
}

QStringList SystemDialogs::ChooseFiles(QWidget* owner, const QString& title, const QString& filter) {
  QFileDialog dialog(owner, title, QString(), filter);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Shows the filter's text only, not the patterns that make it match every spelling of case.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // An empty list means the person cancelled.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString SystemDialogs::ChooseFolder(QWidget* owner, const QString& title) {
  // Starts in the home folder; cancelling gives a null string.
  return QFileDialog::getExistingDirectory(owner, title, QDir::homePath(), QFileDialog::ShowDirsOnly);
}

bool SystemDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemDialogs::ChooseFont(QWidget* owner, StampFont& font, const std::function<void(const StampFont&)>& apply) {
  FontDialog dialog(owner);
  dialog.setStampFont(font);
  // Capturing apply by reference is sound because the connection ends with the dialog, which is
  // destroyed before this call returns.
  QObject::connect(&dialog, &FontDialog::applied, &dialog, [&apply](const StampFont& shown) { apply(shown); });
  // Cancelling keeps the caller's font, but apply is not called again with it, so whatever apply
  // has already changed stays changed.
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.stampFont();
  return true;
}

bool SystemDialogs::ChooseColour(QWidget* owner, ColorRef& colour, bool /*expanded: Qt's dialog always shows its
                                                                        custom colours*/) {
  const ColorRef shown = ResolveColour(colour);
  const QColor chosen = QColorDialog::getColor(QColor(RedOf(shown), GreenOf(shown), BlueOf(shown)), owner);
  // Cancelling the colour dialog yields an invalid QColor, the only sign of it.
  if (!chosen.isValid()) return false;
  colour = MakeColour(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

bool SystemDialogs::ChooseMoreOptions(QWidget* owner, const PageExtras& page, const StampFont& font,
                                      StoredSettings& options) {
  MoreOptionsDialog dialog(page, options, font, owner, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Replaces the caller's whole record, and only on OK.
  options = dialog.options();
  return true;
}

}  // namespace marquelle::ui
