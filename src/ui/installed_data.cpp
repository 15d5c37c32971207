/*
 * Builds paths from the executable's folder, not the working directory, so the application object
 * must exist first.
 */
#include "ui/installed_data.h"

#include <QCoreApplication>

namespace marquelle::ui {

QString InstalledDataFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/marquelle"); }

QStringList TranslationFolders() {
  return {InstalledDataFolder() + QStringLiteral("/translations"), QStringLiteral(MARQUELLE_BUILD_TRANSLATIONS)};
}

}  // namespace marquelle::ui
