/*
 * Starts the wizard's main window with given arguments and checks which of them become ticked rows
 * of its file list. One helper makes and shows the window, then returns each row's text and tick
 * for the tests to compare. The photos are files in a temporary folder, since an argument that
 * names a folder or nothing on disk must leave no row.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include "jpeg/markers.h"
#include "support/test_files.h"
#include "ui/main_window.h"
#include "ui/scripted_dialogs.h"

namespace marquelle::ui {
namespace {

using marquelle::testing::TemporaryFolder;

// The file list after the window was made with `arguments` on its command line and shown.
std::vector<std::pair<QString, bool>> ListAfterStart(const QStringList& arguments) {
  // Declared before the window that is given it, so it is destroyed after the window.
  testing::ScriptedDialogs dialogs;
  // The program's name goes first, as in argv, so callers pass only what follows it.
  TfrmMain window(dialogs, QStringList{QStringLiteral("marquelle")} + arguments);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* list = window.findChild<QTreeWidget*>(QStringLiteral("LstFile"));
  std::vector<std::pair<QString, bool>> entries;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    entries.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->checkState(0) == Qt::Checked);
  }
  // Holds for skipped arguments too: a folder or a missing file is left out without a message.
  EXPECT_TRUE(dialogs.messages.empty());
  return entries;
}

TEST(StartUpTest, APhotoNamedOnTheCommandLineIsListedTicked) {
  TemporaryFolder folder;
  const std::string photo = folder / "summer holiday.jpg";
  // The start marker alone is enough here; listing needs no complete JPEG.
  marquelle::testing::WriteFile(photo, {kMarkerPrefix, kMarkerStartOfImage});
  // Named like a photo, so the extension alone can't earn a row.
  std::filesystem::create_directory(folder / "album.jpg");

  using Entries = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(ListAfterStart({QString::fromStdString(photo)}), (Entries{{QString::fromStdString(photo), true}}));
  EXPECT_EQ(ListAfterStart({QString::fromStdString(folder / "album.jpg")}), Entries{});  // a folder
  EXPECT_EQ(ListAfterStart({QString::fromStdString(folder / "missing.jpg")}), Entries{});
  EXPECT_EQ(ListAfterStart({QStringLiteral("/R")}), Entries{});  // not a switch, and no file
}

// A file manager starts one wizard with every photo selected (the entries' %F).
TEST(StartUpTest, EveryPhotoNamedOnTheCommandLineIsListedInItsOrder) {
  TemporaryFolder folder;
  // The names sort opposite to the variables: a list sorted by name would put "a b.jpg" first and
  // fail the first check below.
  const QString a = QString::fromStdString(folder / "b.jpg"), b = QString::fromStdString(folder / "a b.jpg");
  marquelle::testing::WriteFile(a.toStdString(), {kMarkerPrefix, kMarkerStartOfImage});
  marquelle::testing::WriteFile(b.toStdString(), {kMarkerPrefix, kMarkerStartOfImage});
  std::filesystem::create_directory(folder / "album.jpg");
  const QString album = QString::fromStdString(folder / "album.jpg");
  const QString missing = QString::fromStdString(folder / "missing.jpg");

  using Entries = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(ListAfterStart({a, album, b, missing}), (Entries{{a, true}, {b, true}}));
  EXPECT_EQ(ListAfterStart({QStringLiteral("/R"), b, a}), (Entries{{b, true}, {a, true}}));
}

}  // namespace
}  // namespace marquelle::ui
