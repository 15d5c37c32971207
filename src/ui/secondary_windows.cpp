#include "ui/secondary_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/form_layout.h"
#include "ui/handler_guard.h"
#include "ui/installed_data.h"

namespace marquelle::ui {

namespace {

void Present(QWidget* window) {
  if (!window->isVisible()) CentreOnScreen(window);
  window->show();
  window->raise();
  window->activateWindow();
}

// The About window's text, as the user reads it.
QString AboutText() {
  return TfrmAbout::tr(
      "Marquelle stamps a line of text, such as a copyright notice or your name, into a whole batch "
      "of JPEG photos at once, and keeps their EXIF, IPTC and comment sections.\n"
      "\n"
      "\n"
      "Credits:\n"
      "Qt, for the windows.\n"
      "libjpeg-turbo (the Independent JPEG Group's software), for reading and writing JPEG.\n"
      "FreeType and Fontconfig, for the text.\n"
      "The EXIF, maker-note and IPTC reader is Marquelle's own, written from the published "
      "EXIF 2.2, TIFF 6.0 and IPTC IIM 4 standards and the makers' notes as documented by the "
      "photography community.\n"
      "CLI11 and JSON for Modern C++, for marquelle-cli.\n"
      "About picture: DSCOVR launch, SpaceX (public domain).");
}

}  // namespace

QString UpdateCheckUrl() {
  return QString::fromLatin1(kMakerWebSite) + QStringLiteral("download.php?action=updatecheck&app=Marquelle,") +
         QString::fromLatin1(kVersion);
}

// ---- About ----

TfrmAbout::TfrmAbout(Dialogs& dialogs, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), dialogs_(dialogs) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(tr("About"));
  setFont(FormFont());
  setFixedSize(329, 289);
  setMouseTracking(true);

  //: The About window's three labels line their values up with spaces.
  AddLabel(this, "Label1", tr("Application:   Marquelle"), 8, 8);
  AddLabel(this, "Label2", tr("Version:        %1").arg(QString::fromLatin1(kVersion)), 8, 24);
  LblDev = AddLabel(this, "LblDev", tr("Developer:    Quorvale"), 8, 40);
  LblDev->setMouseTracking(true);
  LblDev->setCursor(Qt::PointingHandCursor);
  LblDev->installEventFilter(this);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("ImgAbout"));
  picture->setPixmap(QPixmap(QStringLiteral(":/About.jpg")));
  picture->move(144, 8);
  picture->adjustSize();

  auto* memo = new QPlainTextEdit(AboutText(), this);
  memo->setObjectName(QStringLiteral("MemAbout"));
  memo->setReadOnly(true);
  memo->setGeometry(8, 56, 129, 185);

  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  bevel->setGeometry(8, 248, 313, 2);

  auto* ok = new QPushButton(tr("Ok"), this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setGeometry(248, 256, 75, 25);
  auto* update = new QPushButton(tr("Update Check"), this);
  update->setObjectName(QStringLiteral("Button2"));
  update->setGeometry(8, 256, 89, 25);
  setTabOrder(memo, ok);
  setTabOrder(ok, update);
  // The labels, the picture and the line keep the pointer's movements to themselves: only the
  // window's bare background takes the hover off the developer's name.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setAttribute(Qt::WA_NoMousePropagation);
  }

  connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(update, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
}

void TfrmAbout::ShowWindow() { Present(this); }

void TfrmAbout::Button1Click() { close(); }

void TfrmAbout::Button2Click() {
  // The check has no answer of its own to show: without a browser the click would do nothing.
  const QUrl address(UpdateCheckUrl());
  if (!dialogs_.OpenUrl(address)) {
    dialogs_.ShowMessage(this, tr("No web browser could be started to open %1").arg(address.toString()),
                         tr("Update Check"), MessageIcon::Information);
  }
}

void TfrmAbout::LblDevClick() { dialogs_.OpenUrl(QUrl(QString::fromLatin1(kMakerWebSite))); }

void TfrmAbout::SetDeveloperHover(bool hover) {
  QPalette palette = LblDev->palette();
  palette.setColor(QPalette::WindowText,
                   hover ? QColor(Qt::blue) : QApplication::palette().color(QPalette::WindowText));
  LblDev->setPalette(palette);
  QFont font = LblDev->font();
  font.setUnderline(hover);
  LblDev->setFont(font);
}

