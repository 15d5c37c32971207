#include "ui/main_window.h"

#include <QAction>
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
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleHints>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <stdexcept>

#include "platform/integer_text.h"
#include "stamp/render_stamp.h"
#include "ui/application.h"
#include "ui/arrow_control.h"
#include "ui/dialogs.h"
#include "ui/form_layout.h"
#include "ui/progress_window.h"
#include "ui/secondary_windows.h"
#include "ui/stamp_controls.h"
#include "stamp/photo_search.h"

namespace marquelle::ui {

namespace {

const QString kNextCaption = QStringLiteral("Next >");
const QString kDoStampingCaption = QStringLiteral("Do Stamping");
const QString kUnsearchedFolders =
    QStringLiteral("These folders could not be searched, so their photos are not in the list:");
constexpr char16_t kCopyrightSign = u'\u00A9';

// The disabled name edit's ground, and the usual one.
const QColor kInactiveBorder(212, 208, 200);

// The window's client area, which frames the upper area with a one-pixel black line on every
// paint; the preview and the list lie on top of it.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setBrush(Qt::white);
    // Left and top edge at 7, right and bottom bound (exclusive) at the preview size + 10.
    const int bound = TfrmMain::kPreviewSize + 10;
    painter.drawRect(7, 7, bound - 1 - 7, bound - 1 - 7);
  }
};

// The window's push buttons. The page-menu button carries the down arrow, painted over the
// button after every ordinary paint.
class TMyButton : public QPushButton {
 public:
  TMyButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (objectName() != QLatin1String("BtnDownBack")) return;
    static const QImage arrow(QStringLiteral(":/ARR.png"));
    QPainter painter(this);
    painter.drawImage(QPoint(3, 11), arrow);
  }
};

}  // namespace

