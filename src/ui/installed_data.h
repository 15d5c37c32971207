#pragma once

// Where the program finds the data installed with it.

#include <QString>
#include <QStringList>

namespace marquelle::ui {

// The folder of the data installed with the program (help, translations): share/marquelle beside
// the folder of the executable, wherever the program was installed.
QString InstalledDataFolder();

// Where the wizard's translations are looked for, in order: the installed data folder, then the
// build folder (the program running from its build tree).
QStringList TranslationFolders();

}  // namespace marquelle::ui
