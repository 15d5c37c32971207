#pragma once

// Dialogs answered by the test: every message box is recorded, and the font and colour dialogs
// run a script in place of a person.

#include <QString>
#include <functional>
#include <vector>

#include "ui/dialogs.h"

namespace marquelle::ui::testing {

class ScriptedDialogs : public Dialogs {
 public:
  struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
  };
  using ApplyFont = std::function<void(const StampFont&)>;

  std::vector<Message> messages;
  // Plays the font dialog: may call `apply`, may change the font; returns true for OK.
  std::function<bool(StampFont&, const ApplyFont& apply)> fontScript = [](StampFont&, const ApplyFont&) {
    return false;
  };
  // Plays a colour dialog; returns true for OK.
  std::function<bool(ColorRef&)> colourScript = [](ColorRef&) { return false; };
  std::vector<bool> colourDialogsExpanded;
  // Plays a page's "More…" dialog; returns true for OK.
  std::function<bool(StoredSettings&)> moreOptionsScript = [](StoredSettings&) { return false; };
  // The names of the options each "More…" dialog showed, and the page of the last one.
  std::vector<QStringList> moreDialogs;
  const PageExtras* morePage = nullptr;
  StampFont moreFont;  // the stamp's font the last one was given
  // Runs while a message box is open (after it is recorded).
  std::function<void()> onMessage = [] {};
  // The answer to every Yes/No box (recorded with the messages).
  bool answerYes = false;
  // The answer to every Skip/Stop error box (recorded with the messages, error icon): true skips.
  bool answerSkip = true;
  // The question before a run in place, recorded apart from the messages; its answer, and
  // whether "Do not ask again" is ticked in it.
  std::vector<Message> inPlaceQuestions;
  InPlaceAnswer inPlaceAnswer = InPlaceAnswer::StampInPlace;
  bool inPlaceDoNotAskAgain = false;
  // What the open dialog and the folder chooser return; their titles and filters are recorded.
  QStringList chosenFiles;
  QString chosenFolder;
  std::vector<QString> fileDialogs;  // "title|filter" or "title" per dialog run
  std::vector<QUrl> openedUrls;

  void ShowMessage(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
    onMessage();
  }
  bool AskYesNo(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
    onMessage();
    return answerYes;
  }
  bool AskSkipOrStop(QWidget*, const QString& text, const QString& caption) override {
    messages.push_back({text, caption, MessageIcon::Error});
    onMessage();
    return answerSkip;
  }
  InPlaceAnswer AskInPlace(QWidget*, const QString& text, const QString& caption, bool& askAgain) override {
    inPlaceQuestions.push_back({text, caption, MessageIcon::Question});
    if (inPlaceAnswer != InPlaceAnswer::Cancel && inPlaceDoNotAskAgain) askAgain = false;
    return inPlaceAnswer;
  }
  QStringList ChooseFiles(QWidget*, const QString& title, const QString& filter) override {
    fileDialogs.push_back(title + u'|' + filter);
    return chosenFiles;
  }
  QString ChooseFolder(QWidget*, const QString& title) override {
    fileDialogs.push_back(title);
    return chosenFolder;
  }
  // Whether the desktop has a program for what OpenUrl hands it.
  bool desktopOpens = true;
  bool OpenUrl(const QUrl& url) override {
    openedUrls.push_back(url);
    return desktopOpens;
  }
  bool ChooseFont(QWidget*, StampFont& font, const ApplyFont& apply) override { return fontScript(font, apply); }
  bool ChooseColour(QWidget*, ColorRef& colour, bool expanded) override {
    colourDialogsExpanded.push_back(expanded);
    return colourScript(colour);
  }
  bool ChooseMoreOptions(QWidget*, const PageExtras& page, const StampFont& font, StoredSettings& options) override {
    moreFont = font;
    QStringList names;
    for (const MoreControl& control : MoreControls(page)) names << control.name;
    moreDialogs.push_back(names);
    morePage = &page;
    return moreOptionsScript(options);
  }
};

}  // namespace marquelle::ui::testing
