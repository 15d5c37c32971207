#include "ui/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdint>

namespace marquelle::ui {

namespace {

constexpr int kSmallestPoints = 1;
constexpr int kLargestPoints = 1638;
constexpr int kPointsForZeroHeight = 12;
// The sample is only a preview; past this the glyphs are far larger than its box anyway.
constexpr int kLargestSamplePixels = 4096;
constexpr int kDefaultCellHeight = 16;
constexpr int kFixedPitch = 1;  // the pitch in the low bits of lfPitchAndFamily
constexpr int kVariablePitch = 2;

// Rounds half away from zero, as the Windows MulDiv does, so sizes match the system dialog's.
int MulDiv(std::int64_t number, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t product = number * numerator;
  const std::int64_t half = denominator / 2;
  const std::int64_t quotient = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(quotient);
}

struct NamedColour {
  const char* name;
  ColorRef value;
};

// The colours the system's font dialog offers, in its order.
constexpr std::array<NamedColour, 16> kColours = {{
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Black"), 0x000000},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Maroon"), 0x000080},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Green"), 0x008000},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Olive"), 0x008080},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Navy"), 0x800000},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Purple"), 0x800080},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Teal"), 0x808000},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Gray"), 0x808080},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Silver"), 0xC0C0C0},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Red"), 0x0000FF},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Lime"), 0x00FF00},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Yellow"), 0x00FFFF},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Blue"), 0xFF0000},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Fuchsia"), 0xFF00FF},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Aqua"), 0xFFFF00},
    {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "White"), 0xFFFFFF},
}};

constexpr std::array<int, 16> kListedSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// In the order of the list's rows: bold adds 2, italic 1.
constexpr const char* kStyles[] = {QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Regular"),
                                   QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Italic"),
                                   QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Bold"),
                                   QT_TRANSLATE_NOOP("marquelle::ui::FontDialog", "Bold Italic")};

QColor ToQColor(ColorRef colour) {
  const ColorRef plain = ResolveColour(colour);
  return QColor(RedOf(plain), GreenOf(plain), BlueOf(plain));
}

QIcon Swatch(ColorRef colour) {
  QPixmap pixmap(16, 12);
  pixmap.fill(ToQColor(colour));
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

bool LessCaseInsensitive(const QString& a, const QString& b) {
  const int order = QString::compare(a, b, Qt::CaseInsensitive);
  return order != 0 ? order < 0 : a < b;
}

// families() names a face found at several foundries "Family [Foundry]"; the stamp's font
// matching knows only the family, and one entry for it is enough.
QStringList InstalledFaces() {
  QStringList faces;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    QString face = family;
    if (face.endsWith(QLatin1Char(']'))) {
      const qsizetype bracket = face.lastIndexOf(QLatin1String(" ["));
      if (bracket > 0) face.truncate(bracket);
    }
    faces.append(face);
  }
  std::sort(faces.begin(), faces.end(), LessCaseInsensitive);
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

int FindRow(const QListWidget* list, const QString& text) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text().compare(text, Qt::CaseInsensitive) == 0) return row;
  }
  return -1;
}

QFont SampleFont(const StampFont& font) {
  const std::string_view face = font.FaceName();
  QFont qfont(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  const int weight = font.lfWeight <= 0 ? 400 : std::min(font.lfWeight, 1000);
  qfont.setWeight(static_cast<QFont::Weight>(weight));
  qfont.setItalic(font.lfItalic != 0);
  qfont.setUnderline(font.lfUnderline != 0);
  qfont.setStrikeOut(font.lfStrikeOut != 0);
  if (font.lfHeight < 0) {
    const std::int64_t pixels = -std::int64_t{font.lfHeight};
    qfont.setPixelSize(static_cast<int>(std::min<std::int64_t>(pixels, kLargestSamplePixels)));
  } else {
    // A positive height is the whole cell, ascent plus descent: scale the em to fit it.
    const int cell = font.lfHeight == 0 ? kDefaultCellHeight : std::min(font.lfHeight, kLargestSamplePixels);
    qfont.setPixelSize(cell);
    const int measured = QFontMetrics(qfont).height();
    if (measured > 0) qfont.setPixelSize(std::max(1, MulDiv(cell, cell, measured)));
  }
  return qfont;
}

}  // namespace

