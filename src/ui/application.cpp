#include "ui/application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/secondary_windows.h"

namespace marquelle::ui {

MarquelleApplication::MarquelleApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // No display name: X11 would append it to every other window's caption ("About — Marquelle").
  setApplicationName(QStringLiteral("Marquelle"));
  setOrganizationName(QStringLiteral("Quorvale"));
  setDesktopFileName(QString::fromLatin1(kApplicationId));
  // Several sizes, so that a title bar or a task switcher scales none of them.
  QIcon icon;
  for (const int size : {16, 32, 48, 128, 256}) icon.addFile(QStringLiteral(":/icons/marquelle-%1.png").arg(size));
  setWindowIcon(icon);
}

bool MarquelleApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
    return false;
  }
}

QList<QTranslator*> InstallTranslations(QCoreApplication& application, const QStringList& languages,
                                        const QStringList& folders) {
  QList<QTranslator*> installed;
  // QTranslator tries the name, then without its last "_part": marquelle_de_AT, marquelle_de.
  const auto install = [&](const QString& name, const QString& folder) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(name, folder)) {
      delete translator;
      return false;
    }
    application.installTranslator(translator);
    installed.append(translator);
    return true;
  };
  for (QString language : languages) {
    if (language == u"en" || language.startsWith(u"en-")) break;
    language.replace(u'-', u'_');
    for (const QString& folder : folders) {
      if (install(QStringLiteral("marquelle_") + language, folder)) {
        install(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return installed;
      }
    }
  }
  return installed;
}

int RunMarquelle(MarquelleApplication& application, Dialogs& dialogs) {
  // Before the windows, which take their texts as they are made.
  InstallTranslations(application, QLocale::system().uiLanguages());
  SetErrorDialogs(&dialogs);
  TfrmMain main(dialogs, application.arguments());
  TfrmPrg progress(&main);
  TfrmAbout about(dialogs, &main);
  TfrmOp options(dialogs, UserShellMenuPlaces(), &main);
  main.SetProgressWindow(&progress);
  main.SetSecondaryWindows(&about, &options);
  main.show();
  const int result = application.exec();
  SetErrorDialogs(nullptr);
  return result;
}

}  // namespace marquelle::ui
