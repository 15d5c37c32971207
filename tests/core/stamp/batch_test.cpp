/*
 * Tests DoStamping by giving it a fake host that holds the photo list and settings and writes the
 * calls it receives into a text log. Each test writes small JPEGs into a temporary folder, lists
 * them as ticked or unticked entries, runs DoStamping, then compares the log, the closing summary
 * and the bytes left on disk. Entries, settings and hooks must be set before the run, because the
 * fake answers from them while it is going on. The fake can also make a settings request throw,
 * ask for a stop, answer a failing photo, or change files and settings when the run lets pending
 * events through.
 */
#include "stamp/batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "jpeg/markers.h"
#include "metadata/img_data.h"
#include "stamp/stamp_file.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/photo_notes.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

using namespace testing;
using Bytes = testing::Bytes;

// A host that records what the run asked of it, in order.
class FakeHost : public BatchHost {
 public:
  // Tests fill this by position as {path, ticked}, so the order of the two fields matters.
  struct Entry {
    std::string path;
    bool ticked;
  };
  // The run reaches these by index through at(), so an index outside the list throws instead of
  // reading past the end. Unticking changes the entry itself, which lets a test hand the same list
  // to a second run.
  std::vector<Entry> entries;
  StampSettings settings;
  int failSettingsAt = -1;  // the settings request that fails, counting from 0
  std::vector<std::string> log;
  int page = kLastPage;
  int settingsRequests = 0;
  int stopAfter = -1;  // the entry after which the run is asked to stop
  // Counts finished entries, whether stamped, skipped or unticked. StopRequested and some event
  // hooks use it to tell how far the run has come.
  int steps = 0;

  int EntryCount() override { return static_cast<int>(entries.size()); }
  std::string EntryCaption(int index) override { return entries.at(index).path; }
  bool EntryTicked(int index) override { return entries.at(index).ticked; }
  void UntickEntry(int index) override {
    entries.at(index).ticked = false;
    log.push_back("untick " + Name(entries.at(index).path));
  }
  // The counter goes up even when the request throws, but "settings" is logged only when it
  // succeeds. With failSettingsAt = 1 the first request is answered and the second throws; the
  // default of -1 never matches.
  StampSettings CurrentSettings() override {
    if (settingsRequests++ == failSettingsAt) throw std::runtime_error("'x' is not a valid integer value");
    log.push_back("settings");
    return settings;
  }
  void ShowProgress(int maximum) override { log.push_back("show " + std::to_string(maximum)); }
  void SetProgressCaption(const std::string& path) override { log.push_back("caption " + Name(path)); }
  void StepProgress() override {
    ++steps;
    log.push_back("step");
  }
  void HideProgress() override { log.push_back("hide"); }
  // Joined as text|caption|icon, so one string comparison covers all three parts of the message.
  void ShowMessage(const BatchMessage& message) override {
    log.push_back(std::string("message ") + message.text + "|" + message.caption + "|" + std::to_string(message.icon));
  }
  void SetCurrentPage(int value) override { page = value; }
  // The hook runs after the log entry and inside the run, so whatever it changes is what the run
  // finds when it goes on.
  void ProcessPendingEvents() override {
    log.push_back("events");
    onEvents();
  }
  std::function<void()> onEvents = [] {};
  // True only while exactly stopAfter + 1 steps are done: with stopAfter = 0, that is between the
  // first step and the second. With the default of -1 it is true before any step, so the tests
  // that expect a completed run rely on the question being asked only after a step.
  bool StopRequested() override { return steps == stopAfter + 1; }
  AfterFailure afterFailure = AfterFailure::StopRun;
  std::vector<std::pair<std::string, std::string>> failures;  // path, cause
  // Reached for a photo that fails, not for failing settings; tests tell the two apart by whether
  // this list is empty.
  AfterFailure PhotoFailed(const BatchError& error) override {
    failures.emplace_back(error.path(), error.cause());
    log.push_back("failed " + Name(error.path()));
    return afterFailure;
  }
  BatchSummary summary;
  void ShowSummary(const BatchSummary& shown) override {
    summary = shown;
    // Indexed by the numeric value of the summary's end, so the words must stay in the order of
    // that enumeration.
    const char* ends[] = {"completed", "stopped", "failed"};
    // The place is added only when there is one, giving for example "summary failed 1 stamped 0
    // skipped at b.jpg" or plain "summary completed 2 stamped 1 skipped".
    log.push_back(std::string("summary ") + ends[static_cast<int>(shown.end)] + " " + std::to_string(shown.stamped) +
                  " stamped " + std::to_string(shown.skipped) + " skipped" +
                  (shown.stoppedAt.empty() ? "" : " at " + Name(shown.stoppedAt)));
  }

