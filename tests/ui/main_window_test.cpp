#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <tuple>

#include "jpeg/markers.h"
#include "platform/integer_text.h"
#include "stamp/photo_preview.h"
#include "stamp/render_stamp.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/png_builder.h"
#include "support/test_files.h"
#include "ui/application.h"
#include "ui/arrow_control.h"
#include "ui/font_dialog.h"
#include "ui/more_options_dialog.h"
#include "ui/printers.h"
#include "ui/progress_window.h"
#include "ui/scripted_dialogs.h"
#include "ui/system_dialogs.h"
#include "ui/wizard_fixture.h"

namespace marquelle::ui {
namespace {

using marquelle::testing::Bytes;
using marquelle::testing::TemporaryFolder;
using marquelle::ui::testing::ScriptedDialogs;

// The sample picture with one stamp on it, drawn without the window.
RasterImage ExpectedPreview(const StampSettings& settings) {
  const QImage sample = QImage(QStringLiteral(":/IMG.png")).convertToFormat(QImage::Format_RGB888);
  RasterImage picture(sample.width(), sample.height(), PixelFormat::Rgb24);
  for (int y = 0; y < sample.height(); ++y) std::copy_n(sample.constScanLine(y), sample.width() * 3, picture.Row(y));
  RenderStamp(picture.View(), picture.width(), picture.height(), settings);
  return picture;
}

// ---- Frame and navigation ----

TEST_F(WizardTest, TheFrameHoldsEveryControlAtItsPlace) {
  EXPECT_EQ(window.windowTitle(), "Marquelle");
  EXPECT_EQ(Find("ClientArea")->size(), QSize(345, 465));
  // clang-format off
  const std::pair<const char*, QRect> places[] = {
      {"ImgTest", {8, 8, 329, 329}},     {"LstFile", {8, 8, 329, 329}},      {"PnlText", {8, 344, 329, 73}},
      {"PnlOp", {8, 344, 329, 73}},      {"Bevel1", {8, 424, 329, 2}},       {"BtnBack", {173, 432, 74, 25}},
      {"BtnDownBack", {248, 432, 14, 25}}, {"BtnNext", {263, 432, 74, 25}}, {"EdtStamp", {8, 20, 233, 21}},
      {"EdtUpDown", {240, 16, 25, 21}},  {"UpDown", {240, 40, 33, 33}},      {"TrkTextCol", {168, 44, 129, 25}},
      {"ImgBackCol", {120, 0, 17, 17}},  {"EdtName", {112, 40, 121, 21}},  {"BtnMoreOp", {248, 38, 75, 25}},
      {"BtnMoreText", {166, 46, 75, 25}}, {"BtnMorePos", {112, 4, 75, 25}},
  };
  // clang-format on
  for (const auto& [name, place] : places) EXPECT_EQ(Find(name)->geometry(), place) << name;
  // Radio buttons and check boxes may grow to the right to show their whole caption.
  const std::pair<const char*, QRect> choices[] = {
      {"RdoCen", {8, 48, 89, 17}}, {"RdoCusPos", {112, 48, 57, 17}}, {"ChkCopy", {8, 24, 97, 17}}};
  for (const auto& [name, place] : choices) {
    const QRect shown = Find(name)->geometry();
    EXPECT_EQ(shown.topLeft(), place.topLeft()) << name;
    EXPECT_EQ(shown.height(), place.height()) << name;
    EXPECT_GE(shown.width(), place.width()) << name;
    EXPECT_GE(shown.width(), Find(name)->sizeHint().width()) << name;
  }
  EXPECT_EQ(Find<QAbstractButton>("BtnIns")->text(), QString::fromUtf8("Insert ©"));
  EXPECT_EQ(Find<QLabel>("Label6")->text(), "Append to Name:");
  EXPECT_EQ(Find<QAbstractButton>("RdoCen")->text(), "Bottom Centre");
  EXPECT_EQ(Find<QAbstractButton>("BtnMoreOp")->text(), QString::fromUtf8("More…"));

  // Each "More…" button stands in its page, clear of the page's own controls.
  for (const char* name : {"BtnMoreText", "BtnMorePos", "BtnMoreOp"}) {
    QWidget* button = Find(name);
    QWidget* page = button->parentWidget();
    EXPECT_TRUE(page->rect().contains(button->geometry())) << name;
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == button) continue;
      EXPECT_FALSE(control->geometry().intersects(button->geometry()))
          << name << " over " << control->objectName().toStdString();
    }
  }
}

TEST_F(WizardTest, TabOrderFollowsTheForm) {
  // The controls Tab visits from `first`, `count` of them.
  const auto walk = [this](const char* first, int count) {
    std::vector<QString> visited;
    QWidget* widget = Find(first);
    for (int i = 0; i < count; ++i) {
      visited.push_back(widget->objectName());
      do widget = widget->nextInFocusChain();
      while (!(widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)));
    }
    return visited;
  };
  // The Text page and the buttons below it. "< Back" is disabled on the first page; hidden pages
  // are passed over.
  EXPECT_EQ(walk("EdtStamp", 8), (std::vector<QString>{"EdtStamp", "BtnFont", "BtnIns", "TrkOpacText", "BtnMoreText",
                                                       "BtnNext", "BtnDownBack", "EdtStamp"}));
  // On the Options page "More…" follows the page's own controls.
  Navigate("4");
  Find<QCheckBox>("ChkCopy")->setChecked(true);
  const std::vector<QString> options = walk("ChkCopy", 3);
  EXPECT_EQ(options, (std::vector<QString>{"ChkCopy", "EdtName", "BtnMoreOp"}));
}

struct NavigationCase {
  const char* steps;  // N next, B back, a digit: that item of the page menu
  int page;
  const char* nextCaption;
  bool backEnabled;
  const char* upper;
  const char* panel;
};

TEST_F(WizardTest, NavigationShowsExactlyThePageReached) {
  const NavigationCase cases[] = {
      {"", 0, "Next >", false, "ImgTest", "PnlText"},
      {"N", 1, "Next >", true, "ImgTest", "PnlPos"},
      {"NB", 0, "Next >", false, "ImgTest", "PnlText"},
      {"NN", 2, "Next >", true, "ImgTest", "PnlBor"},
      {"NNN", 3, "Next >", true, "LstFile", "PnlFIle"},
      {"NNNN", 4, "Do Stamping", true, "LstFile", "PnlOp"},
      {"NNNNB", 3, "Next >", true, "LstFile", "PnlFIle"},
      {"NNB", 1, "Next >", true, "ImgTest", "PnlPos"},
      {"4", 4, "Do Stamping", true, "LstFile", "PnlOp"},  // as four presses of Next
      {"40", 0, "Next >", false, "ImgTest", "PnlText"},   // as four presses of Back
      {"41", 1, "Next >", true, "ImgTest", "PnlPos"},
      {"43", 3, "Next >", true, "LstFile", "PnlFIle"},
      {"2", 2, "Next >", true, "ImgTest", "PnlBor"},
      {"NN2", 2, "Next >", true, "ImgTest", "PnlBor"},  // the page shown: nothing happens
      {"44", 4, "Do Stamping", true, "LstFile", "PnlOp"},
  };
  const char* pages[] = {"ImgTest", "LstFile", "PnlText", "PnlPos", "PnlBor", "PnlFIle", "PnlOp"};
  for (const NavigationCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "steps \"" << test.steps << "\"");
    window.ChangePanel(PageMenuItem(0));
    Navigate(test.steps);
    EXPECT_EQ(window.CurrentPage(), test.page);
    EXPECT_EQ(Find<QPushButton>("BtnNext")->text(), test.nextCaption);
    EXPECT_EQ(Find("BtnBack")->isEnabled(), test.backEnabled);
    for (const char* page : pages) {
      const bool shown = std::string_view(page) == test.upper || std::string_view(page) == test.panel;
      EXPECT_EQ(Find(page)->isVisible(), shown) << page;
    }
  }
}

TEST_F(WizardTest, NextGivesThePanelTheKeyboardBackDoesNot) {
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform did not activate the window";
  Click("BtnNext");
  EXPECT_TRUE(Find("PnlPos")->hasFocus());
  Find("BtnNext")->setFocus();
  window.BtnBackClick();
  EXPECT_TRUE(Find("BtnNext")->hasFocus());
}

TEST_F(WizardTest, ThePageMenuButtonCarriesTheArrowAndTheFrameSurroundsTheUpperArea) {
  const QImage arrow(QStringLiteral(":/ARR.png"));
  ASSERT_EQ(arrow.size(), QSize(7, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool black = x >= y && x <= 6 - y;
      EXPECT_EQ(arrow.pixelColor(x, y), black ? QColor(Qt::black) : QColor(Qt::white)) << x << "," << y;
    }
  }
  const auto arrowAt = [&](const char* button) {
    const QImage face = Find(button)->grab().toImage();
    return face.copy(3, 11, 7, 4).convertToFormat(arrow.format()) == arrow;
  };
  EXPECT_TRUE(arrowAt("BtnDownBack"));
  Click("BtnDownBack");  // pressed, released, repainted
  Find<QMenu>("PopDown")->hide();
  EXPECT_TRUE(arrowAt("BtnDownBack"));
  EXPECT_FALSE(arrowAt("BtnNext"));

  for (const char* steps : {"", "3"}) {  // around the preview, and around the list
    Navigate(steps);
    const QImage client = Find("ClientArea")->grab().toImage();
    for (const QPoint& edge : {QPoint(7, 100), QPoint(338, 100), QPoint(100, 7), QPoint(100, 338)}) {
      EXPECT_EQ(client.pixelColor(edge), QColor(Qt::black)) << edge.x() << "," << edge.y();
    }
    EXPECT_NE(client.pixelColor(339, 100), QColor(Qt::black));
  }
}

// ---- Stamp controls and the preview ----

TEST_F(WizardTest, TypingRedrawsThePreviewOncePerKeyWithOneStamp) {
  const int before = window.PreviewUpdates();
  QTest::keyClicks(Find("EdtStamp"), "ab");
  EXPECT_EQ(window.PreviewUpdates(), before + 2);
  StampSettings expected;
  expected.Text = "ab";
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
  EXPECT_NE(window.Preview(), ExpectedPreview({}));
  const QImage shown = Find<QLabel>("ImgTest")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
  EXPECT_TRUE(std::equal(window.Preview().Row(10), window.Preview().Row(10) + 329 * 3, shown.constScanLine(10)));

  // Nothing that leaves the picture alone redraws it.
  Click("ChkCopy");
  QTest::keyClicks(Find("EdtName"), "x_");
  EXPECT_EQ(window.PreviewUpdates(), before + 2);
}

