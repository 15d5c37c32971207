#pragma once

// What every window of the program shares in its layout: the face, controls at their places,
// labels sized to their caption, and the place on the screen.

#include <QFont>
#include <QString>
#include <QWidget>
#include <algorithm>

class QLabel;
class QRadioButton;
class QSlider;

namespace marquelle::ui {

// The face every window of the program uses: a narrow sans face 11 pixels high.
QFont FormFont();

// Names `widget` and puts it at its place in its parent.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

// A borderless panel that groups controls.
QWidget* AddPanel(QWidget* parent, const char* name, int x, int y, int width, int height);

// A horizontal track bar over 0..100 at 100, 129 x 25.
QSlider* AddTrackBar(QWidget* parent, const char* name, int x, int y);

// Radio buttons and check boxes keep their place but grow to show their whole caption: this
// style's indicator takes a few pixels more than the one the layout was drawn for.
template <typename Button>
Button* AddChoice(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) {
  auto* button = new Button(caption, parent);
  return Place(button, name, x, y, std::max(width, button->sizeHint().width()), 17);
}

QRadioButton* AddRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int width);

// A label at (x, y) sized to its caption, shown as plain text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, int x, int y);

// Moves a top-level window to the middle of the screen.
void CentreOnScreen(QWidget* window);

}  // namespace marquelle::ui