 private:
  static std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
};

// GoogleTest builds a new fixture for each test, so the folder, host and sample photo are never
// shared between tests. The sample has an EXIF section first and a comment second, and tests look
// for them at indexes 0 and 1 after stamping.
class DoStampingTest : public ::testing::Test {
 protected:
  DoStampingTest() {
    host.settings.Text = "Marquelle";
    photo = JpegBuilder().Add(Exif()).Add(Comment("keep")).Picture().Build();
  }
  // Returns the path, so that a photo can be written and listed in one expression.
  std::string Put(const std::string& name, const Bytes& bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  TemporaryFolder folder;
  FakeHost host;
  Bytes photo;
};

TEST_F(DoStampingTest, AnEmptyListOnlySaysSo) {
  DoStamping(host);
  // The whole log is compared, so this also rules out a progress display, a hide and a summary for
  // an empty list.
  EXPECT_EQ(host.log, std::vector<std::string>{"message No Images selected|Error|16"});
  EXPECT_EQ(host.page, kLastPage);
}

TEST_F(DoStampingTest, UntickedPhotosAreShownButLeftAlone) {
  host.entries = {{Put("a.jpg", photo), false}, {Put("b.jpg", photo), false}};
  DoStamping(host);
  // Pins the full order for each entry: caption, events, the photo's turn, step, events. The
  // progress display is hidden before the closing message, and the summary comes last. Unticked
  // entries still take a step, but ask for no settings and are not counted as skipped.
  EXPECT_EQ(host.log, (std::vector<std::string>{"show 2", "caption a.jpg", "events", "step", "events", "caption b.jpg",
                                                "events", "step", "events", "hide", "message Images Stamped|Stamped|64",
                                                "summary completed 0 stamped 0 skipped"}));
  EXPECT_EQ(ReadFile(folder / "a.jpg"), photo);
  EXPECT_EQ(ReadFile(folder / "b.jpg"), photo);
  EXPECT_EQ(host.page, kLastPage);
}

TEST_F(DoStampingTest, StampsTickedPhotosWithTheirSectionsAndSkipsOthers) {
  const Bytes noExif = JpegBuilder().Add(Iptc()).Picture().Build();
  host.entries = {{Put("a.jpg", photo), true},
                  {Put("not.jpg", MakePngLikeBytes()), true},
                  {Put("b.jpg", noExif), true},
                  {Put("c.jpg", photo), false}};
  DoStamping(host);
  // Three ticked entries give three requests, so settings are fetched even for not.jpg, which is
  // then passed over. The steps number four because the unticked c.jpg takes one too.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "settings"), 3);
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "step"), 4);
  EXPECT_EQ(host.log.back(), "summary completed 2 stamped 1 skipped");
  const Bytes a = ReadFile(folder / "a.jpg");
  EXPECT_NE(a, photo);
  EXPECT_EQ(SectionsOf(a)[0], Exif());
  EXPECT_EQ(SectionsOf(a)[1], Comment("keep"));
  EXPECT_EQ(SectionsOf(ReadFile(folder / "b.jpg"))[1], Iptc());  // kept without an EXIF section too
  EXPECT_EQ(ReadFile(folder / "not.jpg"), MakePngLikeBytes());
  EXPECT_EQ(ReadFile(folder / "c.jpg"), photo);
}