// ---- The preview on the user's own photo ----

class SelectedPhotoTest : public WizardTest {
 protected:
  // Selects the list's entry `index` as the user does, on the Files page, and goes back to the
  // Text page, where the preview shows.
  void SelectOnFilesPage(int index) {
    Navigate("3");
    auto* list = Find<QTreeWidget>("LstFile");
    const QRect place = list->visualItemRect(list->topLevelItem(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center() + QPoint(40, 0));
    Navigate("0");
  }
  // What the preview of `photo` shows with the controls' settings, read afresh.
  RasterImage PhotoShown(const std::string& photo) {
    return PhotoPreview(photo, TfrmMain::kPreviewSize).Render(window.CollectStampSettings());
  }

  TemporaryFolder folder;
  const std::string photo = folder / "photo.jpg";
};

TEST_F(SelectedPhotoTest, TheSelectedPhotoIsThePreviewsPictureAndEachRedrawStampsTheCopyKept) {
  marquelle::testing::WriteFile(photo, marquelle::testing::MakeJpeg({.width = 900, .height = 600}));
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  window.AddFileToList(QString::fromStdString(photo));
  SelectOnFilesPage(0);
  const RasterImage shown = PhotoShown(photo);
  EXPECT_EQ(window.Preview(), shown);
  EXPECT_NE(window.Preview(), ExpectedPreview(window.CollectStampSettings()));
  const QImage label = Find<QLabel>("ImgTest")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
  EXPECT_TRUE(std::equal(shown.Row(160), shown.Row(160) + 329 * 3, label.constScanLine(160)));

  // The photo is read once per selection: a redraw stamps the copy kept, even once the file is gone.
  const PhotoPreview kept(photo, TfrmMain::kPreviewSize);
  std::filesystem::remove(photo);
  QTest::keyClicks(Find("EdtStamp"), "ed");
  EXPECT_EQ(window.Preview(), kept.Render(window.CollectStampSettings()));
}

TEST_F(SelectedPhotoTest, AFailedRedrawShowsThePhotoWithoutAStamp) {
  marquelle::testing::WriteFile(photo, marquelle::testing::MakeJpeg({.width = 500, .height = 300}));
  window.AddFileToList(QString::fromStdString(photo));
  SelectOnFilesPage(0);
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  Find<QLineEdit>("EdtUpDown")->setText("x");  // pasted
  Find<QRadioButton>("RdoCusPos")->setChecked(true);
  EXPECT_EQ(Messages(), std::vector<QString>{"'x' is not a valid integer value"});
  EXPECT_EQ(window.Preview(), PhotoPreview(photo, TfrmMain::kPreviewSize).RenderUnstamped({}));
}

// The preview lies hidden behind the list while photos are selected: a custom percentage it
// cannot read is no business of the list's. The Position page, which holds it, says so once.
TEST_F(SelectedPhotoTest, SelectingAPhotoNeverRaisesThePreviewsErrors) {
  marquelle::testing::WriteFile(photo, marquelle::testing::MakeJpeg({.width = 500, .height = 300}));
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  Navigate("1");
  Click("RdoCusPos");
  auto* edit = Find<QLineEdit>("EdtUpDown");
  edit->setFocus();
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_Backspace);  // "0" goes, and the edit is empty
  ASSERT_EQ(edit->text(), "");
  ASSERT_TRUE(dialogs.messages.empty());

  auto* list = Find<QTreeWidget>("LstFile");
  const auto clickEntry = [list](int index) {
    const QRect place = list->visualItemRect(list->topLevelItem(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center() + QPoint(40, 0));
  };
  dialogs.answerYes = true;
  const std::pair<const char*, std::function<void()>> clicks[] = {
      {"an entry", [&] { clickEntry(0); }},
      {"another entry", [&] { clickEntry(1); }},
      {"Remove Selected", [this] { Click("BtnRem"); }},
      {"the entry left", [&] { clickEntry(0); }},
      {"Clear List", [this] { Click("BtnClear"); }},
      {"an entry on the Options page",
       [&] {
         window.AddFileToList(QString::fromStdString(photo));
         Navigate("4");
         clickEntry(0);
       }},
  };
  Navigate("3");
  for (int i = 0; i < 2; ++i) window.AddFileToList(QString::fromStdString(photo));
  for (const auto& [what, click] : clicks) {
    SCOPED_TRACE(what);
    click();
    const std::vector<QString> messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "'' is not a valid integer value"), 0);
  }
  EXPECT_EQ(window.Preview(), PhotoPreview(photo, TfrmMain::kPreviewSize).RenderUnstamped({}));

  dialogs.messages.clear();
  Navigate("1");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Messages(), std::vector<QString>{"'' is not a valid integer value"});
}

// The sample only while the list is empty: a stamp of 36 points looks huge on it and comes out
// tiny on a 12-megapixel photo, so a listed photo takes its place at once, the one the user
// points at or else the first the run stamps.
TEST_F(SelectedPhotoTest, ThePreviewShowsTheSelectedPhotoElseTheFirstTickedElseTheFirstListed) {
  const std::string second = folder / "second.jpg";
  marquelle::testing::WriteFile(photo, marquelle::testing::MakeJpeg({.width = 900, .height = 600}));
  marquelle::testing::WriteFile(second, marquelle::testing::MakeJpeg({.width = 400, .height = 700}));
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  auto* list = Find<QTreeWidget>("LstFile");
  const auto tick = [list](int index, bool ticked) {
    list->topLevelItem(index)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  };
  dialogs.answerYes = true;
  const std::tuple<const char*, std::function<void()>, std::string> steps[] = {
      {"an empty list", [] {}, ""},
      {"a photo listed", [&] { window.AddFileToList(QString::fromStdString(photo)); }, photo},
      {"another listed after it", [&] { window.AddFileToList(QString::fromStdString(second)); }, photo},
      {"the first unticked", [&] { tick(0, false); }, second},
      {"the first selected", [&] { SelectOnFilesPage(0); }, photo},
      {"the selection cleared", [&] { list->clearSelection(); }, second},
      {"Uncheck All",
       [&] {
         Navigate("3");
         Click("BtnUnChkAll");
       },
       photo},
      {"Check All", [&] { Click("BtnChkAll"); }, photo},
      {"the second selected and removed",
       [&] {
         SelectOnFilesPage(1);
         Navigate("3");
         Click("BtnRem");
       },
       photo},
      {"Clear List", [&] { Click("BtnClear"); }, ""},
  };
  for (const auto& [step, take, shown] : steps) {
    SCOPED_TRACE(step);
    take();
    EXPECT_EQ(window.Preview(), shown.empty() ? ExpectedPreview(window.CollectStampSettings()) : PhotoShown(shown));
  }
}

// Unticking a long list moves the first ticked photo down the list at every entry: the preview
// follows the whole change once, rather than reading each photo on the way.
TEST_F(SelectedPhotoTest, UncheckAllReadsNoPhotoOnTheWay) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
    marquelle::testing::WriteFile(folder / name, marquelle::testing::MakeJpeg({.width = 64, .height = 48}));
    window.AddFileToList(QString::fromStdString(folder / name));
  }
  Navigate("3");
  const int before = window.PreviewUpdates();
  Click("BtnUnChkAll");
  EXPECT_LE(window.PreviewUpdates() - before, 1);
  EXPECT_EQ(window.Preview(), PhotoShown(folder / "a.jpg"));  // none ticked: the first listed
}

// Opened from the file manager, the wizard shows the photo it was given rather than the sample.
TEST(PreviewOfStartTest, APhotoNamedOnTheCommandLineIsThePreviewsPicture) {
  TemporaryFolder folder;
  const std::string photo = folder / "photo.jpg";
  marquelle::testing::WriteFile(photo, marquelle::testing::MakeJpeg({.width = 640, .height = 480}));
  ScriptedDialogs dialogs;
  TfrmMain window(dialogs, {QStringLiteral("marquelle"), QString::fromStdString(photo)});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.Preview(), PhotoPreview(photo, TfrmMain::kPreviewSize).Render(window.CollectStampSettings()));
}

TEST_F(SelectedPhotoTest, APhotoThatCannotBeReadLeavesTheSampleWithoutAMessage) {
  marquelle::testing::WriteFile(photo, marquelle::testing::MakePngLikeBytes());
  window.AddFileToList(QString::fromStdString(photo));
  window.AddFileToList(QString::fromStdString(folder / "missing.jpg"));
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  for (int entry : {0, 1}) {
    SelectOnFilesPage(entry);
    EXPECT_EQ(window.Preview(), ExpectedPreview(window.CollectStampSettings())) << entry;
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WizardTest, CollectStampSettingsReadsEveryControl) {
  dialogs.colourScript = [](ColorRef& colour) {
    colour = 0x00336699;
    return true;
  };
  StampFont font = DefaultStampFont();
  font.lfWeight = 700;
  dialogs.fontScript = [&](StampFont& chosen, const ScriptedDialogs::ApplyFont&) {
    chosen = font;
    return true;
  };
  Find<QLineEdit>("EdtStamp")->setText(QString::fromUtf8("© Jo"));
  Click("BtnFont");
  Find<QSlider>("TrkOpacText")->setValue(40);
  Find<QRadioButton>("RdoCusPos")->setChecked(true);
  Find<ArrowControl>("LeftRight")->setPosition(25);
  Find<ArrowControl>("UpDown")->setPosition(70);
  Find<QRadioButton>("RdoBackCol")->setChecked(true);
  QTest::mouseClick(Find("ImgBackCol"), Qt::LeftButton);
  Find<QSlider>("TrkBackCol")->setValue(20);
  Find<QRadioButton>("RdoBorCol")->setChecked(true);
  Find<QSlider>("TrkTextCol")->setValue(70);
  Find<QCheckBox>("ChkCopy")->setChecked(true);
  Find<QLineEdit>("EdtName")->setText("s_");

  StampSettings expected;
  expected.Text = "© Jo";
  expected.Font = font;
  expected.OpacText = 40;
  expected.Pos = StampPosition::Custom;
  expected.CustomLeft = 25;
  expected.CustomTop = 30;
  expected.PosUD = 70;
  expected.PosLR = 25;
  expected.Back = 1;
  expected.BackCol = 0x00336699;
  expected.OpacBack = 20;
  expected.Bor = 1;
  expected.BorCol = 0;
  expected.OpacBor = 70;
  expected.Copy = true;
  expected.Append = "s_";
  EXPECT_EQ(window.CollectStampSettings(), expected);

  // The bottom positions, and no custom percentages without "Custom".
  const std::pair<const char*, StampPosition> positions[] = {{"RdoLeft", StampPosition::BottomLeft},
                                                             {"RdoRight", StampPosition::BottomRight},
                                                             {"RdoCen", StampPosition::BottomCentre}};
  for (const auto& [button, position] : positions) {
    Find<QRadioButton>(button)->setChecked(true);
    const StampSettings settings = window.CollectStampSettings();
    EXPECT_EQ(settings.Pos, position) << button;
    EXPECT_EQ(settings.CustomLeft, 0);
    EXPECT_EQ(settings.CustomTop, 0);
  }
}

TEST_F(WizardTest, ACustomPercentageThatIsNoNumberFailsTheUpdateAndShowsTheSample) {
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  Find<QLineEdit>("EdtUpDown")->setText("x");  // pasted
  Find<QRadioButton>("RdoLeft")->setChecked(true);
  EXPECT_TRUE(dialogs.messages.empty());  // not read while a bottom position is selected

  Find<QRadioButton>("RdoCusPos")->setChecked(true);
  ASSERT_EQ(Messages(), std::vector<QString>{"'x' is not a valid integer value"});
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(window.Preview(), ExpectedPreview({}));
  EXPECT_THROW(window.CollectStampSettings(), ConversionError);
}

TEST_F(WizardTest, AFailedRedrawShowsOneErrorBoxThoughClosingItActivatesTheWindow) {
  Navigate("N");
  Click("RdoCusPos");
  auto* edit = Find<QLineEdit>("EdtUpDown");
  edit->setFocus();
  edit->end(false);
  // Closing a box gives the window back its activation, as a window manager does (a bound keeps
  // a failing test from going on for ever).
  dialogs.onMessage = [&] {
    if (dialogs.messages.size() >= 5) return;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
  };
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Messages(), std::vector<QString>{"'' is not a valid integer value"});
  EXPECT_EQ(window.Preview(), ExpectedPreview({}));
}

