/*
 * Checks how a font dialog shows a StampFont in its controls and builds a new one from them. The
 * two conversions between points and heights are tested alone first, since the dialog tests rely
 * on their numbers. Those tests set a font, work the controls as a user would and read the result
 * with stampFont(). Setting the font comes first, because its face name and height are what the
 * dialog returns as long as the user leaves them as shown.
 */
#include "ui/font_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ui/printers.h"

namespace marquelle::ui {
namespace {

// A negative height is a character height and a positive one a cell height. The colour holds red
// in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Fields without a parameter keep the
// values StampFont starts with.
StampFont MakeFont(const std::string& face, int height, int weight = 0, ColorRef colour = 0) {
  StampFont font;
  font.SetFaceName(face);
  font.lfHeight = height;
  font.lfWeight = weight;
  font.Color = colour;
  return font;
}

TEST(FontSizeTest, PointsBecomeNegativeHeightsAt96Dpi) {
  struct Case {
    int points;
    int height;
  };
  // The height is points * 96 / 72, rounded to the nearest whole number and negated: 10 pt is
  // 13.33 and gives -13, 11 pt is 14.67 and gives -15. The fraction is always a third or two
  // thirds, so no halves arise in this direction.
  for (const Case& c : std::vector<Case>{{8, -11},
                                         {9, -12},
                                         {10, -13},
                                         {11, -15},
                                         {12, -16},
                                         {14, -19},
                                         {36, -48},
                                         {72, -96},
                                         {1, -1},
                                         {1638, -2184}}) {
    EXPECT_EQ(HeightFromPoints(c.points), c.height) << c.points << " pt";
  }
}

TEST(FontSizeTest, HeightsBecomePointsRoundingHalfAwayFromZero) {
  struct Case {
    int height;
    int points;
  };
  // The sign is dropped and the rest multiplied by 72 / 96: 13 gives 9.75 and so 10 points, 15
  // gives 11.25 and so 11. Height 0 names no size and counts as 12 points. The least 32-bit value
  // has no positive counterpart in 32 bits, so its 2147483648 needs a wider type on the way to
  // 1610612736.
  for (const Case& c : std::vector<Case>{{-11, 8},
                                         {-12, 9},
                                         {-13, 10},
                                         {-15, 11},
                                         {-16, 12},
                                         {-96, 72},
                                         {-2, 2},
                                         {-6, 5},  // 1.5 and 4.5 points: halves go up
                                         {16, 12},
                                         {11, 8},  // a cell height is converted the same way
                                         {0, 12},
                                         {std::numeric_limits<std::int32_t>::min(), 1610612736}}) {
    EXPECT_EQ(PointsFromHeight(c.height), c.points) << "height " << c.height;
  }
}

class FontDialogTest : public testing::Test {
 protected:
  // The controls are found by object name, so renaming one in the dialog breaks every test here.
  // findChild gives null for an unknown name, and a failed ASSERT in SetUp keeps the test body
  // from running with that null pointer.
  void SetUp() override {
    faceEdit = dialog.findChild<QLineEdit*>(QStringLiteral("faceEdit"));
    faceList = dialog.findChild<QListWidget*>(QStringLiteral("faceList"));
    styleList = dialog.findChild<QListWidget*>(QStringLiteral("styleList"));
    sizeEdit = dialog.findChild<QLineEdit*>(QStringLiteral("sizeEdit"));
    sizeList = dialog.findChild<QListWidget*>(QStringLiteral("sizeList"));
    strikeOut = dialog.findChild<QCheckBox*>(QStringLiteral("strikeOut"));
    underline = dialog.findChild<QCheckBox*>(QStringLiteral("underline"));
    colour = dialog.findChild<QComboBox*>(QStringLiteral("colour"));
    sample = dialog.findChild<QLabel*>(QStringLiteral("sample"));
    buttons = dialog.findChild<QDialogButtonBox*>();
    for (const QObject* control : std::vector<const QObject*>{faceEdit, faceList, styleList, sizeEdit, sizeList,
                                                              strikeOut, underline, colour, sample, buttons}) {
      ASSERT_NE(control, nullptr);
    }
  }

  // Enters a size as a user does, key by key, so the edit passes through 1 on the way to 12. The
  // keys alone do not end the editing, so the signal that Enter or a change of focus would bring
  // is sent by hand. An empty text leaves the edit cleared.
  void TypeSize(const QString& text) {
    sizeEdit->clear();
    QTest::keyClicks(sizeEdit, text);
    emit sizeEdit->editingFinished();
  }

  // Gives the first row with exactly this text, or -1 if there is none.
  static int RowOf(const QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    return items.isEmpty() ? -1 : list->row(items.first());
  }

