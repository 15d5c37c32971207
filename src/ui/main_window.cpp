#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QStyleHints>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/integer_text.h"
#include "platform/text_encoding.h"
#include "stamp/logo.h"
#include "stamp/photo_preview.h"
#include "stamp/render_stamp.h"
#include "ui/arrow_control.h"
#include "ui/dialogs.h"
#include "ui/file_list.h"
#include "ui/form_layout.h"
#include "ui/handler_guard.h"
#include "ui/photo_notes.h"
#include "ui/progress_window.h"
#include "ui/secondary_windows.h"
#include "ui/wizard_widgets.h"

namespace marquelle::ui {

namespace {

constexpr char16_t kCopyrightSign = u'\u00A9';

// The disabled name edit's ground, and the usual one.
const QColor kInactiveBorder(212, 208, 200);

RasterImage LoadSample() {
  const QImage image = QImage(QStringLiteral(":/IMG.png")).convertToFormat(QImage::Format_RGB888);
  if (image.width() != TfrmMain::kPreviewSize || image.height() != TfrmMain::kPreviewSize) {
    throw std::runtime_error("the sample picture is missing from the program");
  }
  RasterImage sample(image.width(), image.height(), PixelFormat::Rgb24);
  for (int y = 0; y < image.height(); ++y) {
    std::copy_n(image.constScanLine(y), image.width() * 3, sample.Row(y));
  }
  return sample;
}

}  // namespace

TfrmMain::TfrmMain(Dialogs& dialogs, QStringList arguments, QWidget* parent, const WizardPageTable& pages)
    : QMainWindow(parent),
      dialogs_(dialogs),
      arguments_(std::move(arguments)),
      shellMenu_(UserShellMenuPlaces()),
      sample_(LoadSample()),
      pages_(pages) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Marquelle"));
  setFont(FormFont());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  BuildFrame();
  BuildMenus();
  ConnectHandlers();
  preview_ = sample_;
  ShowPreview();
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // a fixed window: the client area and the menu bar
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The list loses its selection as the window's widgets go, after the members its handler reads.
  disconnect(LstFile, nullptr, this, nullptr);
  disconnect(LstFile->model(), nullptr, this, nullptr);
}

void TfrmMain::SetProgressWindow(TfrmPrg* progress) {
  progress_ = progress;
  // As Escape does: the run ends after the photo in hand.
  connect(progress_, &TfrmPrg::stopRequested, this, [this] { stopRequested_ = true; });
}

void TfrmMain::SetSecondaryWindows(TfrmAbout* about, TfrmOp* options) {
  about_ = about;
  options_ = options;
  for (QAction* item : {Options2, MarquelleHelp1, About1}) item->setEnabled(true);
}

