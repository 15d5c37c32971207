#pragma once

// The wizard's binding to the stored settings: for every row of the settings schema, the control
// that shows it, read (controls -> settings) and set (settings -> controls) side by side in one
// table. Setting a control is the user's change of it, so the control's own reaction follows.

#include <vector>

#include "settings/settings_schema.h"

namespace marquelle::ui {

class TfrmMain;

class StampControls {
 public:
  // Every bound control as it stands; the custom percentages, which need converting, stay 0.
  static StoredSettings Read(const TfrmMain& window);

  // Puts `value` into the control of `row`. Raises std::logic_error for a row no control shows.
  static void Write(TfrmMain& window, const SettingRow& row, const SettingValue& value);

 private:
  struct Binding;
  static const std::vector<Binding>& Bindings();
};

}  // namespace marquelle::ui
