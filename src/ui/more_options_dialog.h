#pragma once

// A page's "More…" dialog: a control for each of the page's extra options, made as the option's
// kind asks (extra_options.h), with OK and Cancel. It shows and chooses the "More…" values of a
// record of the stored settings.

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
  MoreOptionsDialog(const PageExtras& page, const StoredSettings& options, const StampFont& font,
                    QWidget* parent = nullptr, Dialogs* dialogs = nullptr);

  // What the dialog shows at this moment; every other value as it was given.
  StoredSettings options() const;

 private:
  // Adds the control of `control` to `layout`, showing `given_`, and how to take its value.
  void Add(QBoxLayout* layout, const MoreControl& control);
  void AddCheckBox(QBoxLayout* layout, const MoreControl& control, bool StoredSettings::*value);
  // Each adds the control of a line of the page's table.
  void AddPlaces(QBoxLayout* layout, const ExtraOption& option, StampPosition StoredSettings::*value);
  void AddPictureLength(QBoxLayout* layout, const ExtraOption& option, PictureLength StoredSettings::*value);
  void AddSize(QBoxLayout* layout, const ExtraOption& option, int StoredSettings::*value);
  void AddOutline(QBoxLayout* layout, const ExtraOption& option, TextOutline StoredSettings::*value);
  void AddShadow(QBoxLayout* layout, const ExtraOption& option, TextShadow StoredSettings::*value);
  // The group of an effect: ticked while it is on, its colour and opacity; its lengths are added
  // by the caller. `take` stores the colour, the opacity and whether it is on.
  QGroupBox* AddEffect(QBoxLayout* layout, const ExtraOption& option, const TextEffect& shown,
                       std::function<void(TextEffect&)>& take);
  void AddPicture(QBoxLayout* layout, const ExtraOption& option, std::string StoredSettings::*value);
  void AddOpacity(QBoxLayout* layout, const ExtraOption& option, int StoredSettings::*value);

  StoredSettings given_;
  EffectLengths automaticLengths_;  // what "auto" gives the effects' lengths
  Dialogs* dialogs_;
  std::vector<std::function<void(StoredSettings&)>> takes_;
  QButtonGroup* places_ = nullptr;  // the places, when the dialog offers them
  std::vector<QWidget*> lengths_;   // the lengths kept from the edges of a place
};

}  // namespace marquelle::ui