TEST_F(DoStampingTest, MakesNewCopiesWithTheirSections) {
  host.settings.Copy = true;
  host.settings.Append = "x_";
  host.entries = {{Put("a.jpg", photo), true}};
  DoStamping(host);
  EXPECT_EQ(ReadFile(folder / "a.jpg"), photo);
  // The copy's name is the Append text followed by the photo's name: "x_" and "a.jpg" give
  // "x_a.jpg".
  EXPECT_EQ(SectionsOf(ReadFile(folder / "x_a.jpg"))[0], Exif());
}

// As on the command line: a copy never replaces another ticked photo of the list, and a photo
// named as the copy of another is not stamped. Both are passed over with a note, and the run goes
// on: a user's own x_a.jpg beside a.jpg is kept, and a list holding a run's copies stamps none
// of them again.
TEST_F(DoStampingTest, CopiesNeverReplaceOrBecomePhotosOfTheList) {
  host.settings.Copy = true;
  host.settings.Append = "x_";
  const Bytes own = JpegBuilder().Add(Comment("the user's own")).Picture().Build();
  const std::string a = Put("a.jpg", photo), mine = Put("x_a.jpg", own), b = Put("b.jpg", photo);
  const std::string unticked = Put("c.jpg", photo), copyOfUnticked = Put("x_c.jpg", own);
  // The copy of a.jpg would land on the ticked x_a.jpg, so a.jpg is skipped, and x_a.jpg is
  // skipped for bearing that copy's name. b.jpg and x_c.jpg are stamped, the latter because c.jpg
  // is unticked and so claims no name. That makes 2 stamped and 2 skipped.
  host.entries = {{a, true}, {mine, true}, {b, true}, {unticked, false}, {copyOfUnticked, true}};
  DoStamping(host);
  EXPECT_EQ(ReadFile(a), photo);
  EXPECT_EQ(ReadFile(mine), own);
  EXPECT_FALSE(std::filesystem::exists(folder / "x_x_a.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "x_b.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "x_x_c.jpg"));  // c.jpg takes no part in the run
  EXPECT_EQ(host.log.back(), "summary completed 2 stamped 2 skipped");
  EXPECT_EQ(host.summary.notes,
            (std::vector<std::pair<PhotoNote, int>>{{{NoteKind::CopyWouldReplace}, 1}, {{NoteKind::NamedAsCopy}, 1}}));
}

// The photos' notes are summed up once, after "Images Stamped": each note with how many photos
// it concerns.
TEST_F(DoStampingTest, SumsUpThePhotosNotesAfterTheClosingMessage) {
  const Bytes withAdobe = JpegBuilder().Add(Exif()).Add(Adobe()).Picture().Build();
  const Bytes withExtras = JpegBuilder().Add(Exif()).Add(Adobe()).Picture().Add({'v', 'i', 'd', 'e', 'o'}).Build();
  host.entries = {{Put("a.jpg", withAdobe), true}, {Put("b.jpg", photo), true}, {Put("c.jpg", withExtras), true}};
  DoStamping(host);
  // Stops the test here on a shorter log, since the unsigned size() - 2 below would wrap round to
  // a huge index.
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[host.log.size() - 2], "message Images Stamped|Stamped|64");
  EXPECT_EQ(host.log.back(), "summary completed 3 stamped 0 skipped");
  // a.jpg and c.jpg both carry the Adobe section, hence 2; only c.jpg has bytes after its picture,
  // hence 1; b.jpg adds no note.
  EXPECT_EQ(marquelle::testing::NoteTexts(host.summary.notes),
            (std::vector<std::pair<std::string, int>>{
                {"dropped the colour-conversion hint (Adobe): it described the picture data before the stamp", 2},
                {"kept what follows the picture", 1}}));
}

