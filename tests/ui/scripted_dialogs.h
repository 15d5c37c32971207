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
  // Runs while a message box is open (after it is recorded).
  std::function<void()> onMessage = [] {};

  void ShowMessage(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
    onMessage();
  }
  bool ChooseFont(QWidget*, StampFont& font, const ApplyFont& apply) override { return fontScript(font, apply); }
  bool ChooseColour(QWidget*, ColorRef& colour, bool expanded) override {
    colourDialogsExpanded.push_back(expanded);
    return colourScript(colour);
  }
};

}  // namespace marquelle::ui::testing
