#pragma once

// The Options page's "More…" dialog: the options of the written file that the page has no room
// for, with OK and Cancel.

#include <QDialog>

#include "ui/dialogs.h"

class QCheckBox;

namespace marquelle::ui {

class MoreOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MoreOptionsDialog(const MoreOptions& options, QWidget* parent = nullptr);

  // What the dialog shows at this moment.
  MoreOptions options() const;

 private:
  QCheckBox* ChkStripExtras;
};

}  // namespace marquelle::ui