// How many of a photo's blocks were coded to its tables is that photo's own figure: the photos
// that needed it are summed up as one note.
TEST_F(DoStampingTest, SumsUpPhotosWhoseStampWasCodedToTheirTablesAsOne) {
  host.settings.Text = "Fitted 2026";
  host.settings.Font.lfHeight = -15;
  host.settings.Font.Color = MakeColour(250, 240, 40);
  host.settings.Outline.on = true;
  host.settings.Outline.lengths = {1};
  host.settings.Shadow.on = true;
  host.settings.Shadow.colour = MakeColour(20, 20, 120);
  host.settings.Shadow.lengths = {2, 2};
  host.settings.Pos = StampPosition::MiddleCentre;
  host.settings.Lossless = true;
  const auto optimised = [](testing::PhotoShape shape) {
    shape.optimizedTables = true;
    return testing::MakeJpeg(shape);
  };
  // The two photos differ in size and in their other shape arguments, so a note that kept each
  // photo's own figure could come out as two entries of 1 instead of one entry of 2.
  host.entries = {{Put("a.jpg", optimised(testing::Shape(333, 211, 2, 2))), true},
                  {Put("b.jpg", optimised(testing::Shape(320, 240, 1, 1))), true}};
  DoStamping(host);
  EXPECT_EQ(marquelle::testing::NoteTexts(host.summary.notes),
            (std::vector<std::pair<std::string, int>>{
                {"kept its blocks, some of the stamp's brought to the nearest its Huffman tables hold codes for", 2}}));
}

// Settings that fail fail for every photo after: the run ends there without asking.
TEST_F(DoStampingTest, FailingSettingsEndTheRunAtThatPhoto) {
  host.entries = {{Put("a.jpg", photo), true}, {Put("b.jpg", photo), true}, {Put("c.jpg", photo), true}};
  // Requests count from 0, so a.jpg gets its settings and b.jpg's request throws.
  host.failSettingsAt = 1;
  DoStamping(host);
  EXPECT_TRUE(host.failures.empty());
  EXPECT_EQ(host.summary.failure, "'x' is not a valid integer value");
  EXPECT_NE(ReadFile(folder / "a.jpg"), photo);
  EXPECT_EQ(ReadFile(folder / "b.jpg"), photo);
  EXPECT_EQ(ReadFile(folder / "c.jpg"), photo);
  EXPECT_EQ(host.log.back(), "summary failed 1 stamped 0 skipped at b.jpg");
  // The progress display must be taken down on the failing path too, and only once.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "hide"), 1);
  EXPECT_EQ(host.page, kLastPage);
}

// A photo that fails is the user's to pass over or stop at. Whichever, every photo stamped in
// place is unticked as it is done, so running the list again stamps only what is left: never a
// photo twice.
TEST_F(DoStampingTest, AFailingPhotoIsSkippedOrStopsTheRunAndARunAgainStampsNothingTwice) {
  // It starts as a JPEG does, so it is not passed over like the PNG-like file but goes on to fail
  // in libjpeg.
  const Bytes bad = {kMarkerPrefix, kMarkerStartOfImage, 'x'};
  for (const AfterFailure answer : {AfterFailure::SkipPhoto, AfterFailure::StopRun}) {
    const bool skip = answer == AfterFailure::SkipPhoto;
    TemporaryFolder photos;
    const auto put = [&](const std::string& name, const Bytes& bytes) {
      WriteFile(photos / name, bytes);
      return std::string(photos / name);
    };
    FakeHost first;
    first.settings = host.settings;
    first.afterFailure = answer;
    first.entries = {{put("a.jpg", photo), true}, {put("bad.jpg", bad), true}, {put("c.jpg", photo), true}};
    DoStamping(first);
    ASSERT_EQ(first.failures.size(), 1u);
    EXPECT_EQ(first.failures[0].first, photos / "bad.jpg");
    // The reason as libjpeg gives it, with its number, as the command line does.
    EXPECT_NE(first.failures[0].second.find("JPEG error #51 (JPEG datastream contains no image)"), std::string::npos)
        << first.failures[0].second;
    EXPECT_EQ(first.log.back(),
              skip ? "summary completed 2 stamped 1 skipped" : "summary failed 1 stamped 0 skipped at bad.jpg");
    EXPECT_EQ(std::count(first.log.begin(), first.log.end(), "message Images Stamped|Stamped|64"), skip ? 1 : 0);
    // Empty for both answers: PhotoFailed has already passed on the cause, whereas failing
    // settings are reported through this field.
    EXPECT_EQ(first.summary.failure, "");  // said when the photo failed
    EXPECT_EQ(first.entries[0].ticked, false);
    EXPECT_EQ(first.entries[1].ticked, true);  // still to do
    EXPECT_EQ(first.entries[2].ticked, !skip);
    EXPECT_EQ(first.page, kLastPage);
    const Bytes a = ReadFile(photos / "a.jpg"), c = ReadFile(photos / "c.jpg");
    EXPECT_NE(a, photo);
    EXPECT_EQ(c != photo, skip);

    WriteFile(photos / "bad.jpg", photo);  // mended, the list is run again as it stands
    FakeHost again;
    again.settings = host.settings;
    again.entries = first.entries;
    DoStamping(again);
    // Equal bytes show that a.jpg, unticked by the first run, was not stamped a second time.
    EXPECT_EQ(ReadFile(photos / "a.jpg"), a);
    EXPECT_NE(ReadFile(photos / "bad.jpg"), photo);
    EXPECT_NE(ReadFile(photos / "c.jpg"), photo);
    // After a skip only bad.jpg is still ticked, so 1 is stamped; after a stop c.jpg was never
    // reached either, so 2 are.
    EXPECT_EQ(again.summary.stamped, skip ? 1 : 2);
    for (const FakeHost::Entry& entry : again.entries) EXPECT_FALSE(entry.ticked) << entry.path;
  }
}

