// The wizard's form: the frame, the five pages' controls at their places and the menus. The
// handlers are wired in main_window.cpp.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "ui/arrow_control.h"
#include "ui/file_list.h"
#include "ui/form_layout.h"
#include "ui/handler_guard.h"
#include "ui/main_window.h"
#include "ui/wizard_widgets.h"

namespace marquelle::ui {

// The controls are made in the window's tab order, which is also the order in which Qt's
// focus chain visits them.
void TfrmMain::BuildFrame() {
  client_ = new ClientArea(kPreviewSize, this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client_);

  ImgTest = Place(new QLabel(client_), "ImgTest", 8, 8, kPreviewSize, kPreviewSize);

  LstFile = Place(new QTreeWidget(client_), "LstFile", 8, 8, kPreviewSize, kPreviewSize);
  fileList_ = std::make_unique<FileList>(LstFile, dialogs_, this);
  LstFile->hide();

  // Each page's panel, under the name the page table gives it, with the page's controls and, last
  // in its tab order, its "More…".
  const auto addPage = [this](int page, QWidget*& panel, void (TfrmMain::*build)()) {
    panel = panels_[page] = AddPanel(client_, pages_[page].panel, 8, 344, 329, 73);
    (this->*build)();
    AddMoreButton(page);
  };
  addPage(kTextPage, PnlText, &TfrmMain::BuildTextPage);
  BtnNext = Place(new TMyButton(PageText(kNextCaption), client_), "BtnNext", 263, 432, 74, 25);
  BtnBack = Place(new TMyButton(tr("< Back"), client_), "BtnBack", 173, 432, 74, 25);
  BtnBack->setEnabled(false);
  addPage(kPositionPage, PnlPos, &TfrmMain::BuildPositionPage);
  addPage(kBorderPage, PnlBor, &TfrmMain::BuildBorderPage);
  addPage(kFilesPage, PnlFIle, &TfrmMain::BuildFilesPage);
  BtnDownBack = Place(new TMyButton(QString(), client_), "BtnDownBack", 248, 432, 14, 25);
  addPage(kOptionsPage, PnlOp, &TfrmMain::BuildOptionsPage);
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
  AddLabel(PnlText, "Label2", tr("Stamp:"), 8, 0);
  EdtStamp = Place(new QLineEdit(PnlText), "EdtStamp", 8, 20, 233, 21);
  BtnFont = Place(new TMyButton(tr("Font"), PnlText), "BtnFont", 248, 32, 75, 25);
  BtnIns = Place(new TMyButton(tr("Insert ©"), PnlText), "BtnIns", 248, 8, 75, 25);
  // A click leaves the focus in the field: taking it would deselect the text the sign goes in
  // front of. Tab still reaches the button.
  BtnIns->setFocusPolicy(Qt::TabFocus);
  TrkOpacText = AddTrackBar(PnlText, "TrkOpacText", 1, 44);
  LblOpacText = AddLabel(PnlText, "LblOpacText", QStringLiteral("100%"), 130, 48);
}

void TfrmMain::BuildPositionPage() {
  AddLabel(PnlPos, "Label3", tr("Text Position:"), 8, 8);
  RdoRight = AddRadio(PnlPos, "RdoRight", tr("Bottom Right"), 112, 32, 81);
  RdoRight->setChecked(true);
  RdoLeft = AddRadio(PnlPos, "RdoLeft", tr("Bottom Left"), 8, 32, 81);
  RdoCen = AddRadio(PnlPos, "RdoCen", tr("Bottom Centre"), 8, 48, 89);
  RdoCusPos = AddRadio(PnlPos, "RdoCusPos", tr("Custom"), 112, 48, 57);
  LeftRight = Place(new ArrowControl(Qt::Horizontal, PnlPos), "LeftRight", 272, 40, 33, 33);
  LeftRight->setPosition(1);
  UpDown = Place(new ArrowControl(Qt::Vertical, PnlPos), "UpDown", 240, 40, 33, 33);
  UpDown->setPosition(100);
  EdtUpDown = Place(new QLineEdit(QStringLiteral("0"), PnlPos), "EdtUpDown", 240, 16, 25, 21);
  EdtLeftRight = Place(new QLineEdit(QStringLiteral("0"), PnlPos), "EdtLeftRight", 272, 16, 25, 21);
  // Room for the 100 that the arrows and a stored value reach (the program's own setText is not
  // validated). What the user enters stops at two digits: typing by PercentKeyPress, and a paste
  // from the context menu or a drop, which no key filter sees, by the validator.
  const QRegularExpression twoDigits(QStringLiteral("\\d{0,2}"));
  for (QLineEdit* edit : {EdtUpDown, EdtLeftRight}) {
    edit->setMaxLength(3);
    edit->setValidator(new QRegularExpressionValidator(twoDigits, edit));
  }
  AddLabel(PnlPos, "Label7", QStringLiteral("%"), 264, 24);
  AddLabel(PnlPos, "Label8", QStringLiteral("%"), 296, 24);
  SetCustomControlsEnabled(false);
}

void TfrmMain::BuildBorderPage() {
  AddLabel(PnlBor, "Label1", tr("Background Color"), 8, 8);
  RdoBorNone = AddRadio(PnlBor, "RdoBorNone", tr("None"), 176, 24, 49);
  RdoBorNone->setChecked(true);
  RdoBorCol = AddRadio(PnlBor, "RdoBorCol", tr("Choose"), 232, 24, 57);
  TrkBackCol = AddTrackBar(PnlBor, "TrkBackCol", 0, 44);
  LblOpac1 = AddLabel(PnlBor, "LblOpac1", QStringLiteral("100%"), 128, 48);
  TrkTextCol = AddTrackBar(PnlBor, "TrkTextCol", 168, 44);
  LblOpac2 = AddLabel(PnlBor, "LblOpac2", QStringLiteral("100%"), 296, 48);
  ImgBorCol = new ColourSwatch(PnlBor, [this] { ImgBorColClick(); });
  ImgBorCol->setObjectName(QStringLiteral("ImgBorCol"));
  ImgBorCol->move(296, 24);
  // The box pair has a panel of its own, so that it is a group apart from the border pair.
  QWidget* panel1 = AddPanel(PnlBor, "Panel1", 8, 24, 137, 17);
  RdoBackNone = AddRadio(panel1, "RdoBackNone", tr("None"), 0, 0, 49);
  RdoBackNone->setChecked(true);
  RdoBackCol = AddRadio(panel1, "RdoBackCol", tr("Choose"), 56, 0, 57);
  ImgBackCol = new ColourSwatch(panel1, [this] { ImgBackColClick(); });
  ImgBackCol->setObjectName(QStringLiteral("ImgBackCol"));
  ImgBackCol->move(120, 0);
  auto* bevel2 = Place(new QFrame(PnlBor), "Bevel2", 160, 8, 2, 57);
  bevel2->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  AddLabel(PnlBor, "Label9", tr("Text Border"), 176, 8);
}

void TfrmMain::BuildFilesPage() {
  AddLabel(PnlFIle, "Label4", tr("Add Files:"), 8, 8);
  BtnAddFile = Place(new TMyButton(tr("Add File\\s"), PnlFIle), "BtnAddFile", 6, 48, 75, 25);
  BtnAddFol = Place(new TMyButton(tr("Add Folder"), PnlFIle), "BtnAddFol", 86, 48, 75, 25);
  BtnClear = Place(new TMyButton(tr("Clear List"), PnlFIle), "BtnClear", 176, 48, 147, 25);
  BtnRem = Place(new TMyButton(tr("Remove Selected"), PnlFIle), "BtnRem", 176, 24, 147, 25);
  BtnChkAll = Place(new TMyButton(tr("Check All"), PnlFIle), "BtnChkAll", 176, 0, 73, 25);
  BtnUnChkAll = Place(new TMyButton(tr("Uncheck All"), PnlFIle), "BtnUnChkAll", 250, 0, 73, 25);
  BtnChkAll->setProperty("Tag", 0);
  BtnUnChkAll->setProperty("Tag", 1);
}

void TfrmMain::BuildOptionsPage() {
  AddLabel(PnlOp, "Label5", tr("Options:"), 8, 8);
  ChkCopy = AddChoice<QCheckBox>(PnlOp, "ChkCopy", tr("Make new copy"), 8, 24, 97);
  EdtName = Place(new QLineEdit(PnlOp), "EdtName", 112, 40, 121, 21);
  AddLabel(PnlOp, "Label6", tr("Append to Name:"), 24, 48);
  ChkCopyClick();  // the name rests while "Make new copy" is not ticked
}

void TfrmMain::AddMoreButton(int page) {
  const PageExtras& more = pages_[page].more;
  if (more.button == nullptr || MoreControls(more).empty()) return;
  auto* button = new TMyButton(tr("More…"), panels_[page]);
  moreButtons_[page] = Place(button, more.button, more.x, more.y, 75, 25);
}

void TfrmMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("File"));
  file->setObjectName(QStringLiteral("File1"));
  QAction* exit = file->addAction(tr("Exit"));
  exit->setObjectName(QStringLiteral("Exit1"));
  connect(exit, &QAction::triggered, this, [this] { Guarded([this] { BtnExitClick(); }); });

  // Live once the windows they show exist.
  Options2 = menuBar()->addAction(tr("Options"));
  Options2->setObjectName(QStringLiteral("Options2"));
  QMenu* help = menuBar()->addMenu(tr("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  MarquelleHelp1 = help->addAction(tr("Marquelle Help"));
  MarquelleHelp1->setObjectName(QStringLiteral("MarquelleHelp1"));
  help->addSeparator()->setObjectName(QStringLiteral("N1"));
  About1 = help->addAction(tr("About..."));
  About1->setObjectName(QStringLiteral("About1"));
  for (QAction* item : {Options2, MarquelleHelp1, About1}) item->setEnabled(false);
  connect(Options2, &QAction::triggered, this, [this] { Guarded([this] { Options2Click(); }); });
  connect(MarquelleHelp1, &QAction::triggered, this, [this] { Guarded([this] { MarquelleHelp1Click(); }); });
  connect(About1, &QAction::triggered, this, [this] { Guarded([this] { BtnAboutClick(); }); });

  PopDown = new QMenu(this);
  PopDown->setObjectName(QStringLiteral("PopDown"));
  for (int page = 0; page < kPageCount; ++page) {
    QAction* item = PopDown->addAction(PageText(pages_[page].caption));
    item->setObjectName(QLatin1String(pages_[page].menuItem));
    item->setData(page);
  }
  connect(PopDown, &QMenu::triggered, this, [this](QAction* item) { Guarded([&] { ChangePanel(item); }); });
}

}  // namespace marquelle::ui
