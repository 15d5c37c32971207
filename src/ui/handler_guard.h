#pragma once

// The one place where a failure that leaves an event handler is shown to the user: every window
// runs its handlers through Guarded.

#include <exception>
#include <utility>

namespace marquelle::ui {

class Dialogs;

// The dialogs that show the failures of event handlers (the system's, or a test's script).
void SetErrorDialogs(Dialogs* dialogs);

// Shows a failure in an error box owned by the active window; the program goes on.
void ShowException(const std::exception& error);

// Runs one event handler. A failure leaving it is shown and ends only that handler, as the
// user's next action deserves a program that still works.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace marquelle::ui