// The caret or the selection as the user left it in the field, then a click on the button.
TEST_F(WizardTest, InsertCopyrightGoesInFrontOfTheCaretOrTheSelection) {
  struct Case {
    const char* text;
    int start;
    int length;  // of the selection; 0: the caret at `start`
    const char* expected;
  };
  const Case cases[] = {{"abc", 3, 0, "abc©"}, {"abc", 0, 0, "©abc"}, {"abcde", 1, 3, "a©bcde"}, {"", 0, 0, "©"}};
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* edit = Find<QLineEdit>("EdtStamp");
  for (const Case& test : cases) {
    Find("BtnFont")->setFocus();
    edit->setFocus(Qt::MouseFocusReason);
    edit->setText(QString::fromUtf8(test.text));
    if (test.length > 0) {
      edit->setSelection(test.start, test.length);
    } else {
      edit->setCursorPosition(test.start);
    }
    const int before = window.PreviewUpdates();
    Click("BtnIns");
    EXPECT_EQ(edit->text(), QString::fromUtf8(test.expected)) << test.text;
    EXPECT_EQ(window.PreviewUpdates(), before + 1);
    // The user types on where the sign went in.
    EXPECT_EQ(QApplication::focusWidget(), edit) << test.text;
    EXPECT_EQ(edit->cursorPosition(), test.start + 1) << test.text;
    EXPECT_FALSE(edit->hasSelectedText()) << test.text;
  }
  EXPECT_EQ(window.CollectStampSettings().Text, "©");  // U+00A9 in UTF-8

  // Typed at once after the click, letters and a space go into the text behind the sign; so they
  // do when the button was reached with Tab and pressed with Space.
  edit->setText(QStringLiteral("ab"));
  edit->setCursorPosition(1);
  Click("BtnIns");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x y"));
  EXPECT_EQ(edit->text(), QString::fromUtf8("a©x yb"));
  Find("BtnIns")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" z"));
  EXPECT_EQ(edit->text(), QString::fromUtf8("a©x y© zb"));
}

TEST_F(WizardTest, CustomControlsFollowTheMouseOnThePositionButtons) {
  Navigate("N");
  const char* custom[] = {"UpDown", "EdtUpDown", "LeftRight", "EdtLeftRight"};
  const auto enabled = [&] {
    int count = 0;
    for (const char* name : custom) count += Find(name)->isEnabled();
    return count;
  };
  EXPECT_EQ(enabled(), 0);
  Click("RdoCusPos");
  EXPECT_EQ(enabled(), 4);
  QTest::mouseClick(Find("RdoLeft"), Qt::RightButton);  // disables, selects nothing
  EXPECT_EQ(enabled(), 0);
  EXPECT_TRUE(Find<QRadioButton>("RdoCusPos")->isChecked());
  Click("RdoCusPos");  // already selected: the controls stay as they are
  Find<QRadioButton>("RdoCusPos")->setChecked(false);
  Find<QRadioButton>("RdoRight")->setChecked(true);
  Click("RdoCusPos");
  EXPECT_EQ(enabled(), 4);
  const int before = window.PreviewUpdates();
  Find<QRadioButton>("RdoLeft")->setChecked(true);  // as the keyboard would: redrawn, left enabled
  EXPECT_EQ(window.PreviewUpdates(), before + 1);
  EXPECT_EQ(enabled(), 4);
  Click("RdoCen");
  EXPECT_EQ(enabled(), 0);
  EXPECT_TRUE(Find<QRadioButton>("RdoCen")->isChecked());
}

TEST_F(WizardTest, ArrowControlsStepThePercentagesAndStopAtTheEnds) {
  Navigate("N");
  Click("RdoCusPos");
  auto* upDown = Find<ArrowControl>("UpDown");
  auto* edit = Find<QLineEdit>("EdtUpDown");
  ASSERT_EQ(upDown->position(), 100);
  int before = window.PreviewUpdates();
  QTest::mouseClick(upDown->raiseButton(), Qt::LeftButton);  // asks for 101
  EXPECT_EQ(edit->text(), "0");
  EXPECT_EQ(upDown->position(), 100);
  EXPECT_EQ(window.PreviewUpdates(), before + 1);
  QTest::mouseClick(upDown->lowerButton(), Qt::LeftButton);
  EXPECT_EQ(edit->text(), "1");
  EXPECT_EQ(window.CollectStampSettings().CustomTop, 1);

  auto* leftRight = Find<ArrowControl>("LeftRight");
  ASSERT_EQ(leftRight->position(), 1);
  QTest::mouseClick(leftRight->lowerButton(), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>("EdtLeftRight")->text(), "0");
  before = window.PreviewUpdates();
  QTest::mouseClick(leftRight->lowerButton(), Qt::LeftButton);  // asks for -1
  EXPECT_EQ(Find<QLineEdit>("EdtLeftRight")->text(), "0");
  EXPECT_EQ(leftRight->position(), 0);
  EXPECT_EQ(window.PreviewUpdates(), before + 1);
}

TEST_F(WizardTest, ArrowsAndAStoredPositionReachAHundredWhileTypingStopsAtTwoDigits) {
  Navigate("N");
  Click("RdoCusPos");
  auto* upDown = Find<ArrowControl>("UpDown");
  auto* leftRight = Find<ArrowControl>("LeftRight");
  upDown->setPosition(1);
  QTest::mouseClick(upDown->lowerButton(), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>("EdtUpDown")->text(), "100");
  leftRight->setPosition(100);  // as a stored PosLR of 100 comes back
  EXPECT_EQ(Find<QLineEdit>("EdtLeftRight")->text(), "100");
  EXPECT_EQ(window.CollectStampSettings().CustomTop, 100);
  EXPECT_EQ(window.CollectStampSettings().CustomLeft, 100);
  QTest::mouseClick(leftRight->raiseButton(), Qt::LeftButton);  // asks for 101: stays
  EXPECT_EQ(Find<QLineEdit>("EdtLeftRight")->text(), "100");

  const struct {
    const char* start;
    bool selectAll;
    const char* typed;
    const char* textAfter;
  } cases[] = {{"100", false, "5", "100"}, {"", false, "123", "12"}, {"100", true, "7", "7"}, {"9", false, "95", "99"}};
  auto* edit = Find<QLineEdit>("EdtLeftRight");
  for (const auto& test : cases) {
    edit->setText(QString::fromLatin1(test.start));
    edit->setFocus();
    edit->end(false);
    if (test.selectAll) edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(test.typed));
    EXPECT_EQ(edit->text(), test.textAfter) << test.start << " + " << test.typed;
  }
}

// The key filter sees only typing; a paste from the context menu, the clipboard or a drop goes in
// by other ways, and no more than two digits get through any of them.
TEST_F(WizardTest, EveryWayOfEnteringAPercentageStopsAtTwoDigits) {
  Navigate("N");
  Click("RdoCusPos");
  auto* edit = Find<QLineEdit>("EdtUpDown");
  const std::pair<const char*, std::function<void(const QString&)>> ways[] = {
      {"the context menu's Paste",
       [edit](const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
         const QList<QAction*> actions = menu->actions();
         const auto paste = std::find_if(actions.begin(), actions.end(),
                                         [](QAction* action) { return action->text().startsWith(u"&Paste"); });
         ASSERT_NE(paste, actions.end());
         (*paste)->trigger();
       }},
      {"paste()",
       [edit](const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         edit->paste();
       }},
      {"insert()", [edit](const QString& text) { edit->insert(text); }},
  };
  const struct {
    const char* start;
    const char* entered;
    const char* textAfter;
  } cases[] = {{"", "999", ""},  {"4", "5", "45"}, {"45", "6", "45"},
               {"", "12", "12"}, {"", "7x", ""},   {"100", "1", "100"}};
  for (const auto& [way, enter] : ways) {
    for (const auto& test : cases) {
      SCOPED_TRACE(::testing::Message() << way << ": \"" << test.start << "\" + \"" << test.entered << '"');
      edit->setText(QString::fromLatin1(test.start));
      edit->end(false);
      enter(QString::fromLatin1(test.entered));
      EXPECT_EQ(edit->text(), QString::fromLatin1(test.textAfter));
      if (edit->text().isEmpty()) continue;
      EXPECT_EQ(window.CollectStampSettings().CustomTop, edit->text().toInt());
    }
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WizardTest, TabAndShiftTabLeaveThePercentageEdits) {
  Navigate("N");
  Click("RdoCusPos");
  for (const char* name : {"EdtUpDown", "EdtLeftRight"}) {
    auto* edit = Find<QLineEdit>(name);
    for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
      edit->setFocus();
      ASSERT_EQ(window.focusWidget(), edit);
      QTest::keyClick(edit, modifier == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, modifier);
      EXPECT_NE(window.focusWidget(), edit) << name << (modifier == Qt::NoModifier ? " Tab" : " Shift+Tab");
      EXPECT_EQ(edit->text(), "0");
    }
  }
}

