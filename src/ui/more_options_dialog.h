#pragma once

// A page's "More…" dialog: a control for each of the page's extra options, made as the option's
// kind asks (extra_options.h), with OK and Cancel.

#include <QDialog>
#include <functional>
#include <vector>

#include "stamp/text_effects.h"
#include "ui/extra_options.h"

class QBoxLayout;
class QButtonGroup;
class QGroupBox;

namespace marquelle::ui {

class Dialogs;

class MoreOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // `font` is the stamp's, at whose height the effects' lengths are counted. `dialogs` opens
  // what the dialog's own buttons open (a colour or a file chooser); without it they are off.
  MoreOptionsDialog(const PageExtras& page, const MoreOptions& options, const StampFont& font,
                    QWidget* parent = nullptr, Dialogs* dialogs = nullptr);

  // What the dialog shows at this moment; the options of other pages as they were given.
  MoreOptions options() const;

 private:
  // Each adds the option's control to `layout`, showing `given_`, and how to take its value.
  void Add(QBoxLayout* layout, const ExtraOption& option, bool MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, StampPosition MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, PictureLength MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, int MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, TextOutline MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, TextShadow MoreOptions::*value);
  // The group of an effect: ticked while it is on, its colour and opacity; its lengths are added
  // by the caller. `take` stores the colour, the opacity and whether it is on.
  QGroupBox* AddEffect(QBoxLayout* layout, const ExtraOption& option, const TextEffect& shown,
                       std::function<void(TextEffect&)>& take);
  void Add(QBoxLayout* layout, const ExtraOption& option, std::string MoreOptions::*value);
  void Add(QBoxLayout* layout, const ExtraOption& option, OpacityPercent MoreOptions::*value);

  MoreOptions given_;
  EffectLengths automaticLengths_;  // what "auto" gives the effects' lengths
  Dialogs* dialogs_;
  std::vector<std::function<void(MoreOptions&)>> takes_;
  QButtonGroup* places_ = nullptr;  // the places, when the dialog offers them
  std::vector<QWidget*> lengths_;   // the lengths kept from the edges of a place
};

}  // namespace marquelle::ui
