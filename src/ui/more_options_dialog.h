#pragma once

// A page's "More…" dialog: a check box for each of the page's extra options, with OK and Cancel.

#include <QDialog>
#include <utility>
#include <vector>

#include "ui/extra_options.h"

class QCheckBox;

namespace marquelle::ui {

class MoreOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  MoreOptionsDialog(const PageExtras& page, const MoreOptions& options, QWidget* parent = nullptr);

  // What the dialog shows at this moment; the options of other pages as they were given.
  MoreOptions options() const;

 private:
  MoreOptions given_;
  std::vector<std::pair<ExtraOption, QCheckBox*>> boxes_;
};

}  // namespace marquelle::ui
