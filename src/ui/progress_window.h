#pragma once

// The small borderless window that follows a batch run: a bar and the path of the photo at hand.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace marquelle::ui {

class TfrmPrg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 177;
  static constexpr int kStartHeight = 41;

  // A tool window over `owner`, hidden until a run shows it.
  explicit TfrmPrg(QWidget* owner);

  // Bar at 0 of `maximum`; the window centred on the screen and shown, not modal.
  void ShowRun(int maximum);
  // The path in the label, which wraps at blanks; the window is the label's height + 40 high.
  void SetCaption(const QString& path);
  void Step();

 private:
  QProgressBar* Prg;
  QLabel* LblFile;
};

}  // namespace marquelle::ui