void TfrmMain::ConnectHandlers() {
  const auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
    connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  connect(BtnNext, &QPushButton::clicked, this, [this] { Guarded([this] { BtnNextClicked(); }); });
  on(BtnBack, &QPushButton::clicked, &TfrmMain::BtnBackClick);
  on(BtnDownBack, &QPushButton::clicked, &TfrmMain::BtnDownBackClick);
  on(BtnAddFile, &QPushButton::clicked, &TfrmMain::BtnAddFileClick);
  on(BtnAddFol, &QPushButton::clicked, &TfrmMain::BtnAddFolClick);
  on(BtnRem, &QPushButton::clicked, &TfrmMain::BtnRemClick);
  on(BtnClear, &QPushButton::clicked, &TfrmMain::BtnClearClick);
  for (QPushButton* button : {BtnChkAll, BtnUnChkAll}) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { Guarded([&] { BtnChkAllClick(button->property("Tag").toInt()); }); });
  }
  // The preview follows the list: a selection, a tick, and entries coming and going.
  on(LstFile, &QTreeWidget::itemSelectionChanged, &TfrmMain::LstFileSelectionChange);
  on(LstFile, &QTreeWidget::itemChanged, &TfrmMain::LstFileSelectionChange);
  QAbstractItemModel* entries = LstFile->model();
  on(entries, &QAbstractItemModel::rowsInserted, &TfrmMain::LstFileSelectionChange);
  on(entries, &QAbstractItemModel::rowsRemoved, &TfrmMain::LstFileSelectionChange);
  on(entries, &QAbstractItemModel::modelReset, &TfrmMain::LstFileSelectionChange);

  on(EdtStamp, &QLineEdit::textChanged, &TfrmMain::PerformUpdate);
  on(BtnFont, &QPushButton::clicked, &TfrmMain::BtnFontClick);
  on(BtnIns, &QPushButton::clicked, &TfrmMain::BtnInsClick);
  on(TrkOpacText, &QSlider::valueChanged, &TfrmMain::TrkOpacTextChange);
  on(TrkBackCol, &QSlider::valueChanged, &TfrmMain::TrkBackColChange);
  on(TrkTextCol, &QSlider::valueChanged, &TfrmMain::TrkTextColChange);
  on(ChkCopy, &QCheckBox::toggled, &TfrmMain::ChkCopyClick);
  for (int page = 0; page < kPageCount; ++page) {
    if (moreButtons_[page] == nullptr) continue;
    connect(moreButtons_[page], &QPushButton::clicked, this, [this, page] { Guarded([&] { BtnMoreClick(page); }); });
  }
  on(TmrUpdate, &QTimer::timeout, &TfrmMain::TmrUpdateTimer);

  // A radio button's click is its becoming selected, by the user or by the program.
  const auto onSelected = [this](QRadioButton* button, void (TfrmMain::*handler)()) {
    connect(button, &QRadioButton::toggled, this, [this, handler](bool selected) {
      if (selected) Guarded([&] { (this->*handler)(); });
    });
  };
  for (QRadioButton* button : {RdoRight, RdoLeft, RdoCen, RdoBackNone, RdoBackCol, RdoBorNone, RdoBorCol}) {
    onSelected(button, &TfrmMain::PerformUpdate);
  }
  onSelected(RdoCusPos, &TfrmMain::RdoCusPosClick);
  for (QRadioButton* button : {RdoRight, RdoLeft, RdoCen}) button->installEventFilter(this);

  connect(UpDown, &ArrowControl::changing, this,
          [this](qint16 requested) { Guarded([&] { UpDownChangingEx(requested); }); });
  connect(LeftRight, &ArrowControl::changing, this,
          [this](qint16 requested) { Guarded([&] { LeftRightChangingEx(requested); }); });
  EdtUpDown->installEventFilter(this);
  EdtLeftRight->installEventFilter(this);
}

// ---- Start-up and the window's own events ----

