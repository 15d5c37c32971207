// The files that introduce the program to the desktop, the desktop entry and the AppStream
// metainfo: as `make install` lays them out, checked by the desktop's own validators, and
// against the program they describe.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>
#include <QXmlStreamReader>
#include <filesystem>
#include <string>

#include "support/test_files.h"
#include "ui/application.h"
#include "ui/printers.h"
#include "ui/secondary_windows.h"
#include "version.h"

namespace marquelle::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = MARQUELLE_SOURCE;
const fs::path kDesktopFileValidate = "/usr/bin/desktop-file-validate";
const fs::path kAppstreamcli = "/usr/bin/appstreamcli";

fs::path MetainfoFile() { return kSource / "resources" / (std::string(kApplicationId) + ".metainfo.xml"); }

// What the metainfo says that the program has to agree with.
struct Metainfo {
  QString id;
  QString launchable;
  QString homepage;
  QStringList screenshots;
  QString newestRelease;  // the first <release>: the list runs newest first
};

Metainfo ReadMetainfo(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  Metainfo metainfo;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name();
    const QString type = xml.attributes().value(QStringLiteral("type")).toString();
    if (name == u"release" && metainfo.newestRelease.isEmpty()) {
      metainfo.newestRelease = xml.attributes().value(QStringLiteral("version")).toString();
    } else if (name == u"id") {
      metainfo.id = xml.readElementText();
    } else if (name == u"launchable" && type == u"desktop-id") {
      metainfo.launchable = xml.readElementText();
    } else if (name == u"url" && type == u"homepage") {
      metainfo.homepage = xml.readElementText();
    } else if (name == u"image") {
      metainfo.screenshots << xml.readElementText();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return metainfo;
}

void ExpectValid(const testing::ProgramOutcome& outcome) {
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardOutput << outcome.standardError;
}

TEST(DesktopFiles, TheInstalledEntryAndMetainfoPassTheirValidators) {
  for (const fs::path& tool : {kDesktopFileValidate, kAppstreamcli}) {
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing (packages desktop-file-utils, appstream)";
  }
  testing::TemporaryFolder prefix;
  ExpectValid(testing::RunProgram({MARQUELLE_CMAKE, "--install", MARQUELLE_BUILD, "--prefix", prefix.path().string()}));
  const fs::path entry = prefix.path() / "share/applications" / (std::string(kApplicationId) + ".desktop");
  const testing::ProgramOutcome entryOutcome = testing::RunProgram({kDesktopFileValidate.string(), entry.string()});
  ExpectValid(entryOutcome);
  EXPECT_EQ(entryOutcome.standardOutput + entryOutcome.standardError, "");  // no warning either
  ExpectValid(testing::RunProgram({kAppstreamcli.string(), "validate", "--no-net", MetainfoFile().string()}));
  // The tree: the metainfo installed where the desktop finds it, and the entry its launchable names.
  ExpectValid(testing::RunProgram({kAppstreamcli.string(), "validate-tree", "--no-net", prefix.path().string()}));
  // The entry's icon in the theme's folders, each picture of its folder's size (a menu shows the
  // size it asks for, or a blurred scaled one).
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const fs::path icon = prefix.path() / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                          "apps/marquelle.png";
    EXPECT_EQ(QImage(QString::fromStdString(icon.string())).size(), QSize(size, size)) << icon;
  }
}

