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

}  // namespace
}  // namespace marquelle::ui
