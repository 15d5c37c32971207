#pragma once

// What every window of the program shares in its layout: the face, labels sized to their
// caption, and the place on the screen.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace marquelle::ui {

// The face every window of the program uses: a narrow sans face 11 pixels high.
QFont FormFont();

// A label at (x, y) sized to its caption, shown as plain text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, int x, int y);

// Moves a top-level window to the middle of the screen.
void CentreOnScreen(QWidget* window);

}  // namespace marquelle::ui
