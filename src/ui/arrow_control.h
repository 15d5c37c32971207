#pragma once

// The small arrow control beside a percentage edit: two arrow buttons that step a position in
// 0..100 without wrapping. Before every change it announces the position asked for, which is
// -1 or 101 when an arrow is pressed at either end; the position itself never leaves the range.

#include <QWidget>

class QToolButton;

namespace marquelle::ui {

class ArrowControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimum = 0;
  static constexpr int kMaximum = 100;

  // Vertical: the upper arrow raises the position. Horizontal: the right arrow raises it.
  ArrowControl(Qt::Orientation orientation, QWidget* parent = nullptr);

  int position() const { return position_; }

  // Takes `position` (clamped to the range). `changing` comes first, only when the value asked
  // for differs from the current one, as it does for a user's step.
  void setPosition(int position);

  // One press of an arrow: +1 or -1.
  void step(int delta);

  QToolButton* raiseButton() const { return raise_; }
  QToolButton* lowerButton() const { return lower_; }

 signals:
  // The position asked for (as the control's 16-bit value) and the direction: +1 rising, -1
  // falling.
  void changing(qint16 requested, int direction);

 private:
  int position_ = kMinimum;
  QToolButton* raise_;
  QToolButton* lower_;
};

}  // namespace marquelle::ui
