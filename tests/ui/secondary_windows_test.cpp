/*
 * Drives the wizard and its secondary windows through their real widgets, with scripted answers
 * for the dialogs, and checks what the user would see and what is left on disk. The tests share
 * the settings and verb files in the home folder, so the fixture deletes these before and after
 * each test. A test of stored settings writes them first and builds a Program afterwards, which
 * takes them in as it starts. Others work the Options, About and Help windows, and the last ones
 * run the built programs as separate processes and look at their exit codes, output and files.
 */
#include "ui/secondary_windows.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdlib>

#include "jpeg/markers.h"
#include "platform/xdg.h"
#include "settings/settings_store.h"
#include "support/test_files.h"
#include "ui/application.h"
#include "ui/arrow_control.h"
#include "ui/main_window.h"
#include "ui/printers.h"
#include "ui/progress_window.h"
#include "ui/scripted_dialogs.h"

namespace marquelle::ui {
namespace {

using marquelle::ui::testing::ScriptedDialogs;

// The program's four windows, made in their order, with the stores in the tests' own home.
struct Program {
  // Without an argument the main window gets the program's name alone, as from a bare command
  // line; with one, the photo follows the name. The dialogs are kept by reference and must outlive
  // the Program.
  explicit Program(ScriptedDialogs& dialogs, const QString& argument = QString())
      : main(dialogs, argument.isEmpty() ? QStringList{"marquelle"} : QStringList{"marquelle", argument}),
        progress(&main),
        about(dialogs, &main),
        options(dialogs, UserShellMenuPlaces(), &main) {
    // The error dialogs are set outside the windows, so they last beyond a Program unless the
    // destructor clears them; a later test would otherwise find a pointer to dialogs that are
    // gone.
    SetErrorDialogs(&dialogs);
    main.SetProgressWindow(&progress);
    main.SetSecondaryWindows(&about, &options);
  }
  ~Program() { SetErrorDialogs(nullptr); }
  void Show() {
    main.show();
    // Clicks and focus need a window that is really on screen, so this waits until it is exposed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
  }
  // Looks a widget up by its object name, at any depth below the window. A missing one is recorded
  // as a failure with its name and null is returned; ASSERT_NE cannot be used here, as it needs a
  // function that returns void.
  template <typename Widget = QWidget>
  Widget* Find(QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Members are constructed in this order and destroyed in reverse. The main window has to stay
  // first because the other three take its address.
  TfrmMain main;
  TfrmPrg progress;
  TfrmAbout about;
  TfrmOp options;
};

// The pointer moving over `widget` at `position`, without a button.
void MoveOver(QWidget* widget, QPoint position) {
  // The event needs the position both in the widget's coordinates and on the screen.
  QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // Delivered at once, without moving the real pointer. Qt withholds a move without a button from
  // a widget that has no mouse tracking and shows it to the application's event filters alone, so
  // the windows meet it as they would a real one.
  QApplication::sendEvent(widget, &move);
}

// Deletes both hive files and the verb's desktop entry. The error_code overload does not throw and
// a file that is absent is no error, so this can run when nothing was stored.
void ForgetStores() {
  std::error_code ignored;
  std::filesystem::remove(UserHiveFile(), ignored);
  std::filesystem::remove(ClassesHiveFile(), ignored);
  std::filesystem::remove(XdgDataHome() / "applications" / kVerbDesktopFile, ignored);
}

// Clears the stores on both sides of a test: before, as an interrupted run may have left some
// behind, and after, so that the next test starts from the defaults. The dialogs are a member, so
// they outlive the Program objects that the tests make locally.
class SecondaryWindowsTest : public ::testing::Test {
 protected:
  SecondaryWindowsTest() { ForgetStores(); }
  ~SecondaryWindowsTest() override { ForgetStores(); }
  ScriptedDialogs dialogs;
};

// Three starts in a row: the first sets options and closes, the second has to show them again, and
// the third has to ignore them once "Save" is off.
TEST_F(SecondaryWindowsTest, SettingsSurviveARestartWhenSaveIsTicked) {
  {
    Program first(dialogs);
    first.Show();
    first.Find<QCheckBox>(first.options, "ChkSave")->setChecked(true);
    first.Find<QLineEdit>(first.main, "EdtStamp")->setText(QString::fromUtf8("© Jo"));
    first.Find<QRadioButton>(first.main, "RdoCusPos")->setChecked(true);
    // The up/down control counts from the bottom while the setting counts from the top: 30 here is
    // expected back as CustomTop 100 - 30 = 70. The left/right control counts the same way as its
    // setting, so 12 stays 12.
    first.Find<ArrowControl>(first.main, "UpDown")->setPosition(30);
    first.Find<ArrowControl>(first.main, "LeftRight")->setPosition(12);
    first.Find<QRadioButton>(first.main, "RdoBorCol")->setChecked(true);
    first.Find<QSlider>(first.main, "TrkBackCol")->setValue(45);
    first.Find<QCheckBox>(first.main, "ChkCopy")->setChecked(true);
    first.Find<QLineEdit>(first.main, "EdtName")->setText("s_");
    // These options have no control on the pages used here, so they are set through the "More…"
    // dialog; the script must be in place before the click that runs it.
    dialogs.moreOptionsScript = [](StoredSettings& options) {
      options.StripExtras = true;
      options.KeepThumbnail = true;
      options.IgnoreOrientation = true;
      options.Margin = {9, PictureLength::Unit::PercentOfShorterSide};
      options.SizePercent = 6;
      return true;
    };
    first.main.BtnMoreOpClick();
    // The settings are stored on closing, so the window is closed explicitly before the next one
    // starts.
    first.main.close();
  }
  // The lambda is called on the spot and returns a copy, so the second Program is gone before the
  // store is changed by hand further down.
  const StampSettings saved = [&] {
    Program second(dialogs);
    second.Show();
    EXPECT_TRUE(second.Find<QCheckBox>(second.options, "ChkSave")->isChecked());
    EXPECT_TRUE(second.Find(second.main, "EdtUpDown")->isEnabled());  // "Custom" was ticked
    // The label is derived from the slider, so this shows that loading updates the text beside a
    // control as well as its value.
    EXPECT_EQ(second.Find<QLabel>(second.main, "LblOpac1")->text(), "45%");
    EXPECT_TRUE(second.Find<QLineEdit>(second.main, "EdtName")->isEnabled());
    return second.main.CollectStampSettings();
  }();
  EXPECT_EQ(saved.Text, "© Jo");
  EXPECT_EQ(saved.Pos, StampPosition::Custom);
  EXPECT_EQ(saved.CustomTop, 70);
  EXPECT_EQ(saved.CustomLeft, 12);
  EXPECT_EQ(saved.Bor, 1);
  EXPECT_EQ(saved.OpacBack, 45);
  EXPECT_TRUE(saved.Copy);
  EXPECT_EQ(saved.Append, "s_");
  EXPECT_TRUE(saved.StripExtras);
  EXPECT_TRUE(saved.KeepThumbnail);
  EXPECT_TRUE(saved.IgnoreOrientation);
  // The outer parentheses keep the macro from taking the comma inside the braces for one between
  // its arguments.
  EXPECT_EQ(saved.Margin, (PictureLength{9, PictureLength::Unit::PercentOfShorterSide}));
  EXPECT_EQ(saved.SizePercent, 6);
  EXPECT_TRUE(dialogs.messages.empty());

  // Unticked, the next start keeps the defaults, and its close stores them.
  {
    Registry user = Registry::CurrentUser();
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    // Turns off this one value and leaves the rest stored, so the defaults seen below come from
    // ignoring the others and not from their absence.
    user.WriteInteger("Save", 0);
  }
  Program third(dialogs);
  third.Show();
  EXPECT_EQ(third.main.CollectStampSettings(), StampSettings{});
}

// A stored place the page has no button for leaves the page's four unticked and is the place the
// Position page's "More…" opens on; a size beyond 100 percent comes in clamped, as a track bar
// takes a percentage.
TEST_F(SecondaryWindowsTest, AStoredPlaceOfMoreAndAnOversizedPercentageComeInAsTheControlsTakeThem) {
  {
    Registry user = Registry::CurrentUser();
    StoredSettings stored;
    stored.Save = true;
    stored.Pos = StampPosition::MiddleLeft;
    SaveSettings(user, stored);
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    // Written after SaveSettings, so that the call cannot put its own size over it.
    user.WriteInteger("SizePct", 250);
  }
  Program program(dialogs);
  program.Show();
  for (const char* button : {"RdoLeft", "RdoCen", "RdoRight", "RdoCusPos"}) {
    EXPECT_FALSE(program.Find<QRadioButton>(program.main, button)->isChecked()) << button;
  }
  const StampSettings settings = program.main.CollectStampSettings();
  EXPECT_EQ(settings.Pos, StampPosition::MiddleLeft);
  EXPECT_EQ(settings.SizePercent, 100);
  StoredSettings shown;
  // Copies what the dialog was opened with, then answers as Cancel, so that looking changes
  // nothing.
  dialogs.moreOptionsScript = [&shown](StoredSettings& options) {
    shown = options;
    return false;
  };
  program.main.BtnMoreClick(kPositionPage);
  EXPECT_EQ(shown.Pos, StampPosition::MiddleLeft);
  EXPECT_TRUE(dialogs.messages.empty());
}

// "Pos" holds the four places of the page; a number beyond them changes nothing, whatever "Place"
// says, and the page keeps its button ticked.
TEST_F(SecondaryWindowsTest, AStoredPosBeyondTheFourLeavesThePagesPlace) {
  {
    Registry user = Registry::CurrentUser();
    StoredSettings stored;
    stored.Save = true;
    SaveSettings(user, stored);
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    // Written over the valid places SaveSettings has just stored, so these two values are all that
    // is wrong.
    user.WriteInteger("Pos", 7);
    user.WriteInteger("Place", 7);
  }
  Program program(dialogs);
  program.Show();
  EXPECT_TRUE(program.Find<QRadioButton>(program.main, "RdoRight")->isChecked());
  EXPECT_EQ(program.main.CollectStampSettings().Pos, StampPosition::BottomRight);
  EXPECT_TRUE(dialogs.messages.empty());
}

// A face the system lacks is said once per name, when the settings bring it or the font dialog
// leaves it in use (applied, then cancelled, too); an installed face and the default face never.
TEST_F(SecondaryWindowsTest, AFaceTheSystemLacksIsSaidOnceWhenItComesIntoUse) {
  {
    Registry user = Registry::CurrentUser();
    StoredSettings stored;
    stored.Save = true;
    stored.Font.SetFaceName("Comic Sans MS");
    SaveSettings(user, stored);
  }
  Program program(dialogs);
  program.Show();
  // The message may come only after the window is shown, from the event loop, so the test waits
  // for it before it counts.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.messages.empty(); }));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // The texts depend on the fonts of the machine: Comic Sans MS and Georgia must be absent, DejaVu
  // Sans, DejaVu Serif and Liberation Serif present.
  EXPECT_EQ(dialogs.messages[0].text, "No font named Comic Sans MS; using DejaVu Sans.");
  EXPECT_EQ(dialogs.messages[0].caption, "Font");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);

