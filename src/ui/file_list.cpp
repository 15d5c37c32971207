/*
 * Keeps photo paths as top-level rows of a tree widget it is handed, the row's text being the path
 * and its check box the tick. No copy is held beside the widget, so an index is a row's present
 * place and shifts when an earlier row is removed. Rows come in through Add, whether chosen in a
 * dialog or found by a folder search.
 */
#include "ui/file_list.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "stamp/photo_search.h"
#include "ui/dialogs.h"

namespace marquelle::ui {

FileList::FileList(QTreeWidget* list, Dialogs& dialogs, QWidget* owner)
    : list_(list), dialogs_(dialogs), owner_(owner) {
  list_->setFrameShape(QFrame::NoFrame);
  list_->setColumnCount(1);
  list_->setHeaderLabels({tr("Image")});
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 320);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSortingEnabled(false);
}

void FileList::Add(const QString& path) {
  auto* item = new QTreeWidgetItem(list_, {path});
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Checked);
}

void FileList::AddChosenFiles() {
  // Every spelling of the extension's case, under the filter's plain text.
  const QStringList files = dialogs_.ChooseFiles(owner_, tr("Choose a file to Stamp"),
                                                 QStringLiteral("%1 (*.[jJ][pP][gG])").arg(tr("Jpg Files *.jpg")));
  for (const QString& file : files) Add(file);
}

QString FileList::ChooseFolder() { return dialogs_.ChooseFolder(owner_, tr("Select folder")); }

QStringList FileList::AddFolder(const QString& folder, const std::function<bool()>& keepGoing) {
  QStringList unreadable;
  // Each photo is listed as it is reported, so a search that keepGoing ends early leaves those
  // already added in the list.
  SearchPhotos(
      folder.toStdString(), kWizardPhotoExtensions,
      [this](const std::string& photo) { Add(QString::fromStdString(photo)); }, keepGoing,
      [&](const UnreadableFolder& skipped) {
        unreadable << QString::fromStdString(skipped.path + ": " + skipped.reason);
      });
  return unreadable;
}

void FileList::WarnUnsearched(const QStringList& folders) {
  // Once, after the search: the list lacks whatever photos these folders hold.
  if (folders.isEmpty()) return;
  dialogs_.ShowMessage(
      owner_,
      tr("These folders could not be searched, so their photos are not in the list:\n\n%1").arg(folders.join(u'\n')),
      tr("Warning"), MessageIcon::Warning);
}

void FileList::RemoveSelected() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting the item also takes it out of the tree, so the rows after it move up by one.
  delete selected.front();
  // The list would select the next entry, and a second click would remove a photo unasked.
  list_->selectionModel()->clear();
}

void FileList::ClearWhenConfirmed() {
  if (dialogs_.AskYesNo(owner_, tr("Are you sure you want to clear the list?"), tr("Confirm"), MessageIcon::Error)) {
    list_->clear();
  }
}

// The blocker silences the widget but not its model, so the check boxes still repaint. No
// itemChanged follows at the end either, so the caller has to refresh whatever depends on the
// ticks.
void FileList::TickAll(bool ticked) {
  // One change for the whole list: those who follow the ticks (the preview) look once, after.
  const QSignalBlocker quiet(list_);
  const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, state);
}

int FileList::Count() const { return list_->topLevelItemCount(); }

int FileList::SelectedIndex() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

// With nothing selected and rows 0 and 1 unticked, a ticked row 2 gives 2; if no row is ticked,
// the result is 0.
int FileList::PreviewIndex() const {
  if (const int selected = SelectedIndex(); selected >= 0) return selected;
  for (int i = 0; i < Count(); ++i) {
    if (Ticked(i)) return i;
  }
  return Count() > 0 ? 0 : -1;
}

// The index must lie in 0 to Count() - 1 here and in Ticked and Untick, since topLevelItem returns
// null outside that range and its result is dereferenced at once.
std::string FileList::Caption(int index) const { return list_->topLevelItem(index)->text(0).toStdString(); }

bool FileList::Ticked(int index) const { return list_->topLevelItem(index)->checkState(0) == Qt::Checked; }

void FileList::Untick(int index) { list_->topLevelItem(index)->setCheckState(0, Qt::Unchecked); }

}  // namespace marquelle::ui