int HeightFromPoints(int points) { return -MulDiv(points, 96, 72); }

int PointsFromHeight(int lfHeight) {
  if (lfHeight == 0) return kPointsForZeroHeight;
  const std::int64_t pixels = lfHeight < 0 ? -std::int64_t{lfHeight} : std::int64_t{lfHeight};
  return MulDiv(pixels, 72, 96);
}

FontDialog::FontDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Font"));
  installedFaces_ = InstalledFaces();

  faceEdit_ = new QLineEdit(this);
  faceEdit_->setObjectName(QStringLiteral("faceEdit"));
  faceList_ = new QListWidget(this);
  faceList_->setObjectName(QStringLiteral("faceList"));
  styleList_ = new QListWidget(this);
  styleList_->setObjectName(QStringLiteral("styleList"));
  for (const char* style : kStyles) styleList_->addItem(tr(style));
  sizeEdit_ = new QLineEdit(this);
  sizeEdit_->setObjectName(QStringLiteral("sizeEdit"));
  // Digits only; the range is checked on use so that "0" or "2000" are never taken.
  sizeEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), sizeEdit_));
  sizeList_ = new QListWidget(this);
  sizeList_->setObjectName(QStringLiteral("sizeList"));
  for (int points : kListedSizes) sizeList_->addItem(QString::number(points));

  auto* faceLabel = new QLabel(tr("&Font:"), this);
  faceLabel->setBuddy(faceEdit_);
  auto* styleLabel = new QLabel(tr("Font st&yle:"), this);
  styleLabel->setBuddy(styleList_);
  auto* sizeLabel = new QLabel(tr("&Size:"), this);
  sizeLabel->setBuddy(sizeEdit_);

  strikeOut_ = new QCheckBox(tr("Stri&keout"), this);
  strikeOut_->setObjectName(QStringLiteral("strikeOut"));
  underline_ = new QCheckBox(tr("&Underline"), this);
  underline_->setObjectName(QStringLiteral("underline"));
  colour_ = new QComboBox(this);
  colour_->setObjectName(QStringLiteral("colour"));
  for (const NamedColour& colour : kColours) {
    colour_->addItem(Swatch(colour.value), tr(colour.name), QVariant::fromValue(colour.value));
  }
  auto* colourLabel = new QLabel(tr("&Color:"), this);
  colourLabel->setBuddy(colour_);

  sample_ = new QLabel(QStringLiteral("AaBbYyZz"), this);
  sample_->setObjectName(QStringLiteral("sample"));
  sample_->setAlignment(Qt::AlignCenter);
  // Large sizes are clipped by the box rather than growing the dialog.
  sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  sample_->setMinimumSize(160, 60);

  const auto standardButtons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply;
  auto* buttons = new QDialogButtonBox(standardButtons, Qt::Vertical, this);
  buttons->setObjectName(QStringLiteral("buttons"));

  auto* choices = new QGridLayout;
  choices->addWidget(faceLabel, 0, 0);
  choices->addWidget(faceEdit_, 1, 0);
  choices->addWidget(faceList_, 2, 0);
  choices->addWidget(styleLabel, 0, 1);
  choices->addWidget(styleList_, 1, 1, 2, 1);
  choices->addWidget(sizeLabel, 0, 2);
  choices->addWidget(sizeEdit_, 1, 2);
  choices->addWidget(sizeList_, 2, 2);
  choices->setColumnStretch(0, 3);
  choices->setColumnStretch(1, 2);
  choices->setColumnStretch(2, 1);

  auto* effects = new QGroupBox(tr("Effects"), this);
  auto* effectsLayout = new QVBoxLayout(effects);
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  effectsLayout->addWidget(colourLabel);
  effectsLayout->addWidget(colour_);
  effectsLayout->addStretch();

  auto* sampleBox = new QGroupBox(tr("Sample"), this);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleLayout->addWidget(sample_);

  auto* lower = new QHBoxLayout;
  lower->addWidget(effects, 1);
  lower->addWidget(sampleBox, 2);

  auto* left = new QVBoxLayout;
  left->addLayout(choices, 1);
  left->addLayout(lower);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addWidget(buttons);

  connect(faceEdit_, &QLineEdit::textEdited, this, &FontDialog::onFaceEdited);
  connect(faceEdit_, &QLineEdit::editingFinished, this, [this] {
    // What was typed only searched the list; the edit settles on the face it found.
    if (faceList_->currentItem() != nullptr) faceEdit_->setText(faceList_->currentItem()->text());
  });
  connect(faceList_, &QListWidget::currentRowChanged, this, &FontDialog::onFaceRowChanged);
  connect(styleList_, &QListWidget::currentRowChanged, this, &FontDialog::updateSample);
  connect(sizeEdit_, &QLineEdit::textEdited, this, &FontDialog::onSizeEdited);
  connect(sizeEdit_, &QLineEdit::editingFinished, this, [this] { showSize(shownPoints()); });
  connect(sizeList_, &QListWidget::currentRowChanged, this, &FontDialog::onSizeRowChanged);
  connect(strikeOut_, &QCheckBox::toggled, this, &FontDialog::updateSample);
  connect(underline_, &QCheckBox::toggled, this, &FontDialog::updateSample);
  connect(colour_, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { emit applied(stampFont()); });

  setStampFont(DefaultStampFont());
}