void TfrmMain::FormCreate() {
  const QString first = arguments_.value(1);
  if (first == QLatin1String("/r") || first == QLatin1String("/u")) {
    Guarded([&] { SetShellMenuShowingErrors(first == QLatin1String("/r"), shellMenu_, dialogs_, this); });
    // Ends once the loop runs: the window is still shown once. The loop is left without closing
    // the windows (as quit() would), so nothing is saved.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void TfrmMain::FormShow() {
  // The list's column header is a caption, not a button.
  LstFile->header()->setSectionsClickable(false);
  Registry settings = Registry::CurrentUser();
  LoadSettings(settings, *this);  // a failure ends the show handling here
  // Once the window is on screen: the box is about the wizard's font, and stands over it.
  QTimer::singleShot(0, this, [this] { Guarded([this] { SayFaceSubstitute(); }); });
  // Every photo named, in order: a file manager names all it has selected in one start.
  for (const QString& argument : arguments_.mid(1)) {
    const QFileInfo photo(argument);
    if (!argument.isEmpty() && photo.exists() && !photo.isDir()) AddFileToList(photo.absoluteFilePath());
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  CentreOnScreen(this);
  Guarded([this] { FormShow(); });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (busy_ != Busy::None) {
    // A run ends after the photo in hand, a folder search at once; the window closes then.
    stopRequested_ = true;
    closeWhenIdle_ = true;
    event->ignore();
    return;
  }
  // Settings that cannot be saved are reported, but never keep the user from leaving.
  Guarded([this] { FormClose(); });
  QMainWindow::closeEvent(event);
}

void TfrmMain::FormClose() {
  Registry settings = Registry::CurrentUser();
  SaveSettings(settings, SettingsToStore());
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // FormActivate: the preview catches up with what changed while the window was inactive.
    // Closing an error box activates the window again, so a redraw failing here would raise the
    // same box for ever: its failure was shown for the change that caused it, and the preview
    // shows the picture without a stamp until the controls are set right.
    try {
      TmrUpdateTimer();
    } catch (const std::exception&) {
    }
  }
  return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == RdoRight || watched == RdoLeft || watched == RdoCen)) {
    Guarded([this] { RdoRightMouseDown(); });
  } else if (event->type() == QEvent::KeyPress && (watched == EdtUpDown || watched == EdtLeftRight)) {
    bool swallow = true;  // a key whose handling failed changes nothing
    auto* key = static_cast<QKeyEvent*>(event);
    Guarded([&] {
      swallow = watched == EdtUpDown ? PercentKeyPress(EdtUpDown, UpDown, true, key)
                                     : PercentKeyPress(EdtLeftRight, LeftRight, false, key);
    });
    return swallow;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Navigation ----

void TfrmMain::HideAllPages() {
  ImgTest->hide();
  for (QWidget* panel : panels_) panel->hide();
  LstFile->hide();
}

// A page looks the same however it was reached: "< Back" is live on every page but the first,
// and the Next button reads "Do Stamping" on the last.
void TfrmMain::ShowPage(int page, PageStep step) {
  const WizardPage& shown = pages_[page];
  (shown.upper == UpperArea::Preview ? static_cast<QWidget*>(ImgTest) : LstFile)->show();
  panels_[page]->show();
  if (step == PageStep::Forward) panels_[page]->setFocus();
  BtnBack->setEnabled(page > 0);
  BtnNext->setText(PageText(page == kLastPage ? kDoStampingCaption : kNextCaption));
}

void TfrmMain::BtnNextClick() {
  if (busy_ != Busy::None) return;  // the page stays while a run or a search lasts
  if (currentPage_ == kLastPage && !ConfirmInPlace()) return;
  ++currentPage_;
  if (currentPage_ == kRunningPage) {
    // The Options page and the list stay on screen while the photos are stamped.
    WhileBusy(Busy::Run, [this] { DoStamping(*this); });
    return;
  }
  HideAllPages();
  if (IsPageIndex(currentPage_)) ShowPage(currentPage_, PageStep::Forward);
}

bool TfrmMain::ConfirmInPlace() {
  if (ChkCopy->isChecked() || !moreOptions_.AskInPlace) return true;
  int ticked = 0;
  for (int i = 0; i < fileList_->Count(); ++i) ticked += fileList_->Ticked(i) ? 1 : 0;
  if (ticked == 0) return true;  // the run says that no photo is ticked
  const QString text = (ticked == 1 ? tr("Stamp 1 photo in place?") : tr("Stamp %1 photos in place?").arg(ticked)) +
                       u' ' + tr("The originals are replaced.");
  bool askAgain = true;
  const InPlaceAnswer answer = dialogs_.AskInPlace(this, text, tr("Stamp in Place"), askAgain);
  if (answer == InPlaceAnswer::Cancel) return false;
  moreOptions_.AskInPlace = askAgain;
  if (answer == InPlaceAnswer::StampInPlace) return true;
  ChkCopy->setChecked(true);
  if (!EdtName->text().isEmpty()) return true;
  // A copy needs a name of its own: the user types what goes in front of the photo's.
  EdtName->setFocus(Qt::OtherFocusReason);
  return false;
}

void TfrmMain::BtnNextClicked() {
  // Turning to the last page puts "Do Stamping" under the mouse: the second click of a double
  // click on "Next >" is no request to stamp every photo.
  if (currentPage_ == kLastPage && lastPageShown_.isValid() &&
      lastPageShown_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    return;
  }
  const int before = currentPage_;
  BtnNextClick();
  if (before != kLastPage && currentPage_ == kLastPage) {
    lastPageShown_.start();
  } else {
    lastPageShown_.invalidate();
  }
}

void TfrmMain::BtnBackClick() {
  if (busy_ != Busy::None) return;
  HideAllPages();
  --currentPage_;
  if (IsPageIndex(currentPage_)) ShowPage(currentPage_, PageStep::Back);
}

void TfrmMain::ChangePanel(QAction* item) {
  if (busy_ != Busy::None) return;
  const int target = item->data().toInt();
  if (target > currentPage_) {
    currentPage_ = target - 1;
    BtnNextClick();
  } else if (target < currentPage_) {
    currentPage_ = target + 1;
    BtnBackClick();
  }
}

void TfrmMain::BtnDownBackClick() { PopDown->popup(QCursor::pos()); }

void TfrmMain::BtnExitClick() { close(); }

void TfrmMain::Options2Click() {
  if (options_ != nullptr) options_->ShowWindow();
}

void TfrmMain::BtnAboutClick() {
  if (about_ != nullptr) about_->ShowWindow();
}

void TfrmMain::MarquelleHelp1Click() { OpenHelp(dialogs_, this); }

void TfrmMain::SetBusy(Busy busy) {
  busy_ = busy;
  const bool idle = busy == Busy::None;
  // A run reads the list entry by entry, so the list rests too; a search only appends to it.
  // The stamp controls stay live: a change applies to the photos that follow.
  for (QWidget* widget :
       {static_cast<QWidget*>(BtnNext), static_cast<QWidget*>(BtnBack), static_cast<QWidget*>(BtnDownBack), PnlFIle}) {
    widget->setEnabled(idle);
  }
  LstFile->setEnabled(busy != Busy::Run);
  if (idle) BtnBack->setEnabled(currentPage_ > 0);
  findChild<QShortcut*>(QStringLiteral("StopShortcut"))->setEnabled(!idle);
  if (!idle) {
    stopRequested_ = false;
    return;
  }
  LstFileSelectionChange();  // the run may have unticked the photo shown
  if (closeWhenIdle_) {
    closeWhenIdle_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TfrmMain::WhileBusy(Busy busy, const std::function<void()>& work) {
  SetBusy(busy);
  try {
    work();
  } catch (...) {
    SetBusy(Busy::None);
    throw;
  }
  SetBusy(Busy::None);
}

// ---- The stamp controls ----

void TfrmMain::PerformUpdate() {
  ++previewUpdates_;
  try {
    StampSettings settings = CollectStampSettings();
    // A logo that cannot be read is the run's to report, at its first photo; the preview shows
    // the rest of the stamp.
    try {
      if (!settings.Logo.empty()) LoadLogo(settings.Logo);
    } catch (const LogoError&) {
      settings.Logo.clear();
    }
    if (photoPreview_) {
      preview_ = photoPreview_->Render(settings);
    } else {
      preview_ = sample_;
      RenderStamp(preview_.View(), kPreviewSize, kPreviewSize, settings);
    }
  } catch (...) {
    // A failed render shows the picture without a stamp.
    preview_ = photoPreview_ ? photoPreview_->RenderUnstamped(ReadControls()) : sample_;
    ShowPreview();
    throw;
  }
  ShowPreview();
}

void TfrmMain::ShowPreview() {
  const QImage image(preview_.Row(0), preview_.width(), preview_.height(), preview_.stride(), QImage::Format_RGB888);
  ImgTest->setPixmap(QPixmap::fromImage(image));
}

StampSettings TfrmMain::CollectStampSettings() const {
  StampSettings settings = ReadControls();
  if (settings.Pos == StampPosition::Custom) {
    settings.CustomLeft = StrToInt(EdtLeftRight->text().toStdString());
    settings.CustomTop = StrToInt(EdtUpDown->text().toStdString());
  }
  return settings;
}

void TfrmMain::BtnInsClick() {
  QString text = EdtStamp->text();
  // In front of the selection (which stays), or at the caret.
  const int at = EdtStamp->hasSelectedText() ? EdtStamp->selectionStart() : EdtStamp->cursorPosition();
  text.insert(at, QChar(kCopyrightSign));
  EdtStamp->setText(text);
  // Typing goes on behind the sign: left on the button, letters would be lost and Space would
  // insert a second one.
  EdtStamp->setCursorPosition(at + 1);
  EdtStamp->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::BtnFontClick() {
  StampFont font = fontDlgFont_;
  const auto apply = [this](const StampFont& shown) { Guarded([&] { FontDlgApply(shown); }); };
  if (dialogs_.ChooseFont(this, font, apply)) fontDlgFont_ = font;
  FontDlgClose();
  // Also for a font applied and then cancelled: it is the one in use.
  SayFaceSubstitute();
}

void TfrmMain::SayFaceSubstitute() {
  const std::optional<FaceSubstitute> substitute = ChosenFaceSubstitute(fontDlgFont_);
  if (!substitute || !facesSaid_.insert(substitute->asked).second) return;
  dialogs_.ShowMessage(
      this,
      tr("No font named %1; using %2.")
          .arg(QString::fromStdString(ToUtf8(substitute->asked)), QString::fromStdString(ToUtf8(substitute->used))),
      tr("Font"), MessageIcon::Warning);
}

void TfrmMain::FontDlgApply(const StampFont& font) {
  fontDlgFont_ = font;
  PerformUpdate();
}

void TfrmMain::RdoRightMouseDown() { SetCustomControlsEnabled(false); }

void TfrmMain::RdoCusPosClick() {
  SetCustomControlsEnabled(true);
  PerformUpdate();
}

void TfrmMain::SetCustomControlsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(UpDown), static_cast<QWidget*>(EdtUpDown),
                           static_cast<QWidget*>(LeftRight), static_cast<QWidget*>(EdtLeftRight)}) {
    control->setEnabled(enabled);
  }
}

void TfrmMain::UpDownChangingEx(qint16 requested) {
  if (requested >= ArrowControl::kMinimum && requested <= ArrowControl::kMaximum) {
    EdtUpDown->setText(QString::number(ArrowControl::kMaximum - requested));
  }
  PerformUpdate();
}

void TfrmMain::LeftRightChangingEx(qint16 requested) {
  if (requested >= ArrowControl::kMinimum && requested <= ArrowControl::kMaximum) {
    EdtLeftRight->setText(QString::number(requested));
  }
  PerformUpdate();
}

bool TfrmMain::PercentKeyPress(QLineEdit* edit, ArrowControl* arrows, bool fromTop, QKeyEvent* key) {
  // Keys that type no character (arrows, Home, Delete…) are the edit's own business, and Tab
  // and Shift+Tab the window's, which moves the focus on.
  if (key->text().isEmpty() || key->key() == Qt::Key_Delete) return false;
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
  const QChar typed = key->text().front();
  const auto moveArrows = [&] {
    const int value = StrToInt(edit->text().toStdString());
    arrows->setPosition(fromTop ? ArrowControl::kMaximum - value : value);
  };
  if (typed >= u'0' && typed <= u'9') return edit->text().size() - edit->selectedText().size() >= 2;
  if (typed == u'\r') {
    moveArrows();
    return false;
  }
  if (typed == u'\b') {
    if (edit->text().isEmpty()) return true;
    moveArrows();  // from the text before the removal
    return false;
  }
  return true;
}

void TfrmMain::TrkOpacTextChange() {
  LblOpacText->setText(QString::number(TrkOpacText->value()) + u'%');
  LblOpacText->adjustSize();
  PerformUpdate();
}

void TfrmMain::TrkBackColChange() {
  LblOpac1->setText(QString::number(TrkBackCol->value()) + u'%');
  LblOpac1->adjustSize();
  PerformUpdate();
}

void TfrmMain::TrkTextColChange() {
  LblOpac2->setText(QString::number(TrkTextCol->value()) + u'%');
  LblOpac2->adjustSize();
  PerformUpdate();
}

void TfrmMain::ImgBackColClick() {
  ColorRef colour = backCol_;
  if (dialogs_.ChooseColour(this, colour, true)) backCol_ = colour;
  FontDlgClose();
}

void TfrmMain::ImgBorColClick() {
  ColorRef colour = borCol_;
  if (dialogs_.ChooseColour(this, colour, false)) borCol_ = colour;
  FontDlgClose();
}

// Every dialog's close: the swatches and the preview follow once the dialog is gone.
void TfrmMain::FontDlgClose() { TmrUpdate->start(); }

void TfrmMain::TmrUpdateTimer() {
  TmrUpdate->stop();
  ImgBackCol->Fill(backCol_);
  ImgBorCol->Fill(borCol_);
  PerformUpdate();
}

void TfrmMain::ChkCopyClick() {
  const bool copy = ChkCopy->isChecked();
  QPalette palette = EdtName->palette();
  palette.setColor(QPalette::Base, copy ? QApplication::palette().color(QPalette::Base) : kInactiveBorder);
  EdtName->setPalette(palette);
  EdtName->setEnabled(copy);
}

void TfrmMain::BtnMoreOpClick() { BtnMoreClick(kOptionsPage); }

void TfrmMain::BtnMoreClick(int page) {
  const PageExtras& more = pages_[page].more;
  if (MoreControls(more).empty()) return;  // a page without extra options has no dialog
  StoredSettings options = moreOptions_;
  options.Pos = ReadControls().Pos;
  const StampPosition before = options.Pos;
  if (dialogs_.ChooseMoreOptions(this, more, fontDlgFont_, options)) {
    moreOptions_ = options;
    if (options.Pos != before) {
      // As a click on one of the page's bottom places, a place chosen here rests the custom
      // percentages.
      if (options.Pos != StampPosition::Custom) SetCustomControlsEnabled(false);
      ChoosePlace(options.Pos);
    }
  }
  FontDlgClose();
}

void TfrmMain::ChoosePlace(StampPosition place) {
  QRadioButton* const buttons[] = {RdoLeft, RdoCen, RdoRight, RdoCusPos};  // in StampPosition's order
  const auto index = static_cast<std::size_t>(place);
  if (index < std::size(buttons)) {
    buttons[index]->setChecked(true);
    return;
  }
  moreOptions_.Pos = place;
  // A ticked button of a group is unticked only with the group's exclusion off.
  for (QRadioButton* button : buttons) {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
  SetCustomControlsEnabled(false);
  Guarded([this] { PerformUpdate(); });
}

// ---- The file list ----

void TfrmMain::AddFileToList(const QString& path) { fileList_->Add(path); }

void TfrmMain::BtnAddFileClick() { fileList_->AddChosenFiles(); }

void TfrmMain::BtnAddFolClick() {
  const QString folder = fileList_->ChooseFolder();
  if (!folder.isEmpty()) ScanFolder(folder);
}

void TfrmMain::ScanFolder(const QString& folder) {
  if (busy_ != Busy::None) return;
  QStringList unsearched;
  WhileBusy(Busy::Search, [&] {
    unsearched = fileList_->AddFolder(folder, [this] {
      QCoreApplication::processEvents();  // the list grows visibly and the window answers
      return !stopRequested_;
    });
  });
  fileList_->WarnUnsearched(unsearched);
}

void TfrmMain::BtnRemClick() { fileList_->RemoveSelected(); }

void TfrmMain::BtnClearClick() { fileList_->ClearWhenConfirmed(); }

void TfrmMain::BtnChkAllClick(int tag) {
  fileList_->TickAll(tag == 0);
  LstFileSelectionChange();
}

void TfrmMain::LstFileSelectionChange() {
  // A run unticks the photos it stamped in place one by one: the preview follows once it ends,
  // rather than reading the next photo after each.
  if (busy_ == Busy::Run) return;
  const int shown = fileList_->PreviewIndex();
  const std::string path = shown < 0 ? std::string() : fileList_->Caption(shown);
  if (path == previewPath_) return;
  previewPath_ = path;
  photoPreview_.reset();
  if (!path.empty()) {
    try {
      photoPreview_ = std::make_unique<PhotoPreview>(path, kPreviewSize);
    } catch (const std::exception&) {
      // A photo that cannot be shown (not a JPEG, unreadable) is the run's business to report;
      // the preview shows the sample.
    }
  }
  // A failed redraw (a custom percentage that is no number) shows the picture without a stamp
  // and is the Position page's to report, where the value is entered, not every click's in the
  // list.
  try {
    PerformUpdate();
  } catch (const std::exception&) {
  }
}

// ---- The batch run's view of this window ----

bool TfrmMain::Save() const { return SettingsToStore().Save; }

int TfrmMain::EntryCount() { return fileList_->Count(); }

std::string TfrmMain::EntryCaption(int index) { return fileList_->Caption(index); }

bool TfrmMain::EntryTicked(int index) { return fileList_->Ticked(index); }

void TfrmMain::UntickEntry(int index) { fileList_->Untick(index); }

StampSettings TfrmMain::CurrentSettings() { return CollectStampSettings(); }

void TfrmMain::ShowProgress(int maximum) {
  if (progress_ != nullptr) progress_->ShowRun(maximum);
}

void TfrmMain::SetProgressCaption(const std::string& path) {
  if (progress_ != nullptr) progress_->SetCaption(QString::fromStdString(path));
}

void TfrmMain::StepProgress() {
  if (progress_ != nullptr) progress_->Step();
}

void TfrmMain::HideProgress() {
  if (progress_ != nullptr) progress_->hide();
}

// The run's fixed messages as the batch words them, listed here for the translation template. In
// the summary that follows, the photos' notes are worded by PhotoNotes.
[[maybe_unused]] constexpr const char* kBatchMessageTexts[] = {
    QT_TRANSLATE_NOOP("BatchMessage", "No Images selected"), QT_TRANSLATE_NOOP("BatchMessage", "Error"),
    QT_TRANSLATE_NOOP("BatchMessage", "Images Stamped"), QT_TRANSLATE_NOOP("BatchMessage", "Stamped")};

void TfrmMain::ShowMessage(const BatchMessage& message) {
  dialogs_.ShowMessage(this, QCoreApplication::translate("BatchMessage", message.text),
                       QCoreApplication::translate("BatchMessage", message.caption),
                       static_cast<MessageIcon>(message.icon));
}

void TfrmMain::SetCurrentPage(int page) { currentPage_ = page; }

void TfrmMain::ProcessPendingEvents() { QCoreApplication::processEvents(); }

bool TfrmMain::StopRequested() { return stopRequested_; }

AfterFailure TfrmMain::PhotoFailed(const BatchError& error) {
  const QString text = tr("%1\n\nSkip %2 and go on with the other photos, or stop the run here?")
                           .arg(QString::fromStdString(error.cause()), QString::fromStdString(error.path()));
  return dialogs_.AskSkipOrStop(this, text, QCoreApplication::translate("BatchMessage", kNoImagesSelected.caption))
             ? AfterFailure::SkipPhoto
             : AfterFailure::StopRun;
}

namespace {

// "12 photos stamped, 1 skipped."
QString Counts(const BatchSummary& summary) {
  QString text =
      summary.stamped == 1 ? TfrmMain::tr("1 photo stamped") : TfrmMain::tr("%1 photos stamped").arg(summary.stamped);
  if (summary.skipped > 0) text += TfrmMain::tr(", %1 skipped").arg(summary.skipped);
  return text + u'.';
}

}  // namespace

void TfrmMain::ShowSummary(const BatchSummary& summary) {
  QString text;
  QString caption = QCoreApplication::translate("BatchMessage", kImagesStamped.caption);
  MessageIcon icon = MessageIcon::Information;
  const QString stoppedAt = QString::fromStdString(summary.stoppedAt);
  if (summary.end == RunEnd::Failed) {
    text = tr("The run stopped at %1.").arg(stoppedAt) + u'\n';
    if (summary.failure.empty()) {
      caption = tr("Stopped");  // at the user's word, in the failing photo's box
    } else {
      text.prepend(QString::fromStdString(summary.failure) + QStringLiteral("\n\n"));
      caption = QCoreApplication::translate("BatchMessage", kNoImagesSelected.caption);
      icon = MessageIcon::Error;
    }
  } else if (summary.end == RunEnd::Stopped) {
    text = tr("Stopped after %1.").arg(stoppedAt) + u'\n';
    caption = tr("Stopped");
  }
  text += Counts(summary);
  if (!summary.notes.empty()) {
    text += QStringLiteral("\n\n") + tr("Besides the stamp:");
    for (const auto& [note, photos] : summary.notes) {
      text += u'\n' + (photos == 1 ? tr("1 photo:") : tr("%1 photos:").arg(photos)) + u' ' + PhotoNotes::Words(note);
    }
  }
  dialogs_.ShowMessage(this, text, caption, icon);
}

}  // namespace marquelle::ui