struct KeyCase {
  const char* edit;  // EdtUpDown or EdtLeftRight
  const char* start;
  std::vector<int> keys;  // Qt key codes, typed in order at the end of the text
  const char* textAfter;
  int arrowAfter;     // the paired arrow control's position
  const char* error;  // the message box, if any
};

TEST_F(WizardTest, PercentageEditsTakeDigitsEnterAndBackspaceOnly) {
  const KeyCase cases[] = {
      {"EdtUpDown", "", {Qt::Key_A, Qt::Key_Minus, Qt::Key_Space, Qt::Key_7}, "7", 100, nullptr},
      {"EdtUpDown", "35", {Qt::Key_Backspace}, "3", 65, nullptr},  // converted before the removal
      {"EdtUpDown", "", {Qt::Key_Backspace}, "", 100, nullptr},
      {"EdtUpDown", "", {Qt::Key_Return}, "", 100, "'' is not a valid integer value"},
      {"EdtLeftRight", "05", {Qt::Key_Enter}, "5", 5, nullptr},  // normalised by the arrow's event
      {"EdtLeftRight", "1", {Qt::Key_Return}, "1", 1, nullptr},  // the position it has: no event
      {"EdtLeftRight", "x", {Qt::Key_Backspace}, "x", 1, "'x' is not a valid integer value"},
  };
  Navigate("N");
  Click("RdoCusPos");
  for (const KeyCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.edit << " \"" << test.start << "\"");
    const bool upDown = std::string_view(test.edit) == "EdtUpDown";
    Find<ArrowControl>(upDown ? "UpDown" : "LeftRight")->setPosition(upDown ? 100 : 1);
    Find<QLineEdit>("EdtUpDown")->setText("0");
    Find<QLineEdit>("EdtLeftRight")->setText("0");
    auto* edit = Find<QLineEdit>(test.edit);
    edit->setText(test.start);
    edit->setFocus();
    edit->end(false);
    dialogs.messages.clear();
    const int before = window.PreviewUpdates();
    for (const int key : test.keys) QTest::keyClick(edit, static_cast<Qt::Key>(key));
    EXPECT_EQ(edit->text(), test.textAfter);
    EXPECT_EQ(Find<ArrowControl>(upDown ? "UpDown" : "LeftRight")->position(), test.arrowAfter);
    if (test.error != nullptr) {
      EXPECT_EQ(Messages(), std::vector<QString>{test.error});
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
    }
    const bool moved = test.arrowAfter != (upDown ? 100 : 1);
    EXPECT_EQ(window.PreviewUpdates(), before + (moved ? 1 : 0));
  }
}

TEST_F(WizardTest, TrackBarsShowTheirPercentageAndRedraw) {
  const std::pair<const char*, const char*> bars[] = {
      {"TrkOpacText", "LblOpacText"}, {"TrkBackCol", "LblOpac1"}, {"TrkTextCol", "LblOpac2"}};
  for (const auto& [bar, label] : bars) {
    const int before = window.PreviewUpdates();
    Find<QSlider>(bar)->setValue(40);
    EXPECT_EQ(Find<QLabel>(label)->text(), "40%");
    EXPECT_EQ(window.PreviewUpdates(), before + 1);
    Find<QSlider>(bar)->setValue(140);  // clamped
    EXPECT_EQ(Find<QLabel>(label)->text(), "100%");
  }
}

TEST_F(WizardTest, MakeNewCopyEnablesTheName) {
  auto* name = Find<QLineEdit>("EdtName");
  const QColor inactive = name->palette().color(QPalette::Base);
  Click("ChkCopy");
  EXPECT_TRUE(name->isEnabled());
  EXPECT_NE(name->palette().color(QPalette::Base), inactive);
  Click("ChkCopy");
  EXPECT_FALSE(name->isEnabled());
  EXPECT_EQ(name->palette().color(QPalette::Base), inactive);
}

// "More…" on the Options page opens its dialog with the option in force; OK takes the choice,
// Cancel leaves it.
TEST_F(WizardTest, MoreOnTheOptionsPageChoosesWhetherToDropWhatFollowsThePicture) {
  Navigate("4");
  std::vector<bool> shown;
  const auto answer = [&](bool strip, bool ok) {
    dialogs.moreOptionsScript = [&shown, strip, ok](StoredSettings& options) {
      shown.push_back(options.StripExtras);
      options.StripExtras = strip;
      return ok;
    };
    Click("BtnMoreOp");
    return window.CollectStampSettings().StripExtras;
  };
  EXPECT_FALSE(window.CollectStampSettings().StripExtras);
  EXPECT_TRUE(answer(true, true));
  EXPECT_TRUE(answer(false, false));  // cancelled
  EXPECT_FALSE(answer(false, true));
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true}));
}

// The dialog a person sees: its box starts as the option stands; OK takes the box, Cancel not.
TEST_F(WizardTest, TheMoreOptionsDialogShowsTheOptionAndTakesItOnOk) {
  SystemDialogs system;
  struct Seen {
    QString title, caption;
    bool ticked = false;
  } seen;
  const auto play = [&](StoredSettings& options, QDialogButtonBox::StandardButton button) {
    QTimer::singleShot(0, &window, [&, button] {
      auto* dialog = window.findChild<QDialog*>(QStringLiteral("dlgMoreOp"));
      ASSERT_NE(dialog, nullptr);
      auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("ChkStripExtras"));
      seen = {dialog->windowTitle(), box->text(), box->isChecked()};
      QTest::mouseClick(box, Qt::LeftButton);
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(button), Qt::LeftButton);
    });
    return system.ChooseMoreOptions(&window, kWizardPages[kOptionsPage].more, DefaultStampFont(), options);
  };
  StoredSettings options;
  EXPECT_TRUE(play(options, QDialogButtonBox::Ok));
  EXPECT_EQ(seen.title, "More Options");
  EXPECT_EQ(seen.caption, "Drop what follows the picture (motion-photo video, extra images)");
  EXPECT_FALSE(seen.ticked);
  EXPECT_TRUE(options.StripExtras);

  EXPECT_FALSE(play(options, QDialogButtonBox::Cancel));
  EXPECT_TRUE(seen.ticked);
  EXPECT_TRUE(options.StripExtras);
}

// The question a person sees before a run in place: its three buttons, Enter keeps the originals,
// Escape cancels, and "Do not ask again" counts for an answer, not for a cancel.
TEST_F(WizardTest, TheInPlaceQuestionOffersThreeAnswersAndDoNotAskAgain) {
  SystemDialogs system;
  struct Case {
    const char* press;  // a button's text, or a key
    bool doNotAsk;
    InPlaceAnswer answer;
    bool askAgain;
  };
  const Case cases[] = {
      {"Stamp in Place", false, InPlaceAnswer::StampInPlace, true},
      {"Stamp in Place", true, InPlaceAnswer::StampInPlace, false},
      {"Make Copies Instead", true, InPlaceAnswer::MakeCopies, false},
      {"Cancel", true, InPlaceAnswer::Cancel, true},
      {"Enter", false, InPlaceAnswer::MakeCopies, true},
      {"Escape", false, InPlaceAnswer::Cancel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.press) + (c.doNotAsk ? " with Do not ask again" : ""));
    QStringList buttons;
    QTimer::singleShot(0, &window, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      ASSERT_NE(box->checkBox(), nullptr);
      EXPECT_EQ(box->checkBox()->text(), "Do not ask again");
      box->checkBox()->setChecked(c.doNotAsk);
      const QString press = QString::fromLatin1(c.press);
      if (press == "Enter" || press == "Escape") {
        QTest::keyClick(box, press == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == press) QTest::mouseClick(button, Qt::LeftButton);
      }
    });
    bool askAgain = true;
    EXPECT_EQ(system.AskInPlace(&window, "Stamp 2 photos in place?", "Stamp in Place", askAgain), c.answer);
    EXPECT_EQ(askAgain, c.askAgain);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Make Copies Instead", "Stamp in Place"}));
  }
}

