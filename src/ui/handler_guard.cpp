/*
 * Holds one program-wide pointer to the dialogs, not owned here, so they must outlive every
 * guarded handler.
 */
#include "ui/handler_guard.h"

#include <QApplication>
#include <QString>

#include "ui/dialogs.h"

namespace marquelle::ui {

namespace {

Dialogs* errorDialogs = nullptr;

}  // namespace

void SetErrorDialogs(Dialogs* dialogs) { errorDialogs = dialogs; }

void ShowException(const std::exception& error) {
  // Until SetErrorDialogs has run, a failure ends its handler unseen.
  if (errorDialogs == nullptr) return;
  errorDialogs->ShowMessage(QApplication::activeWindow(), QString::fromUtf8(error.what()), QStringLiteral("Marquelle"),
                            MessageIcon::Error);
}

}  // namespace marquelle::ui
