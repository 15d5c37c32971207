#include "ui/progress_window.h"

#include <QLabel>
#include <QProgressBar>

#include "ui/form_layout.h"

namespace marquelle::ui {

namespace {

constexpr int kLabelLeft = 8;
constexpr int kLabelTop = 24;
constexpr int kBelowLabel = 40;

}  // namespace

TfrmPrg::TfrmPrg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), Prg(new QProgressBar(this)), LblFile(new QLabel(this)) {
  setObjectName(QStringLiteral("frmPrg"));
  setFont(FormFont());
  setAutoFillBackground(true);
  resize(kWidth, kStartHeight);

  Prg->setObjectName(QStringLiteral("Prg"));
  Prg->setGeometry(0, 0, kWidth, 17);
  Prg->setRange(0, 100);
  Prg->setValue(0);
  Prg->setTextVisible(false);  // a smooth bar, no percentage

  LblFile->setObjectName(QStringLiteral("LblFile"));
  LblFile->setWordWrap(true);
  LblFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LblFile->setTextFormat(Qt::PlainText);
  LblFile->setGeometry(kLabelLeft, kLabelTop, kWidth - 2 * kLabelLeft, 0);
}

void TfrmPrg::ShowRun(int maximum) {
  Prg->setRange(0, maximum);
  Prg->setValue(0);
  CentreOnScreen(this);
  show();
  raise();
}

void TfrmPrg::SetCaption(const QString& path) {
  LblFile->setText(path);
  LblFile->resize(LblFile->width(), LblFile->heightForWidth(LblFile->width()));
  resize(kWidth, LblFile->height() + kBelowLabel);  // grows downwards
}

void TfrmPrg::Step() { Prg->setValue(Prg->value() + 1); }

}  // namespace marquelle::ui
