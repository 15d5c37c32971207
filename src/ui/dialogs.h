#pragma once

// Every dialog and message box the windows open, and every document they hand to the desktop,
// goes through one Dialogs object, so that tests can answer them with a script instead of a
// person.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "platform/geometry.h"
#include "stamp/stamp_settings.h"
#include "ui/extra_options.h"

class QWidget;

namespace marquelle::ui {

// Message-box icons, numbered as the message-box flags are.
enum class MessageIcon { Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };

// The answers to the question before a run that would replace the originals.
enum class InPlaceAnswer { StampInPlace, MakeCopies, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box with a single OK button.
  virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) = 0;
  // A message box with Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) = 0;
  // An error box that offers to skip what failed and go on (the default) or to stop; true for
  // Skip.
  virtual bool AskSkipOrStop(QWidget* owner, const QString& text, const QString& caption) = 0;
  // The question before stamping photos in place: "Stamp in Place", "Make Copies Instead" (the
  // default) or "Cancel" (also Escape), with a "Do not ask again" box that clears `askAgain`.
  virtual InPlaceAnswer AskInPlace(QWidget* owner, const QString& text, const QString& caption, bool& askAgain) = 0;

  // The open dialog for one or several existing files, of the kind `filter` names (its text,
  // then the patterns in parentheses). The chosen paths in the dialog's order; none when
  // cancelled.
  virtual QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
  // The folder chooser; the chosen folder, or an empty string when cancelled.
  virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;

  // Hands a document or web address to the desktop, which opens it in the user's program; false
  // when the desktop has no program to hand it to.
  virtual bool OpenUrl(const QUrl& url) = 0;

  // The font dialog, starting from `font`. `apply` runs, dialog still open, for every press of
  // Apply with the font shown at that moment. True when closed with OK, and `font` then holds
  // the choice; a cancelled dialog leaves `font` as it was.
  virtual bool ChooseFont(QWidget* owner, StampFont& font, const std::function<void(const StampFont&)>& apply) = 0;

  // A colour dialog starting from `colour`; `expanded` opens it with its custom-colour part
  // shown. True when closed with OK, and `colour` then holds the choice.
  virtual bool ChooseColour(QWidget* owner, ColorRef& colour, bool expanded) = 0;

  // A page's "More…" dialog with the page's extra options, starting from their values in
  // `options`; `font` is the stamp's, which the effects' lengths are counted at. True when closed
  // with OK, and `options` then holds the choice; a cancelled dialog leaves `options` as they were.
  virtual bool ChooseMoreOptions(QWidget* owner, const PageExtras& page, const StampFont& font,
                                 StoredSettings& options) = 0;
};

}  // namespace marquelle::ui