// Each of the nine places of the Position page's "More…" is the stamp's place: a bottom one ticks
// the page's button of it, the others untick the page's four; the preview shows it, and the
// dialog opens on it again. A place chosen on the page is the one the dialog opens on.
TEST_F(WizardTest, TheNinePlacesOfMoreAreThePlaceInStepWithThePagesButtons) {
  struct PlaceCase {
    const char* choice;  // in the dialog
    StampPosition place;
    const char* pageButton;  // ticked on the page; none for a place the page has no button for
  };
  // clang-format off
  const PlaceCase cases[] = {
      {"RdoTopLeft",  StampPosition::TopLeft,      nullptr},
      {"RdoBotLeft",  StampPosition::BottomLeft,   "RdoLeft"},
      {"RdoTopCen",   StampPosition::TopCentre,    nullptr},
      {"RdoTopRight", StampPosition::TopRight,     nullptr},
      {"RdoBotCen",   StampPosition::BottomCentre, "RdoCen"},
      {"RdoMidLeft",  StampPosition::MiddleLeft,   nullptr},
      {"RdoMidCen",   StampPosition::MiddleCentre, nullptr},
      {"RdoBotRight", StampPosition::BottomRight,  "RdoRight"},
      {"RdoMidRight", StampPosition::MiddleRight,  nullptr},
  };
  // clang-format on
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  Navigate("1");
  for (const auto& [choice, place, pageButton] : cases) {
    SCOPED_TRACE(choice);
    PlayMore("BtnMorePos", [choice = choice](MoreOptionsDialog& dialog) {
      auto* button = dialog.findChild<QRadioButton*>(QLatin1String(choice));
      ASSERT_NE(button, nullptr);
      button->click();
    });
    const StampSettings settings = window.CollectStampSettings();
    EXPECT_EQ(settings.Pos, place);
    for (const char* button : {"RdoLeft", "RdoCen", "RdoRight", "RdoCusPos"}) {
      const bool ticked = pageButton != nullptr && std::string_view(button) == pageButton;
      EXPECT_EQ(Find<QRadioButton>(button)->isChecked(), ticked) << button;
    }
    ASSERT_TRUE(WaitForTimer());
    EXPECT_EQ(window.Preview(), ExpectedPreview(settings));
    EXPECT_EQ(MoreShown("BtnMorePos").Pos, place);
  }

  Click("RdoCen");
  EXPECT_EQ(window.CollectStampSettings().Pos, StampPosition::BottomCentre);
  EXPECT_EQ(MoreShown("BtnMorePos").Pos, StampPosition::BottomCentre);
  Click("RdoCusPos");
  EXPECT_EQ(MoreShown("BtnMorePos").Pos, StampPosition::Custom);
  // A place of the dialog ends the custom one, and its percentages rest as after a click on a
  // bottom place.
  PlayMore("BtnMorePos", [](MoreOptionsDialog& dialog) { dialog.findChild<QRadioButton*>("RdoTopCen")->click(); });
  EXPECT_EQ(window.CollectStampSettings().Pos, StampPosition::TopCentre);
  EXPECT_FALSE(Find("EdtUpDown")->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

// The margin and the text's size chosen in "More…" are in the settings the preview and the run
// use; the font's own size again takes the percentage away.
TEST_F(WizardTest, TheMarginAndTheSizeOfMoreReachTheSettingsAndThePreview) {
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) {
    dialog.findChild<QRadioButton*>("GrpSizePhoto")->click();
    dialog.findChild<QSpinBox*>("GrpSizeValue")->setValue(10);
  });
  Navigate("1");
  PlayMore("BtnMorePos", [](MoreOptionsDialog& dialog) {
    dialog.findChild<QRadioButton*>("RdoTopRight")->click();
    auto* unit = dialog.findChild<QComboBox*>("GrpMarginUnit");
    unit->setCurrentIndex(unit->findText(QStringLiteral("% of the photo")));
    dialog.findChild<QSpinBox*>("GrpMarginValue")->setValue(4);
  });
  StampSettings expected;
  expected.Text = "stamp";
  expected.SizePercent = 10;
  expected.Pos = StampPosition::TopRight;
  expected.Margin = {4, PictureLength::Unit::PercentOfShorterSide};
  EXPECT_EQ(window.CollectStampSettings(), expected);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));

  Navigate("0");
  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) { dialog.findChild<QRadioButton*>("GrpSizeFont")->click(); });
  expected.SizePercent = 0;
  EXPECT_EQ(window.CollectStampSettings(), expected);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
}

// The outline and the shadow of the Text page's "More…": a ticked group turns its effect on with
// the colour chosen through its button, its opacity and its lengths; "auto" leaves the lengths to
// the character height.
TEST_F(WizardTest, TheOutlineAndTheShadowOfMoreReachTheSettingsAndThePreview) {
  Find<QLineEdit>("EdtStamp")->setText("stamp");
  dialogs.colourScript = [](ColorRef& colour) {
    EXPECT_EQ(colour, MakeColour(0, 0, 0));  // black until one is chosen
    colour = MakeColour(10, 20, 30);
    return true;
  };
  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) {
    dialog.findChild<QGroupBox*>("GrpOutline")->setChecked(true);
    dialog.findChild<QPushButton*>("GrpOutlineColour")->click();
    dialog.findChild<QCheckBox*>("GrpOutlineAuto")->setChecked(false);
    dialog.findChild<QSpinBox*>("GrpOutlineWidth")->setValue(3);
    dialog.findChild<QGroupBox*>("GrpShadow")->setChecked(true);
    dialog.findChild<QSpinBox*>("GrpShadowOpacity")->setValue(60);
    dialog.findChild<QCheckBox*>("GrpShadowAuto")->setChecked(false);
    dialog.findChild<QSpinBox*>("GrpShadowRight")->setValue(-2);
    dialog.findChild<QSpinBox*>("GrpShadowDown")->setValue(4);
    dialog.findChild<QSpinBox*>("GrpShadowBlur")->setValue(5);
  });
  StampSettings expected;
  expected.Text = "stamp";
  expected.Outline = *ParseOutline("0A141E:3");
  expected.Shadow = *ParseShadow("000000@60:-2,4,5");
  EXPECT_EQ(window.CollectStampSettings(), expected);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
  EXPECT_EQ(MoreShown("BtnMoreText").Shadow, expected.Shadow);

  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QSpinBox*>("GrpShadowRight")->value(), -2);
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("GrpShadowAuto")->isChecked());
    dialog.findChild<QCheckBox*>("GrpShadowAuto")->setChecked(true);
    dialog.findChild<QGroupBox*>("GrpOutline")->setChecked(false);
  });
  expected.Outline = {};
  expected.Shadow.lengths.clear();
  EXPECT_EQ(window.CollectStampSettings(), expected);
}

// "auto" says what it gives: while it is ticked the lengths rest showing the pixels the character
// height gives them at the font's own height (1/16 for the outline, 1/12 for the shadow's
// offsets, no blur), and once it is unticked the arrows step from what they show.
TEST_F(WizardTest, AutoEffectLengthsShowWhatTheyGiveAndTheArrowsStepFromThere) {
  struct Case {
    int fontHeight;  // lfHeight
    int width, offset;
  };
  const Case cases[] = {{-11, 1, 1}, {-48, 3, 4}, {-100, 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontHeight);
    dialogs.fontScript = [&](StampFont& font, const ScriptedDialogs::ApplyFont&) {
      font.lfHeight = c.fontHeight;
      return true;
    };
    Click("BtnFont");
    PlayMore("BtnMoreText", [&](MoreOptionsDialog& dialog) {
      dialog.findChild<QGroupBox*>("GrpShadow")->setChecked(true);
      auto* automatic = dialog.findChild<QCheckBox*>("GrpShadowAuto");
      auto* right = dialog.findChild<QSpinBox*>("GrpShadowRight");
      auto* down = dialog.findChild<QSpinBox*>("GrpShadowDown");
      auto* blur = dialog.findChild<QSpinBox*>("GrpShadowBlur");
      auto* width = dialog.findChild<QSpinBox*>("GrpOutlineWidth");
      EXPECT_TRUE(automatic->isChecked());
      EXPECT_TRUE(dialog.findChild<QCheckBox*>("GrpOutlineAuto")->isChecked());
      EXPECT_EQ(width->text(), QStringLiteral("%1 px").arg(c.width));
      for (QSpinBox* offset : {right, down}) {
        EXPECT_EQ(offset->text(), QStringLiteral("%1 px").arg(c.offset));
        EXPECT_FALSE(offset->isEnabled());
      }
      EXPECT_EQ(blur->text(), "0 px");
      EXPECT_FALSE(blur->isEnabled());
      automatic->setChecked(false);
      ASSERT_TRUE(right->isEnabled());
      right->stepUp();
      down->stepDown();
    });
    EXPECT_EQ(window.CollectStampSettings().Shadow.lengths, (std::vector<int>{c.offset + 1, c.offset - 1}));
    PlayMore("BtnMoreText",
             [](MoreOptionsDialog& dialog) { dialog.findChild<QCheckBox*>("GrpShadowAuto")->setChecked(true); });
    EXPECT_TRUE(window.CollectStampSettings().Shadow.lengths.empty());
  }
}

// "Logo…" in the Text page's "More…" chooses the logo with the open dialog (a file that is no
// picture is refused at once, with a message), its opacity and height go with it into the
// settings and the preview, and "None" takes it away.
TEST_F(WizardTest, TheLogoOfMoreIsChosenWithTheOpenDialogAndReachesThePreview) {
  const marquelle::testing::TemporaryFolder folder;
  RgbaImage logo{6, 4, {}};
  for (int i = 0; i < 24; ++i) logo.pixels.insert(logo.pixels.end(), {255, 40, 0, static_cast<std::uint8_t>(i * 11)});
  const std::string logoPath = folder / "logo.png", textPath = folder / "notes.png";
  marquelle::testing::WriteFile(logoPath, marquelle::testing::EncodePng(logo));
  marquelle::testing::WriteFile(textPath, {'n', 'o'});
  Find<QLineEdit>("EdtStamp")->setText("stamp");

  dialogs.chosenFiles = {QString::fromStdString(textPath)};
  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) {
    dialog.findChild<QPushButton*>("GrpLogoChoose")->click();
    EXPECT_EQ(dialog.findChild<QLabel*>("GrpLogoFile")->text(), "None");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("GrpLogoNone")->isEnabled());
  });
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text.toStdString().rfind("cannot read the logo " + textPath + ": ", 0), 0u);
  EXPECT_EQ(dialogs.fileDialogs.back().section(u'|', 0, 0), "Choose a Logo");
  EXPECT_EQ(window.CollectStampSettings().Logo, "");
  dialogs.messages.clear();

  dialogs.chosenFiles = {QString::fromStdString(logoPath)};
  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) {
    dialog.findChild<QPushButton*>("GrpLogoChoose")->click();
    EXPECT_EQ(dialog.findChild<QLabel*>("GrpLogoFile")->text(), "logo.png");
    EXPECT_EQ(dialog.findChild<QSpinBox*>("GrpLogoSizeValue")->text(), "as tall as the text");
    dialog.findChild<QSpinBox*>("GrpLogoOpacityValue")->setValue(40);
    dialog.findChild<QSpinBox*>("GrpLogoSizeValue")->setValue(20);
  });
  StampSettings expected;
  expected.Text = "stamp";
  expected.Logo = logoPath;
  expected.OpacLogo = 40;
  expected.LogoSize = {20, PictureLength::Unit::Pixels};
  EXPECT_EQ(window.CollectStampSettings(), expected);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
  StampSettings withoutLogo = expected;
  withoutLogo.Logo.clear();
  EXPECT_NE(window.Preview(), ExpectedPreview(withoutLogo));

  PlayMore("BtnMoreText", [](MoreOptionsDialog& dialog) { dialog.findChild<QPushButton*>("GrpLogoNone")->click(); });
  EXPECT_EQ(window.CollectStampSettings().Logo, "");
  EXPECT_TRUE(dialogs.messages.empty());
}

// Each box of the Options page's "More…" turns on its own setting and no other.
TEST_F(WizardTest, EachBoxOfMoreOptionsTurnsOnItsOwnSetting) {
  const std::pair<const char*, bool StampSettings::*> boxes[] = {
      {"ChkStripExtras", &StampSettings::StripExtras},
      {"ChkKeepThumbnail", &StampSettings::KeepThumbnail},
      {"ChkIgnoreOrientation", &StampSettings::IgnoreOrientation},
  };
  Navigate("4");
  for (const auto& [box, setting] : boxes) {
    SCOPED_TRACE(box);
    PlayMore("BtnMoreOp", [box = box](MoreOptionsDialog& dialog) {
      ASSERT_NE(dialog.findChild<QCheckBox*>(QLatin1String(box)), nullptr);
      for (QCheckBox* each : dialog.findChildren<QCheckBox*>()) each->setChecked(each->objectName() == box);
    });
    StampSettings expected;
    expected.*setting = true;
    EXPECT_EQ(window.CollectStampSettings(), expected);
  }
}