TEST(DesktopFiles, TheMetainfoDescribesThisProgram) {
  const Metainfo metainfo = ReadMetainfo(MetainfoFile());
  EXPECT_EQ(metainfo.id, QString::fromLatin1(kApplicationId));
  // The window system finds the entry, and with it the icon and the name, by this name.
  EXPECT_EQ(metainfo.launchable, QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
  EXPECT_EQ(metainfo.homepage, QString::fromLatin1(kMakerWebSite));
  EXPECT_EQ(metainfo.newestRelease, QString::fromLatin1(kVersion)) << "a new version wants its <release>";
  ASSERT_FALSE(metainfo.screenshots.isEmpty());
  for (const QString& address : metainfo.screenshots) {
    SCOPED_TRACE(address.toStdString());
    EXPECT_TRUE(address.startsWith(QString::fromLatin1(kMakerWebSite)));
    // The site serves the picture shipped in the source tree.
    const fs::path shipped = kSource / "resources/screenshots" / QUrl(address).fileName().toStdString();
    EXPECT_FALSE(QImage(QString::fromStdString(shipped.string())).isNull()) << shipped;
  }
}

// A file manager gives the entry's program the photos selected: all of them in one wizard (%F),
// not one wizard for each (%f).
TEST(DesktopFiles, TheEntryOpensOneWizardForEverySelectedPhoto) {
  QFile file(QString::fromStdString((kSource / "resources" / (std::string(kApplicationId) + ".desktop")).string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList exec;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QStringLiteral("Exec="))) exec << line;
  }
  EXPECT_EQ(exec, QStringList{QStringLiteral("Exec=marquelle %F")});
}

// `marquelle /r` and `/u` as a user runs them, in a desktop of the test's own that the
// environment describes as the desktop's own library reads it: the system's folders, and the
// default of the desktop in use. What opens a photo is the same before, between and after.
TEST(DesktopFiles, TheVerbLeavesWhatOpensAPhotoAsItWas) {
  const fs::path gio = "/usr/bin/gio";
  ASSERT_TRUE(fs::exists(gio)) << gio << " is missing (package libglib2.0-bin)";
  testing::TemporaryFolder root;
  const auto write = [&](const std::string& relative, const std::string& text) {
    fs::create_directories((root.path() / relative).parent_path());
    testing::WriteFile(root.path() / relative, testing::Bytes(text.begin(), text.end()));
  };
  write("bin/viewer", "#!/bin/sh\n");
  fs::permissions(root.path() / "bin/viewer", fs::perms::owner_all);
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + root / "bin/viewer" + " %f\nMimeType=image/jpeg;\n";
  write("usr/applications/viewer.desktop", entry);
  write("usr/applications/other.desktop", entry);
  write("usr/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=viewer.desktop;other.desktop;\n");
  // The default of the desktop in use, in the second config folder, names the second viewer
  // after one that is gone; not finding it, /r would keep the first.
  write("etc/xdg/test-mimeapps.list", "[Default Applications]\nimage/jpeg=gone.desktop;other.desktop;\n");
  testing::ProgramSetting setting;
  setting.environment = {"LC_ALL=C",
                         "XDG_CONFIG_HOME=" + root / "config",
                         "XDG_CONFIG_DIRS=" + root / "etc/none" + ":" + root / "etc/xdg",
                         "XDG_DATA_HOME=" + root / "data",
                         "XDG_DATA_DIRS=" + root / "none" + ":" + root / "usr",
                         "XDG_CURRENT_DESKTOP=Other:Test"};
  const auto opener = [&] {
    const testing::ProgramOutcome outcome = testing::RunProgram({gio.string(), "mime", "image/jpeg"}, setting);
    const std::string prefix = "Default application for ";
    if (outcome.standardOutput.rfind(prefix, 0) != 0) return std::string();
    const std::string line = outcome.standardOutput.substr(0, outcome.standardOutput.find('\n'));
    return line.substr(line.rfind(": ") + 2);
  };

  ASSERT_EQ(opener(), "other.desktop");
  EXPECT_EQ(testing::RunProgram({MARQUELLE_GUI, "/r"}, setting).exitCode, 0);
  EXPECT_TRUE(fs::exists(root.path() / "data/applications/marquelle-verb.desktop"));
  EXPECT_EQ(opener(), "other.desktop");
  EXPECT_EQ(testing::RunProgram({MARQUELLE_GUI, "/u"}, setting).exitCode, 0);
  EXPECT_EQ(opener(), "other.desktop");
  EXPECT_FALSE(fs::exists(root.path() / "config/mimeapps.list"));
}

}  // namespace
}  // namespace marquelle::ui
