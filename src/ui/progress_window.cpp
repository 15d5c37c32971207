#include "ui/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/form_layout.h"

namespace marquelle::ui {

namespace {

constexpr int kMargin = 8;
constexpr int kLabelTop = 24;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

TfrmPrg::TfrmPrg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      Prg(new QProgressBar(this)),
      LblFile(new QLabel(this)),
      LblCount(new QLabel(this)),
      BtnStop(new QPushButton(tr("Stop"), this)) {
  setObjectName(QStringLiteral("frmPrg"));
  setFont(FormFont());
  setAutoFillBackground(true);

  Prg->setObjectName(QStringLiteral("Prg"));
  Prg->setGeometry(0, 0, kWidth, 17);
  Prg->setRange(0, 100);
  Prg->setValue(0);
  Prg->setTextVisible(false);  // a smooth bar, no percentage

  LblFile->setObjectName(QStringLiteral("LblFile"));
  LblFile->setWordWrap(true);
  LblFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LblFile->setTextFormat(Qt::PlainText);
  LblFile->setGeometry(kMargin, kLabelTop, kWidth - 2 * kMargin, 0);

  LblCount->setObjectName(QStringLiteral("LblCount"));
  LblCount->setTextFormat(Qt::PlainText);
  BtnStop->setObjectName(QStringLiteral("BtnStop"));
  // A click, not the keyboard focus: the main window's keys stay where they were. Escape stops
  // the run here too, when this window is the active one.
  BtnStop->setFocusPolicy(Qt::NoFocus);
  BtnStop->setShortcut(Qt::Key_Escape);
  connect(BtnStop, &QPushButton::clicked, this, &TfrmPrg::stopRequested);
  PlaceBelowLabel();
}

void TfrmPrg::ShowRun(int maximum) {
  Prg->setRange(0, maximum);
  Prg->setValue(0);
  LblCount->clear();
  CentreOnScreen(this);
  show();
  raise();
}

void TfrmPrg::SetCaption(const QString& path) {
  LblFile->setText(path);
  LblFile->resize(LblFile->width(), LblFile->heightForWidth(LblFile->width()));
  LblCount->setText(tr("%1 of %2").arg(Prg->value() + 1).arg(Prg->maximum()));
  PlaceBelowLabel();
}

void TfrmPrg::Step() { Prg->setValue(Prg->value() + 1); }

// The count and "Stop" in a row under the wrapped path; the window ends a margin below them.
void TfrmPrg::PlaceBelowLabel() {
  const int rowTop = LblFile->geometry().bottom() + 1 + kMargin;
  BtnStop->setGeometry(kWidth - kMargin - kButtonWidth, rowTop, kButtonWidth, kButtonHeight);
  LblCount->setGeometry(kMargin, rowTop, kWidth - 3 * kMargin - kButtonWidth, kButtonHeight);
  resize(kWidth, rowTop + kButtonHeight + kMargin);  // grows downwards
}

}  // namespace marquelle::ui
