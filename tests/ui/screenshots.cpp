// Photographs every page of the wizard, as the X server shows it, with a stamp, a box and a
// border set: `make screenshots` runs it under Xvfb and leaves the pictures in build/screenshots.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "ui/application.h"
#include "ui/arrow_control.h"
#include "ui/font_dialog.h"
#include "ui/main_window.h"
#include "ui/more_options_dialog.h"
#include "ui/progress_window.h"
#include "ui/scripted_dialogs.h"
#include "ui/secondary_windows.h"

using namespace marquelle;
using namespace marquelle::ui;

namespace {

// Takes the picture from the screen, not from the widget, so it holds the window's frame and
// whatever lies on top. The window must therefore be exposed and uncovered before the call. A
// picture that cannot be written is named on standard error and the run goes on.
void Save(QWidget* window, const QString& folder, const QString& name) {
  // Runs the event loop meanwhile, so pending paints reach the X server before the grab.
  QTest::qWait(200);
  // Window 0 stands for the whole screen; the rectangle cuts the window with its frame out of it.
  const QPixmap shot = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                    window->frameGeometry().width(), window->frameGeometry().height());
  const QString path = folder + u'/' + name + QStringLiteral(".png");
  if (!shot.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

}  // namespace

// The first argument names the folder for the pictures, the second the folder whose photos fill
// the list. The steps share one window and build on each other: the stamp set for the first pages
// is still there in the later ones. The numbers in the file names do not follow the order of the
// run.
int main(int argc, char** argv) {
  MarquelleApplication application(argc, argv);
  InstallTranslations(application, QLocale::system().uiLanguages());  // as the program would show them
  const QString folder = application.arguments().value(1, QStringLiteral("screenshots"));
  QDir().mkpath(folder);

  // Answers the dialogs in place of a person, so no modal window stops the run. The windows refer
  // to it, so it is declared before them and outlives them.
  testing::ScriptedDialogs dialogs;
  dialogs.fontScript = [](StampFont& font, const testing::ScriptedDialogs::ApplyFont&) {
    font.SetFaceName("DejaVu Sans");
    font.lfHeight = -32;
    font.lfWeight = 700;
    font.Color = MakeColour(255, 255, 255);
    return true;
  };
  // The first colour dialog is answered with 20, 40, 120 and each later one with 255, 200, 0, so
  // the order of the two colour clicks below decides which colour goes where.
  ColorRef next = MakeColour(20, 40, 120);
  dialogs.colourScript = [&next](ColorRef& colour) {
    colour = next;
    next = MakeColour(255, 200, 0);
    return true;
  };
  SetErrorDialogs(&dialogs);
  // mid(1, 0) takes no elements: the window gets an empty list, and this program's own folder
  // arguments do not reach it.
  TfrmMain window(dialogs, application.arguments().mid(1, 0));
  // These three are given the window's address and stand after it, so they are destroyed before
  // it.
  TfrmPrg progress(&window);
  TfrmAbout about(dialogs, &window);
  TfrmOp options(dialogs, UserShellMenuPlaces(), &window);
  window.SetProgressWindow(&progress);
  window.SetSecondaryWindows(&about, &options);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window did not appear\n");
  Save(&window, folder, QStringLiteral("0-start"));

  window.findChild<QLineEdit*>(QStringLiteral("EdtStamp"))->setText(QString::fromUtf8("© Jane Doe 2026"));
  window.BtnFontClick();
  window.findChild<QSlider*>(QStringLiteral("TrkOpacText"))->setValue(80);
  window.ImgBackColClick();
  window.ImgBorColClick();
  window.findChild<QRadioButton*>(QStringLiteral("RdoBackCol"))->setChecked(true);
  window.findChild<QSlider*>(QStringLiteral("TrkBackCol"))->setValue(45);
  window.findChild<QRadioButton*>(QStringLiteral("RdoBorCol"))->setChecked(true);
  window.findChild<QSlider*>(QStringLiteral("TrkTextCol"))->setValue(30);
  QTest::qWait(150);  // the dialogs' timer
  Save(&window, folder, QStringLiteral("1-text"));

  window.BtnNextClick();
  window.findChild<QRadioButton*>(QStringLiteral("RdoCusPos"))->setChecked(true);
  window.findChild<ArrowControl*>(QStringLiteral("LeftRight"))->setPosition(10);
  window.findChild<ArrowControl*>(QStringLiteral("UpDown"))->setPosition(60);
  Save(&window, folder, QStringLiteral("2-position"));
  window.BtnNextClick();
  Save(&window, folder, QStringLiteral("3-border"));
  window.BtnNextClick();
  // A real folder tree, as "Add Folder" finds it.
  window.ScanFolder(application.arguments().value(2, QStringLiteral(".")));
  // Index 1 is the second row, so the folder scanned has to bring at least two photos.
  window.findChild<QTreeWidget*>(QStringLiteral("LstFile"))->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  Save(&window, folder, QStringLiteral("4-files"));
  window.BtnNextClick();
  window.findChild<QAbstractButton*>(QStringLiteral("ChkCopy"))->setChecked(true);
  window.findChild<QLineEdit*>(QStringLiteral("EdtName"))->setText(QStringLiteral("stamped_"));
  Save(&window, folder, QStringLiteral("5-options"));

  window.findChild<QWidget*>(QStringLiteral("BtnDownBack"))->setFocus();
  auto* menu = window.findChild<QMenu*>(QStringLiteral("PopDown"));
  // popup() returns at once, where exec() would block until the menu closed and leave no chance
  // for the grab.
  menu->popup(window.mapToGlobal(QPoint(250, 300)));
  QTest::qWait(100);
  // The menu may reach past the window's frame, so the grab covers the rectangle around both; Save
  // would cut it at the frame.
  const QRect area = window.frameGeometry().united(menu->geometry());
  const QPixmap withMenu = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  withMenu.save(folder + QStringLiteral("/6-page-menu.png"));
  // An open menu would show up in the next grabs of the screen.
  menu->hide();

  // The Text page again, its preview now on the first photo of the list, selected.
  auto* list = window.findChild<QTreeWidget*>(QStringLiteral("LstFile"));
  // An empty list has no photo to preview, so this picture is then left out.
  if (list->topLevelItemCount() > 0) {
    list->setCurrentItem(list->topLevelItem(0));
    window.ChangePanel(menu->findChild<QAction*>(QStringLiteral("Text1")));
    Save(&window, folder, QStringLiteral("12-text-on-photo"));
  }

  progress.ShowRun(3);
  progress.SetCaption(QStringLiteral("/home/jane/Pictures/with a long folder name/and spaces/IMG_0003.jpg"));
  progress.Step();
  Save(&progress, folder, QStringLiteral("7-progress"));
  progress.hide();

  about.ShowWindow();
  if (!QTest::qWaitForWindowExposed(&about)) std::fprintf(stderr, "the About window did not appear\n");
  Save(&about, folder, QStringLiteral("9-about"));
  about.hide();
  options.ShowWindow();
  if (!QTest::qWaitForWindowExposed(&options)) std::fprintf(stderr, "the Options window did not appear\n");
  Save(&options, folder, QStringLiteral("10-options-window"));
  options.hide();

  // Each page's "More…" dialog, with some of its options set.
  StoredSettings more;
  // These options are set on a local copy for the pictures alone; the main window's settings keep
  // their values.
  more.StripExtras = true;
  more.SizePercent = 4;
  more.Pos = StampPosition::TopRight;
  more.Margin = {2, PictureLength::Unit::PercentOfShorterSide};
  more.Logo = "/home/jo/Pictures/studio-logo.png";
  more.OpacLogo = 80;
  // Pairs each page with the name of its picture; the page also indexes kWizardPages for the
  // extras its dialog offers.
  const std::pair<int, const char*> mores[] = {
      {kOptionsPage, "11-more-options"}, {kTextPage, "12-more-text"}, {kPositionPage, "13-more-position"}};
  for (const auto& [page, name] : mores) {
    // A new dialog for each page, shown without blocking and destroyed at the end of its turn, so
    // it is off the screen before the next one is taken.
    MoreOptionsDialog moreDialog(kWizardPages[page].more, more, window.FontDlgFont(), &window, &dialogs);
    moreDialog.show();
    if (!QTest::qWaitForWindowExposed(&moreDialog)) std::fprintf(stderr, "the %s dialog did not appear\n", name);
    Save(&moreDialog, folder, QString::fromLatin1(name));
  }

  // The Position page with a place only "More…" offers: none of the page's buttons is ticked.
  dialogs.moreOptionsScript = [](StoredSettings& options) {
    options.Pos = StampPosition::TopRight;
    options.Margin = {2, PictureLength::Unit::PercentOfShorterSide};
    return true;
  };
  window.ChangePanel(window.findChild<QAction*>(QStringLiteral("Position1")));
  // The script has to be in place before this click, since it is what answers the dialog.
  window.BtnMoreClick(kPositionPage);
  QTest::qWait(150);  // the dialog's timer
  Save(&window, folder, QStringLiteral("14-position-more"));

  // The Text page with a logo beside the text, as "Logo…" of its "More…" chooses one.
  QTemporaryDir logoFolder;
  // A new QImage holds undefined pixels, so it is cleared to transparent before anything is drawn.
  QImage logo(120, 60, QImage::Format_ARGB32);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(220, 30, 30));
  painter.drawEllipse(0, 0, 60, 60);
  // Alpha 150 of 255 is about 59 percent. The rectangle starts at x 50 and the disc ends at 60, so
  // the two overlap in a strip 10 wide, and the logo has clear, part-clear and solid areas.
  painter.setBrush(QColor(30, 90, 220, 150));
  painter.drawRect(50, 10, 70, 40);
  // Ends the painting before the image is saved.
  painter.end();
  // The temporary folder deletes the file when it goes out of scope at the end of main, so the
  // logo stays readable for as long as the window uses it.
  const QString logoPath = logoFolder.filePath(QStringLiteral("logo.png"));
  logo.save(logoPath);
  dialogs.moreOptionsScript = [&logoPath](StoredSettings& options) {
    // The option holds a path as bytes, so the name is put in the file system's encoding.
    options.Logo = QFile::encodeName(logoPath).toStdString();
    return true;
  };
  window.ChangePanel(window.findChild<QAction*>(QStringLiteral("Text1")));
  window.BtnMoreClick(kTextPage);
  QTest::qWait(150);  // the dialog's timer
  Save(&window, folder, QStringLiteral("15-text-logo"));

  // The real font dialog, which the script has stood in for until now, filled with the font the
  // window holds.
  FontDialog fontDialog(&window);
  fontDialog.setStampFont(window.FontDlgFont());
  fontDialog.show();
  if (!QTest::qWaitForWindowExposed(&fontDialog)) std::fprintf(stderr, "the font dialog did not appear\n");
  Save(&fontDialog, folder, QStringLiteral("8-font-dialog"));
  // Takes back the pointer to the local dialogs before they are destroyed.
  SetErrorDialogs(nullptr);
  return 0;
}
