#pragma once

// The wizard: five pages (Text, Position, Border, Files, Options) under one upper area that shows
// the live preview or the file list, "< Back", the page menu and "Next >" / "Do Stamping". The
// controls of the first four pages are the live form of StampSettings; every change that alters
// the picture re-renders the preview from the sample picture.

#include <QMainWindow>
#include <QStringList>

#include "platform/raster.h"
#include "stamp/batch.h"
#include "stamp/stamp_settings.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QTreeWidget;

namespace marquelle::ui {

class ArrowControl;
class ColourSwatch;
class Dialogs;
class TfrmPrg;

class TfrmMain : public QMainWindow, private BatchHost {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 345;
  static constexpr int kClientHeight = 465;
  static constexpr int kPreviewSize = 329;

  // Runs FormCreate: "/r" or "/u" as the first of `arguments` (after the program) asks the
  // application to quit once the loop runs.
  TfrmMain(Dialogs& dialogs, QStringList arguments, QWidget* parent = nullptr);
  ~TfrmMain() override;

  void SetProgressWindow(TfrmPrg* progress) { progress_ = progress; }

  int CurrentPage() const { return currentPage_; }
  bool Running() const { return running_; }

  // Reads the controls into a record; raises ConversionError for a custom percentage that is not
  // a whole number while "Custom" is selected.
  StampSettings CollectStampSettings() const;

  // Appends `path` to the file list, ticked.
  void AddFileToList(const QString& path);

  // What the preview shows, and how often it has been rendered since start.
  const RasterImage& Preview() const { return preview_; }
  int PreviewUpdates() const { return previewUpdates_; }

  // The dialogs' current values, which no control shows.
  const StampFont& FontDlgFont() const { return fontDlgFont_; }
  ColorRef BackColColour() const { return backCol_; }
  ColorRef BorColColour() const { return borCol_; }
  QTimer* UpdateTimer() const { return TmrUpdate; }

 public slots:
  void BtnNextClick();
  void BtnBackClick();
  void ChangePanel(QAction* item);
  void HideAllPages();
  void BtnDownBackClick();
  void BtnExitClick();

  void PerformUpdate();
  void BtnFontClick();
  void FontDlgApply(const marquelle::StampFont& font);
  void BtnInsClick();
  void RdoCusPosClick();
  void UpDownChangingEx(qint16 requested);
  void LeftRightChangingEx(qint16 requested);
  void TrkOpacTextChange();
  void TrkBackColChange();
  void TrkTextColChange();
  void ImgBackColClick();
  void ImgBorColClick();
  void FontDlgClose();
  void TmrUpdateTimer();
  void ChkCopyClick();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildFrame();
  void BuildTextPage();
  void BuildPositionPage();
  void BuildBorderPage();
  void BuildFilesPage();
  void BuildOptionsPage();
  void BuildMenus();
  void ConnectHandlers();

  void ShowPreview();
  void FormCreate();
  void FormShow();
  // Percentage edits: true swallows the key.
  bool PercentKeyPress(QLineEdit* edit, ArrowControl* arrows, bool fromTop, QKeyEvent* key);
  void RdoRightMouseDown();
  void SetCustomControlsEnabled(bool enabled);
  void SetRunning(bool running);

  // BatchHost: the run reads the list and the settings from this window.
  int EntryCount() override;
  std::string EntryCaption(int index) override;
  bool EntryTicked(int index) override;
  StampSettings CurrentSettings() override;
  void ShowProgress(int maximum) override;
  void SetProgressCaption(const std::string& path) override;
  void StepProgress() override;
  void HideProgress() override;
  void ShowMessage(const BatchMessage& message) override;
  void SetCurrentPage(int page) override;
  void ProcessPendingEvents() override;
  bool StopRequested() override;

  Dialogs& dialogs_;
  QStringList arguments_;
  TfrmPrg* progress_ = nullptr;
  int currentPage_ = 0;
  bool shown_ = false;
  bool running_ = false;
  bool stopRequested_ = false;
  bool closeAfterRun_ = false;

  RasterImage sample_;
  RasterImage preview_;
  int previewUpdates_ = 0;
  StampFont fontDlgFont_ = DefaultStampFont();
  ColorRef backCol_ = 0;
  ColorRef borCol_ = 0;

  // The controls, named as everywhere else in the program.
  QWidget* client_;
  QLabel* ImgTest;
  QTreeWidget* LstFile;
  QWidget* PnlText;
  QWidget* PnlPos;
  QWidget* PnlBor;
  QWidget* PnlFIle;
  QWidget* PnlOp;
  QFrame* Bevel1;
  QPushButton* BtnBack;
  QPushButton* BtnDownBack;
  QPushButton* BtnNext;
  QMenu* PopDown;

  QLineEdit* EdtStamp;
  QPushButton* BtnFont;
  QPushButton* BtnIns;
  QSlider* TrkOpacText;
  QLabel* LblOpacText;

  QRadioButton* RdoRight;
  QRadioButton* RdoLeft;
  QRadioButton* RdoCen;
  QRadioButton* RdoCusPos;
  ArrowControl* LeftRight;
  ArrowControl* UpDown;
  QLineEdit* EdtUpDown;
  QLineEdit* EdtLeftRight;

  QRadioButton* RdoBackNone;
  QRadioButton* RdoBackCol;
  ColourSwatch* ImgBackCol;
  QSlider* TrkBackCol;
  QLabel* LblOpac1;
  QRadioButton* RdoBorNone;
  QRadioButton* RdoBorCol;
  ColourSwatch* ImgBorCol;
  QSlider* TrkTextCol;
  QLabel* LblOpac2;

  QCheckBox* ChkCopy;
  QLineEdit* EdtName;

  QTimer* TmrUpdate;
};

}  // namespace marquelle::ui
