#pragma once

// The Files page's list: one column of photo paths, each with a check mark, filled from the open
// dialog, a folder tree or the command line. The batch run reads it entry by entry.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QTreeWidget;
class QWidget;

namespace marquelle::ui {

class Dialogs;

class FileList {
  Q_DECLARE_TR_FUNCTIONS(marquelle::ui::FileList)

 public:
  // Makes `list` the file list: one "Image" column, one entry selected at a time, nothing
  // edited or sorted. Its dialogs and messages belong to `owner`.
  FileList(QTreeWidget* list, Dialogs& dialogs, QWidget* owner);

  // Appends `path`, ticked.
  void Add(const QString& path);
  // Appends the photos chosen in the open dialog, in its order.
  void AddChosenFiles();
  // The folder chooser's folder; empty when cancelled.
  QString ChooseFolder();
  // Appends every ".jpg" photo below `folder`, depth first. `keepGoing` runs after every entry
  // of a directory; false ends the search there. Returns the folders that could not be
  // searched, as "path: reason".
  QStringList AddFolder(const QString& folder, const std::function<bool()>& keepGoing);
  // Names, in one warning, the folders a search could not search; none: no warning.
  void WarnUnsearched(const QStringList& folders);
  void RemoveSelected();
  // Empties the list once the user confirms.
  void ClearWhenConfirmed();
  // Ticks or unticks every entry, as one change: the list's itemChanged is not raised for each.
  void TickAll(bool ticked);

  int Count() const;
  // The selected entry's index; -1 when none is selected.
  int SelectedIndex() const;
  // The photo a stamp is best judged on: the selected entry, else the first ticked one (the
  // first a run stamps), else the first; -1 for an empty list.
  int PreviewIndex() const;
  std::string Caption(int index) const;
  bool Ticked(int index) const;
  void Untick(int index);

 private:
  QTreeWidget* list_;
  Dialogs& dialogs_;
  QWidget* owner_;
};

}  // namespace marquelle::ui