// The Position page's dialog lays the nine places out as the picture has them; the custom place
// ticks none of them, and the margin rests until one is ticked. The unit sets the margin's range.
TEST(MoreOptionsTest, ThePlacesStandInTheirGridAndTheMarginFollowsThem) {
  StoredSettings given;
  given.Pos = StampPosition::Custom;
  given.Margin = {12, PictureLength::Unit::Pixels};
  MoreOptionsDialog dialog(kWizardPages[kPositionPage].more, given, DefaultStampFont());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "More Position Options");
  const char* grid[3][3] = {{"RdoTopLeft", "RdoTopCen", "RdoTopRight"},
                            {"RdoMidLeft", "RdoMidCen", "RdoMidRight"},
                            {"RdoBotLeft", "RdoBotCen", "RdoBotRight"}};
  const auto place = [&](int row, int column) {
    auto* button = dialog.findChild<QRadioButton*>(QLatin1String(grid[row][column]));
    return button != nullptr ? button->geometry() : QRect();
  };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(grid[row][column]);
      ASSERT_FALSE(place(row, column).isNull());
      EXPECT_FALSE(dialog.findChild<QRadioButton*>(QLatin1String(grid[row][column]))->isChecked());
      if (column > 0) {
        EXPECT_EQ(place(row, column).top(), place(row, column - 1).top());
        EXPECT_GT(place(row, column).left(), place(row, column - 1).right());
      }
      if (row > 0) {
        EXPECT_EQ(place(row, column).left(), place(row - 1, column).left());
        EXPECT_GT(place(row, column).top(), place(row - 1, column).bottom());
      }
    }
  }
  // The bottom row says what the page's buttons say.
  EXPECT_EQ(dialog.findChild<QRadioButton*>("RdoBotCen")->text(), "Bottom Centre");
  EXPECT_EQ(dialog.findChild<QRadioButton*>("RdoMidCen")->text(), "Middle Centre");

  auto* margin = dialog.findChild<QGroupBox*>("GrpMargin");
  auto* number = dialog.findChild<QSpinBox*>("GrpMarginValue");
  auto* unit = dialog.findChild<QComboBox*>("GrpMarginUnit");
  EXPECT_EQ(margin->title(), "Margin");
  EXPECT_FALSE(margin->isEnabled());
  EXPECT_EQ(number->value(), 12);
  EXPECT_EQ(unit->currentText(), "pixels");
  EXPECT_EQ(number->maximum(), kLargestPictureSide);
  QTest::mouseClick(dialog.findChild<QRadioButton*>("RdoMidLeft"), Qt::LeftButton);
  EXPECT_TRUE(margin->isEnabled());
  unit->setCurrentIndex(unit->findText(QStringLiteral("% of the photo")));
  EXPECT_EQ(number->value(), 12);
  number->setValue(250);
  EXPECT_EQ(number->value(), 100);

  StoredSettings expected = given;
  expected.Pos = StampPosition::MiddleLeft;
  expected.Margin = {100, PictureLength::Unit::PercentOfShorterSide};
  EXPECT_EQ(dialog.options(), expected);
}

// The Text page's dialog: the font's size, or a percentage of the photo, as the option stands.
TEST(MoreOptionsTest, TheSizeIsTheFontsOrAPercentageOfThePhoto) {
  struct SizeCase {
    int given;
    bool photo;  // "% of the photo" ticked, and its number live
    int shown;   // the number
  };
  for (const auto& [given, photo, shown] : {SizeCase{0, false, 3}, SizeCase{9, true, 9}, SizeCase{100, true, 100}}) {
    SCOPED_TRACE(given);
    StoredSettings options;
    options.SizePercent = given;
    MoreOptionsDialog dialog(kWizardPages[kTextPage].more, options, DefaultStampFont());
    auto* number = dialog.findChild<QSpinBox*>("GrpSizeValue");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("GrpSize")->title(), "Text Size");
    EXPECT_EQ(dialog.findChild<QRadioButton*>("GrpSizeFont")->isChecked(), !photo);
    EXPECT_EQ(dialog.findChild<QRadioButton*>("GrpSizePhoto")->isChecked(), photo);
    EXPECT_EQ(number->isEnabled(), photo);
    EXPECT_EQ(number->value(), shown);
    EXPECT_EQ(dialog.options().SizePercent, given);

    dialog.findChild<QRadioButton*>("GrpSizePhoto")->click();
    EXPECT_TRUE(number->isEnabled());
    number->setValue(0);  // below the range: a percentage is at least 1
    EXPECT_EQ(dialog.options().SizePercent, 1);
    dialog.findChild<QRadioButton*>("GrpSizeFont")->click();
    EXPECT_FALSE(number->isEnabled());
    EXPECT_EQ(dialog.options().SizePercent, 0);
  }
}

// A page's "More…" button is made only when the page has extra options: the Text, Position and
// Options pages.
TEST_F(WizardTest, OnlyAPageWithExtraOptionsHasMore) {
  for (const auto& [panel, expected] : {std::pair{"PnlText", 1}, std::pair{"PnlPos", 1}, std::pair{"PnlBor", 0},
                                        std::pair{"PnlFIle", 0}, std::pair{"PnlOp", 1}}) {
    int buttons = 0;
    for (const QPushButton* button : Find(panel)->findChildren<QPushButton*>()) {
      buttons += button->text() == QString::fromUtf8("More…");
    }
    EXPECT_EQ(buttons, expected) << panel;
  }
}

// A page given a "More…" shows the button in free room of its panel; the button opens the dialog
// of the values the schema puts in that "More…", and the choice made there reaches the settings.
TEST(MoreOptionsTest, APageGivenAnExtraOptionShowsMoreAndItsDialogHoldsTheOption) {
  WizardPageTable pages = kWizardPages;
  for (const int page : {kTextPage, kPositionPage}) {
    pages[page].more.place = SettingPlace::OptionsMore;
    pages[page].more.options = {};
  }
  pages[kOptionsPage].more.place.reset();
  ScriptedDialogs dialogs;
  dialogs.moreOptionsScript = [](StoredSettings& options) {
    options.StripExtras = true;
    return true;
  };
  TfrmMain window(dialogs, {QStringLiteral("marquelle")}, nullptr, pages);
  EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("BtnMoreOp")), nullptr);
  for (const auto& [name, panel] : {std::pair{"BtnMoreText", "PnlText"}, std::pair{"BtnMorePos", "PnlPos"}}) {
    auto* more = window.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(more, nullptr) << name;
    QWidget* page = more->parentWidget();
    EXPECT_EQ(page->objectName(), panel);
    EXPECT_EQ(more->text(), QString::fromUtf8("More…"));
    EXPECT_TRUE(page->rect().contains(more->geometry())) << name;
    for (const QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == more) continue;
      EXPECT_FALSE(control->geometry().intersects(more->geometry()))
          << name << " over " << control->objectName().toStdString();
    }
    more->click();
  }
  const QStringList boxes = {"ChkStripExtras", "ChkKeepThumbnail", "ChkIgnoreOrientation", "ChkLossless",
                             "ChkAskInPlace"};
  EXPECT_EQ(dialogs.moreDialogs, (std::vector<QStringList>{boxes, boxes}));
  EXPECT_TRUE(window.CollectStampSettings().StripExtras);

  // The dialog a person sees: the page's title and exactly the options of its "More…", as they
  // stand.
  StoredSettings options;
  MoreOptionsDialog dialog(pages[kTextPage].more, options, DefaultStampFont());
  EXPECT_EQ(dialog.objectName(), "dlgMoreText");
  EXPECT_EQ(dialog.windowTitle(), "More Text Options");
  const QList<QCheckBox*> shown = dialog.findChildren<QCheckBox*>();
  ASSERT_EQ(shown.size(), boxes.size());
  EXPECT_EQ(shown[0]->objectName(), "ChkStripExtras");
  EXPECT_EQ(shown[0]->text(), "Drop what follows the picture (motion-photo video, extra images)");
  EXPECT_FALSE(shown[0]->isChecked());
  shown[0]->setChecked(true);
  EXPECT_TRUE(dialog.options().StripExtras);
}

TEST_F(WizardTest, FontAppliedThenCancelledStaysAndThePreviewFollowsAfterTheDialog) {
  StampFont big = DefaultStampFont();
  big.lfHeight = -40;
  Find<QLineEdit>("EdtStamp")->setText("A");
  int updatesInsideDialog = 0;
  const int before = window.PreviewUpdates();
  dialogs.fontScript = [&](StampFont& font, const ScriptedDialogs::ApplyFont& apply) {
    apply(big);  // the preview shows the candidate while the dialog is open
    updatesInsideDialog = window.PreviewUpdates() - before;
    font.lfHeight = -60;  // then changed again and cancelled
    return false;
  };
  Click("BtnFont");
  EXPECT_EQ(updatesInsideDialog, 1);
  EXPECT_EQ(window.FontDlgFont(), big);
  EXPECT_TRUE(window.UpdateTimer()->isActive());
  EXPECT_EQ(window.PreviewUpdates(), before + 1);  // not yet: the timer redraws
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.PreviewUpdates(), before + 2);
  StampSettings expected;
  expected.Text = "A";
  expected.Font = big;
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
}