// A 17 x 17 colour swatch that answers a click; empty until first filled.
class ColourSwatch : public QLabel {
 public:
  ColourSwatch(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {
    setFixedSize(17, 17);
  }

  void Fill(ColorRef colour) {
    const ColorRef shown = ResolveColour(colour);
    QPixmap pixmap(size());
    pixmap.fill(QColor(RedOf(shown), GreenOf(shown), BlueOf(shown)));
    setPixmap(pixmap);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    Guarded(onClick_);
  }

 private:
  std::function<void()> onClick_;
};

namespace {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(x, y, width, height);
  return widget;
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

// Radio buttons and check boxes keep their place but grow to show their whole caption: this
// style's indicator takes a few pixels more than the one the layout was drawn for.
template <typename Button>
Button* AddChoice(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) {
  auto* button = new Button(caption, parent);
  return Place(button, name, x, y, std::max(width, button->sizeHint().width()), 17);
}

QRadioButton* AddRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) {
  return AddChoice<QRadioButton>(parent, name, caption, x, y, width);
}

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

TfrmMain::TfrmMain(Dialogs& dialogs, QStringList arguments, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      arguments_(std::move(arguments)),
      shellMenu_(UserShellMenuPlaces()),
      sample_(LoadSample()) {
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

TfrmMain::~TfrmMain() = default;

void TfrmMain::SetSecondaryWindows(TfrmAbout* about, TfrmOp* options) {
  about_ = about;
  options_ = options;
  for (QAction* item : {Options2, MarquelleHelp1, About1}) item->setEnabled(true);
}

// The controls are made in the window's tab order, which is also the order in which Qt's
// focus chain visits them.
void TfrmMain::BuildFrame() {
  client_ = new ClientArea(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client_);

  ImgTest = Place(new QLabel(client_), "ImgTest", 8, 8, kPreviewSize, kPreviewSize);

  LstFile = Place(new QTreeWidget(client_), "LstFile", 8, 8, kPreviewSize, kPreviewSize);
  LstFile->setFrameShape(QFrame::NoFrame);
  LstFile->setColumnCount(1);
  LstFile->setHeaderLabels({QStringLiteral("Image")});
  LstFile->header()->setStretchLastSection(false);
  LstFile->setColumnWidth(0, 320);
  LstFile->setRootIsDecorated(false);
  LstFile->setUniformRowHeights(true);
  LstFile->setSelectionMode(QAbstractItemView::SingleSelection);
  LstFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstFile->setSortingEnabled(false);
  LstFile->hide();

  PnlText = AddPanel(client_, "PnlText", 8, 344, 329, 73);
  BuildTextPage();
  BtnNext = Place(new TMyButton(kNextCaption, client_), "BtnNext", 263, 432, 74, 25);
  BtnBack = Place(new TMyButton(QStringLiteral("< Back"), client_), "BtnBack", 173, 432, 74, 25);
  BtnBack->setEnabled(false);
  PnlPos = AddPanel(client_, "PnlPos", 8, 344, 329, 73);
  BuildPositionPage();
  PnlBor = AddPanel(client_, "PnlBor", 8, 344, 329, 73);
  BuildBorderPage();
  PnlFIle = AddPanel(client_, "PnlFIle", 8, 344, 329, 73);
  BuildFilesPage();
  BtnDownBack = Place(new TMyButton(QString(), client_), "BtnDownBack", 248, 432, 14, 25);
  PnlOp = AddPanel(client_, "PnlOp", 8, 344, 329, 73);
  BuildOptionsPage();
  for (QWidget* panel : {PnlPos, PnlBor, PnlFIle, PnlOp}) panel->hide();

  Bevel1 = Place(new QFrame(client_), "Bevel1", 8, 424, 329, 2);
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);

  TmrUpdate = new QTimer(this);
  TmrUpdate->setObjectName(QStringLiteral("TmrUpdate"));
  TmrUpdate->setInterval(100);

  // Escape stops a running batch after the photo in hand; it is live only while one runs.
  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stop->setObjectName(QStringLiteral("StopShortcut"));
  stop->setContext(Qt::ApplicationShortcut);
  stop->setEnabled(false);
  connect(stop, &QShortcut::activated, this, [this] { stopRequested_ = true; });
}

void TfrmMain::BuildTextPage() {
  AddLabel(PnlText, "Label2", QStringLiteral("Stamp:"), 8, 0);
  EdtStamp = Place(new QLineEdit(PnlText), "EdtStamp", 8, 20, 233, 21);
  BtnFont = Place(new TMyButton(QStringLiteral("Font"), PnlText), "BtnFont", 248, 32, 75, 25);
  BtnIns = Place(new TMyButton(QStringLiteral("Insert ©"), PnlText), "BtnIns", 248, 8, 75, 25);
  TrkOpacText = AddTrackBar(PnlText, "TrkOpacText", 1, 44);
  LblOpacText = AddLabel(PnlText, "LblOpacText", QStringLiteral("100%"), 130, 48);
}

void TfrmMain::BuildPositionPage() {
  AddLabel(PnlPos, "Label3", QStringLiteral("Text Position:"), 8, 8);
  RdoRight = AddRadio(PnlPos, "RdoRight", QStringLiteral("Bottom Right"), 112, 32, 81);
  RdoRight->setChecked(true);
  RdoLeft = AddRadio(PnlPos, "RdoLeft", QStringLiteral("Bottom Left"), 8, 32, 81);
  RdoCen = AddRadio(PnlPos, "RdoCen", QStringLiteral("Bottom Centre"), 8, 48, 89);
  RdoCusPos = AddRadio(PnlPos, "RdoCusPos", QStringLiteral("Custom"), 112, 48, 57);
  LeftRight = Place(new ArrowControl(Qt::Horizontal, PnlPos), "LeftRight", 272, 40, 33, 33);
  LeftRight->setPosition(1);
  UpDown = Place(new ArrowControl(Qt::Vertical, PnlPos), "UpDown", 240, 40, 33, 33);
  UpDown->setPosition(100);
  EdtUpDown = Place(new QLineEdit(QStringLiteral("0"), PnlPos), "EdtUpDown", 240, 16, 25, 21);
  EdtLeftRight = Place(new QLineEdit(QStringLiteral("0"), PnlPos), "EdtLeftRight", 272, 16, 25, 21);
  // Room for the 100 that the arrows and a stored value reach; typing stops at two digits
  // (PercentKeyPress).
  for (QLineEdit* edit : {EdtUpDown, EdtLeftRight}) edit->setMaxLength(3);
  AddLabel(PnlPos, "Label7", QStringLiteral("%"), 264, 24);
  AddLabel(PnlPos, "Label8", QStringLiteral("%"), 296, 24);
  SetCustomControlsEnabled(false);
}

void TfrmMain::BuildBorderPage() {
  AddLabel(PnlBor, "Label1", QStringLiteral("Background Color"), 8, 8);
  RdoBorNone = AddRadio(PnlBor, "RdoBorNone", QStringLiteral("None"), 176, 24, 49);
  RdoBorNone->setChecked(true);
  RdoBorCol = AddRadio(PnlBor, "RdoBorCol", QStringLiteral("Choose"), 232, 24, 57);
  TrkBackCol = AddTrackBar(PnlBor, "TrkBackCol", 0, 44);
  LblOpac1 = AddLabel(PnlBor, "LblOpac1", QStringLiteral("100%"), 128, 48);
  TrkTextCol = AddTrackBar(PnlBor, "TrkTextCol", 168, 44);
  LblOpac2 = AddLabel(PnlBor, "LblOpac2", QStringLiteral("100%"), 296, 48);
  ImgBorCol = new ColourSwatch(PnlBor, [this] { ImgBorColClick(); });
  ImgBorCol->setObjectName(QStringLiteral("ImgBorCol"));
  ImgBorCol->move(296, 24);
  // The box pair has a panel of its own, so that it is a group apart from the border pair.
  QWidget* panel1 = AddPanel(PnlBor, "Panel1", 8, 24, 137, 17);
  RdoBackNone = AddRadio(panel1, "RdoBackNone", QStringLiteral("None"), 0, 0, 49);
  RdoBackNone->setChecked(true);
  RdoBackCol = AddRadio(panel1, "RdoBackCol", QStringLiteral("Choose"), 56, 0, 57);
  ImgBackCol = new ColourSwatch(panel1, [this] { ImgBackColClick(); });
  ImgBackCol->setObjectName(QStringLiteral("ImgBackCol"));
  ImgBackCol->move(120, 0);
  auto* bevel2 = Place(new QFrame(PnlBor), "Bevel2", 160, 8, 2, 57);
  bevel2->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  AddLabel(PnlBor, "Label9", QStringLiteral("Text Border"), 176, 8);
}

void TfrmMain::BuildFilesPage() {
  AddLabel(PnlFIle, "Label4", QStringLiteral("Add Files:"), 8, 8);
  BtnAddFile = Place(new TMyButton(QStringLiteral("Add File\\s"), PnlFIle), "BtnAddFile", 6, 48, 75, 25);
  BtnAddFol = Place(new TMyButton(QStringLiteral("Add Folder"), PnlFIle), "BtnAddFol", 86, 48, 75, 25);
  BtnClear = Place(new TMyButton(QStringLiteral("Clear List"), PnlFIle), "BtnClear", 176, 48, 147, 25);
  BtnRem = Place(new TMyButton(QStringLiteral("Remove Selected"), PnlFIle), "BtnRem", 176, 24, 147, 25);
  BtnChkAll = Place(new TMyButton(QStringLiteral("Check All"), PnlFIle), "BtnChkAll", 176, 0, 73, 25);
  BtnUnChkAll = Place(new TMyButton(QStringLiteral("Uncheck All"), PnlFIle), "BtnUnChkAll", 250, 0, 73, 25);
  BtnChkAll->setProperty("Tag", 0);
  BtnUnChkAll->setProperty("Tag", 1);
}

void TfrmMain::BuildOptionsPage() {
  AddLabel(PnlOp, "Label5", QStringLiteral("Options:"), 8, 8);
  ChkCopy = AddChoice<QCheckBox>(PnlOp, "ChkCopy", QStringLiteral("Make new copy"), 8, 24, 97);
  EdtName = Place(new QLineEdit(PnlOp), "EdtName", 112, 40, 121, 21);
  AddLabel(PnlOp, "Label6", QStringLiteral("Append to Name:"), 24, 48);
  EdtName->setEnabled(false);
  QPalette palette = EdtName->palette();
  palette.setColor(QPalette::Base, kInactiveBorder);
  EdtName->setPalette(palette);
  // In the free column at the right, where the other pages have their buttons, level with the
  // name field.
  BtnMoreOp = Place(new TMyButton(QStringLiteral("More…"), PnlOp), "BtnMoreOp", 248, 38, 75, 25);
}

void TfrmMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File1"));
  QAction* exit = file->addAction(QStringLiteral("Exit"));
  exit->setObjectName(QStringLiteral("Exit1"));
  connect(exit, &QAction::triggered, this, [this] { Guarded([this] { BtnExitClick(); }); });

  // Live once the windows they show exist.
  Options2 = menuBar()->addAction(QStringLiteral("Options"));
  Options2->setObjectName(QStringLiteral("Options2"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  MarquelleHelp1 = help->addAction(QStringLiteral("Marquelle Help"));
  MarquelleHelp1->setObjectName(QStringLiteral("MarquelleHelp1"));
  help->addSeparator()->setObjectName(QStringLiteral("N1"));
  About1 = help->addAction(QStringLiteral("About..."));
  About1->setObjectName(QStringLiteral("About1"));
  for (QAction* item : {Options2, MarquelleHelp1, About1}) item->setEnabled(false);
  connect(Options2, &QAction::triggered, this, [this] { Guarded([this] { Options2Click(); }); });
  connect(MarquelleHelp1, &QAction::triggered, this, [this] { Guarded([this] { MarquelleHelp1Click(); }); });
  connect(About1, &QAction::triggered, this, [this] { Guarded([this] { BtnAboutClick(); }); });

  PopDown = new QMenu(this);
  PopDown->setObjectName(QStringLiteral("PopDown"));
  const std::pair<const char*, const char*> items[] = {
      {"Text1", "Text"}, {"Position1", "Position"}, {"Border1", "Border"}, {"Files1", "Files"}, {"Options1", "Options"}};
  int tag = 0;
  for (const auto& [name, caption] : items) {
    QAction* item = PopDown->addAction(QString::fromLatin1(caption));
    item->setObjectName(QLatin1String(name));
    item->setData(tag++);
  }
  connect(PopDown, &QMenu::triggered, this, [this](QAction* item) { Guarded([&] { ChangePanel(item); }); });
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

  on(EdtStamp, &QLineEdit::textChanged, &TfrmMain::PerformUpdate);
  on(BtnFont, &QPushButton::clicked, &TfrmMain::BtnFontClick);
  on(BtnIns, &QPushButton::clicked, &TfrmMain::BtnInsClick);
  on(TrkOpacText, &QSlider::valueChanged, &TfrmMain::TrkOpacTextChange);
  on(TrkBackCol, &QSlider::valueChanged, &TfrmMain::TrkBackColChange);
  on(TrkTextCol, &QSlider::valueChanged, &TfrmMain::TrkTextColChange);
  on(ChkCopy, &QCheckBox::toggled, &TfrmMain::ChkCopyClick);
  on(BtnMoreOp, &QPushButton::clicked, &TfrmMain::BtnMoreOpClick);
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void TfrmMain::FormShow() {
  // The list's column header is a caption, not a button.
  LstFile->header()->setSectionsClickable(false);
  Registry settings = Registry::CurrentUser();
  LoadSettings(settings, *this);  // a failure ends the show handling here
  const QString first = arguments_.value(1);
  const QFileInfo photo(first);
  if (!first.isEmpty() && photo.exists() && !photo.isDir()) AddFileToList(photo.absoluteFilePath());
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

StoredSettings TfrmMain::SettingsToStore() const { return StampControls::Read(*this); }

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
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == RdoRight || watched == RdoLeft || watched == RdoCen)) {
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
  for (QWidget* widget : {static_cast<QWidget*>(ImgTest), PnlText, PnlPos, PnlBor, PnlFIle, PnlOp,
                          static_cast<QWidget*>(LstFile)}) {
    widget->hide();
  }
}

void TfrmMain::BtnNextClick() {
  if (busy_ != Busy::None) return;  // the page stays while a run or a search lasts
  ++currentPage_;
  if (currentPage_ != kRunningPage) HideAllPages();
  switch (currentPage_) {
    case 1:
      ImgTest->show();
      PnlPos->show();
      PnlPos->setFocus();
      BtnBack->setEnabled(true);
      break;
    case 2:
      ImgTest->show();
      PnlBor->show();
      PnlBor->setFocus();
      BtnBack->setEnabled(true);
      break;
    case 3:
      PnlFIle->show();
      PnlFIle->setFocus();
      LstFile->show();
      BtnBack->setEnabled(true);
      break;
    case 4:
      PnlOp->show();
      PnlOp->setFocus();
      LstFile->show();
      BtnNext->setText(kDoStampingCaption);
      BtnBack->setEnabled(true);
      break;
    case kRunningPage:
      SetBusy(Busy::Run);
      try {
        DoStamping(*this);
      } catch (...) {
        SetBusy(Busy::None);
        throw;
      }
      SetBusy(Busy::None);
      break;
    default:
      break;
  }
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
  switch (currentPage_) {
    case 0:
      ImgTest->show();
      PnlText->show();
      BtnBack->setEnabled(false);
      BtnNext->setText(kNextCaption);
      break;
    case 1:
      ImgTest->show();
      PnlPos->show();
      BtnNext->setText(kNextCaption);
      break;
    case 2:
      ImgTest->show();
      PnlBor->show();
      BtnNext->setText(kNextCaption);
      break;
    case 3:
      PnlFIle->show();
      LstFile->show();
      BtnNext->setText(kNextCaption);
      break;
    default:
      break;
  }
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
  for (QWidget* widget : {static_cast<QWidget*>(BtnNext), static_cast<QWidget*>(BtnBack),
                          static_cast<QWidget*>(BtnDownBack), PnlFIle}) {
    widget->setEnabled(idle);
  }
  LstFile->setEnabled(busy != Busy::Run);
  if (idle) BtnBack->setEnabled(currentPage_ > 0);
  findChild<QShortcut*>(QStringLiteral("StopShortcut"))->setEnabled(!idle);
  if (!idle) {
    stopRequested_ = false;
  } else if (closeWhenIdle_) {
    closeWhenIdle_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// ---- The stamp controls ----

void TfrmMain::PerformUpdate() {
  ++previewUpdates_;
  preview_ = sample_;
  try {
    RenderStamp(preview_.View(), kPreviewSize, kPreviewSize, CollectStampSettings());
  } catch (...) {
    preview_ = sample_;  // a failed render shows the sample without a stamp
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

// Every control as it stands; the custom percentages, which need converting, stay 0.
StampSettings TfrmMain::ReadControls() const { return StampControls::Read(*this); }

void TfrmMain::BtnInsClick() {
  QString text = EdtStamp->text();
  // In front of the selection (which stays), or at the caret.
  const int at = EdtStamp->hasSelectedText() ? EdtStamp->selectionStart() : EdtStamp->cursorPosition();
  text.insert(at, QChar(kCopyrightSign));
  EdtStamp->setText(text);
}

void TfrmMain::BtnFontClick() {
  StampFont font = fontDlgFont_;
  const auto apply = [this](const StampFont& shown) { Guarded([&] { FontDlgApply(shown); }); };
  if (dialogs_.ChooseFont(this, font, apply)) fontDlgFont_ = font;
  FontDlgClose();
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

void TfrmMain::BtnMoreOpClick() {
  MoreOptions options = moreOptions_;
  if (dialogs_.ChooseMoreOptions(this, options)) moreOptions_ = options;
}

// ---- The file list ----

void TfrmMain::AddFileToList(const QString& path) {
  auto* item = new QTreeWidgetItem(LstFile, {path});
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Checked);
}

void TfrmMain::BtnAddFileClick() {
  // Every spelling of the extension's case, under the filter's plain text.
  const QStringList files = dialogs_.ChooseFiles(this, QStringLiteral("Choose a file to Stamp"),
                                                 QStringLiteral("Jpg Files *.jpg (*.[jJ][pP][gG])"));
  for (const QString& file : files) AddFileToList(file);
}

void TfrmMain::BtnAddFolClick() {
  const QString folder = dialogs_.ChooseFolder(this, QStringLiteral("Select folder"));
  if (!folder.isEmpty()) ScanFolder(folder);
}

void TfrmMain::ScanFolder(const QString& folder) {
  if (busy_ != Busy::None) return;
  SetBusy(Busy::Search);
  QStringList unreadable;
  try {
    SearchPhotos(
        folder.toStdString(), kWizardPhotoExtensions,
        [this](const std::string& photo) { AddFileToList(QString::fromStdString(photo)); },
        [this] {
          QCoreApplication::processEvents();  // the list grows visibly and the window answers
          return !stopRequested_;
        },
        [&](const UnreadableFolder& skipped) {
          unreadable << QString::fromStdString(skipped.path + ": " + skipped.reason);
        });
  } catch (...) {
    SetBusy(Busy::None);
    throw;
  }
  SetBusy(Busy::None);
  // Once, after the search: the list lacks whatever photos these folders hold.
  if (!unreadable.isEmpty()) {
    dialogs_.ShowMessage(this, kUnsearchedFolders + QStringLiteral("\n\n") + unreadable.join(u'\n'),
                         QStringLiteral("Warning"), MessageIcon::Warning);
  }
}

void TfrmMain::BtnRemClick() {
  const QList<QTreeWidgetItem*> selected = LstFile->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.front();
  // The list would select the next entry, and a second click would remove a photo unasked.
  LstFile->selectionModel()->clear();
}

void TfrmMain::BtnClearClick() {
  if (dialogs_.AskYesNo(this, QStringLiteral("Are you sure you want to clear the list?"), QStringLiteral("Confirm"),
                        MessageIcon::Error)) {
    LstFile->clear();
  }
}

void TfrmMain::BtnChkAllClick(int tag) {
  const Qt::CheckState state = tag == 0 ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < LstFile->topLevelItemCount(); ++i) LstFile->topLevelItem(i)->setCheckState(0, state);
}

// ---- The stored settings going into the controls ----

void TfrmMain::SetValue(const SettingRow& row, const SettingValue& value) {
  StampControls::Write(*this, row, value);
}

bool TfrmMain::Save() const { return SettingsToStore().Save; }

// ---- The batch run's view of this window ----

int TfrmMain::EntryCount() { return LstFile->topLevelItemCount(); }

std::string TfrmMain::EntryCaption(int index) { return LstFile->topLevelItem(index)->text(0).toStdString(); }

bool TfrmMain::EntryTicked(int index) { return LstFile->topLevelItem(index)->checkState(0) == Qt::Checked; }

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

void TfrmMain::ShowMessage(const BatchMessage& message) {
  dialogs_.ShowMessage(this, QString::fromUtf8(message.text), QString::fromUtf8(message.caption),
                       static_cast<MessageIcon>(message.icon));
}

void TfrmMain::SetCurrentPage(int page) { currentPage_ = page; }

void TfrmMain::ProcessPendingEvents() { QCoreApplication::processEvents(); }

bool TfrmMain::StopRequested() { return stopRequested_; }

}  // namespace marquelle::ui
