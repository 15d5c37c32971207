#include "ui/stamp_controls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "ui/arrow_control.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

namespace marquelle::ui {

namespace {

// How one control is read, and set as the user's change of it would be. A read gives nothing
// when the control holds none of the row's values (a radio group with no button ticked), and
// the record keeps its default.
struct ControlAccess {
  std::function<std::optional<SettingValue>(const TfrmMain&)> read;
  std::function<void(TfrmMain&, const SettingValue&)> write;
};

std::int32_t Number(const SettingValue& value) { return std::get<std::int32_t>(value); }

ControlAccess LineEdit(QLineEdit* TfrmMain::*edit) {
  return {
      [edit](const TfrmMain& window) -> std::optional<SettingValue> { return (window.*edit)->text().toStdString(); },
      [edit](TfrmMain& window, const SettingValue& value) {
        (window.*edit)->setText(QString::fromStdString(std::get<std::string>(value)));
      }};
}

ControlAccess Slider(QSlider* TfrmMain::*slider) {
  return {[slider](const TfrmMain& window) -> std::optional<SettingValue> { return (window.*slider)->value(); },
          [slider](TfrmMain& window, const SettingValue& value) { (window.*slider)->setValue(Number(value)); }};
}

ControlAccess Arrows(ArrowControl* TfrmMain::*arrows) {
  return {[arrows](const TfrmMain& window) -> std::optional<SettingValue> { return (window.*arrows)->position(); },
          [arrows](TfrmMain& window, const SettingValue& value) { (window.*arrows)->setPosition(Number(value)); }};
}

ControlAccess CheckBox(QCheckBox* TfrmMain::*box) {
  return {[box](const TfrmMain& window) -> std::optional<SettingValue> { return (window.*box)->isChecked() ? 1 : 0; },
          [box](TfrmMain& window, const SettingValue& value) { (window.*box)->setChecked(Number(value) != 0); }};
}

// The value is the index of the ticked button.
ControlAccess Radios(std::vector<QRadioButton * TfrmMain::*> buttons) {
  return {[buttons](const TfrmMain& window) -> std::optional<SettingValue> {
            for (std::size_t i = 0; i < buttons.size(); ++i) {
              if ((window.*buttons[i])->isChecked()) return static_cast<std::int32_t>(i);
            }
            return std::nullopt;
          },
          [buttons](TfrmMain& window, const SettingValue& value) {
            (window.*buttons.at(static_cast<std::size_t>(Number(value))))->setChecked(true);
          }};
}

// The stamp's place: the index of the ticked one of the page's buttons, and while none is
// ticked, the place of the "More…" dialog; set through `choose`, which ticks the buttons.
ControlAccess Places(std::vector<QRadioButton * TfrmMain::*> buttons, StoredSettings TfrmMain::*more,
                     void (TfrmMain::*choose)(StampPosition)) {
  return {[ticked = Radios(std::move(buttons)).read, more](const TfrmMain& window) -> std::optional<SettingValue> {
            if (std::optional<SettingValue> index = ticked(window)) return index;
            return ToSettingValue((window.*more).Pos);
          },
          [choose](TfrmMain& window, const SettingValue& value) {
            (window.*choose)(FromSettingValue<StampPosition>(value));
          }};
}

// A value of a "More…" dialog, in the window's record of their choices; set as the dialog's OK
// sets it: the preview follows once the dialog is gone.
ControlAccess MoreOption(StoredSettings TfrmMain::*more, const SettingRow& row) {
  return {[more, &row](const TfrmMain& window) -> std::optional<SettingValue> { return ValueOf(window.*more, row); },
          [more, &row](TfrmMain& window, const SettingValue& value) {
            PutValue(window.*more, row, value);
            window.FontDlgClose();
          }};
}

// A value the window keeps without a control of its own (what a dialog chose); setting it
// causes no reaction.
template <typename T>
ControlAccess Field(T TfrmMain::*field) {
  return {[field](const TfrmMain& window) -> std::optional<SettingValue> { return ToSettingValue(window.*field); },
          [field](TfrmMain& window, const SettingValue& value) { window.*field = FromSettingValue<T>(value); }};
}

// "Save settings", in the Options window once it exists.
ControlAccess SaveBox(TfrmOp* TfrmMain::*options) {
  return {[options](const TfrmMain& window) -> std::optional<SettingValue> {
            const TfrmOp* shown = window.*options;
            return shown != nullptr && shown->saveBox()->isChecked() ? 1 : 0;
          },
          [options](TfrmMain& window, const SettingValue& value) {
            if (TfrmOp* shown = window.*options) shown->saveBox()->setChecked(Number(value) != 0);
          }};
}

}  // namespace

struct StampControls::Binding {
  const SettingRow* row;
  ControlAccess access;
};

const std::vector<StampControls::Binding>& StampControls::Bindings() {
  struct Named {
    const char* name;
    ControlAccess access;
  };
  static const std::vector<Binding> bindings = [] {
    // "Pos" and "Place" are two stored forms of the one place (the store tells them apart).
    const ControlAccess place =
        Places({&TfrmMain::RdoLeft, &TfrmMain::RdoCen, &TfrmMain::RdoRight, &TfrmMain::RdoCusPos},
               &TfrmMain::moreOptions_, &TfrmMain::ChoosePlace);
    // clang-format off
    const Named named[] = {
      {"Save",              SaveBox(&TfrmMain::options_)},
      {"Text",              LineEdit(&TfrmMain::EdtStamp)},
      {"Font",              Field(&TfrmMain::fontDlgFont_)},
      {"OpacText",          Slider(&TfrmMain::TrkOpacText)},
      {"Pos",               place},
      {"PosUD",             Arrows(&TfrmMain::UpDown)},
      {"PosLR",             Arrows(&TfrmMain::LeftRight)},
      {"Place",             place},
      {"Back",              Radios({&TfrmMain::RdoBackNone, &TfrmMain::RdoBackCol})},
      {"BackCol",           Field(&TfrmMain::backCol_)},
      {"OpacBack",          Slider(&TfrmMain::TrkBackCol)},
      {"Bor",               Radios({&TfrmMain::RdoBorNone, &TfrmMain::RdoBorCol})},
      {"BorCol",            Field(&TfrmMain::borCol_)},
      {"OpacBor",           Slider(&TfrmMain::TrkTextCol)},
      {"Copy",              CheckBox(&TfrmMain::ChkCopy)},
      {"Append",            LineEdit(&TfrmMain::EdtName)},
    };
    // clang-format on
    std::vector<Binding> resolved;
    const auto bind = [&resolved](const char* name, ControlAccess access) {
      const SettingRow* row = FindSettingRow(name);
      if (row == nullptr) throw std::logic_error(std::string("no stored value is named ") + name);
      resolved.push_back({row, std::move(access)});
    };
    for (const Named& binding : named) bind(binding.name, binding.access);
    // Each value a "More…" dialog shows is the dialog's choice, kept with the window. The place
    // is the page's too, and bound above.
    for (const SettingRow& row : SettingsSchema()) {
      const bool more = row.place == SettingPlace::TextMore || row.place == SettingPlace::PositionMore ||
                        row.place == SettingPlace::OptionsMore;
      if (more && row.kind != SettingKind::Place) resolved.push_back({&row, MoreOption(&TfrmMain::moreOptions_, row)});
    }
    return resolved;
  }();
  return bindings;
}

StoredSettings StampControls::Read(const TfrmMain& window) {
  StoredSettings settings;
  for (const Binding& binding : Bindings()) {
    std::optional<SettingValue> value = binding.access.read(window);
    if (value) PutValue(settings, *binding.row, *value);
  }
  return settings;
}

void StampControls::Write(TfrmMain& window, const SettingRow& row, const SettingValue& value) {
  for (const Binding& binding : Bindings()) {
    if (binding.row != &row) continue;
    // A percentage goes into its control clamped to the range, as a track bar takes it.
    if (row.kind == SettingKind::Percent) {
      return binding.access.write(window,
                                  std::clamp(std::get<std::int32_t>(value), row.range.minimum, row.range.maximum));
    }
    return binding.access.write(window, value);
  }
  throw std::logic_error(std::string("no control shows the stored value ") + row.name);
}

// The window reads and sets its controls through the bindings alone.

StoredSettings TfrmMain::SettingsToStore() const { return StampControls::Read(*this); }

// Every control as it stands; the custom percentages, which need converting, stay 0.
StampSettings TfrmMain::ReadControls() const { return StampControls::Read(*this); }

void TfrmMain::SetValue(const SettingRow& row, const SettingValue& value) { StampControls::Write(*this, row, value); }

}  // namespace marquelle::ui