// The default font of the store draws no text (its colour is a system colour); OK in the font
// dialog hands back a plain colour and the reset fields, and the preview shows the text.
TEST_F(WizardTest, OkInTheFontDialogGivesTheInvisibleDefaultFontAPlainColour) {
  StampFont stored = DefaultRegistryFont();
  stored.lfWidth = 9;
  stored.lfQuality = 4;
  dialogs.fontScript = [&](StampFont& font, const ScriptedDialogs::ApplyFont&) {
    font = stored;  // as LoadSettings puts it there
    return true;
  };
  Click("BtnFont");
  ASSERT_TRUE(WaitForTimer());
  Find<QLineEdit>("EdtStamp")->setText("A");
  StampSettings expected;
  expected.Text = "A";
  expected.Font = stored;
  ASSERT_EQ(window.Preview(), ExpectedPreview(expected));
  ASSERT_EQ(window.Preview(), ExpectedPreview({}));  // no text

  SystemDialogs system;
  dialogs.fontScript = [&](StampFont& font, const ScriptedDialogs::ApplyFont& apply) {
    QTimer::singleShot(0, &window, [this] {
      auto* dialog = window.findChild<FontDialog*>();
      ASSERT_NE(dialog, nullptr);
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    return system.ChooseFont(&window, font, apply);
  };
  Click("BtnFont");
  ASSERT_TRUE(WaitForTimer());
  expected.Font = DefaultStampFont();  // black, with the stored face and size
  EXPECT_EQ(window.FontDlgFont(), expected.Font);
  EXPECT_EQ(window.Preview(), ExpectedPreview(expected));
  EXPECT_NE(window.Preview(), ExpectedPreview({}));
}

TEST_F(WizardTest, ColourDialogsRepaintSwatchAndPreviewAfterTheyClose) {
  Navigate("NN");
  dialogs.colourScript = [](ColorRef& colour) {
    colour = MakeColour(255, 0, 0);
    return true;
  };
  int before = window.PreviewUpdates();
  QTest::mouseClick(Find("ImgBackCol"), Qt::LeftButton);
  EXPECT_EQ(window.BackColColour(), MakeColour(255, 0, 0));
  EXPECT_EQ(window.PreviewUpdates(), before);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.PreviewUpdates(), before + 1);
  EXPECT_EQ(Find<QLabel>("ImgBackCol")->pixmap().toImage().pixelColor(8, 8), QColor(255, 0, 0));

  dialogs.colourScript = [](ColorRef& colour) {
    colour = MakeColour(0, 255, 0);
    return false;  // cancelled
  };
  before = window.PreviewUpdates();
  QTest::mouseClick(Find("ImgBorCol"), Qt::LeftButton);
  ASSERT_TRUE(WaitForTimer());
  EXPECT_EQ(window.BorColColour(), 0u);
  EXPECT_EQ(window.PreviewUpdates(), before + 1);  // redrawn all the same, unchanged
  EXPECT_EQ(Find<QLabel>("ImgBorCol")->pixmap().toImage().pixelColor(8, 8), QColor(0, 0, 0));
  EXPECT_EQ(dialogs.colourDialogsExpanded, (std::vector<bool>{true, false}));
}

// ---- The batch run from the window ----

class WizardRunTest : public WizardTest {
 protected:
  WizardRunTest() { photo = marquelle::testing::JpegBuilder().Add(marquelle::testing::Exif()).Picture().Build(); }
  QString Put(const std::string& name, const Bytes& bytes) {
    marquelle::testing::WriteFile(folder / name, bytes);
    return QString::fromStdString(folder / name);
  }
  void Add(const QString& path, bool ticked = true) {
    window.AddFileToList(path);
    auto* list = Find<QTreeWidget>("LstFile");
    list->topLevelItem(list->topLevelItemCount() - 1)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
  Bytes Read(const std::string& name) { return marquelle::testing::ReadFile(folder / name); }
  void DoStamping() {
    Navigate("4");
    Click("BtnNext");
  }
  void ExpectBackOnTheLastPage() {
    EXPECT_EQ(window.CurrentPage(), 4);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(Find<QPushButton>("BtnNext")->text(), "Do Stamping");
    EXPECT_TRUE(Find("BtnNext")->isEnabled());
    EXPECT_TRUE(Find("BtnBack")->isEnabled());
    EXPECT_TRUE(Find("PnlOp")->isVisible());
    EXPECT_TRUE(Find("LstFile")->isVisible());
  }

  TemporaryFolder folder;
  Bytes photo;
};

TEST_F(WizardRunTest, AnEmptyListOnlySaysSo) {
  DoStamping();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "No Images selected");
  EXPECT_EQ(dialogs.messages[0].caption, "Error");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
  ExpectBackOnTheLastPage();
}

TEST_F(WizardRunTest, UntickedEntriesAreWalkedAndLeftAlone) {
  Add(Put("a b c.jpg", photo), false);
  Add(Put("d.jpg", photo), false);
  bool listWasLocked = false;
  dialogs.onMessage = [&] { listWasLocked = !Find("LstFile")->isEnabled() && !Find("BtnNext")->isEnabled(); };
  DoStamping();
  EXPECT_EQ(Messages(), (std::vector<QString>{"Images Stamped", "0 photos stamped."}));
  EXPECT_EQ(dialogs.messages[0].caption, "Stamped");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
  EXPECT_TRUE(listWasLocked);
  EXPECT_EQ(Read("a b c.jpg"), photo);
  EXPECT_EQ(Read("d.jpg"), photo);
  ExpectBackOnTheLastPage();
}

TEST_F(WizardRunTest, TickedPhotosAreStampedWithTheSettingsOfTheWindow) {
  Add(Put("a.jpg", photo));
  Find<QLineEdit>("EdtStamp")->setText("© Jo");
  Find<QCheckBox>("ChkCopy")->setChecked(true);
  Find<QLineEdit>("EdtName")->setText("s_");
  DoStamping();
  EXPECT_EQ(Messages(), (std::vector<QString>{"Images Stamped", "1 photo stamped."}));
  EXPECT_EQ(Read("a.jpg"), photo);
  EXPECT_EQ(marquelle::testing::SectionsOf(Read("s_a.jpg"))[0], marquelle::testing::Exif());
}

TEST_F(WizardRunTest, ACopyWithoutANameOrIntoAnotherFolderTouchesNoPhoto) {
  const QString a = Put("a.jpg", photo);
  Add(a);
  Find<QLineEdit>("EdtStamp")->setText("Jo");
  Find<QCheckBox>("ChkCopy")->setChecked(true);
  for (const char* name : {"", "../"}) {
    dialogs.messages.clear();
    Find<QLineEdit>("EdtName")->setText(QString::fromUtf8(name));
    DoStamping();
    ASSERT_EQ(dialogs.messages.size(), 1u) << name;
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QString::fromUtf8(CopyNameError().what())))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(Read("a.jpg"), photo);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.jpg"});
    ExpectBackOnTheLastPage();
  }
}

TEST_F(WizardRunTest, ADoubleClickOnNextTurnsThePageButStampsNothing) {
  Add(Put("a.jpg", photo));
  Find<QLineEdit>("EdtStamp")->setText("Jo");
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(60'000);  // both clicks fall within it on any machine
  Navigate("3");
  Click("BtnNext");
  Click("BtnNext");
  EXPECT_EQ(window.CurrentPage(), 4);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(Read("a.jpg"), photo);

  hints->setMouseDoubleClickInterval(0);  // a click after the interval starts the run
  Click("BtnNext");
  hints->setMouseDoubleClickInterval(interval);
  EXPECT_EQ(Messages(), (std::vector<QString>{"Images Stamped", "1 photo stamped."}));
  EXPECT_NE(Read("a.jpg"), photo);
}

// What the stamp did besides the stamp is said once, after the closing message.
TEST_F(WizardRunTest, SumsUpThePhotosNotesAfterTheRun) {
  using namespace marquelle::testing;
  const Bytes contentCredentials = Other(kMarkerApp11, std::string_view("JP\0\x01"
                                                                        "c2pa",
                                                                        8));
  const Bytes withExtras =
      JpegBuilder().Add(Exif()).Add(Adobe()).Add(contentCredentials).Picture().Add({'v', 'i', 'd'}).Build();
  Add(Put("a.jpg", withExtras));
  Add(Put("b.jpg", JpegBuilder().Add(Exif()).Add(Adobe()).Picture().Build()));
  Find<QLineEdit>("EdtStamp")->setText("Jo");
  DoStamping();
  // In a photographer's words: the sections' names in parentheses at most.
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Images Stamped",
                                  "2 photos stamped.\n\nBesides the stamp:\n"
                                  "2 photos: dropped the colour-conversion hint (Adobe): it described the picture "
                                  "data before the stamp\n"
                                  "1 photo: dropped the content credentials (signed history): the stamp would make "
                                  "them false\n"
                                  "1 photo: kept what follows the picture"}));
  EXPECT_EQ(dialogs.messages[1].icon, MessageIcon::Information);
}

// A photo whose fields fill the text with nothing is left as it is, and the run says why.
TEST_F(WizardRunTest, APhotoWithNothingToStampIsLeftAndSaidSo) {
  Add(Put("a.jpg", photo));
  Find<QLineEdit>("EdtStamp")->setText("{Artist}");
  dialogs.moreOptionsScript = [](StoredSettings& options) {
    options.FillFields = true;
    return true;
  };
  Navigate("0");
  Click("BtnMoreText");
  DoStamping();
  EXPECT_EQ(Messages(), (std::vector<QString>{"Images Stamped",
                                              "0 photos stamped, 1 skipped.\n\n"
                                              "Besides the stamp:\n1 photo: no {Artist} in this photo\n"
                                              "1 photo: skipped (nothing to stamp)"}));
  EXPECT_EQ(Read("a.jpg"), photo);
}

// A motion photo's video after the picture stays, unless "More…" asked to drop it.
TEST_F(WizardRunTest, TheMoreOptionsDropWhatFollowsThePicture) {
  using namespace marquelle::testing;
  const Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
  const Bytes motionPhoto = JpegBuilder().Add(Exif()).Picture().Add(video).Build();
  Add(Put("a.jpg", motionPhoto));
  Find<QLineEdit>("EdtStamp")->setText("Jo");
  DoStamping();
  Bytes stamped = Read("a.jpg");
  EXPECT_TRUE(std::equal(video.rbegin(), video.rend(), stamped.rbegin()));

  WriteFile(folder / "a.jpg", motionPhoto);
  Find<QTreeWidget>("LstFile")->topLevelItem(0)->setCheckState(0, Qt::Checked);  // stamped, so unticked
  dialogs.messages.clear();
  dialogs.moreOptionsScript = [](StoredSettings& options) {
    options.StripExtras = true;
    return true;
  };
  Click("BtnMoreOp");
  Click("BtnNext");
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Images Stamped",
                                  "1 photo stamped.\n\n"
                                  "Besides the stamp:\n1 photo: dropped what follows the picture, as asked"}));
  stamped = Read("a.jpg");
  EXPECT_EQ(Bytes(stamped.end() - 2, stamped.end()), (Bytes{kMarkerPrefix, kMarkerEndOfImage}));
  EXPECT_EQ(SectionsOf(stamped)[0], Exif());
}

