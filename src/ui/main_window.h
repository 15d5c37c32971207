#pragma once

// The wizard: five pages (Text, Position, Border, Files, Options) under one upper area that shows
// the live preview or the file list, "< Back", the page menu and "Next >" / "Do Stamping". The
// controls of the first four pages are the live form of StampSettings; every change that alters
// the picture re-renders the preview: on the photo of the file list the stamp is best judged on
// (FileList::PreviewIndex), or on the sample picture while the list is empty.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/raster.h"
#include "settings/settings_store.h"
#include "settings/shell_menu.h"
#include "stamp/batch.h"
#include "stamp/stamp_settings.h"
#include "ui/dialogs.h"
#include "ui/wizard_pages.h"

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

namespace marquelle {
class PhotoPreview;
}

namespace marquelle::ui {

class ArrowControl;
class ColourSwatch;
class FileList;
class TfrmAbout;
class TfrmOp;
class TfrmPrg;

class TfrmMain : public QMainWindow, private BatchHost, private SettingsTarget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 345;
  static constexpr int kClientHeight = 465;
  static constexpr int kPreviewSize = 329;

  // Runs FormCreate: "/r" or "/u" as the first of `arguments` (after the program) adds or
  // removes the file-manager verb and asks the application to quit once the loop runs; the
  // others that name files are listed when the window is first shown. `pages`
  // are the wizard's pages, which tests may give other extra options.
  TfrmMain(Dialogs& dialogs, QStringList arguments, QWidget* parent = nullptr,
           const WizardPageTable& pages = kWizardPages);
  ~TfrmMain() override;

  // The windows made after this one, which it shows and whose state it reads.
  void SetProgressWindow(TfrmPrg* progress);
  void SetSecondaryWindows(TfrmAbout* about, TfrmOp* options);

  int CurrentPage() const { return currentPage_; }
  bool Searching() const { return busy_ == Busy::Search; }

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
  void Options2Click();
  void BtnAboutClick();
  void MarquelleHelp1Click();

  void BtnAddFileClick();
  void BtnAddFolClick();
  void BtnRemClick();
  void BtnClearClick();
  void BtnChkAllClick(int tag);
  // The list's selection, ticks or entries changed: the photo of FileList::PreviewIndex, read
  // once while it stays that photo, becomes the preview's picture; none (or one that cannot be
  // read) gives the sample back.
  void LstFileSelectionChange();
  // Adds every ".jpg" photo below `folder`, depth first, while the window stays responsive.
  void ScanFolder(const QString& folder);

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
  // Says once per face name, when the stamp's font comes into use (loaded, or chosen in the font
  // dialog), that the system lacks its face and which family draws the stamp instead.
  void SayFaceSubstitute();
  void TmrUpdateTimer();
  void ChkCopyClick();
  void BtnMoreOpClick();
  // A page's "More…": the dialog of the page's extra options.
  void BtnMoreClick(int page);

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
  // The page's "More…" button, when the page has extra options.
  void AddMoreButton(int page);
  void ConnectHandlers();

  // Before a run that would replace the originals (unless the user said not to ask again): true
  // to run, in place or, as the user chose instead, with copies; false leaves the page as it is.
  bool ConfirmInPlace();
  // The "Next >" button's click: BtnNextClick, unless it is the second click of a double click
  // that turned the page to the last one.
  void BtnNextClicked();
  // Shows `page` (after HideAllPages) as a step into it from its neighbour.
  void ShowPage(int page, PageStep step);
  void ShowPreview();
  void FormCreate();
  void FormShow();
  void FormClose();
  StoredSettings SettingsToStore() const;
  StampSettings ReadControls() const;
  // Percentage edits: true swallows the key.
  bool PercentKeyPress(QLineEdit* edit, ArrowControl* arrows, bool fromTop, QKeyEvent* key);
  void RdoRightMouseDown();
  void SetCustomControlsEnabled(bool enabled);
  // Puts the stamp at `place`: the page's button of a place ticked as the user's click would,
  // or, for a place only the "More…" dialog offers, none of them.
  void ChoosePlace(StampPosition place);
  enum class Busy { None, Run, Search };
  // While a run or a folder search lasts, the controls that change the list or the page rest,
  // and Escape or closing the window ends it.
  void SetBusy(Busy busy);
  // Runs `work` busy, idle again after it on every path.
  void WhileBusy(Busy busy, const std::function<void()>& work);

  // BatchHost: the run reads the list and the settings from this window.
  int EntryCount() override;
  std::string EntryCaption(int index) override;
  bool EntryTicked(int index) override;
  void UntickEntry(int index) override;
  StampSettings CurrentSettings() override;
  void ShowProgress(int maximum) override;
  void SetProgressCaption(const std::string& path) override;
  void StepProgress() override;
  void HideProgress() override;
  void ShowMessage(const BatchMessage& message) override;
  void SetCurrentPage(int page) override;
  void ProcessPendingEvents() override;
  bool StopRequested() override;
  AfterFailure PhotoFailed(const BatchError& error) override;
  void ShowSummary(const BatchSummary& summary) override;

  // SettingsTarget: stored values go into the controls as the user's changes would.
  void SetValue(const SettingRow& row, const SettingValue& value) override;
  bool Save() const override;
  // The binding reads and sets the controls that show the stored values.
  friend class StampControls;

  Dialogs& dialogs_;
  QStringList arguments_;
  ShellMenuPlaces shellMenu_;
  TfrmPrg* progress_ = nullptr;
  TfrmAbout* about_ = nullptr;
  TfrmOp* options_ = nullptr;
  int currentPage_ = 0;
  bool shown_ = false;
  Busy busy_ = Busy::None;
  bool stopRequested_ = false;
  bool closeWhenIdle_ = false;
  QElapsedTimer lastPageShown_;  // since "Next >" turned to the last page

  RasterImage sample_;
  std::string previewPath_;                     // the photo the preview is for; empty: none
  std::unique_ptr<PhotoPreview> photoPreview_;  // its picture; none: the sample
  RasterImage preview_;
  int previewUpdates_ = 0;
  StampFont fontDlgFont_ = DefaultStampFont();
  std::set<std::string> facesSaid_;  // the names SayFaceSubstitute has said
  ColorRef backCol_ = 0;
  ColorRef borCol_ = 0;
  // What the "More…" dialogs chose: the record's values that the schema puts in a "More…" (the
  // others stay at their defaults); its Pos is the place while none of the Position page's buttons
  // is ticked.
  StoredSettings moreOptions_;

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

  QPushButton* BtnAddFile;
  QPushButton* BtnAddFol;
  QPushButton* BtnClear;
  QPushButton* BtnRem;
  QPushButton* BtnChkAll;
  QPushButton* BtnUnChkAll;

  QAction* Options2;
  QAction* MarquelleHelp1;
  QAction* About1;

  QTimer* TmrUpdate;

  std::unique_ptr<FileList> fileList_;  // the Files page's list, LstFile
  WizardPageTable pages_;
  std::array<QWidget*, kPageCount> panels_{};           // PnlText … PnlOp, in page order
  std::array<QPushButton*, kPageCount> moreButtons_{};  // BtnMoreOp and its like, where there is one
};

}  // namespace marquelle::ui