void FontDialog::setStampFont(const StampFont& font) {
  original_ = font;
  const std::string_view faceName = font.FaceName();
  selectFace(QString::fromUtf8(faceName.data(), static_cast<qsizetype>(faceName.size())));
  originalFace_ = currentFace();

  {
    const QSignalBlocker blockStyle(styleList_);
    styleList_->setCurrentRow((font.lfWeight >= 600 ? 2 : 0) + (font.lfItalic != 0 ? 1 : 0));
  }
  originalPoints_ = PointsFromHeight(font.lfHeight);
  showSize(originalPoints_);
  {
    const QSignalBlocker blockStrikeOut(strikeOut_);
    const QSignalBlocker blockUnderline(underline_);
    strikeOut_->setChecked(font.lfStrikeOut != 0);
    underline_->setChecked(font.lfUnderline != 0);
  }
  selectColour(font.Color);
  updateSample();
}

StampFont FontDialog::stampFont() const {
  // A font chosen here has what the dialog shows and nothing more, as the system's dialog hands it
  // back: width, escapement, orientation, the precisions and the quality at 0, the default
  // character set (there is no script to choose), the pitch of the font it replaces without
  // family bits, weight 400 or 700, each effect 0 or 1, and a plain colour.
  StampFont font;
  font.lfFaceName = original_.lfFaceName;
  if (const QString face = currentFace(); face != originalFace_) font.SetFaceName(face.toStdString());
  const int points = shownPoints();
  font.lfHeight = points != originalPoints_ ? HeightFromPoints(points) : original_.lfHeight;

  const int style = std::max(styleList_->currentRow(), 0);
  font.lfWeight = style >= 2 ? 700 : 400;
  font.lfItalic = (style & 1) != 0 ? 1 : 0;
  font.lfUnderline = underline_->isChecked() ? 1 : 0;
  font.lfStrikeOut = strikeOut_->isChecked() ? 1 : 0;
  font.lfCharSet = DefaultStampFont().lfCharSet;
  const int pitch = original_.lfPitchAndFamily & 0x0F;
  font.lfPitchAndFamily = static_cast<std::uint8_t>(pitch == kFixedPitch || pitch == kVariablePitch ? pitch : 0);
  font.Color = colour_->currentData().value<ColorRef>();
  return font;
}