// A failing photo's box offers to skip it (the default) or stop. Either way each photo stamped
// in place is unticked as soon as it is done, and "Do Stamping" again stamps only what is left.
TEST_F(WizardRunTest, AFailingPhotoIsSkippedOrStopsTheRunAndARunAgainStampsNoPhotoTwice) {
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip" : "stop");
    dialogs.messages.clear();
    Find<QTreeWidget>("LstFile")->clear();
    const QString a = Put("a.jpg", photo), bad = Put("bad.jpg", {kMarkerPrefix, kMarkerStartOfImage, 'x'}),
                  c = Put("c.jpg", photo);
    Add(a);
    Add(bad);
    Add(c);
    Find<QLineEdit>("EdtStamp")->setText("Jo");
    dialogs.answerSkip = skip;
    DoStamping();
    ASSERT_EQ(dialogs.messages.size(), skip ? 3u : 2u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(bad)) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains("JPEG error #51")) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    if (skip) {
      EXPECT_EQ(Messages()[1], "Images Stamped");
      EXPECT_EQ(Messages()[2], "2 photos stamped, 1 skipped.");
    } else {
      EXPECT_EQ(Messages()[1], "The run stopped at " + bad + ".\n1 photo stamped.");  // the error said once
      EXPECT_EQ(dialogs.messages[1].caption, "Stopped");
    }
    auto* list = Find<QTreeWidget>("LstFile");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), skip ? Qt::Unchecked : Qt::Checked);
    ExpectBackOnTheLastPage();

    const Bytes once = Read("a.jpg");
    EXPECT_NE(once, photo);
    EXPECT_EQ(Read("c.jpg") != photo, skip);
    marquelle::testing::WriteFile(folder / "bad.jpg", photo);
    dialogs.messages.clear();
    Click("BtnNext");
    EXPECT_EQ(Messages(), (std::vector<QString>{"Images Stamped", skip ? "1 photo stamped." : "2 photos stamped."}));
    EXPECT_EQ(Read("a.jpg"), once);
    for (int index = 0; index < 3; ++index) EXPECT_EQ(list->topLevelItem(index)->checkState(0), Qt::Unchecked);
  }
}

TEST_F(WizardRunTest, ClosingTheWindowStopsTheRunAfterThePhotoInHand) {
  Add(Put("a.jpg", photo));
  Add(Put("b.jpg", photo));
  // Delivered while the run lets pending events through before its first photo.
  QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
  DoStamping();
  const QString a = QString::fromStdString(folder / "a.jpg");
  EXPECT_EQ(Messages(), std::vector<QString>{"Stopped after " + a + ".\n1 photo stamped."});
  EXPECT_NE(Read("a.jpg"), photo);
  EXPECT_EQ(Read("b.jpg"), photo);
  EXPECT_EQ(window.CurrentPage(), 4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 1000));
}

TEST_F(WizardRunTest, EscapeStopsTheRun) {
  Add(Put("a.jpg", photo));
  Add(Put("b.jpg", photo));
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform did not activate the window";
  QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
  DoStamping();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("Stopped after ")) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(dialogs.messages[0].caption, "Stopped");
  EXPECT_EQ(Read("b.jpg"), photo);
  ExpectBackOnTheLastPage();
  EXPECT_TRUE(window.isVisible());
}

// The bar and the path stay where they are; the count and "Stop" go below the path, and the
// window grows with them.
TEST(ProgressWindowTest, GrowsWithTheWrappedPathAndCountsTheEntries) {
  TfrmPrg progress(nullptr);
  auto* bar = progress.findChild<QProgressBar*>(QStringLiteral("Prg"));
  auto* label = progress.findChild<QLabel*>(QStringLiteral("LblFile"));
  auto* count = progress.findChild<QLabel*>(QStringLiteral("LblCount"));
  auto* stop = progress.findChild<QPushButton*>(QStringLiteral("BtnStop"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(progress.width(), 177);
  progress.ShowRun(3);
  for (const QString& path : {QStringLiteral("/photos/a.jpg"),
                              QStringLiteral("/photos/summer holiday at the sea with friends and family/a.jpg")}) {
    SCOPED_TRACE(path.toStdString());
    progress.SetCaption(path);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 177, 17));
    EXPECT_EQ(label->pos(), QPoint(8, 24));
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_GE(stop->y(), label->geometry().bottom());
    EXPECT_GE(count->y(), label->geometry().bottom());
    EXPECT_LE(stop->geometry().bottom(), progress.height());
    EXPECT_LE(stop->geometry().right(), progress.width());
    EXPECT_EQ(progress.height(), stop->geometry().bottom() + 1 + 8);
    progress.Step();
  }
  EXPECT_EQ(count->text(), "2 of 3");
  const int twoLines = progress.height();
  progress.SetCaption(QStringLiteral("/photos/b.jpg"));
  EXPECT_EQ(count->text(), "3 of 3");
  EXPECT_LT(progress.height(), twoLines);
  EXPECT_EQ(progress.width(), 177);
}

TEST_F(WizardRunTest, TheProgressWindowsStopButtonStopsTheRun) {
  Add(Put("a.jpg", photo));
  Add(Put("b.jpg", photo));
  QTimer::singleShot(0, &window, [&] {
    QTest::mouseClick(progress.findChild<QPushButton*>(QStringLiteral("BtnStop")), Qt::LeftButton);
  });
  DoStamping();
  EXPECT_EQ(Messages(),
            std::vector<QString>{"Stopped after " + QString::fromStdString(folder / "a.jpg") + ".\n1 photo stamped."});
  EXPECT_EQ(Read("b.jpg"), photo);
  ExpectBackOnTheLastPage();
}

// "Do Stamping" with "Make new copy" unticked replaces the originals: the wizard asks first, and
// the answer decides what the run writes.
TEST_F(WizardRunTest, ARunInPlaceAsksFirstAndTheAnswerDecidesWhatIsWritten) {
  struct Case {
    const char* what;
    InPlaceAnswer answer;
    const char* name;    // in "Append to Name:"
    bool originals;      // left as they were
    const char* copies;  // the copy of a.jpg written, if any
    bool ran;
  };
  const Case cases[] = {
      {"Stamp in Place", InPlaceAnswer::StampInPlace, "", false, nullptr, true},
      {"Cancel", InPlaceAnswer::Cancel, "", true, nullptr, false},
      {"Make Copies Instead", InPlaceAnswer::MakeCopies, "c_", true, "c_a.jpg", true},
      {"Make Copies Instead without a name", InPlaceAnswer::MakeCopies, "", true, nullptr, false},
  };
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Find<QTreeWidget>("LstFile")->clear();
    Add(Put("a.jpg", photo));
    Add(Put("b.jpg", photo));
    Add(Put("unticked.jpg", photo), false);
    std::filesystem::remove(folder / "c_a.jpg");
    Find<QCheckBox>("ChkCopy")->setChecked(false);
    Find<QLineEdit>("EdtName")->setText(c.name);
    dialogs.messages.clear();
    dialogs.inPlaceQuestions.clear();
    dialogs.inPlaceAnswer = c.answer;
    DoStamping();
    ASSERT_EQ(dialogs.inPlaceQuestions.size(), 1u);
    EXPECT_EQ(dialogs.inPlaceQuestions[0].text, "Stamp 2 photos in place? The originals are replaced.");
    EXPECT_EQ(dialogs.inPlaceQuestions[0].caption, "Stamp in Place");
    EXPECT_EQ(Read("a.jpg") == photo, c.originals);
    EXPECT_EQ(Read("unticked.jpg"), photo);
    EXPECT_EQ(std::filesystem::exists(folder / "c_a.jpg"), c.copies != nullptr);
    EXPECT_EQ(!Messages().empty(), c.ran);  // the run's end
    EXPECT_EQ(Find<QCheckBox>("ChkCopy")->isChecked(), c.answer == InPlaceAnswer::MakeCopies);
    ExpectBackOnTheLastPage();
    // A copy needs a name of its own: the user is where it is typed.
    if (c.answer == InPlaceAnswer::MakeCopies && !c.ran) {
      EXPECT_EQ(window.focusWidget(), Find("EdtName"));
    }
  }
}

// No question where nothing is replaced, and none once the user said not to ask again, which is
// kept with the settings and the Options page's "More…" can take back.
TEST_F(WizardRunTest, TheQuestionComesOnlyBeforeReplacingAndNotAgainOnceTheUserSaysSo) {
  Add(Put("a.jpg", photo));
  Find<QCheckBox>("ChkCopy")->setChecked(true);
  Find<QLineEdit>("EdtName")->setText("c_");
  DoStamping();
  EXPECT_TRUE(dialogs.inPlaceQuestions.empty());  // copies
  EXPECT_TRUE(std::filesystem::exists(folder / "c_a.jpg"));

  Find<QCheckBox>("ChkCopy")->setChecked(false);
  dialogs.inPlaceDoNotAskAgain = true;
  DoStamping();
  ASSERT_EQ(dialogs.inPlaceQuestions.size(), 1u);
  EXPECT_EQ(dialogs.inPlaceQuestions[0].text, "Stamp 1 photo in place? The originals are replaced.");
  EXPECT_NE(Read("a.jpg"), photo);
  EXPECT_FALSE(MoreShown("BtnMoreOp").AskInPlace);

  Add(Put("b.jpg", photo));
  DoStamping();
  EXPECT_EQ(dialogs.inPlaceQuestions.size(), 1u);
  EXPECT_NE(Read("b.jpg"), photo);
  window.close();  // saves the settings
  Registry store = Registry::CurrentUser();
  ASSERT_TRUE(store.OpenKey(kSettingsKey, false));
  EXPECT_EQ(store.ReadInteger("AskInPlace"), 0);
}

TEST_F(WizardRunTest, MoreOnTheOptionsPageTurnsTheQuestionBackOn) {
  dialogs.inPlaceDoNotAskAgain = true;
  Add(Put("a.jpg", photo));
  DoStamping();
  Add(Put("b.jpg", photo));
  DoStamping();
  ASSERT_EQ(dialogs.inPlaceQuestions.size(), 1u);
  EXPECT_EQ(Find<QCheckBox>("ChkCopy")->isChecked(), false);
  PlayMore("BtnMoreOp", [](MoreOptionsDialog& dialog) {
    auto* ask = dialog.findChild<QCheckBox*>(QStringLiteral("ChkAskInPlace"));
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->isChecked());
    ask->setChecked(true);
  });
  Add(Put("c.jpg", photo));
  DoStamping();
  EXPECT_EQ(dialogs.inPlaceQuestions.size(), 2u);
}

}  // namespace
}  // namespace marquelle::ui
