// The wizard in the user's language: a translation installed for the locale replaces the texts it
// translates and leaves the others English; and the checked-in template holds exactly the texts
// the sources translate.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "jpeg/scan_splice.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/photo_notes.h"
#include "ui/progress_window.h"
#include "ui/scripted_dialogs.h"

namespace marquelle::ui {
namespace {

// tests/ui/data/marquelle_de.ts as the build compiled it: "Next >" and "Stamp:" in German.
const QString kTestTranslations = QStringLiteral(MARQUELLE_TEST_TRANSLATIONS);

enum class Folders { Test, EmptyThenTest, Empty };

struct LoadCase {
  const char* languages;  // the user's, in order of preference, separated by commas
  Folders folders;
  bool translated;
};

void PrintTo(const LoadCase& given, std::ostream* out) {
  const char* folders[] = {"the test's folder", "an empty folder, then the test's", "an empty folder"};
  *out << given.languages << " from " << folders[static_cast<int>(given.folders)];
}

class TranslationLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TranslationLoadTest, TheWizardShowsTheTextsOfTheTranslationForTheLocale) {
  const LoadCase& given = GetParam();
  QTemporaryDir empty;
  QStringList folders;
  if (given.folders != Folders::Test) folders << empty.path();
  if (given.folders != Folders::Empty) folders << kTestTranslations;

  const QList<QTranslator*> installed =
      InstallTranslations(*QCoreApplication::instance(), QString::fromLatin1(given.languages).split(u','), folders);
  QString loaded;  // the program's own translation; Qt's comes with it where Qt's are installed
  for (const QTranslator* translator : installed) {
    if (translator->filePath().contains(QLatin1String("/marquelle_"))) loaded = translator->filePath();
  }
  testing::ScriptedDialogs dialogs;
  TfrmMain window(dialogs, {QStringLiteral("marquelle")});
  const QString next = window.findChild<QAbstractButton*>(QStringLiteral("BtnNext"))->text();
  const QString stamp = window.findChild<QLabel*>(QStringLiteral("Label2"))->text();
  const QString back = window.findChild<QAbstractButton*>(QStringLiteral("BtnBack"))->text();
  qDeleteAll(installed);  // the tests that follow read English

  if (given.translated) {
    EXPECT_EQ(loaded, kTestTranslations + QStringLiteral("/marquelle_de.qm"));
    EXPECT_EQ(next, QStringLiteral("Weiter >"));
    EXPECT_EQ(stamp, QStringLiteral("Stempel:"));
  } else {
    EXPECT_EQ(loaded, QString());
    EXPECT_EQ(next, QStringLiteral("Next >"));
    EXPECT_EQ(stamp, QStringLiteral("Stamp:"));
  }
  EXPECT_EQ(back, QStringLiteral("< Back"));  // a text the translation leaves out
}

INSTANTIATE_TEST_SUITE_P(Locales, TranslationLoadTest,
                         ::testing::Values(LoadCase{"de-DE", Folders::Test, true},
                                           LoadCase{"de-AT", Folders::Test, true},  // no de_AT file: the German one
                                           LoadCase{"de-DE", Folders::EmptyThenTest, true},
                                           LoadCase{"de-DE", Folders::Empty, false},
                                           LoadCase{"fr-FR", Folders::Test, false},
                                           LoadCase{"fr-FR,de", Folders::Test, true},  // LANGUAGE=fr:de
                                           LoadCase{"en-US", Folders::Test, false},
                                           LoadCase{"en-GB,de-DE", Folders::Test, false}));  // English first

// The run's fixed messages come from the batch's core, in English, and are translated where the
// wizard shows them.
TEST(TranslationLoadTest, TheRunsMessagesAreTranslatedToo) {
  const QList<QTranslator*> installed =
      InstallTranslations(*QCoreApplication::instance(), {QStringLiteral("de-DE")}, {kTestTranslations});
  testing::ScriptedDialogs dialogs;
  TfrmMain window(dialogs, {QStringLiteral("marquelle")});
  TfrmPrg progress(&window);
  window.SetProgressWindow(&progress);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.ChangePanel(
      window.findChild<QMenu*>(QStringLiteral("PopDown"))->findChild<QAction*>(QStringLiteral("Options1")));
  QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("BtnNext")), Qt::LeftButton);  // an empty list
  qDeleteAll(installed);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Keine Bilder ausgewählt");
  EXPECT_EQ(dialogs.messages[0].caption, "Error");  // a text the translation leaves out
}