void FontDialog::fillFaceList(const QString& extraFace) {
  const QSignalBlocker block(faceList_);
  faceList_->clear();
  QStringList faces = installedFaces_;
  if (!extraFace.isEmpty()) {
    faces.insert(std::lower_bound(faces.begin(), faces.end(), extraFace, LessCaseInsensitive), extraFace);
  }
  faceList_->addItems(faces);
}

void FontDialog::selectFace(const QString& face) {
  // Only a face the system lacks is listed besides the installed ones, and only while shown.
  const bool installed = face.isEmpty() || installedFaces_.contains(face, Qt::CaseInsensitive);
  fillFaceList(installed ? QString() : face);
  const QSignalBlocker block(faceList_);
  const int row = face.isEmpty() ? -1 : FindRow(faceList_, face);
  faceList_->setCurrentRow(row);
  if (row >= 0) faceList_->scrollToItem(faceList_->item(row), QAbstractItemView::PositionAtTop);
  faceEdit_->setText(row >= 0 ? faceList_->item(row)->text() : QString());
}

void FontDialog::onFaceEdited(const QString& text) {
  if (text.isEmpty()) return;
  const int row = FindRow(faceList_, text);
  if (row < 0) {
    // Only a face named whole is chosen: the start of a name shows where it stands in the list,
    // and a name that is no face leaves the chosen one alone.
    for (int i = 0; i < faceList_->count(); ++i) {
      if (faceList_->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
        faceList_->scrollToItem(faceList_->item(i), QAbstractItemView::PositionAtTop);
        break;
      }
    }
    return;
  }
  {
    // The person is still typing: the list follows the edit, not the other way round.
    const QSignalBlocker block(faceList_);
    faceList_->setCurrentRow(row);
  }
  faceList_->scrollToItem(faceList_->item(row), QAbstractItemView::PositionAtTop);
  updateSample();
}

void FontDialog::onFaceRowChanged(int row) {
  if (row >= 0) faceEdit_->setText(faceList_->item(row)->text());
  updateSample();
}

void FontDialog::onSizeEdited() {
  selectListedSize(shownPoints());
  updateSample();
}

int FontDialog::shownPoints() const {
  bool isNumber = false;
  const int points = sizeEdit_->text().toInt(&isNumber);
  return isNumber && points >= kSmallestPoints && points <= kLargestPoints ? points : points_;
}

void FontDialog::onSizeRowChanged(int row) {
  if (row < 0) return;
  showSize(kListedSizes[static_cast<std::size_t>(row)]);
  updateSample();
}

void FontDialog::showSize(int points) {
  points_ = points;
  sizeEdit_->setText(QString::number(points));
  selectListedSize(points);
}

void FontDialog::selectListedSize(int points) {
  const QSignalBlocker block(sizeList_);
  const auto listed = std::find(kListedSizes.begin(), kListedSizes.end(), points);
  if (listed == kListedSizes.end()) {
    sizeList_->setCurrentRow(-1);
    return;
  }
  const int row = static_cast<int>(listed - kListedSizes.begin());
  sizeList_->setCurrentRow(row);
  sizeList_->scrollToItem(sizeList_->item(row));
}

void FontDialog::selectColour(ColorRef given) {
  const QSignalBlocker block(colour_);
  // A system-colour reference is shown, and handed back, as the plain colour it stands for. A
  // plain colour outside the list gets an entry of its own so that OK hands it back as it came.
  const ColorRef colour = ResolveColour(given);
  while (colour_->count() > static_cast<int>(kColours.size())) {
    colour_->removeItem(colour_->count() - 1);
  }
  int index = colour_->findData(QVariant::fromValue(colour));
  if (index < 0) {
    colour_->addItem(Swatch(colour), tr("Custom"), QVariant::fromValue(colour));
    index = colour_->count() - 1;
  }
  colour_->setCurrentIndex(index);
}

QString FontDialog::currentFace() const {
  const QListWidgetItem* item = faceList_->currentItem();
  return item != nullptr ? item->text() : QString();
}

void FontDialog::updateSample() {
  const StampFont font = stampFont();
  sample_->setFont(SampleFont(font));
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(font.Color));
  sample_->setPalette(palette);
}

}  // namespace marquelle::ui
