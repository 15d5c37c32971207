#pragma once

// The application frame: Qt's event dispatch with the last line of defence against a failure,
// the translations, and the start-up that creates the windows in their fixed order.

#include <QApplication>
#include <QList>
#include <QStringList>

#include "ui/handler_guard.h"
#include "ui/installed_data.h"

class QTranslator;

namespace marquelle::ui {

class Dialogs;

// The program's identity on the desktop: the maker's web address reversed (its host without
// "www"), then the name. The desktop entry and the AppStream metainfo are files named after it,
// and the window system matches the wizard's windows to that entry by it; once published it
// stays, whatever becomes of the web address.
inline constexpr char kApplicationId[] = "example.quorvale.Marquelle";

// Qt's event dispatch, with the last line of defence: a failure that escaped a handler we did
// not guard is shown the same way instead of ending the program.
class MarquelleApplication : public QApplication {
 public:
  MarquelleApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs into `application` the wizard's translation for the first of the user's `languages`
// (in order of preference, as QLocale::uiLanguages gives them: "de-AT", "de", …) that has one in
// one of `folders` (marquelle_<lang>.qm; a de-AT user gets marquelle_de.qm when there is no
// marquelle_de_AT.qm), and with it Qt's own for that language, for its standard buttons, when it
// is installed. English, the texts as written, ends the search: a user who prefers it to a
// translated language reads them, and one without a translation reads no half-translated
// window either. Returns the translators installed; the application owns them.
QList<QTranslator*> InstallTranslations(QCoreApplication& application, const QStringList& languages,
                                        const QStringList& folders = TranslationFolders());

// Installs the translations for the user's locale, creates the wizard, the progress, About and
// Options windows, in that order, and runs the event loop until the wizard closes (or a switch on
// the command line asked to quit). Returns the exit code.
int RunMarquelle(MarquelleApplication& application, Dialogs& dialogs);

}  // namespace marquelle::ui