// The photos' notes come from the core as kinds; the wizard words them, in the user's language, with
// what the core read from the photo put in as it is.
TEST(TranslationLoadTest, ThePhotosNotesAreWordedInTheUsersLanguage) {
  const QList<QTranslator*> installed =
      InstallTranslations(*QCoreApplication::instance(), {QStringLiteral("de-DE")}, {kTestTranslations});
  const QString field = PhotoNotes::Words({NoteKind::MissingField, "Model"});
  const QString stamped = PhotoNotes::Words({.kind = NoteKind::StampedCopy, .copy = PictureCopy::ExifThumbnail});
  const QString untranslated = PhotoNotes::Words({NoteKind::Transcoded});
  // The core's reason is one of its own texts, not the photo's: the wizard translates it too.
  const QString transcoded =
      PhotoNotes::Words({NoteKind::Transcoded, std::string(SpliceRefusalText(SpliceRefusal::Progressive))});
  qDeleteAll(installed);
  EXPECT_EQ(field, "kein Model in diesem Foto");
  EXPECT_EQ(stamped, "das EXIF-Vorschaubild gestempelt");
  EXPECT_EQ(transcoded,
            "behielt seine Blöcke durch Umkodieren: das Foto ist progressiv; das Bild ist nun ein Baseline-Scan mit "
            "optimierten Huffman-Tabellen");
  EXPECT_EQ(untranslated, QString::fromStdString(NoteText({NoteKind::Transcoded})));
}

// In English the wizard says each note as the command line does, but for the notes of its own run
// (a ticked photo, not a photo of the command line's run).
TEST(PhotoNotesTest, InEnglishTheWizardSaysWhatTheCommandLineSays) {
  const std::set<NoteKind> itsOwn = {NoteKind::NothingToStamp, NoteKind::NamedAsCopy, NoteKind::CopyWouldReplace};
  for (int kind = 0; kind <= static_cast<int>(NoteKind::CopyWouldReplace); ++kind) {
    for (const PictureCopy copy :
         {PictureCopy::ExifThumbnail, PictureCopy::PhotoshopThumbnail, PictureCopy::MpfPreview}) {
      for (const char* text : {"", "a detail"}) {
        const PhotoNote note{static_cast<NoteKind>(kind), text, copy, 2, 4096};
        SCOPED_TRACE(NoteText(note));
        if (itsOwn.count(note.kind) != 0) {
          EXPECT_NE(PhotoNotes::Words(note).toStdString(), NoteText(note));
        } else {
          EXPECT_EQ(PhotoNotes::Words(note).toStdString(), NoteText(note));
        }
      }
    }
  }
}

// ---- The template ----

using Texts = std::set<std::pair<QString, QString>>;  // (context, source text)

Texts ReadTexts(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  Texts texts;
  QXmlStreamReader reader(&file);
  QString context;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    if (reader.name() == QLatin1String("name")) {
      context = reader.readElementText();  // a <context>'s
    } else if (reader.name() == QLatin1String("source")) {
      texts.emplace(context, reader.readElementText());
    }
  }
  EXPECT_FALSE(reader.hasError()) << path.toStdString() << ": " << reader.errorString().toStdString();
  return texts;
}

std::string Listed(const Texts& texts) {
  std::string list;
  for (const auto& [context, source] : texts) list += "\n  " + (context + QStringLiteral(": ") + source).toStdString();
  return list;
}

TEST(TranslationTemplateTest, HoldsExactlyTheTextsTheSourcesTranslate) {
  QTemporaryDir folder;
  const QString fresh = folder.filePath(QStringLiteral("marquelle.ts"));
  QProcess lupdate;
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(QStringLiteral(MARQUELLE_LUPDATE), QStringLiteral(MARQUELLE_LUPDATE_ARGUMENTS).split(u'|')
                                                       << QStringLiteral("-ts") << fresh);
  ASSERT_TRUE(lupdate.waitForFinished(60000));
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

  const Texts written = ReadTexts(QStringLiteral(MARQUELLE_SOURCE "/translations/marquelle.ts"));
  const Texts current = ReadTexts(fresh);
  Texts missing, gone;
  std::ranges::set_difference(current, written, std::inserter(missing, missing.end()));
  std::ranges::set_difference(written, current, std::inserter(gone, gone.end()));
  EXPECT_TRUE(missing.empty() && gone.empty())
      << "translations/marquelle.ts differs from the sources' texts; `make translations` brings it up to date."
      << (missing.empty() ? "" : "\nTexts it lacks:" + Listed(missing))
      << (gone.empty() ? "" : "\nTexts the sources no longer have:" + Listed(gone));
}

}  // namespace
}  // namespace marquelle::ui
