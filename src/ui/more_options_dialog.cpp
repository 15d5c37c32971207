#include "ui/more_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "ui/form_layout.h"

namespace marquelle::ui {

MoreOptionsDialog::MoreOptionsDialog(const MoreOptions& options, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgMoreOp"));
  setWindowTitle(QStringLiteral("More Options"));
  setFont(FormFont());
  ChkStripExtras = new QCheckBox(QStringLiteral("Drop what follows the picture (motion-photo video, extra images)"), this);
  ChkStripExtras->setObjectName(QStringLiteral("ChkStripExtras"));
  ChkStripExtras->setChecked(options.stripExtras);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ChkStripExtras);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

MoreOptions MoreOptionsDialog::options() const {
  MoreOptions options;
  options.stripExtras = ChkStripExtras->isChecked();
  return options;
}

}  // namespace marquelle::ui