  // Picks a face through the Font button. Earlier messages are dropped first, so that what is left
  // belongs to this choice.
  const auto choose = [&](const char* face, bool ok) {
    dialogs.messages.clear();
    // The script holds references to this call's parameters, so it must run during the click below
    // and not after choose has returned.
    dialogs.fontScript = [&](StampFont& font, const ScriptedDialogs::ApplyFont& apply) {
      font.SetFaceName(face);
      // On Cancel the face can reach the stamp through `apply` alone, which makes this the case of
      // applied and then cancelled.
      if (!ok) apply(font);
      return ok;
    };
    QTest::mouseClick(program.Find<QPushButton>(program.main, "BtnFont"), Qt::LeftButton);
  };
  // The settings brought this face and it was reported at the start, so choosing it again stays
  // silent.
  choose("Comic Sans MS", true);
  EXPECT_TRUE(dialogs.messages.empty());
  // The lower-case "dejavu sans" shows that the case of the letters does not make an installed
  // face count as missing.
  for (const char* installed : {"Liberation Serif", "dejavu sans", "MS Sans Serif", "sans-serif"}) {
    choose(installed, true);
    EXPECT_TRUE(dialogs.messages.empty()) << installed;
  }
  choose("Georgia", false);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "No font named Georgia; using DejaVu Serif.");
}

// One value of the wrong type stops the start: its message is shown, and the photo named on the
// command line stays out of the list.
TEST_F(SecondaryWindowsTest, ALoadFailureIsShownAndTheCommandLinePhotoIsNotAdded) {
  {
    Registry user = Registry::CurrentUser();
    StoredSettings stored;
    stored.Save = true;
    SaveSettings(user, stored);
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    // Puts text where the load expects another type. It has to come after SaveSettings, which
    // writes a valid value under the settings.
    user.WriteString("Copy", "yes");
  }
  marquelle::testing::TemporaryFolder folder;
  // The photo exists and begins with the JPEG start marker, so the empty list below cannot be put
  // down to a missing file.
  marquelle::testing::WriteFile(folder / "a.jpg", {kMarkerPrefix, kMarkerStartOfImage});
  Program program(dialogs, QString::fromStdString(folder / "a.jpg"));
  program.Show();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Invalid data type for 'Copy'");
  EXPECT_EQ(program.Find<QTreeWidget>(program.main, "LstFile")->topLevelItemCount(), 0);
}

// The check box acts at once, without an OK or a close, so the verb is looked for right after each
// change, through ShellMenuExists and, when added, as a file too.
TEST_F(SecondaryWindowsTest, TheOptionsWindowSwitchesTheVerbAndShowsIt) {
  Program program(dialogs);
  program.Show();
  ShellMenuPlaces places = UserShellMenuPlaces();
  auto* menu = program.Find<QCheckBox>(program.options, "ChkMenu");
  program.main.findChild<QAction*>(QStringLiteral("Options2"))->trigger();
  EXPECT_TRUE(program.options.isVisible());
  EXPECT_FALSE(menu->isChecked());
  menu->setChecked(true);
  EXPECT_TRUE(ShellMenuExists(places));
  EXPECT_TRUE(std::filesystem::exists(XdgDataHome() / "applications" / kVerbDesktopFile));
  menu->setChecked(false);
  EXPECT_FALSE(ShellMenuExists(places));

  // A verb made elsewhere is seen when the window is shown again.
  SetShellMenu(true, places);
  // The window is hidden first so that ShowWindow is a new showing, at which the box is read again
  // from the places. The verb is still there at the end, and the fixture removes it.
  program.options.hide();
  program.options.ShowWindow();
  EXPECT_TRUE(menu->isChecked());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SecondaryWindowsTest, AboutShowsItsTextsAndOpensTheMakersPages) {
  Program program(dialogs);
  program.Show();
  program.main.findChild<QAction*>(QStringLiteral("About1"))->trigger();
  TfrmAbout& about = program.about;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_EQ(program.Find<QLabel>(about, "Label1")->text(), "Application:   Marquelle");
  // The version is spelled out here and in both update addresses of these tests, so a new version
  // changes all three; the Version tests compare with kVersion instead.
  EXPECT_EQ(program.Find<QLabel>(about, "Label2")->text(), "Version:        1.2.0");
  EXPECT_EQ(program.Find<QLabel>(about, "LblDev")->text(), "Developer:    Quorvale");
  EXPECT_EQ(program.Find<QLabel>(about, "ImgAbout")->size(), QSize(174, 216));
  EXPECT_TRUE(program.Find<QPlainTextEdit>(about, "MemAbout")->toPlainText().contains("\n\n\nCredits:\n"));

  auto* developer = program.Find<QLabel>(about, "LblDev");
  // Reads the label's font and colour at the moment of each call; both the underline and the blue
  // have to be there.
  const auto hovered = [&] {
    return developer->font().underline() && developer->palette().color(QPalette::WindowText) == QColor(Qt::blue);
  };
  MoveOver(developer, QPoint(5, 5));
  EXPECT_TRUE(hovered());
  // Moving on to another widget of the window leaves the link lit; it takes a move over the bare
  // background to put it out. These three moves pin that down.
  MoveOver(program.Find(about, "MemAbout"), QPoint(20, 20));
  MoveOver(program.Find(about, "ImgAbout"), QPoint(20, 20));
  MoveOver(program.Find(about, "Button1"), QPoint(5, 5));
  EXPECT_TRUE(hovered());
  // The point must be one that no widget covers, so a new layout may need another.
  MoveOver(&about, QPoint(140, 244));  // the window's own background
  EXPECT_FALSE(hovered());

  QTest::mouseClick(developer, Qt::LeftButton);
  QTest::mouseClick(program.Find(about, "Button2"), Qt::LeftButton);
  // Compares the whole list in order: the developer link was clicked first, then the update
  // button, and nothing else was opened.
  EXPECT_EQ(
      dialogs.openedUrls,
      (std::vector<QUrl>{QUrl("https://www.quorvale.example/"),
                         QUrl("https://www.quorvale.example/download.php?action=updatecheck&app=Marquelle,1.2.0")}));
  QTest::mouseClick(program.Find(about, "Button1"), Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
}

TEST(ApplicationTest, SetsNoDisplayNameThatWouldFollowEveryCaption) {
  // X11 puts a display name that is set after every caption that differs: "About — Marquelle".
  // One that is not set follows the application's name, as this probe shows.
  const QString name = QCoreApplication::applicationName();
  EXPECT_EQ(name, "Marquelle");
  // Comparing the display name with "Marquelle" would prove nothing, as a set name could read the
  // same. Under a changed application name, only a display name that was never set follows to
  // "probe".
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const QString display = QGuiApplication::applicationDisplayName();
  // Restored before the check, so that a failure does not leave the wrong name to later tests.
  QCoreApplication::setApplicationName(name);
  EXPECT_EQ(display, "probe");
}

// The help is shown in the program's own window whatever the desktop offers: a desktop that
// opens a local HTML file with the program it has for text/html may pick a text editor.
TEST_F(SecondaryWindowsTest, HelpShowsTheDocumentThatShipsWithTheProgramInItsOwnWindow) {
  Program program(dialogs);
  program.Show();
  QAction* help = program.main.findChild<QAction*>(QStringLiteral("MarquelleHelp1"));
  help->trigger();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.openedUrls.empty());  // the desktop is not asked
  // Searched by type below the main window, so the help window has to be its child; the last test
  // of the help relies on that too, when it expects to find none.
  auto* window = program.main.findChild<HelpWindow*>();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowTitle(), "Marquelle Help");
  QTextBrowser* browser = window->browser();
  EXPECT_TRUE(browser->source().isLocalFile());
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("docs/help/marquelle-help.html"));
  EXPECT_TRUE(QFileInfo(browser->source().toLocalFile()).isFile());
  EXPECT_EQ(browser->documentTitle(), "Marquelle Help");
  EXPECT_TRUE(browser->toPlainText().startsWith("Marquelle Help\n"));

  // An anchor of the document is followed in place; a web address goes to the desktop.
  emit browser->anchorClicked(QUrl(QStringLiteral("#cli-lossless")));
  // The test emits the browser's signal in place of a click, so it is the program's own handler
  // that has to move the page.
  EXPECT_EQ(browser->source().fragment(), "cli-lossless");
  // Shows that the page scrolled as well as changed its address, which needs the anchor to lie
  // below the first screenful.
  EXPECT_GT(browser->verticalScrollBar()->value(), 0);
  emit browser->anchorClicked(QUrl(QStringLiteral("https://www.quorvale.example/")));
  // One address in the whole list: the anchor before it was not handed to the desktop.
  EXPECT_EQ(dialogs.openedUrls, std::vector<QUrl>{QUrl("https://www.quorvale.example/")});

  // Escape hides it; Help again shows the same window, still at the place it was left.
  const int place = browser->verticalScrollBar()->value();
  QTest::keyClick(browser, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  help->trigger();
  EXPECT_TRUE(window->isVisible());
  // The second Help must reuse the hidden window and not add another.
  EXPECT_EQ(program.main.findChildren<HelpWindow*>().size(), 1);
  // The place was above 0 before, so a document loaded afresh and standing at its top would fail
  // here.
  EXPECT_EQ(browser->verticalScrollBar()->value(), place);
  EXPECT_TRUE(dialogs.messages.empty());
}

