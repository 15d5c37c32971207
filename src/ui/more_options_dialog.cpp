#include "ui/more_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "ui/form_layout.h"

namespace marquelle::ui {

MoreOptionsDialog::MoreOptionsDialog(const PageExtras& page, const MoreOptions& options, QWidget* parent)
    : QDialog(parent), given_(options) {
  setObjectName(QLatin1String(page.dialog));
  setWindowTitle(QString::fromUtf8(page.title));
  setFont(FormFont());
  auto* layout = new QVBoxLayout(this);
  for (const ExtraOption& option : page.options) {
    auto* box = new QCheckBox(QString::fromUtf8(option.caption), this);
    box->setObjectName(QLatin1String(option.name));
    box->setChecked(option.Get(options));
    layout->addWidget(box);
    boxes_.emplace_back(option, box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

MoreOptions MoreOptionsDialog::options() const {
  MoreOptions options = given_;
  for (const auto& [option, box] : boxes_) option.Set(options, box->isChecked());
  return options;
}

}  // namespace marquelle::ui