void TfrmAbout::mouseMoveEvent(QMouseEvent* event) {
  // Only the window's own background: the other controls leave the label as it is.
  SetDeveloperHover(false);
  QWidget::mouseMoveEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LblDev) {
    if (event->type() == QEvent::MouseMove) {
      SetDeveloperHover(true);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Guarded([this] { LblDevClick(); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Options ----

TfrmOp::TfrmOp(Dialogs& dialogs, ShellMenuPlaces places, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint), dialogs_(dialogs), places_(std::move(places)) {
  setObjectName(QStringLiteral("frmOp"));
  setWindowTitle(tr("Options"));
  setFont(FormFont());
  setFixedSize(121, 49);
  ChkMenu = AddChoice<QCheckBox>(this, "ChkMenu", tr("Explorer file menu"), 8, 8, 105);
  ChkSave = AddChoice<QCheckBox>(this, "ChkSave", tr("Save settings"), 8, 24, 97);
  // The captions were drawn for a narrower check mark; the window grows with them.
  setFixedSize(std::max(121, ChkMenu->geometry().right() + 9), 49);
  connect(ChkMenu, &QCheckBox::toggled, this, [this] { Guarded([this] { ChkMenuClick(); }); });
}

void TfrmOp::ShowWindow() { Present(this); }

void TfrmOp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reflects a verb that exists; ticking the box writes its command anew for this program.
  Guarded([this] {
    if (ShellMenuExists(places_)) ChkMenu->setChecked(true);
  });
}

void TfrmOp::ChkMenuClick() { SetShellMenuShowingErrors(ChkMenu->isChecked(), places_, dialogs_, this); }

void SetShellMenuShowingErrors(bool on, ShellMenuPlaces& places, Dialogs& dialogs, QWidget* owner) {
  if (!SetShellMenu(on, places)) {
    dialogs.ShowMessage(owner, TfrmOp::tr("Unable to add shell menu"), TfrmOp::tr("Error"), MessageIcon::Error);
  }
}

// ---- Help ----

HelpWindow::HelpWindow(Dialogs& dialogs, QWidget* owner)
    : QDialog(owner), dialogs_(dialogs), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(tr("Marquelle Help"));
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  // Links are followed here rather than by QTextBrowser, which would try to show a web page
  // itself and leave a blank page.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& link) { Guarded([&] { FollowLink(link); }); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  // About a page of the document at a comfortable line length; never more than the screen.
  QSize size(760, 640);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableSize() * 9 / 10);
  }
  resize(size);
}

void HelpWindow::ShowDocument(const QUrl& document) {
  if (browser_->source().adjusted(QUrl::RemoveFragment) != document)
    browser_->setSource(document, QTextDocument::HtmlResource);
  Present(this);
}

void HelpWindow::FollowLink(const QUrl& link) {
  const QUrl target = browser_->source().resolved(link);
  if (target.isLocalFile()) {
    browser_->setSource(target, QTextDocument::HtmlResource);
  } else {
    dialogs_.OpenUrl(target);
  }
}

QStringList HelpDocumentPlaces() {
  return {InstalledDataFolder() + QStringLiteral("/help/marquelle-help.html"), QStringLiteral(MARQUELLE_SOURCE_HELP)};
}

void OpenHelp(Dialogs& dialogs, QWidget* owner, const QStringList& places) {
  for (const QString& candidate : places) {
    const QFileInfo document(candidate);
    if (document.isFile()) {
      // Never handed to the desktop: what it opens a local HTML file with may be a text editor.
      auto* window = owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
      if (window == nullptr) window = new HelpWindow(dialogs, owner);
      window->ShowDocument(QUrl::fromLocalFile(document.canonicalFilePath()));
      return;
    }
  }
  dialogs.ShowMessage(owner, HelpWindow::tr("The help document is not installed (looked for %1)").arg(places.value(0)),
                      HelpWindow::tr("Marquelle Help"), MessageIcon::Information);
}

}  // namespace marquelle::ui