// With no browser to start, "Update Check" says so, with the address to open by hand.
TEST_F(SecondaryWindowsTest, UpdateCheckSaysWhenNoBrowserCouldBeStarted) {
  Program program(dialogs);
  program.about.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&program.about));
  // OpenUrl now records the address and then reports failure, so the address is still expected in
  // the list beside the message.
  dialogs.desktopOpens = false;
  QTest::mouseClick(program.Find(program.about, "Button2"), Qt::LeftButton);
  const QString address =
      QStringLiteral("https://www.quorvale.example/download.php?action=updatecheck&app=Marquelle,1.2.0");
  EXPECT_EQ(dialogs.openedUrls, std::vector<QUrl>{QUrl(address)});
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "No web browser could be started to open " + address);
  EXPECT_EQ(dialogs.messages[0].caption, "Update Check");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
}

TEST_F(SecondaryWindowsTest, AMissingHelpDocumentIsReportedWithWhereItWasLookedFor) {
  Program program(dialogs);
  const QString absent = QDir::temp().filePath(QStringLiteral("marquelle-no-such-help.html"));
  // Calls OpenHelp directly with two absent paths. Both have to be tried without success, yet the
  // message names just the first.
  OpenHelp(dialogs, &program.main, {absent, absent + u'2'});
  EXPECT_TRUE(dialogs.openedUrls.empty());
  EXPECT_EQ(program.main.findChild<HelpWindow*>(), nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "The help document is not installed (looked for " + absent + ")");
  EXPECT_EQ(dialogs.messages[0].caption, "Marquelle Help");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
}

