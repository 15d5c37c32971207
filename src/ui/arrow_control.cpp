/*
 * Builds a pair of auto-repeating buttons that move a bounded integer up or down. A click goes
 * through step to setPosition, which tells listeners the requested value first and stores the
 * clamped one afterwards, so a listener that calls position() still reads the old value.
 */
#include "ui/arrow_control.h"

#include <QBoxLayout>
#include <QToolButton>
#include <algorithm>

namespace marquelle::ui {

ArrowControl::ArrowControl(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), raise_(new QToolButton(this)), lower_(new QToolButton(this)) {
  const bool vertical = orientation == Qt::Vertical;
  raise_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
  lower_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Up above down; left before right.
  layout->addWidget(vertical ? raise_ : lower_);
  layout->addWidget(vertical ? lower_ : raise_);
  for (QToolButton* button : {raise_, lower_}) {
    button->setAutoRepeat(true);  // held down, an arrow keeps stepping
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  setFocusPolicy(Qt::NoFocus);
  connect(raise_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(lower_, &QToolButton::clicked, this, [this] { step(-1); });
}

// At 100, a step up asks for 101: it differs from 100, so changing carries 101 and +1, and the
// clamp then stores 100 again. Asking for 100 there returns without a signal.
void ArrowControl::setPosition(int position) {
  if (position == position_) return;
  const int taken = std::clamp(position, kMinimum, kMaximum);
  try {
    emit changing(static_cast<qint16>(position), position > position_ ? +1 : -1);
  } catch (...) {
    position_ = taken;  // a failing listener does not stop the arrow
    throw;
  }
  position_ = taken;
}

void ArrowControl::step(int delta) { setPosition(position_ + delta); }

}  // namespace marquelle::ui
