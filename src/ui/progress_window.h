#pragma once

// The small borderless window that follows a batch run: a bar, the path of the photo at hand,
// how far the run is through the list and a button that stops it.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace marquelle::ui {

class TfrmPrg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 177;

  // A tool window over `owner`, hidden until a run shows it.
  explicit TfrmPrg(QWidget* owner);

  // Bar at 0 of `maximum`; the window centred on the screen and shown, not modal.
  void ShowRun(int maximum);
  // The path in the label, which wraps at blanks, and the entry's place in the list ("2 of 12");
  // the window grows downwards with the label.
  void SetCaption(const QString& path);
  void Step();

 signals:
  // "Stop" was pressed: the run ends after the photo in hand.
  void stopRequested();

 private:
  void PlaceBelowLabel();

  QProgressBar* Prg;
  QLabel* LblFile;
  QLabel* LblCount;
  QPushButton* BtnStop;
};

}  // namespace marquelle::ui
