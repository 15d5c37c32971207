/*
 * Creates controls as children of the parent passed in, which then owns them, and gives each an
 * object name and a place in pixels relative to that parent. The track bar and panel have fixed
 * sizes, while radio buttons and labels are measured from their caption.
 */
#include "ui/form_layout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QWidget>

namespace marquelle::ui {

QFont FormFont() {
  // The window layouts were drawn for a classic 8-point interface face; Liberation Sans has the
  // metrics of its kind, so every caption fits the place it was given.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  // 8 points at 96 dots per inch is 8 * 96 / 72 = 10.67, so 11 pixels.
  font.setPixelSize(11);
  return font;
}

QWidget* AddPanel(QWidget* parent, const char* name, int x, int y, int width, int height) {
  return Place(new QWidget(parent), name, x, y, width, height);
}

QSlider* AddTrackBar(QWidget* parent, const char* name, int x, int y) {
  auto* bar = Place(new QSlider(Qt::Horizontal, parent), name, x, y, 129, 25);
  bar->setRange(0, 100);
  bar->setSingleStep(1);
  bar->setPageStep(2);
  bar->setTickPosition(QSlider::NoTicks);
  bar->setValue(100);
  return bar;
}

QRadioButton* AddRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) {
  return AddChoice<QRadioButton>(parent, name, caption, x, y, width);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  auto* label = new QLabel(caption, parent);
  // Left to detect the format itself, QLabel would render a caption that looks like markup as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QLatin1String(name));
  label->move(x, y);
  // Measures with the font inherited from the parent, so that font must be set beforehand.
  label->adjustSize();
  return label;
}

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window->frameGeometry();
  // The frame includes the title bar, and move() places the frame's corner.
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace marquelle::ui
