/*
 * Paints the wizard's small custom widgets. Two of them let the base class paint first and then
 * draw on top, while the swatch shows its colour as a pixmap and passes a mouse press on to its
 * callback.
 */
#include "ui/wizard_widgets.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "ui/handler_guard.h"

namespace marquelle::ui {

ClientArea::ClientArea(int upperSize, QWidget* parent) : QWidget(parent), upperSize_(upperSize) {}

void ClientArea::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(Qt::white);
  // Left and top edge at 7, right and bottom bound (exclusive) at the preview size + 10.
  const int bound = upperSize_ + 10;
  // A one-pixel pen makes drawRect cover one pixel more than the given width, hence the extra -1.
  // With upperSize_ 200, bound is 210, the width is 202 and the line runs from pixel 7 to 209.
  painter.drawRect(7, 7, bound - 1 - 7, bound - 1 - 7);
}

void TMyButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (objectName() != QLatin1String("BtnDownBack")) return;
  // Static, so the image is loaded once, at the first paint that needs it.
  static const QImage arrow(QStringLiteral(":/ARR.png"));
  QPainter painter(this);
  painter.drawImage(QPoint(3, 11), arrow);
}

ColourSwatch::ColourSwatch(QWidget* parent, std::function<void()> onClick)
    : QLabel(parent), onClick_(std::move(onClick)) {
  // Fill takes its pixmap's size from the widget, so the size is fixed before any layout.
  setFixedSize(17, 17);
}

void ColourSwatch::Fill(ColorRef colour) {
  const ColorRef shown = ResolveColour(colour);
  QPixmap pixmap(size());
  pixmap.fill(QColor(RedOf(shown), GreenOf(shown), BlueOf(shown)));
  setPixmap(pixmap);
}

void ColourSwatch::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  Guarded(onClick_);
}

}  // namespace marquelle::ui
