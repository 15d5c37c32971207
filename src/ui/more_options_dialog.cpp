/*
 * Builds a dialog from tables and reads it back into a settings record. MoreControls pairs the
 * schema rows of one page with lines of the page's option table, and the constructor hands each
 * pair to Add, which calls the builder for that kind of control. A builder shows its value from
 * given_ and pushes a closure onto takes_ that can later write the control's state into a record.
 * options() runs those closures over a copy of given_, so the record the dialog was given stays as
 * it was. The constructor links places_ and lengths_ only after the builders have filled them.
 */
#include "ui/more_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "settings/settings_schema.h"
#include "stamp/logo.h"
#include "stamp/text_effects.h"
#include "ui/dialogs.h"
#include "ui/form_layout.h"

namespace marquelle::ui {

namespace {

constexpr int kLeastWidth = 280;

// The size the spin box offers before the user sets one: about a classic stamp's on a photo.
constexpr int kSuggestedSizePercent = 3;

// The box that holds an option's controls, titled with its caption.
QGroupBox* AddGroup(QBoxLayout* layout, const ExtraOption& option) {
  // The group takes the option's bare name as its object name; the controls inside add a suffix
  // through Named, so an option "X" gives "X", "XValue", "XUnit".
  auto* group = new QGroupBox(PageText(option.caption));
  group->setObjectName(QLatin1String(option.name));
  layout->addWidget(group);
  return group;
}

// The effects' lengths that follow the character height, at the font's own height: what "auto"
// gives, in the pixels the dialog's lengths are counted in.
EffectLengths AutomaticLengths(const StampFont& font) {
  // Only the font is set; everything else keeps the defaults of StampSettings, so the result does
  // not depend on the lengths stored in the record being edited.
  StampSettings settings;
  settings.Font = font;
  return EffectLengthsFor(settings, font);
}

// A part of an option's group, named after the option.
template <typename Widget>
Widget* Named(Widget* widget, const ExtraOption& option, const char* part) {
  widget->setObjectName(QLatin1String(option.name) + QLatin1String(part));
  return widget;
}

// The member of the record that a control shows, of the type its control takes.
template <typename T>
T StoredSettings::*MemberOf(const MoreControl& control) {
  // The variant must hold a pointer to a member of exactly type T. A schema row whose type
  // disagrees with its control therefore throws while the dialog is being built, instead of
  // showing or overwriting the wrong kind of value.
  if (const auto* member = std::get_if<T StoredSettings::*>(&control.row->member)) return *member;
  throw std::logic_error(std::string("the control ") + control.name.toStdString() + " cannot show the stored value " +
                         control.row->name);
}

}  // namespace

// Walks the schema rather than the page's table, so the controls come out in schema order and a
// row of this place that nothing can show is an error, not a silent gap.
std::vector<MoreControl> MoreControls(const PageExtras& page) {
  std::vector<MoreControl> controls;
  // A page without a place has no rows of its own and gives an empty list.
  if (!page.place) return controls;
  for (const SettingRow& row : SettingsSchema()) {
    if (row.place != *page.place) continue;
    // A flag with a caption needs no line in the page's table: its option stays null, which Add
    // reads as "check box". A flag without a caption goes on to the search below like any other
    // row.
    if (row.kind == SettingKind::Flag && row.caption != nullptr) {
      controls.push_back({&row, QLatin1String("Chk") + QLatin1String(row.name), row.caption});
      continue;
    }
    // Wrapping the name in a string_view compares the text of the two names, not their addresses.
    const auto option = std::ranges::find_if(
        page.options, [&row](const ExtraOption& line) { return std::string_view(line.setting) == row.name; });
    if (option == page.options.end()) {
      throw std::logic_error(std::string("no control of \"More…\" shows the stored value ") + row.name);
    }
    // The row and the option are kept by address, so the returned controls are usable only while
    // the schema and the page's table live.
    controls.push_back({&row, QLatin1String(option->name), option->caption, &*option});
  }
  return controls;
}

// given_ is initialised before the body runs because the builders called from Add read their
// starting values from it.
MoreOptionsDialog::MoreOptionsDialog(const PageExtras& page, const StoredSettings& options, const StampFont& font,
                                     QWidget* parent, Dialogs* dialogs)
    : QDialog(parent), given_(options), automaticLengths_(AutomaticLengths(font)), dialogs_(dialogs) {
  setObjectName(QLatin1String(page.dialog));
  setWindowTitle(PageText(page.title));
  setFont(FormFont());
  auto* layout = new QVBoxLayout(this);
  // Fills takes_ and, where the page has such options, places_ and lengths_; the check below
  // therefore has to come after this loop.
  for (const MoreControl& control : MoreControls(page)) Add(layout, control);
  if (places_ != nullptr) {
    // A margin keeps the text from the edges of its place; the custom place (none of the places
    // ticked) is put where its percentages say, so it has none.
    const auto placed = [this] {
      // Reads lengths_ when it is called, so it covers the lengths whichever side of the places
      // the schema lists them.
      for (QWidget* length : lengths_) length->setEnabled(places_->checkedButton() != nullptr);
    };
    // A change of place emits this twice, for the button going off and for the one going on; the
    // handler looks only at the group's current state, so the repeat changes nothing.
    connect(places_, &QButtonGroup::buttonToggled, this, placed);
    // The stored place was ticked before the connection existed, so the first state has to be
    // applied by hand.
    placed();
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // A dialog of few options is still wide enough for its title beside the title bar's buttons.
  layout->addStrut(kLeastWidth);
  // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Turns the control's kind into a builder and a member type. Size and Opacity both store an int,
// so the type check in MemberOf cannot tell a row meant for one from a row meant for the other;
// the option's kind decides alone.
void MoreOptionsDialog::Add(QBoxLayout* layout, const MoreControl& control) {
  if (control.option == nullptr) return AddCheckBox(layout, control, MemberOf<bool>(control));
  const ExtraOption& option = *control.option;
  switch (option.control) {
    case ExtraControl::Size: return AddSize(layout, option, MemberOf<int>(control));
    case ExtraControl::Places: return AddPlaces(layout, option, MemberOf<StampPosition>(control));
    case ExtraControl::Length: return AddPictureLength(layout, option, MemberOf<PictureLength>(control));
    case ExtraControl::Outline: return AddOutline(layout, option, MemberOf<TextOutline>(control));
    case ExtraControl::Shadow: return AddShadow(layout, option, MemberOf<TextShadow>(control));
    case ExtraControl::Picture: return AddPicture(layout, option, MemberOf<std::string>(control));
    case ExtraControl::Opacity: return AddOpacity(layout, option, MemberOf<int>(control));
  }
}

void MoreOptionsDialog::AddCheckBox(QBoxLayout* layout, const MoreControl& control, bool StoredSettings::*value) {
  auto* box = new QCheckBox(PageText(control.caption), this);
  box->setObjectName(control.name);
  box->setChecked(given_.*value);
  layout->addWidget(box);
  // The closure holds the widget and the member pointer, not the value, so it reports the tick at
  // the moment options() runs. The other builders follow the same pattern.
  takes_.push_back([box, value](StoredSettings& chosen) { chosen.*value = box->isChecked(); });
}

void MoreOptionsDialog::AddPlaces(QBoxLayout* layout, const ExtraOption& option, StampPosition StoredSettings::*value) {
  QGroupBox* group = AddGroup(layout, option);
  auto* grid = new QGridLayout(group);
  // The group is exclusive by default: once a place is ticked, the user can move the tick but not
  // remove it.
  places_ = new QButtonGroup(group);
  for (const PlaceChoice& choice : option.places) {
    auto* button = new QRadioButton(PageText(choice.caption), group);
    button->setObjectName(QLatin1String(choice.name));
    // A stored place that is not among the option's choices ticks no button.
    button->setChecked(choice.place == given_.*value);
    // The enum value serves as the button's id, so the closure below can cast it straight back. It
    // must not be negative, since checkedId() returns -1 for "none".
    places_->addButton(button, static_cast<int>(choice.place));
    grid->addWidget(button, choice.row, choice.column);
  }
  // Nothing ticked (the custom place) leaves the place as it was.
  takes_.push_back([places = places_, value](StoredSettings& chosen) {
    if (places->checkedId() >= 0) chosen.*value = static_cast<StampPosition>(places->checkedId());
  });
}

// Shows a number with its unit. The order of the steps matters: unit first, then the limit that
// goes with it, then the value.
void MoreOptionsDialog::AddPictureLength(QBoxLayout* layout, const ExtraOption& option,
                                         PictureLength StoredSettings::*value) {
  using Unit = PictureLength::Unit;
  QGroupBox* group = AddGroup(layout, option);
  auto* row = new QHBoxLayout(group);
  auto* number = Named(new QSpinBox(group), option, "Value");
  auto* unit = Named(new QComboBox(group), option, "Unit");
  unit->addItem(tr("pixels"), static_cast<int>(Unit::Pixels));
  unit->addItem(tr("% of the photo"), static_cast<int>(Unit::PercentOfShorterSide));
  // The upper limit depends on the unit. Going from pixels to percent cuts a larger number down:
  // 250 pixels becomes 100 %, and going back to pixels leaves it at 100.
  const auto unitChosen = [number, unit] {
    number->setMaximum(unit->currentData().toInt() == static_cast<int>(Unit::Pixels) ? kLargestPictureSide : 100);
  };
  connect(unit, &QComboBox::currentIndexChanged, number, unitChosen);
  const PictureLength shown = given_.*value;
  unit->setCurrentIndex(unit->findData(static_cast<int>(shown.unit)));
  // Selecting the unit that is already current emits no signal, so the limit is set directly.
  // Without it a spin box stops at 99, and a stored 400 pixels would be shown and stored as 99.
  unitChosen();
  number->setValue(shown.value);
  // Qt shows this text in place of the number at the box's minimum, which is 0 here.
  if (option.zero != nullptr) number->setSpecialValueText(PageText(option.zero));
  row->addWidget(number);
  row->addWidget(unit);
  row->addStretch();
  // Registers the whole group, so number and unit are switched off together when no place is
  // ticked.
  lengths_.push_back(group);
  takes_.push_back([number, unit, value](StoredSettings& chosen) {
    chosen.*value = {number->value(), static_cast<Unit>(unit->currentData().toInt())};
  });
}

// One int carries both choices: 0 stands for the font's own size, a positive number for a
// percentage of the photo.
void MoreOptionsDialog::AddSize(QBoxLayout* layout, const ExtraOption& option, int StoredSettings::*value) {
  QGroupBox* group = AddGroup(layout, option);
  auto* grid = new QGridLayout(group);
  auto* font = Named(new QRadioButton(tr("The font's size in points"), group), option, "Font");
  auto* photo = Named(new QRadioButton(group), option, "Photo");
  // This button has no text of its own, because its caption stands after the spin box; the
  // accessible name gives screen readers something to read.
  photo->setAccessibleName(tr("% of the photo"));
  auto* number = Named(new QSpinBox(group), option, "Value");
  number->setRange(1, 100);
  auto* unit = new QLabel(tr("% of the photo"), group);
  unit->setBuddy(number);
  grid->addWidget(font, 0, 0, 1, 3);
  grid->addWidget(photo, 1, 0);
  grid->addWidget(number, 1, 1);
  grid->addWidget(unit, 1, 2);
  grid->setColumnStretch(2, 1);
  const int shown = given_.*value;
  (shown > 0 ? photo : font)->setChecked(true);
  // With a stored 0 the box rests disabled at 3 and 0 is stored again; ticking the percentage
  // without touching the number then stores 3.
  number->setValue(shown > 0 ? shown : kSuggestedSizePercent);
  // The button was ticked before the connection below exists, so the starting state is set here.
  number->setEnabled(photo->isChecked());
  connect(photo, &QRadioButton::toggled, number, &QWidget::setEnabled);
  takes_.push_back(
      [photo, number, value](StoredSettings& chosen) { chosen.*value = photo->isChecked() ? number->value() : 0; });
}

// Builds what outline and shadow have in common. The closure goes back through `take` instead of
// into takes_, because only the caller knows which member of the record holds the effect; the
// caller must call it from its own closure.
QGroupBox* MoreOptionsDialog::AddEffect(QBoxLayout* layout, const ExtraOption& option, const TextEffect& shown,
                                        std::function<void(TextEffect&)>& take) {
  QGroupBox* group = AddGroup(layout, option);
  group->setCheckable(true);
  group->setChecked(shown.on);
  auto* grid = new QGridLayout(group);
  auto* colour = Named(new QPushButton(tr("Colour…"), group), option, "Colour");
  // A button has no place for a colour, so the value lives here, shared by the click handler, the
  // swatch and `take`. Shared ownership keeps it alive after this method returns.
  auto chosen = std::make_shared<ColorRef>(shown.colour);
  const auto showColour = [colour, chosen] {
    QPixmap swatch(16, 16);
    swatch.fill(QColor(RedOf(*chosen), GreenOf(*chosen), BlueOf(*chosen)));
    colour->setIcon(QIcon(swatch));
  };
  showColour();
  connect(colour, &QPushButton::clicked, this, [this, chosen, showColour] {
    // The chooser works on a copy, and the shared colour changes only when it returns true.
    ColorRef picked = *chosen;
    if (dialogs_ != nullptr && dialogs_->ChooseColour(this, picked, false)) {
      *chosen = picked;
      showColour();
    }
  });
  colour->setEnabled(dialogs_ != nullptr);
  auto* opacity = Named(new QSpinBox(group), option, "Opacity");
  opacity->setRange(0, 100);
  opacity->setSuffix(QStringLiteral(" %"));
  opacity->setValue(shown.opacity);
  auto* opacityLabel = new QLabel(tr("Opacity"), group);
  opacityLabel->setBuddy(opacity);
  grid->addWidget(colour, 0, 0);
  grid->addWidget(opacityLabel, 0, 1, Qt::AlignRight);
  grid->addWidget(opacity, 0, 2);
  // Colour and opacity are stored even when the effect is unticked, so switching it off does not
  // lose them. The lengths are left to the caller.
  take = [group, chosen, opacity](TextEffect& effect) {
    effect.on = group->isChecked();
    effect.colour = *chosen;
    effect.opacity = opacity->value();
  };
  return group;
}

namespace {

// A spin box of an effect's length in pixels, in the group's next row.
QSpinBox* AddLength(QGroupBox* group, const ExtraOption& option, const char* part, const QString& caption, int least) {
  // The cast relies on the grid AddEffect gave the group. Row 0 holds colour and opacity, so the
  // "auto" box lands in row 1 and the lengths follow from row 2 in the order they are added.
  auto* grid = static_cast<QGridLayout*>(group->layout());
  const int row = grid->rowCount();
  auto* length = Named(new QSpinBox(group), option, part);
  length->setRange(least, kLargestEffectLength);
  length->setSuffix(QStringLiteral(" px"));
  auto* label = new QLabel(caption, group);
  label->setBuddy(length);
  grid->addWidget(label, row, 1, Qt::AlignRight);
  grid->addWidget(length, row, 2);
  return length;
}

// "auto" above an effect's lengths, in the group's next row: ticked, the lengths follow the
// character height.
QCheckBox* AddAutomatic(QGroupBox* group, const ExtraOption& option, const QString& caption) {
  auto* grid = static_cast<QGridLayout*>(group->layout());
  auto* box = Named(new QCheckBox(caption, group), option, "Auto");
  grid->addWidget(box, grid->rowCount(), 0, 1, 3);
  return box;
}

// While `box` is ticked the `lengths` rest showing what the character height gives them at the
// font's own height (`automatic`, one a box); unticked, they take over from the values they show,
// so the arrows step from there.
void FollowAutomatic(QCheckBox* box, const std::vector<QSpinBox*>& lengths, const std::vector<int>& automatic,
                     bool ticked) {
  // Both vectors are captured by copy, since the callers pass temporaries and the handler runs
  // long after they are gone.
  const auto follow = [lengths, automatic](bool on) {
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      // Ticking overwrites the numbers typed before; unticking does not bring them back.
      if (on) lengths[i]->setValue(automatic[i]);
      lengths[i]->setEnabled(!on);
    }
  };
  QObject::connect(box, &QCheckBox::toggled, box, follow);
  box->setChecked(ticked);
  // A new check box is unticked, so setting it to false emits nothing and the lengths would miss
  // their starting state. For true this repeats what the signal has just done, to no effect.
  // Stored lengths must already be in the boxes, as the callers see to.
  follow(ticked);
}

}  // namespace

// An empty list of lengths means "auto"; otherwise its first entry is the width. A stored {4}
// shows 4 with "auto" unticked and comes back as {4}; ticking "auto" makes it {}.
void MoreOptionsDialog::AddOutline(QBoxLayout* layout, const ExtraOption& option, TextOutline StoredSettings::*value) {
  const TextOutline& shown = given_.*value;
  std::function<void(TextEffect&)> takeEffect;
  QGroupBox* group = AddEffect(layout, option, shown, takeEffect);
  QCheckBox* automatic = AddAutomatic(group, option, tr("auto: 1/16 of the character height"));
  QSpinBox* width = AddLength(group, option, "Width", tr("Width"), 1);
  if (!shown.lengths.empty()) width->setValue(shown.lengths[0]);
  FollowAutomatic(automatic, {width}, {automaticLengths_.outlineWidth}, shown.lengths.empty());
  takes_.push_back([takeEffect, automatic, width, value](StoredSettings& chosen) {
    TextOutline& outline = chosen.*value;
    takeEffect(outline);
    // The record starts as a copy of the given one, so the old width has to go before the new one
    // is added, and an empty list is left for "auto".
    outline.lengths.clear();
    if (!automatic->isChecked()) outline.lengths.push_back(width->value());
  });
}

// The lengths are right, down and an optional blur, in that order.
void MoreOptionsDialog::AddShadow(QBoxLayout* layout, const ExtraOption& option, TextShadow StoredSettings::*value) {
  const TextShadow& shown = given_.*value;
  std::function<void(TextEffect&)> takeEffect;
  QGroupBox* group = AddEffect(layout, option, shown, takeEffect);
  QCheckBox* automatic = AddAutomatic(group, option, tr("auto: 1/12 of the character height, no blur"));
  QSpinBox* right = AddLength(group, option, "Right", tr("Right"), -kLargestEffectLength);
  QSpinBox* down = AddLength(group, option, "Down", tr("Down"), -kLargestEffectLength);
  QSpinBox* blur = AddLength(group, option, "Blur", tr("Blur"), 0);
  const std::vector<int>& lengths = shown.lengths;
  // Fewer than two entries do not make an offset, so the shadow is shown as "auto".
  const bool given = lengths.size() >= 2;
  if (given) {
    right->setValue(lengths[0]);
    down->setValue(lengths[1]);
    // Without a third entry the blur box stays at 0.
    if (lengths.size() >= 3) blur->setValue(lengths[2]);
  }
  FollowAutomatic(automatic, {right, down, blur}, {automaticLengths_.shadowRight, automaticLengths_.shadowDown, 0},
                  !given);
  takes_.push_back([takeEffect, automatic, right, down, blur, value](StoredSettings& chosen) {
    TextShadow& shadow = chosen.*value;
    takeEffect(shadow);
    shadow.lengths.clear();
    // The list was emptied just before, and empty is how "auto" is stored.
    if (automatic->isChecked()) return;
    shadow.lengths = {right->value(), down->value()};
    // A blur of 0 is left out, so {3, 3, 0} comes back as {3, 3}; both show the same values.
    if (blur->value() > 0) shadow.lengths.push_back(blur->value());
  });
}

void MoreOptionsDialog::AddPicture(QBoxLayout* layout, const ExtraOption& option, std::string StoredSettings::*value) {
  QGroupBox* group = AddGroup(layout, option);
  auto* row = new QHBoxLayout(group);
  auto* name = Named(new QLabel(group), option, "File");
  auto* choose = Named(new QPushButton(tr("Logo…"), group), option, "Choose");
  auto* none = Named(new QPushButton(tr("None"), group), option, "None");
  row->addWidget(name, 1);
  row->addWidget(choose);
  row->addWidget(none);
  // Holds the path in the encoding of file names, as the record does, and is shared by the two
  // buttons, the label and the closure that stores it.
  const auto chosen = std::make_shared<std::string>(given_.*value);
  const auto show = [name, none, chosen] {
    // Decoded only for display; the stored bytes are not replaced by a converted form.
    const QString path = QFile::decodeName(QByteArray::fromStdString(*chosen));
    name->setText(path.isEmpty() ? tr("None") : QFileInfo(path).fileName());
    name->setToolTip(path);
    none->setEnabled(!path.isEmpty());
  };
  show();
  // The click handler uses dialogs_ without checking it, so the button must stay disabled when
  // there is none.
  choose->setEnabled(dialogs_ != nullptr);
  connect(choose, &QPushButton::clicked, this, [this, chosen, show] {
    // The bracket pairs in the filter match either case, so "LOGO.PNG" is offered as well as
    // "logo.png".
    const QStringList files = dialogs_->ChooseFiles(
        this, tr("Choose a Logo"),
        QStringLiteral("%1 (*.[pP][nN][gG] *.[jJ][pP][gG] *.[jJ][pP][eE][gG])").arg(tr("PNG or JPEG pictures")));
    if (files.isEmpty()) return;
    const std::string path = QFile::encodeName(files.first()).toStdString();
    try {
      // Called only for the exception it may throw; the loaded picture is dropped. The path is
      // taken over after this succeeds, so a logo that fails to load leaves the previous choice in
      // place.
      LoadLogo(path);  // said now, not at the first photo of a run
    } catch (const LogoError& error) {
      dialogs_->ShowMessage(this, QString::fromStdString(error.what()), windowTitle(), MessageIcon::Error);
      return;
    }
    *chosen = path;
    show();
  });
  connect(none, &QPushButton::clicked, this, [chosen, show] {
    // An empty path stands for no logo: the label then reads "None" and this button goes off.
    chosen->clear();
    show();
  });
  takes_.push_back([chosen, value](StoredSettings& options) { options.*value = *chosen; });
}

void MoreOptionsDialog::AddOpacity(QBoxLayout* layout, const ExtraOption& option, int StoredSettings::*value) {
  QGroupBox* group = AddGroup(layout, option);
  auto* row = new QHBoxLayout(group);
  auto* number = Named(new QSpinBox(group), option, "Value");
  // The range is set before the value, since a spin box's default limit of 99 would turn a stored
  // 100 into 99.
  number->setRange(0, 100);
  number->setSuffix(QStringLiteral(" %"));
  number->setValue(given_.*value);
  row->addWidget(number);
  row->addStretch();
  takes_.push_back([number, value](StoredSettings& options) { options.*value = number->value(); });
}

// Can be called at any time and repeatedly, because the closures only read the controls and write
// to the copy.
StoredSettings MoreOptionsDialog::options() const {
  StoredSettings options = given_;
  for (const auto& take : takes_) take(options);
  return options;
}

}  // namespace marquelle::ui
