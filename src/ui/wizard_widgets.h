#pragma once

// The wizard window's own widgets: the client area that frames the upper area, the push button
// that carries the page menu's arrow, and the colour swatch of the Border page.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "platform/geometry.h"

namespace marquelle::ui {

// The window's client area, which frames the upper area with a one-pixel black line on every
// paint; the preview and the list lie on top of it.
class ClientArea : public QWidget {
 public:
  // `upperSize`: the side of the square upper area at (8, 8).
  ClientArea(int upperSize, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int upperSize_;
};

// The window's push buttons. The page-menu button carries the down arrow, painted over the
// button after every ordinary paint.
class TMyButton : public QPushButton {
 public:
  TMyButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A 17 x 17 colour swatch that answers a click; empty until first filled.
class ColourSwatch : public QLabel {
 public:
  ColourSwatch(QWidget* parent, std::function<void()> onClick);

  void Fill(ColorRef colour);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onClick_;
};

}  // namespace marquelle::ui
