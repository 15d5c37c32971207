#pragma once

// The font dialog: face, style, size in points, underline, strike-out and colour, with OK,
// Cancel and Apply, working on a StampFont (the LOGFONTA fields and a colour).

#include <QDialog>
#include <QStringList>

#include "stamp/stamp_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace marquelle::ui {

// Font heights are pixels at 96 dots per inch; the dialog shows points, as the system's does.
// HeightFromPoints(8) == -11; PointsFromHeight(-11) == 8.
int HeightFromPoints(int points);
int PointsFromHeight(int lfHeight);

class FontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FontDialog(QWidget* parent = nullptr);

  // Shows `font`: its face (added to the list if the system lacks it), style, size, effects
  // and colour (a system colour as the plain colour it stands for).
  void setStampFont(const StampFont& font);
  // The font the dialog shows at this moment: its fields that no control shows are those of a
  // font the system's dialog hands back, not the last set font's (see stampFont's body).
  StampFont stampFont() const;

 signals:
  // Apply was pressed; the font is what the dialog shows.
  void applied(const marquelle::StampFont& font);

 private:
  void fillFaceList(const QString& extraFace);
  void selectFace(const QString& face);
  void onFaceEdited(const QString& text);
  void onFaceRowChanged(int row);
  void onSizeEdited();
  void onSizeRowChanged(int row);
  void showSize(int points);
  void selectListedSize(int points);
  int shownPoints() const;
  void selectColour(ColorRef colour);
  QString currentFace() const;
  void updateSample();

  QLineEdit* faceEdit_ = nullptr;
  QListWidget* faceList_ = nullptr;
  QListWidget* styleList_ = nullptr;
  QLineEdit* sizeEdit_ = nullptr;
  QListWidget* sizeList_ = nullptr;
  QCheckBox* strikeOut_ = nullptr;
  QCheckBox* underline_ = nullptr;
  QComboBox* colour_ = nullptr;
  QLabel* sample_ = nullptr;
  QStringList installedFaces_;

  // The font last set, and what the dialog first showed of it: a face or a size still shown as
  // they came leave the font's own face name and height, so one the dialog cannot express exactly
  // (a cell height, a face name that is not UTF-8) comes back unchanged. The pitch is the set
  // font's too.
  StampFont original_;
  QString originalFace_;
  int originalPoints_ = 0;
  // The size last settled on; a size being typed counts only while it is a usable one.
  int points_ = 0;
};

}  // namespace marquelle::ui