// Runs the built wizard as a separate process, which has to find the same home folder as the test,
// since the results are read back from the files it leaves.
TEST_F(SecondaryWindowsTest, TheSwitchesAddAndRemoveTheVerbAndEnd) {
  ShellMenuPlaces places = UserShellMenuPlaces();
  EXPECT_EQ(marquelle::testing::RunProgram({MARQUELLE_GUI, "/r"}).exitCode, 0);
  EXPECT_TRUE(ShellMenuExists(places));
  const marquelle::testing::Bytes entry =
      marquelle::testing::ReadFile(XdgDataHome() / "applications" / kVerbDesktopFile);
  // The entry has to start the very program that was run, with its path written as
  // DesktopEntryExec puts it.
  EXPECT_NE(std::string(entry.begin(), entry.end()).find(std::string("Exec=") + DesktopEntryExec(MARQUELLE_GUI)),
            std::string::npos);
  EXPECT_EQ(marquelle::testing::RunProgram({MARQUELLE_GUI, "/u"}).exitCode, 0);
  EXPECT_FALSE(ShellMenuExists(places));
  EXPECT_FALSE(std::filesystem::exists(UserHiveFile()));  // nothing saved on the way
}

// Both programs say their version, the About window's, and the wizard says it without a display
// (a package check over ssh has none).
TEST(Version, BothProgramsSayTheAboutWindowsVersion) {
  // The values are copied into strings because the pointers from getenv may not outlive a change
  // to the environment. The pointers themselves are later compared with null alone, to tell a
  // variable that was unset from one that was empty.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string platformBefore = platform ? platform : "";
  const char* display = std::getenv("DISPLAY");
  const std::string displayBefore = display ? display : "";
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("DISPLAY");
  const marquelle::testing::ProgramOutcome wizard = marquelle::testing::RunProgram({MARQUELLE_GUI, "--version"});
  // Put back before the checks, so that a failure cannot leave later tests without a display. A
  // variable that was not set before stays unset.
  if (platform) ::setenv("QT_QPA_PLATFORM", platformBefore.c_str(), 1);
  if (display) ::setenv("DISPLAY", displayBefore.c_str(), 1);
  EXPECT_EQ(wizard.exitCode, 0) << wizard.standardError;
  EXPECT_EQ(wizard.standardOutput, std::string("marquelle ") + kVersion + "\n");

  const marquelle::testing::ProgramOutcome cli = marquelle::testing::RunProgram({MARQUELLE_CLI, "--version"});
  EXPECT_EQ(cli.exitCode, 0);
  EXPECT_EQ(cli.standardOutput, std::string("marquelle-cli ") + kVersion + "\n");
}

// Each text is looked for by itself, so the order and the descriptions may change. The usage line
// is matched with its line end, so nothing may follow [PHOTO...].
TEST(Version, TheWizardListsItsOptionsWithoutOpeningAWindow) {
  const marquelle::testing::ProgramOutcome wizard = marquelle::testing::RunProgram({MARQUELLE_GUI, "--help"});
  EXPECT_EQ(wizard.exitCode, 0) << wizard.standardError;
  for (const char* option : {"Usage: marquelle [PHOTO...]\n", " /r ", " /u ", " --version ", " --help "}) {
    EXPECT_NE(wizard.standardOutput.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace marquelle::ui