  // Each test gets a dialog of its own. The pointers below refer to its children, which it owns,
  // so they are never deleted here.
  FontDialog dialog;
  QLineEdit* faceEdit = nullptr;
  QListWidget* faceList = nullptr;
  QListWidget* styleList = nullptr;
  QLineEdit* sizeEdit = nullptr;
  QListWidget* sizeList = nullptr;
  QCheckBox* strikeOut = nullptr;
  QCheckBox* underline = nullptr;
  QComboBox* colour = nullptr;
  QLabel* sample = nullptr;
  QDialogButtonBox* buttons = nullptr;
};

TEST_F(FontDialogTest, ListsFacesStylesSizesAndColours) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Font"));

  ASSERT_GT(faceList->count(), 1);
  for (int row = 1; row < faceList->count(); ++row) {
    // Names that differ only in case compare as equal, so neighbours may be equal as well as
    // ascending.
    EXPECT_LE(QString::compare(faceList->item(row - 1)->text(), faceList->item(row)->text(), Qt::CaseInsensitive), 0)
        << faceList->item(row)->text().toStdString();
  }
  for (const QString& family : QFontDatabase::families()) {
    // Qt adds the foundry in square brackets when several foundries supply a family. Such names
    // are not required in the list.
    if (!family.contains(QLatin1Char('['))) {
      EXPECT_GE(RowOf(faceList, family), 0) << family.toStdString();
    }
  }

  QStringList styles;
  for (int row = 0; row < styleList->count(); ++row) styles << styleList->item(row)->text();
  EXPECT_EQ(styles, (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));

  QStringList sizes;
  for (int row = 0; row < sizeList->count(); ++row) sizes << sizeList->item(row)->text();
  EXPECT_EQ(sizes, (QStringList{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48",
                                "72"}));