// Copies are made from photos the run leaves as they were: made again, they are the same.
TEST_F(DoStampingTest, PhotosStayTickedWhenCopiesAreMade) {
  host.settings.Copy = true;
  host.settings.Append = "x_";
  // Both entries name one file. The first makes the copy and stays ticked; the second is
  // recognised as a repeat and unticked, even though copies are being made.
  host.entries = {{Put("a.jpg", photo), true}, {Put("a.jpg", photo), true}};
  DoStamping(host);
  EXPECT_TRUE(host.entries[0].ticked);
  EXPECT_FALSE(host.entries[1].ticked);  // the same photo, done once already
  EXPECT_EQ(host.summary.stamped, 1);
}

TEST_F(DoStampingTest, ACopyNameChangedToNothingDuringTheRunEndsItBeforeThePhoto) {
  host.settings.Copy = true;
  host.settings.Append = "x_";
  host.entries = {{Put("a.jpg", photo), true}, {Put("b.jpg", photo), true}, {Put("c.jpg", photo), true}};
  host.onEvents = [&] {
    // One step is done at the events after a.jpg and again at those before b.jpg, so the prefix is
    // gone when b.jpg's settings are fetched. With an empty prefix, b.jpg's copy would bear the
    // name of b.jpg itself.
    if (host.steps == 1) host.settings.Append = "";  // emptied once the first copy is made
  };
  DoStamping(host);
  EXPECT_TRUE(host.failures.empty());  // no photo gets past it
  EXPECT_EQ(host.log.back(), "summary failed 1 stamped 0 skipped at b.jpg");
  EXPECT_EQ(host.summary.failure, CopyNameError().what());
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "x_a.jpg"}));
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(ReadFile(folder / name), photo) << name;
}

TEST_F(DoStampingTest, AFileListedTwiceIsStampedOnce) {
  const std::string a = Put("a.jpg", photo), b = Put("b.jpg", photo);
  // The link's target is relative and is resolved from the link's own folder, so it leads to the
  // a.jpg beside it.
  std::filesystem::create_symlink("a.jpg", folder / "link.jpg");
  std::filesystem::create_hard_link(a, folder / "hard.jpg");
  host.entries = {{a, true}, {a, true}, {folder / "link.jpg", true}, {folder / "hard.jpg", true}, {b, true}};
  DoStamping(host);
  // Only a.jpg and b.jpg ask for settings. The three other names for a.jpg each take a step and
  // are unticked, but count as neither stamped nor skipped.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "settings"), 2);
  EXPECT_EQ(host.steps, 5);
  EXPECT_EQ(host.log.back(), "summary completed 2 stamped 0 skipped");
  for (const FakeHost::Entry& entry : host.entries) EXPECT_FALSE(entry.ticked) << entry.path;

  TemporaryFolder elsewhere;
  WriteFile(elsewhere / "a.jpg", photo);
  TimgData metadata(255);
  // Stamps the same photo once directly, as a reference: a.jpg would differ from these bytes if
  // one of its other names had led to a second stamp.
  ASSERT_TRUE(StampPhoto(elsewhere / "a.jpg", host.settings, metadata).stamped());
  const Bytes once = ReadFile(elsewhere / "a.jpg");
  EXPECT_EQ(ReadFile(a), once);
  EXPECT_EQ(ReadFile(b), once);
}

