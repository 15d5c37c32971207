/*
 * Works the wizard's photo list through its buttons and compares the rows, turned into text, with
 * what was chosen, found, removed or unticked. The fixture opens the page with the list, and the
 * fields of dialogs supply the user's answers and record what was asked. The folder tests first
 * build a tree of tiny files in a temporary folder and then let the window search it.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include "jpeg/markers.h"
#include "support/test_files.h"
#include "ui/printers.h"
#include "ui/wizard_fixture.h"

namespace marquelle::ui {
namespace {

namespace fs = std::filesystem;
using marquelle::testing::TemporaryFolder;

class FileListTest : public WizardTest {
 protected:
  FileListTest() { Navigate("3"); }
  QTreeWidget* List() { return Find<QTreeWidget>("LstFile"); }
  // The entries as "path" or "path (unticked)", paths relative to the folder.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = List()->topLevelItem(i);
      std::string path = item->text(0).toStdString();
      // Only paths inside the temporary folder are shortened, with the slash after it dropped by
      // the + 1. Made-up paths such as /p/b.jpg stay whole.
      if (path.rfind(folder.path().string() + "/", 0) == 0) path = path.substr(folder.path().string().size() + 1);
      entries.push_back(path + (item->checkState(0) == Qt::Checked ? "" : " (unticked)"));
    }
    return entries;
  }
  // Two marker bytes are the whole content, which is enough because these tests look at file names
  // only. Missing parent folders are created first, so a name may contain subfolders.
  void Touch(const std::string& name) {
    fs::create_directories((folder.path() / name).parent_path());
    marquelle::testing::WriteFile(folder.path() / name, {kMarkerPrefix, kMarkerStartOfImage});
  }

  TemporaryFolder folder;
};

TEST_F(FileListTest, TheListIsOneColumnOfTickedPathsWithAnInertHeader) {
  EXPECT_EQ(List()->columnCount(), 1);
  EXPECT_EQ(List()->headerItem()->text(0), "Image");
  EXPECT_EQ(List()->columnWidth(0), 320);
  EXPECT_FALSE(List()->header()->sectionsClickable());
  EXPECT_EQ(List()->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(List()->isSortingEnabled());
}

TEST_F(FileListTest, AddFilesAddsTheChosenPhotosInOrder) {
  dialogs.chosenFiles = {QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a b.JPG"), QStringLiteral("/p/b.jpg")};
  Click("BtnAddFile");
  EXPECT_EQ(dialogs.fileDialogs, std::vector<QString>{"Choose a file to Stamp|Jpg Files *.jpg (*.[jJ][pP][gG])"});
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/b.jpg", "/p/a b.JPG", "/p/b.jpg"}));  // twice is twice
  dialogs.chosenFiles.clear();                                                             // cancelled
  Click("BtnAddFile");
  EXPECT_EQ(Entries().size(), 3u);
}

TEST_F(FileListTest, AddFolderFindsJpgPhotosDepthFirst) {
  // The ending .jpg counts in upper or lower case, while .jpeg and .jpg.bak do not. A name that
  // starts with a dot is left out, and so is everything inside such a folder.
  for (const char* name :
       {"A.JPG", "b.Jpg", "c.jpeg", "d.jpg.bak", ".x.jpg", ".hidden/e.jpg", "sub/f.jpg", "sub/deeper/g.jpg", "z.jpg"}) {
    Touch(name);
  }
  // The link leads back to the top folder, so following it would list the same photos again under
  // longer paths.
  fs::create_directory_symlink(folder.path(), folder.path() / "sub" / "loop");  // never followed
  dialogs.chosenFolder = QString::fromStdString(folder.path().string());
  Click("BtnAddFol");
  EXPECT_EQ(dialogs.fileDialogs, std::vector<QString>{"Select folder"});
  // A subfolder's photos stand where its own name sorts among its neighbours: deeper comes before
  // f.jpg, and all of sub before z.jpg.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"A.JPG", "b.Jpg", "sub/deeper/g.jpg", "sub/f.jpg", "z.jpg"}));
  EXPECT_FALSE(window.Searching());
  EXPECT_TRUE(Find("BtnNext")->isEnabled());

  dialogs.chosenFolder.clear();  // cancelled
  Click("BtnAddFol");
  EXPECT_EQ(Entries().size(), 5u);
}

TEST_F(FileListTest, AddFolderNamesTheFoldersItCouldNotSearchOnce) {
  Touch("a.jpg");
  fs::create_directory(folder.path() / "sub");
  // One unsearchable branch lies directly in the folder and one a level down. The search has to go
  // on past both and still list a.jpg.
  const marquelle::testing::TooDeepFolder deep(folder.path());
  const marquelle::testing::TooDeepFolder deepInSub(folder.path() / "sub");
  dialogs.chosenFolder = QString::fromStdString(folder.path().string());
  Click("BtnAddFol");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.jpg"});
  // Both failures share one message, so the user is not stopped once for each folder.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("These folders could not be searched, so their photos are not in the list:\n\n") +
                QString::fromStdString(deep.deepest().string() + ": File name too long\n" +
                                       deepInSub.deepest().string() + ": File name too long"));
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(Find("BtnAddFol")->isEnabled());
}

TEST_F(FileListTest, ASearchLocksTheListButtonsAndEscapeEndsIt) {
  for (int i = 0; i < 50; ++i) Touch("many/" + std::to_string(i) + ".jpg");
  bool locked = false;
  // The timer can fire only while events are processed. ScanFolder is called directly, so locked
  // becomes true only if the search handles events while it runs.
  QTimer::singleShot(0, &window, [&] {
    locked = window.Searching() && !Find("BtnAddFol")->isEnabled() && !Find("BtnNext")->isEnabled() &&
             Find("LstFile")->isEnabled();
    window.close();  // ends the search; the window closes once it has
  });
  window.ScanFolder(QString::fromStdString(folder.path().string()));
  EXPECT_TRUE(locked);
  // Fewer rows than files shows that the search stopped early instead of running to its end first.
  EXPECT_LT(Entries().size(), 50u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 1000));
  EXPECT_TRUE(Find("BtnAddFol")->isEnabled());
}

TEST_F(FileListTest, RemoveClearAndTicks) {
  Click("BtnChkAll");  // an empty list: nothing happens
  Click("BtnUnChkAll");
  for (const char* path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}) window.AddFileToList(QString::fromLatin1(path));

  Click("BtnRem");  // nothing selected
  EXPECT_EQ(Entries().size(), 3u);
  List()->setCurrentItem(List()->topLevelItem(1));
  Click("BtnRem");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/1.jpg", "/p/3.jpg"}));
  // A selection that moved on to the neighbouring row would let the second click below remove that
  // photo too.
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  Click("BtnRem");  // a second click removes nothing more
  EXPECT_EQ(Entries().size(), 2u);

  Click("BtnUnChkAll");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/1.jpg (unticked)", "/p/3.jpg (unticked)"}));
  Click("BtnChkAll");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/1.jpg", "/p/3.jpg"}));

  dialogs.answerYes = false;
  Click("BtnClear");
  // This is the only message so far, so the clicks on an empty list and without a selection asked
  // nothing.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Are you sure you want to clear the list?");
  EXPECT_EQ(dialogs.messages[0].caption, "Confirm");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(Entries().size(), 2u);
  dialogs.answerYes = true;
  Click("BtnClear");
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace marquelle::ui