  ASSERT_EQ(colour->count(), 16);
  EXPECT_FALSE(colour->itemIcon(0).isNull());
}

// A font chosen in the dialog has what the dialog shows and nothing else: the fields it has no
// control for at the values the system's dialog hands back (character set the default one, the
// pitch of the font it replaces without family bits), weight 400 or 700, each effect 0 or 1, and
// a plain colour. The face and the size come back as they were while the dialog shows them
// unchanged: a cell height, a face name that is not UTF-8.
TEST_F(FontDialogTest, OkGivesWhatTheDialogShowsAndResetsTheRest) {
  StampFont plain = MakeFont("MS Sans Serif", -11, 400);
  plain.lfCharSet = 1;

  StampFont boldItalic = MakeFont("DejaVu Sans", -48, 700, 0x0000FF);
  boldItalic.lfItalic = 1;
  boldItalic.lfUnderline = 1;
  boldItalic.lfStrikeOut = 1;
  boldItalic.lfCharSet = 1;

  // Nearly every field without a control holds a value that must not come back. Of the pitch and
  // family 0x31 only the low bits, the pitch 1, remain, and the system-colour reference becomes
  // plain black.
  StampFont unshown = MakeFont("Courier New", -13, 400, 0x80000008);  // as the store's default font
  unshown.lfCharSet = 2;
  unshown.lfEscapement = 900;
  unshown.lfOrientation = 450;
  unshown.lfWidth = 7;
  unshown.lfOutPrecision = 3;
  unshown.lfClipPrecision = 2;
  unshown.lfQuality = 4;
  unshown.lfPitchAndFamily = 0x31;
  StampFont unshownChosen = MakeFont("Courier New", -13, 400, 0x000000);
  unshownChosen.lfCharSet = 1;
  unshownChosen.lfPitchAndFamily = 1;

  // Values beyond the usual ones are brought into line: weight 500 becomes 400, and the effects
  // 255, 2 and 3 become 1. The lower-case face name and the cell height 20 stay, because the user
  // changed neither.
  StampFont odd = MakeFont("dejavu sans", 20, 500, 0x123456);
  odd.lfItalic = 255;
  odd.lfUnderline = 2;
  odd.lfStrikeOut = 3;
  odd.lfPitchAndFamily = 0x2B;  // no pitch the dialog knows
  StampFont oddChosen = MakeFont("dejavu sans", 20, 400, 0x123456);
  oddChosen.lfItalic = 1;
  oddChosen.lfUnderline = 1;
  oddChosen.lfStrikeOut = 1;
  oddChosen.lfCharSet = 1;

  // Weight 600 counts as bold and comes back as 700. The top byte of the colour is dropped, which
  // leaves the listed blue.
  StampFont semiBold = MakeFont("DejaVu Sans", -16, 600, 0x01FF0000);
  semiBold.lfCharSet = 1;
  StampFont semiBoldChosen = MakeFont("DejaVu Sans", -16, 700, 0xFF0000);
  semiBoldChosen.lfCharSet = 1;

  // For fonts whose other fields already are what the dialog gives back: only an unset weight
  // becomes 400, and the character set becomes the default one.
  const auto withDefaults = [](StampFont font) {
    font.lfWeight = font.lfWeight == 0 ? 400 : font.lfWeight;
    font.lfCharSet = 1;
    return font;
  };
  const StampFont noFace = MakeFont("", 0, 0, 0xFFFFFF);
  // The single byte E9 is no valid UTF-8, so a trip through QString would change it. The name
  // comes back whole only if the original bytes are kept.
  const StampFont notUtf8 = MakeFont("Caf\xE9 Sans", -14, 700);  // -14 is 11 pt, which would be -15
  // This height amounts to 1610612736 points, far above the 1638 a user may type, yet it has to
  // come back untouched.
  const StampFont longest = MakeFont(std::string(31, 'W'), std::numeric_limits<std::int32_t>::min());

  // Each pair holds the font set and the font expected back without any control being used. The
  // plain font comes again at the end, after fonts with effects, a colour of their own and extreme
  // values.
  const std::pair<StampFont, StampFont> cases[] = {
      {plain, plain},
      {boldItalic, boldItalic},
      {unshown, unshownChosen},
      {odd, oddChosen},
      {semiBold, semiBoldChosen},
      {noFace, withDefaults(noFace)},
      {notUtf8, withDefaults(notUtf8)},
      {longest, withDefaults(longest)},
      {plain, plain},
  };
  // One dialog for all, so nothing shown for one font leaks into the next.
  for (const auto& [font, chosen] : cases) {
    SCOPED_TRACE(std::string(font.FaceName()));
    dialog.setStampFont(font);
    EXPECT_EQ(dialog.stampFont(), chosen);
    EXPECT_EQ(colour->count(), chosen.Color == 0x123456 ? 17 : 16);  // an entry of its own only for a colour not listed
  }
}

TEST_F(FontDialogTest, ShowsAMissingFaceOnlyWhileItsFontIsSet) {
  // The test needs a face that is not installed, since an installed one would rightly stay in the
  // list.
  if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive)) {
    GTEST_SKIP() << "this system has MS Sans Serif";
  }

  dialog.setStampFont(MakeFont("MS Sans Serif", -11));
  ASSERT_NE(faceList->currentItem(), nullptr);
  EXPECT_EQ(faceList->currentItem()->text(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(faceEdit->text(), QStringLiteral("MS Sans Serif"));

  // The name is copied out of the row before the call, so it stays valid when the list changes.
  dialog.setStampFont(MakeFont(faceList->item(0)->text().toStdString(), -11));
  EXPECT_EQ(RowOf(faceList, QStringLiteral("MS Sans Serif")), -1);
}

TEST_F(FontDialogTest, ChosenFaceIsStoredAndTypingSearchesTheList) {
  const int dejaVu = RowOf(faceList, QStringLiteral("DejaVu Sans"));
  if (dejaVu < 0) GTEST_SKIP() << "DejaVu Sans is not installed";
  dialog.setStampFont(MakeFont("MS Sans Serif", -11));

  faceList->setCurrentRow(dejaVu);
  EXPECT_EQ(faceEdit->text(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans");

  // Back to another face first, so that finding DejaVu Sans afterwards can only come from the
  // typing.
  dialog.setStampFont(MakeFont("MS Sans Serif", -11));
  faceEdit->clear();
  QTest::keyClicks(faceEdit, QStringLiteral("dejavu sans"));
  // The face takes the spelling of the list, not the lower case that was typed.
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans");

  // A name that is nowhere in the list moves nothing, and leaving the edit shows the face again.
  faceEdit->clear();
  QTest::keyClicks(faceEdit, QStringLiteral("No Such Face Anywhere"));
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans");
  emit faceEdit->editingFinished();
  EXPECT_EQ(faceEdit->text(), QStringLiteral("DejaVu Sans"));

  // Nor does the start of another face's name: typing on past it names no face whole.
  if (RowOf(faceList, QStringLiteral("DejaVu Sans Mono")) < 0) return;
  faceEdit->clear();
  // The typing passes through the full name DejaVu Sans, which is then the last complete match.
  // The two letters after it fit only the start of the Mono face, and a start is not enough to
  // choose it.
  QTest::keyClicks(faceEdit, QStringLiteral("DejaVu Sans Mo"));
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans");
  QTest::keyClicks(faceEdit, QStringLiteral("x"));
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans");
  faceEdit->clear();
  QTest::keyClicks(faceEdit, QStringLiteral("dejavu sans mono"));
  EXPECT_EQ(dialog.stampFont().FaceName(), "DejaVu Sans Mono");
}

TEST_F(FontDialogTest, StyleGivesWeight400Or700AndItalic0Or1) {
  struct Case {
    int weight;
    std::uint8_t italic;
    const char* style;
    int newWeight;
    int newItalic;
  };
  // Some cases pick the style that is already shown, so the list reports no change: 500 with
  // Regular still has to give 400, and 800 with Bold Italic 700. An italic value of 2 counts as
  // italic and is given back as 1 or 0.
  for (const Case& c : std::vector<Case>{
           {0, 0, "Regular", 400, 0},
           {0, 0, "Italic", 400, 1},
           {0, 0, "Bold", 700, 0},
           {500, 0, "Bold Italic", 700, 1},
           {500, 0, "Regular", 400, 0},
           {800, 2, "Regular", 400, 0},
           {800, 2, "Bold", 700, 0},
           {800, 2, "Bold Italic", 700, 1},
           {600, 0, "Regular", 400, 0},
           {600, 0, "Bold", 700, 0},  // 600 shows as bold
       }) {
    StampFont font = MakeFont("DejaVu Sans", -13, c.weight);
    font.lfItalic = c.italic;
    dialog.setStampFont(font);
    styleList->setCurrentRow(RowOf(styleList, QString::fromLatin1(c.style)));
    const StampFont chosen = dialog.stampFont();
    EXPECT_EQ(chosen.lfWeight, c.newWeight) << c.weight << " -> " << c.style;
    EXPECT_EQ(chosen.lfItalic, c.newItalic) << c.weight << " -> " << c.style;
  }
}

TEST_F(FontDialogTest, ChosenSizeBecomesACharacterHeight) {
  dialog.setStampFont(MakeFont("DejaVu Sans", 16));  // a 12-pt cell height
  EXPECT_EQ(sizeEdit->text(), QStringLiteral("12"));
  EXPECT_EQ(sizeList->currentItem()->text(), QStringLiteral("12"));

  // A size picked in the list goes to the edit and the font alike: 36 * 96 / 72 is 48, negative
  // because a chosen size is a character height.
  sizeList->setCurrentRow(RowOf(sizeList, QStringLiteral("36")));
  EXPECT_EQ(sizeEdit->text(), QStringLiteral("36"));
  EXPECT_EQ(dialog.stampFont().lfHeight, -48);

  // 13 points are 17.33 and give -17. The list must then show no current row, or it would
  // contradict the edit.
  TypeSize(QStringLiteral("13"));  // not in the list
  EXPECT_EQ(dialog.stampFont().lfHeight, -17);
  EXPECT_EQ(sizeList->currentItem(), nullptr);

  // The largest size accepted; the next test has 1639 refused.
  TypeSize(QStringLiteral("1638"));
  EXPECT_EQ(dialog.stampFont().lfHeight, -2184);

  // Back to the size the font came with: its own height again, not 12 pt's -16.
  TypeSize(QStringLiteral("12"));
  EXPECT_EQ(dialog.stampFont().lfHeight, 16);
}

TEST_F(FontDialogTest, UnusableSizeTextKeepsTheLastSize) {
  // No text, no number, and numbers just below, just above and far above the accepted 1 to 1638.
  for (const char* text : {"", "abc", "0", "1639", "9999"}) {
    // Set again in each round, because the second half of the round before left 20 points behind.
    dialog.setStampFont(MakeFont("DejaVu Sans", -11));
    TypeSize(QString::fromLatin1(text));
    EXPECT_EQ(dialog.stampFont().lfHeight, -11) << '"' << text << '"';
    EXPECT_EQ(sizeEdit->text(), QStringLiteral("8")) << '"' << text << '"';

    // The size to fall back on is the last usable one, not the one the font came with: 20 points
    // are 26.67 and give -27.
    TypeSize(QStringLiteral("20"));
    TypeSize(QString::fromLatin1(text));
    EXPECT_EQ(dialog.stampFont().lfHeight, -27) << '"' << text << '"';
  }
}

TEST_F(FontDialogTest, EffectsAndColourAreStored) {
  // This colour is not among the sixteen listed, so it gets the entry Custom. The underline value
  // 5 shows as a plain tick.
  StampFont font = MakeFont("DejaVu Sans", -13, 400, 0x123456);
  font.lfUnderline = 5;
  dialog.setStampFont(font);
  EXPECT_EQ(colour->currentText(), QStringLiteral("Custom"));
  EXPECT_TRUE(underline->isChecked());
  EXPECT_FALSE(strikeOut->isChecked());

  strikeOut->setChecked(true);
  underline->setChecked(false);
  // An effect becomes 1 or 0 by its box alone, so nothing of the earlier 5 is left.
  StampFont chosen = dialog.stampFont();
  EXPECT_EQ(chosen.lfStrikeOut, 1);
  EXPECT_EQ(chosen.lfUnderline, 0);

  struct Case {
    const char* name;
    ColorRef value;
  };
  // The values run blue, green, red from the highest byte down, so Navy is 0x800000 and Olive, red
  // with green, 0x008080. Custom comes last, to show that the font's own colour can be chosen
  // again after others.
  for (const Case& c : std::vector<Case>{{"Red", 0x0000FF},
                                         {"Blue", 0xFF0000},
                                         {"Navy", 0x800000},
                                         {"Olive", 0x008080},
                                         {"Lime", 0x00FF00},
                                         {"Custom", 0x123456}}) {
    colour->setCurrentIndex(colour->findText(QString::fromLatin1(c.name)));
    EXPECT_EQ(dialog.stampFont().Color, c.value) << c.name;
  }

  // A listed colour needs no extra entry, and the last font's extra entry is gone.
  dialog.setStampFont(MakeFont("DejaVu Sans", -13, 400, 0x008000));
  EXPECT_EQ(colour->count(), 16);
  EXPECT_EQ(colour->currentText(), QStringLiteral("Green"));

  // A system-colour reference is shown, and chosen, as the plain colour it stands for.
  dialog.setStampFont(MakeFont("DejaVu Sans", -13, 400, 0x80000008));
  EXPECT_EQ(colour->count(), 16);
  EXPECT_EQ(colour->currentText(), QStringLiteral("Black"));
  EXPECT_EQ(dialog.stampFont().Color, 0u);
}

TEST_F(FontDialogTest, SampleShowsTheFont) {
  StampFont font = MakeFont("DejaVu Sans", -48, 700, 0x0000FF);
  font.lfItalic = 1;
  font.lfUnderline = 1;
  dialog.setStampFont(font);
  EXPECT_EQ(sample->text(), QStringLiteral("AaBbYyZz"));
  // The height is already in pixels, so -48 is used without its sign and not converted from
  // points.
  EXPECT_EQ(sample->font().pixelSize(), 48);
  EXPECT_EQ(sample->font().weight(), QFont::Bold);
  EXPECT_TRUE(sample->font().italic());
  EXPECT_TRUE(sample->font().underline());
  EXPECT_FALSE(sample->font().strikeOut());
  // QColor takes red first, the reverse of the stored order, so 0x0000FF has to arrive as 255, 0,
  // 0.
  EXPECT_EQ(sample->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  TypeSize(QStringLiteral("9"));
  strikeOut->setChecked(true);
  colour->setCurrentIndex(colour->findText(QStringLiteral("Navy")));
  // The sample follows each change at once: 9 points are 12 pixels, with no new call of
  // setStampFont.
  EXPECT_EQ(sample->font().pixelSize(), 12);
  EXPECT_TRUE(sample->font().strikeOut());
  EXPECT_EQ(sample->palette().color(QPalette::WindowText), QColor(0, 0, 128));

  // A system-colour reference is the window text colour, black.
  dialog.setStampFont(MakeFont("DejaVu Sans", -11, 0, 0x80000008));
  EXPECT_EQ(sample->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(FontDialogTest, ApplyReportsTheFontAndStaysOpen) {
  dialog.setStampFont(MakeFont("DejaVu Sans", -11));
  // Shown without exec(), which would block here until the dialog closed and leave no chance to
  // click.
  dialog.show();
  std::vector<StampFont> applied;
  // The lambda writes to a local of this test while the dialog belongs to the fixture, so Apply
  // must not be used once the body has ended.
  QObject::connect(&dialog, &FontDialog::applied, [&applied](const StampFont& font) { applied.push_back(font); });

  underline->setChecked(true);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Apply), Qt::LeftButton);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], dialog.stampFont());
  EXPECT_EQ(applied[0].lfUnderline, 1);
  EXPECT_TRUE(dialog.isVisible());

  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Ok closes the dialog without reporting the font a second time; the caller reads it with
  // stampFont().
  EXPECT_EQ(applied.size(), 1u);

  // Shown again because Ok hid it. Cancel then has to replace the Accepted left from before.
  dialog.show();
  QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace marquelle::ui