TEST_F(DoStampingTest, APhotoIsTakenAsItIsWhenItsTurnComes) {
  // The run lets events through before each photo: the photos may change meanwhile.
  const std::string swapped = Put("swapped.jpg", photo), gone = Put("gone.jpg", photo), later = Put("later.jpg", photo);
  host.entries = {{swapped, true}, {gone, true}, {later, true}};
  bool changed = false;
  // The first events come after the caption of swapped.jpg and before its turn, so both changes
  // are in place before any photo is handled. The flag keeps later events from repeating them,
  // which would try to remove a file already gone.
  host.onEvents = [&] {
    if (changed) return;
    changed = true;
    WriteFile(swapped, MakePngLikeBytes());
    std::filesystem::remove(gone);
  };
  DoStamping(host);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].first, gone);
  EXPECT_NE(host.failures[0].second.find("cannot open " + gone), std::string::npos) << host.failures[0].second;
  EXPECT_EQ(ReadFile(swapped), MakePngLikeBytes());  // passed over: no longer a JPEG
  // The host answers StopRun by default, so the run ends at gone.jpg and later.jpg is never
  // reached.
  EXPECT_EQ(ReadFile(later), photo);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"later.jpg", "swapped.jpg"}));
}

TEST_F(DoStampingTest, AFolderNamedLikeAPhotoAndAnUnreadablePhotoAreClearErrors) {
  std::filesystem::create_directory(folder / "x.jpg");
  host.entries = {{folder / "x.jpg", true}};
  DoStamping(host);
  ASSERT_EQ(host.failures.size(), 1u) << "a folder was stamped";
  EXPECT_NE(host.failures[0].second.find(folder / "x.jpg"), std::string::npos) << host.failures[0].second;

  const std::string locked = Put("locked.jpg", photo);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write);
  // The child may run as another user, who needs access to the folder to get as far as the file's
  // own permissions.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  // Root can read a file whatever its mode, so the refusal has to be provoked with asUser set.
  // What the child's host records stays in the child's memory, so the cause is returned as text
  // and checked here through the report.
  const auto outcome = RunInChild({.asUser = true}, [&] {
    FakeHost unreadable;
    unreadable.entries = {{locked, true}};
    DoStamping(unreadable);
    return unreadable.failures.empty() ? std::string("stamped") : unreadable.failures[0].second;
  });
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_NE(outcome.report.find("cannot open " + locked + ": Permission denied"), std::string::npos) << outcome.report;
  EXPECT_EQ(ReadFile(locked), photo);
}

TEST_F(DoStampingTest, AStopRequestEndsTheRunAfterThePhotoInProgress) {
  host.entries = {{Put("a.jpg", photo), true}, {Put("b.jpg", photo), true}};
  // Makes StopRequested true once a.jpg has taken its step, so a.jpg is finished and b.jpg is not
  // begun.
  host.stopAfter = 0;
  DoStamping(host);
  EXPECT_NE(ReadFile(folder / "a.jpg"), photo);
  EXPECT_EQ(ReadFile(folder / "b.jpg"), photo);
  EXPECT_EQ(host.log.back(), "summary stopped 1 stamped 0 skipped at a.jpg");  // in place of the closing message
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "message Images Stamped|Stamped|64"), 0);
  EXPECT_EQ(host.page, kLastPage);
}

}  // namespace
}  // namespace marquelle
