/*
 * Tests a registry kept in a text file, from the parser and writer up to sessions that share the
 * file. ParseHive turns an export into keys and values, and FormatHive writes them back in one
 * fixed form, which lets many tests compare whole texts. Above them, a Registry session opens a
 * current key and reads or writes its values; changes reach the file at once unless an update is
 * open. Fresh sessions, child processes and changed permissions then show what other users of the
 * file see and what remains after a failure.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <numeric>

#include "support/test_files.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

const std::string kRoot = "HKEY_CURRENT_USER";
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

std::string ReadText(const fs::path& path) {
  const Bytes bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Creates the parent folder first, because the fixture's file lies in a folder that does not exist
// at the start of a test.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  testing::WriteFile(path, Bytes(text.begin(), text.end()));
}

// Text is held as UTF-8 bytes without a closing NUL; the terminator appears when a value is
// written in hex form or its size is asked for.
RegValue Text(RegType type, const std::string& text) { return RegValue{type, Bytes(text.begin(), text.end())}; }
RegValue Integer(std::uint32_t number) {
  // The number is held as four bytes, lowest first: 0xFFFFFFFE becomes FE, FF, FF, FF.
  return RegValue{RegType::Integer, Bytes{std::uint8_t(number), std::uint8_t(number >> 8), std::uint8_t(number >> 16),
                                          std::uint8_t(number >> 24)}};
}

// What the parser made of a file, in the one form the writer gives it.
std::string Reformatted(const std::string& text) { return FormatHive(ParseHive(text, kRoot), kRoot); }

TEST(FormatHive, WritesARegistryExport) {
  Bytes blob(30);
  std::iota(blob.begin(), blob.end(), 0);
  const std::vector<RegKey> keys = {
      {"Software\\Marquelle",
       {{"", Text(RegType::String, "default")},
        {"Say \"hi\" \\ now", Text(RegType::String, "\xC2\xA9")},
        {"Lines", Text(RegType::String, "a\nb")},  // a control character needs the hex form
        {"Path", Text(RegType::ExpandString, "%HOME%")},
        {"Left", Integer(0xFFFFFFFE)},
        {"Blob", RegValue{RegType::Binary, blob}}}},
      {"Software\\Marquelle\\Empty", {}},
  };
  // The empty name is written as @. Text that needs hex becomes UTF-16, low byte first, with a
  // closing NUL, so "a", newline, "b" takes eight bytes. Long hex lists wrap: the blob's first
  // line holds 11 + 22 * 3 characters and a backslash, 78 in all, and a further byte would take it
  // past 80.
  EXPECT_EQ(FormatHive(keys, kRoot),
            kHeader +
                "[HKEY_CURRENT_USER\\Software\\Marquelle]\n"
                "@=\"default\"\n"
                "\"Say \\\"hi\\\" \\\\ now\"=\"\xC2\xA9\"\n"
                "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
                "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
                "\"Left\"=dword:fffffffe\n"
                "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
                "  16,17,18,19,1a,1b,1c,1d\n"
                "\n"
                "[HKEY_CURRENT_USER\\Software\\Marquelle\\Empty]\n"
                "\n");
}

// Feeds the parser files that differ from the writer's own form and compares what the writer makes
// of the result. Differences in spacing, case, encoding and value notation should vanish, while
// the data stays.
TEST(ParseHive, ReadsHandWrittenExports) {
  std::string utf16 = "\xFF\xFE";
  for (const char c : "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\n") {
    // Adding a zero byte after an ASCII character makes it UTF-16 with the low byte first,
    // matching the mark FF FE at the front. The loop also meets the literal's closing NUL, which
    // must not end up in the file.
    if (c != '\0') utf16 += std::string{c, '\0'};
  }
  // Two cases worked out: hex(4):01,00,00,80 is read lowest byte first and gives 80000001. The
  // units D83D and DCF7 form a pair, 0x10000 + (0x3D << 10) + 0xF7 = 0x1F4F7, which is F0 9F 93 B7
  // in UTF-8; a half without its partner becomes the replacement character instead.
  const struct {
    const char* what;
    std::string text;
    std::string expected;  // after the header
  } cases[] = {
      {"byte-order mark, CRLF, comments and blank lines",
       "\xEF\xBB\xBF\r\n  Windows Registry Editor Version 5.00\r\n\r\n; mended by "
       "hand\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
       "  \"x\"  =  \"1\"  \r\n\r\n",
       "[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\n"},
      {"what the registry editor writes", utf16, "[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\n"},
      {"continuation lines",
       "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"b\"=hex:01,02,\\\n      03 "
       ",\\\n\t04,\n\"c\"=hex:\n",
       "[HKEY_CURRENT_USER\\A]\n\"b\"=hex:01,02,03,04\n\"c\"=hex:\n\n"},
      {"names in any case; later values win, with the first name",
       "Windows Registry Editor Version 5.00\n[hkey_current_user\\Soft\\A]\n\"X\"=\"1\"\n[HKEY_CURRENT_USER\\B]\n"
       "[HKEY_CURRENT_USER\\SOFT\\a]\n\"x\"=\"2\"\n\"y\"=\"3\"\n",
       "[HKEY_CURRENT_USER\\Soft\\A]\n\"X\"=\"2\"\n\"y\"=\"3\"\n\n[HKEY_CURRENT_USER\\B]\n\n"},
      {"other spellings of values",
       "Windows Registry Editor Version "
       "5.00\n[HKEY_CURRENT_USER]\n\"\"=\"root\"\n\"d\"=DWORD:Ff\n\"h4\"=hex(4):01,00,00,80\n"
       "\"h3\"=hex(3):0A\n\"gone\"=-\n\"lone\"=\"a\\q\"\n\"latin\"=\"\xA9\"\n",
       "[HKEY_CURRENT_USER]\n@=\"root\"\n\"d\"=dword:000000ff\n\"h4\"=dword:80000001\n\"h3\"=hex:0a\n"
       "\"lone\"=\"a\\\\q\"\n\"latin\"=\"\xC2\xA9\"\n\n"},
      {"strings end at their first NUL",
       "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"after\"=hex(1):61,00,00,00,62,00\n"
       "\"open\"=hex(2):61,00,62\n\"quoted\"=\"a" +
           std::string(1, '\0') + "b\"\n",
       "[HKEY_CURRENT_USER\\A]\n\"after\"=\"a\"\n\"open\"=hex(2):61,00,00,00\n\"quoted\"=\"a\"\n\n"},
      {"surrogates in UTF-16",
       "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"pair\"=hex(1):3d,d8,f7,dc,00,00\n"
       "\"lone\"=hex(1):3d,d8,41,00,00,00\n",
       "[HKEY_CURRENT_USER\\A]\n\"pair\"=\"\xF0\x9F\x93\xB7\"\n\"lone\"=\"\xEF\xBF\xBD"
       "A\"\n\n"},
      {"nothing at all", "\n \n", ""},
  };
  for (const auto& test : cases) {
    // Catching here lets the remaining cases run when one text is refused.
    try {
      EXPECT_EQ(Reformatted(test.text), kHeader + test.expected) << test.what;
    } catch (const std::exception& error) {
      ADD_FAILURE() << test.what << ": " << error.what();
    }
  }
}

// Pins the line number and the start of the message for each kind of refusal. A refused file gives
// no partial result, since the parser throws.
TEST(ParseHive, NamesTheLineItCannotRead) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const std::string key = "[HKEY_CURRENT_USER\\A]\n";
  std::string deep = "[HKEY_CURRENT_USER";
  // One level more than the 512 that are allowed.
  for (int i = 0; i < 513; ++i) deep += "\\k";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"REGEDIT4\n", "line 1: not a registry export"},
      {"; a comment first\n" + header, "line 1: not a registry export"},
      {header + "\n\"x\"=\"1\"\n", "line 3: a value before any key"},
      {header + "[HKEY_LOCAL_MACHINE\\A]\n", "line 2: the key is not under HKEY_CURRENT_USER"},
      {header + "[HKEY_CURRENT_USERS\\A]\n", "line 2: the key is not under HKEY_CURRENT_USER"},
      {header + "[-HKEY_CURRENT_USER\\A]\n", "line 2: deleting keys"},
      {header + "[HKEY_CURRENT_USER\\A\n", "line 2: a key line must end"},
      {header + "[HKEY_CURRENT_USER\\A\\\\B]\n", "line 2: a key name is empty"},
      {header + deep + "]\n", "line 2: keys nest deeper than 512 levels"},
      {header + key + "x=1\n", "line 3: neither a key nor a value"},
      {header + key + "\"x=\"1\"\n", "line 3: a value name must be followed"},
      {header + key + "\"x\"=\"1\n", "line 3: a quoted text has no closing quote"},
      {header + key + "\"x\"=\"1\" 2\n", "line 3: text after the closing quote"},
      {header + key + "\"x\"=dword:123456789\n", "line 3: a dword needs"},
      {header + key + "\"x\"=dword:\n", "line 3: a dword needs"},
      {header + key + "\"x\"=hex:1g\n", "line 3: a hex list holds"},
      {header + key + "\"x\"=hex:01,,02\n", "line 3: a hex list holds"},
      {header + key + "\"x\"=hex:01,\\\n  100\n", "line 4: a hex list holds"},
      {header + key + "\"x\"=hex(0):00\n", "line 3: values of type 0 are not supported"},
      {header + key + "\"x\"=hex(7):00\n", "line 3: values of type 7 are not supported"},
      {header + key + "\"x\"=hex(4):01,02,03\n", "line 3: a hex(4) value needs 4 bytes"},
      {header + key + "\"x\"=hex(z):00\n", "line 3: a hex value needs its type"},
      {header + key + "\"x\"=text\n", "line 3: unknown value data"},
  };
  for (const auto& test : cases) {
    try {
      ParseHive(test.text, kRoot);
      ADD_FAILURE() << "accepted: " << test.text;
    } catch (const std::runtime_error& error) {
      // Compares the beginning alone, so the rest of a message can be reworded without touching
      // the table.
      EXPECT_EQ(std::string(error.what()).rfind(test.message, 0), 0u) << error.what();
    }
  }
}

// There is no clock here: a parser that copies or rescans the rest of the line at every step would
// need so long on these sizes that the test run would visibly stall.
TEST(ParseHive, TakesLinearTimeOverLongLines) {
  const std::string head = kHeader + "[HKEY_CURRENT_USER\\A]\n";
  std::string hexLine = head + "\"x\"=hex:";
  // The list ends in a comma with no byte after it, a form the parser accepts, so the count below
  // is exactly the number of rounds.
  for (int i = 0; i < 1000000; ++i) hexLine += "ab,";
  std::string continued = head + "\"x\"=hex:";
  for (int i = 0; i < 200000; ++i) continued += "ab,\\\n  ";
  // Two backslashes stand for one, so two million of them read back as one million bytes.
  const std::string escapes = head + "\"x\"=\"" + std::string(2000000, '\\') + "\"\n";
  std::string keyLines;
  // The names repeat after seven, so 100000 key lines must merge into seven keys.
  for (int i = 0; i < 100000; ++i) keyLines += "[HKEY_CURRENT_USER\\" + std::to_string(i % 7) + "]\n";

  EXPECT_EQ(ParseHive(hexLine, kRoot).at(0).values.at(0).second.data.size(), 1000000u);
  EXPECT_EQ(ParseHive(continued, kRoot).at(0).values.at(0).second.data.size(), 200000u);
  EXPECT_EQ(ParseHive(escapes, kRoot).at(0).values.at(0).second.data.size(), 1000000u);
  EXPECT_EQ(ParseHive(kHeader + keyLines, kRoot).size(), 7u);
}

class RegistryTest : public ::testing::Test {
 protected:
  // Gives the owner full rights again, so that the folder can be removed even if a test has taken
  // them away.
  void TearDown() override { fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add); }

  // Opens the key in a fresh session, as another copy of the program would.
  Registry Other(const std::string& key) {
    // Uses the same file but shares no memory with the fixture's session, so what it finds must
    // have been saved. The key is opened without permission to create it, and a missing one fails
    // the expectation.
    Registry other(file, kRoot);
    EXPECT_TRUE(other.OpenKey(key, false)) << key;
    return other;
  }

  // The order of these three members matters: they are initialised from top to bottom, and the
  // file's path needs the folder just as the session needs the path.
  testing::TemporaryFolder folder;
  const fs::path file = folder.path() / "marquelle" / "user.reg";
  Registry registry{file, kRoot};
};

// Writes one value of each kind, with awkward names and contents, and reads them back through a
// second session. The saved text is then checked as well, since two matching mistakes in writing
// and reading would cancel out.
TEST_F(RegistryTest, KeepsEveryTypeOfValueThroughItsFile) {
  Bytes blob(200);
  std::iota(blob.begin(), blob.end(), 0);
  ASSERT_TRUE(registry.OpenKey("Software\\Marquelle", true));
  registry.WriteString("", "default");
  registry.WriteString("Sign", "\xC2\xA9 Jo");
  registry.WriteString("a \"quoted\" \\ name", "x");
  registry.WriteString("Lines", "\xC2\xA9 one\ntwo");
  registry.WriteExpandString("Path", "%HOME%/\xF0\x9F\x93\xB7");
  registry.WriteInteger("Left", -300);
  registry.WriteInteger("Top", 2147483647);
  registry.WriteBinaryData("Blob", blob);
  // An empty value still exists and keeps its type, unlike a missing one: its size is 0, not -1.
  registry.WriteBinaryData("Nothing", {});

  const Registry other = Other("software\\MARQUELLE");
  EXPECT_EQ(other.ReadString(""), "default");
  EXPECT_EQ(other.ReadString("Sign"), "\xC2\xA9 Jo");
  EXPECT_EQ(other.ReadString("a \"quoted\" \\ name"), "x");
  EXPECT_EQ(other.ReadString("Lines"), "\xC2\xA9 one\ntwo");
  EXPECT_EQ(other.ReadString("Path"), "%HOME%/\xF0\x9F\x93\xB7");
  EXPECT_EQ(other.ReadInteger("Left"), -300);
  EXPECT_EQ(other.ReadInteger("Top"), 2147483647);
  EXPECT_EQ(other.ReadBinaryData("Blob"), blob);
  EXPECT_EQ(other.ReadBinaryData("Nothing"), Bytes());

  const struct {
    const char* name;
    RegType type;
    int size;
  } expected[] = {
      {"Sign", RegType::String, 6},   {"Lines", RegType::String, 11}, {"Path", RegType::ExpandString, 12},
      {"Left", RegType::Integer, 4},  {"Blob", RegType::Binary, 200}, {"Nothing", RegType::Binary, 0},
      {"Missing", RegType::None, -1},
  };
  for (const auto& value : expected) {
    EXPECT_EQ(other.GetDataType(value.name), value.type) << value.name;
    EXPECT_EQ(other.GetDataSize(value.name), value.size) << value.name;
    EXPECT_EQ(other.ValueExists(value.name), value.type != RegType::None) << value.name;
  }

  const std::string text = ReadText(file);
  // -300 is stored as its 32-bit two's complement, 0x100000000 - 0x12C = 0xFFFFFED4.
  EXPECT_NE(text.find("\"Left\"=dword:fffffed4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Lines\"=hex(1):a9,00,20,00,6f,00"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,3d,d8,f7,dc,00,00\n"),
            std::string::npos)
      << text;
  std::size_t start = 0;
  // Goes through the file line by line to confirm that none is wider than 80 characters, the
  // 200-byte blob included.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
  struct stat status {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
  // The session made this folder itself and must keep it closed to other users.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, ReadsFailAsTheClassicRegistrysDo) {
  ASSERT_TRUE(registry.OpenKey("A", true));
  registry.WriteInteger("Number", 1);
  registry.WriteString("Text", "t");
  registry.WriteExpandString("Expand", "e");
  registry.WriteBinaryData("Bytes", {1});

  // Runs one call and hands back the error's text, or "no error", so that a call which wrongly
  // succeeds fails the comparison with a readable message.
  const auto error = [&](const std::function<void()>& read) {
    try {
      read();
    } catch (const RegistryError& failure) {
      return std::string(failure.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error([&] { registry.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  EXPECT_EQ(error([&] { registry.ReadBinaryData("Missing"); }), "Failed to get data for 'Missing'");
  // Missing text reads as empty, whereas a missing number or binary value throws. With no key
  // open, further down, even reading text throws.
  EXPECT_EQ(registry.ReadString("Missing"), "");
  EXPECT_EQ(registry.ReadString("Expand"), "e");
  for (const char* name : {"Text", "Expand", "Bytes"}) {
    EXPECT_EQ(error([&] { registry.ReadInteger(name); }), std::string("Invalid data type for '") + name + "'");
  }
  for (const char* name : {"Number", "Bytes"}) {
    EXPECT_EQ(error([&] { registry.ReadString(name); }), std::string("Invalid data type for '") + name + "'");
  }
  for (const char* name : {"Number", "Text"}) {
    EXPECT_EQ(error([&] { registry.ReadBinaryData(name); }), std::string("Invalid data type for '") + name + "'");
  }

  // Without a current key, reads and writes throw, but the questions about values answer as if
  // there were none.
  registry.CloseKey();
  EXPECT_FALSE(registry.HasCurrentKey());
  EXPECT_EQ(error([&] { registry.ReadString("Text"); }), "Failed to get data for 'Text'");
  EXPECT_EQ(error([&] { registry.WriteString("Text", "u"); }), "Failed to set data for 'Text'");
  EXPECT_FALSE(registry.ValueExists("Text"));
  EXPECT_EQ(registry.GetDataSize("Text"), -1);
  EXPECT_TRUE(registry.GetValueNames().empty());
}

TEST_F(RegistryTest, OpensOnlyWhatExistsUnlessToldToCreate) {
  EXPECT_FALSE(registry.OpenKey("Software\\Marquelle", false));
  EXPECT_FALSE(registry.HasCurrentKey());
  // Looking for a key without permission to create it must not bring the file into being.
  EXPECT_FALSE(fs::exists(file));

  // Backslashes at either end are ignored. Creating the key also creates its parent, and both are
  // in the file before a value has been written.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Marquelle\\", true));
  EXPECT_EQ(ReadText(file), kHeader + "[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Marquelle]\n\n");
  EXPECT_TRUE(registry.KeyExists("\\software\\marquelle"));
  // An empty path means the root, which exists even without a section of its own.
  EXPECT_TRUE(registry.KeyExists(""));
  EXPECT_FALSE(registry.KeyExists("Software\\Other"));

  // A failed open leaves the session's key as it was.
  EXPECT_FALSE(registry.OpenKey("Software\\\\Marquelle", true));
  EXPECT_FALSE(registry.OpenKey("Missing", false));
  // The current key is still Software\Marquelle, so the value must land there and not in a key
  // named by one of the failed calls.
  registry.WriteInteger("Still", 1);
  EXPECT_EQ(Other("Software\\Marquelle").ReadInteger("Still"), 1);
}

// Names match without regard to case, but the spelling used at creation is what lists and the file
// go on showing.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(registry.OpenKey("Software\\Marquelle", true));
  registry.WriteString("Caption", "a");
  registry.WriteString("CAPTION", "b");
  ASSERT_TRUE(registry.OpenKey("SOFTWARE\\marquelle\\Fonts", true));
  ASSERT_TRUE(registry.OpenKey("software\\Alpha", true));
  ASSERT_TRUE(registry.OpenKey("software", false));
  // Just the direct children are listed, in the order in which they were made: Fonts lies one
  // level deeper, and Alpha comes second although it sorts first.
  EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"Marquelle", "Alpha"}));
  ASSERT_TRUE(registry.OpenKey("Software\\Marquelle", false));
  EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{"Caption"});
  EXPECT_EQ(registry.ReadString("caption"), "b");
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Fonts"});
}

TEST_F(RegistryTest, WritesParentsBeforeChildrenKeepingTheFileOrder) {
  WriteText(file, kHeader +
                      "[HKEY_CURRENT_USER\\b]\n[HKEY_CURRENT_USER\\a]\n\"v\"=\"1\"\n[HKEY_CURRENT_USER\\b\\c]\n"
                      "[HKEY_CURRENT_USER\\implied\\only]\n");
  Registry other(file, kRoot);
  // The key has no line of its own in the file; it exists because another key's path runs through
  // it.
  EXPECT_TRUE(other.KeyExists("implied"));
  ASSERT_TRUE(registry.OpenKey("A\\new", true));
  registry.WriteInteger("n", 1);
  ASSERT_TRUE(registry.OpenKey("z", true));
  // b\c moves up behind its parent b, although a stood between them. The new key is filed under
  // the existing "a", in that spelling. The implied parent still gets no section, and z, the
  // newest, comes last.
  EXPECT_EQ(ReadText(file),
            kHeader +
                "[HKEY_CURRENT_USER\\b]\n\n[HKEY_CURRENT_USER\\b\\c]\n\n"
                "[HKEY_CURRENT_USER\\a]\n\"v\"=\"1\"\n\n[HKEY_CURRENT_USER\\a\\new]\n\"n\"=dword:00000001\n\n"
                "[HKEY_CURRENT_USER\\implied\\only]\n\n[HKEY_CURRENT_USER\\z]\n\n");
}

TEST_F(RegistryTest, SessionsSeeEachOthersChanges) {
  ASSERT_TRUE(registry.OpenKey("Software", true));
  Registry other = Other("Software");
  registry.WriteInteger("Mine", 1);
  // This session was opened before the other one wrote. It has to start from the file as it is
  // now, or saving its own value would wipe out "Mine".
  other.WriteInteger("Theirs", 2);
  EXPECT_EQ(registry.ReadInteger("Theirs"), 2);
  EXPECT_EQ(other.ReadInteger("Mine"), 1);

  other.CloseKey();
  // With no key open, the name is looked up from the root.
  EXPECT_TRUE(other.DeleteKey("Software"));
  // The first session's current key has vanished beneath it, and that reads as a missing value
  // rather than an error.
  EXPECT_FALSE(registry.ValueExists("Mine"));
  registry.WriteInteger("Again", 3);  // the key comes back for the write
  EXPECT_EQ(Other("Software").GetValueNames(), std::vector<std::string>{"Again"});
}

TEST_F(RegistryTest, DeletesAKeyWithEverythingBelowIt) {
  // a\bc and ab share their first letters with a\b when the backslash is overlooked. They catch a
  // deletion that compares plain text instead of whole path parts.
  for (const char* key : {"a\\b\\c", "a\\bc", "ab", "z"}) {
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteInteger("v", 1);
  }
  ASSERT_TRUE(registry.OpenKey("A", false));
  EXPECT_TRUE(registry.DeleteKey("B"));  // from the current key
  // The key went in the call before, so a second deletion finds nothing and says so.
  EXPECT_FALSE(registry.DeleteKey("b"));
  EXPECT_TRUE(registry.DeleteKey("\\ab"));  // from the root
  // An empty path would mean the current key or the root, and neither can be deleted this way.
  EXPECT_FALSE(registry.DeleteKey(""));
  registry.CloseKey();
  // The same name now starts from the root, where there is no b.
  EXPECT_FALSE(registry.DeleteKey("b"));
  EXPECT_TRUE(registry.DeleteKey("z"));

  for (const char* gone : {"a\\b", "a\\b\\c", "ab", "z"}) EXPECT_FALSE(registry.KeyExists(gone)) << gone;
  // The parent a stays, although it was created merely on the way to a\b\c, and a\bc keeps its
  // value.
  EXPECT_EQ(ReadText(file), kHeader + "[HKEY_CURRENT_USER\\a]\n\n[HKEY_CURRENT_USER\\a\\bc]\n\"v\"=dword:00000001\n\n");
}

TEST_F(RegistryTest, SetsADamagedFileAsideAndStartsAfresh) {
  const std::string aside = file.string() + ".damaged";
  // The second round finds the first damaged copy in the way and must choose the ending -2 rather
  // than overwrite it.
  for (const std::string& name : {aside, aside + "-2"}) {
    // The copy's future name is put in a comment inside the file, so the two damaged files differ
    // and a later check can tell them apart.
    const std::string damaged = kHeader + "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:nonsense\n; " + name + "\n";
    WriteText(file, damaged);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(registry.KeyExists("A"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "marquelle: " + file.string() +
                  " could not be read (line 4: a dword needs 1 to 8 hex digits); set aside as " + name + "\n");
    EXPECT_EQ(ReadText(name), damaged);
    // Reading alone moves the damaged file away without putting a new one in its place; that waits
    // for the first change.
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_NE(ReadText(aside).find("; " + aside + "\n"), std::string::npos);  // the first one is kept

  // Far too large to be settings, even though it parses.
  WriteText(file, kHeader + "; " + std::string(16 << 20, 'x') + "\n");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(registry.OpenKey("A", true));
  // The sixteen million and more x characters fill the limit by themselves, and the header takes
  // the file beyond it.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(larger than 16 MiB); set aside as " + aside + "-3"),
            std::string::npos);
  EXPECT_EQ(ReadText(file), kHeader + "[HKEY_CURRENT_USER\\A]\n\n");
}

// People may keep settings elsewhere and link to them. The damaged copy must appear beside the
// real file, and the link must go on pointing to where the new file is written.
TEST_F(RegistryTest, ADamagedFileReachedThroughALinkIsSetAsideAtTheLinksTarget) {
  fs::create_directories(file.parent_path());
  fs::create_directory(folder.path() / "dotfiles");
  const fs::path target = folder.path() / "dotfiles" / "user.reg";
  const std::string damaged = kHeader + "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:nonsense\n";
  WriteText(target, damaged);
  fs::create_symlink(target, file);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(registry.OpenKey("A", true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "marquelle: " + target.string() +
                " could not be read (line 4: a dword needs 1 to 8 hex digits); set aside as " + target.string() +
                ".damaged\n");
  EXPECT_EQ(ReadText(target.string() + ".damaged"), damaged);
  // Moving or replacing the link itself would cut the settings off from the folder they are kept
  // in.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(ReadText(target), kHeader + "[HKEY_CURRENT_USER\\A]\n\n");
}

TEST_F(RegistryTest, AHiveThatIsNoFileIsAnErrorNamingIt) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // with no writer: reading it would wait for ever
  // Runs in a child with a time limit, so that opening the pipe and waiting for a writer would end
  // in a failure and not hang the whole run. An exception in the child arrives here as exit code 1
  // with its text as the report.
  const testing::ChildOutcome outcome =
      testing::RunInChild({.timeLimit = 60}, [&] { return std::string(registry.KeyExists("A") ? "found" : "empty"); });
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.report, "cannot read the settings in " + file.string() + ": it is not a regular file");
  fs::remove(file);
  // A folder in the file's place must be refused in the same way; it cannot block, so no child is
  // needed.
  fs::create_directory(file);
  EXPECT_THROW(registry.KeyExists("A"), RegistryError);
}

// The child runs as a user bound by the permission bits, which let it read the folder and file but
// not write. Opening a key or deleting one then answers false, while writing a value throws, and
// none of these may change the file.
TEST_F(RegistryTest, AHiveItMayNotWriteIsOnlyRead) {
  ASSERT_TRUE(registry.OpenKey("Software", true));
  registry.WriteInteger("X", 1);
  const Bytes before = testing::ReadFile(file);
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(file.parent_path().c_str(), 0755);
  ::chmod(file.c_str(), 0644);

  const testing::ChildOutcome outcome = testing::RunInChild({.asUser = true}, [&] {
    Registry other(file, kRoot);
    // Refused although nothing was to be created: an opened key is one that can be written to.
    // KeyExists remains the way to look without that right.
    std::string report = other.OpenKey("Software", false) ? "opened" : "refused";
    report += other.KeyExists("Software") ? ", readable" : ", unreadable";
    report += other.DeleteKey("Software") ? ", deleted" : ", kept";
    try {
      registry.WriteInteger("X", 2);  // a session opened before the file became read-only
    } catch (const RegistryError& error) {
      report += std::string(", ") + error.what();
    }
    return report;
  });
  EXPECT_EQ(outcome.report, "refused, readable, kept, Failed to set data for 'X'");
  EXPECT_EQ(testing::ReadFile(file), before);
  // One entry means that neither a temporary file nor a damaged copy was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
            1);  // nothing beside it

  // A file it may not even read is empty to it, and not taken for damaged.
  ::chmod(file.c_str(), 0600);
  const testing::ChildOutcome unreadable = testing::RunInChild(
      {.asUser = true}, [&] { return std::string(Registry(file, kRoot).KeyExists("Software") ? "found" : "empty"); });
  // Being denied the right to read says nothing about the content, so the file must not be moved
  // aside or replaced.
  EXPECT_EQ(unreadable.report, "empty");
  EXPECT_EQ(testing::ReadFile(file), before);
}

TEST_F(RegistryTest, ANewHiveNeedsAFolderItMayWriteIn) {
  ::chmod(folder.path().c_str(), 0755);
  // Each call works on the child's own copy of the session, so the parent can learn of a created
  // key only through the file.
  const auto openAsUser = [&] {
    return testing::RunInChild({.asUser = true},
                               [&] { return std::string(registry.OpenKey("A", true) ? "created" : "refused"); })
        .report;
  };
  EXPECT_EQ(openAsUser(), "refused");
  // A refused attempt must not leave a half-made settings folder.
  EXPECT_FALSE(fs::exists(file.parent_path()));
  ::chmod(folder.path().c_str(), 0777);
  EXPECT_EQ(openAsUser(), "created");
  EXPECT_TRUE(Registry(file, kRoot).KeyExists("A"));
}

TEST_F(RegistryTest, AWriteThatFailsLeavesTheFile) {
  ASSERT_TRUE(registry.OpenKey("A", true));
  const Bytes before = testing::ReadFile(file);
  // The file so far takes 38 bytes for the header and 23 for the key, 61 in all, so it fits the
  // limit of 100. With 200 more characters it cannot, and the save breaks off.
  const testing::ChildOutcome outcome = testing::RunInChild({.fileSizeLimit = 100}, [&] {
    registry.WriteString("Long", std::string(200, 'x'));
    return std::string("written");
  });
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.report, "Failed to set data for 'Long'");
  // The old content survives because the new text never took the file's place, and the count below
  // shows that the partial one was cleared away.
  EXPECT_EQ(testing::ReadFile(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Follows an update through its three endings: dropped, failed at the commit, and committed. Until
// the commit the changes are visible to the session that made them and to nobody else.
TEST_F(RegistryTest, AnUpdateIsSavedWholeOrNotAtAll) {
  ASSERT_TRUE(registry.OpenKey("A", true));
  registry.WriteInteger("Old", 1);
  const Bytes before = testing::ReadFile(file);

  registry.BeginUpdate();
  registry.WriteInteger("First", 2);
  registry.WriteString("Second", "two");
  EXPECT_EQ(registry.ReadString("Second"), "two");  // the session reads its own update
  EXPECT_FALSE(Other("A").ValueExists("First"));    // nobody else sees it before the commit
  EXPECT_EQ(testing::ReadFile(file), before);
  registry.DropUpdate();
  // After the drop the session reads the saved state again, so nothing of the update lingers in
  // memory.
  EXPECT_FALSE(registry.ValueExists("First"));

  // A commit that cannot replace the file names the update's first value and saves none.
  const testing::ChildOutcome outcome = testing::RunInChild({.fileSizeLimit = 100}, [&] {
    // The update begins and fails inside the child, so the parent's session has none open when it
    // starts its own below.
    registry.BeginUpdate();
    registry.WriteInteger("Short", 3);
    registry.WriteString("Long", std::string(200, 'x'));
    registry.CommitUpdate();
    return std::string("written");
  });
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.report, "Failed to set data for 'Short'");
  EXPECT_EQ(testing::ReadFile(file), before);

  registry.BeginUpdate();
  registry.WriteInteger("First", 2);
  ASSERT_TRUE(registry.OpenKey("B", true));  // keys made during an update belong to it too
  registry.WriteInteger("Third", 4);
  // One commit saves values of two keys: "First" belongs to A and "Third" to B, since each goes to
  // the key that was current when it was written.
  registry.CommitUpdate();
  EXPECT_EQ(Other("A").ReadInteger("First"), 2);
  EXPECT_EQ(Other("B").ReadInteger("Third"), 4);
}

// Remembers a variable on construction and restores it on destruction, so that changes made by a
// test do not reach the tests that run after it.
class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentVariable() {
    // A variable that was not set is removed again and not set to an empty text; the two are
    // different states for other readers.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void Set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Holds the pointer and not a copy, so the name must outlive the object, as a literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

// An absolute XDG_CONFIG_HOME is used as it stands. When it is unset, empty or relative, the
// folder is .config beneath HOME, so "relative/settings" leads to /home/jo/.config/marquelle.
TEST(HiveFiles, FollowTheBaseDirectoryRules) {
  EnvironmentVariable config("XDG_CONFIG_HOME");
  EnvironmentVariable home("HOME");
  home.Set("/home/jo");
  const struct {
    const char* configHome;
    const char* folder;
  } cases[] = {
      {"/srv/settings", "/srv/settings/marquelle"},
      {nullptr, "/home/jo/.config/marquelle"},
      {"", "/home/jo/.config/marquelle"},
      {"relative/settings", "/home/jo/.config/marquelle"},
  };
  for (const auto& test : cases) {
    config.Set(test.configHome);
    EXPECT_EQ(UserHiveFile(), fs::path(test.folder) / "user.reg") << (test.configHome ? test.configHome : "unset");
    EXPECT_EQ(ClassesHiveFile(), fs::path(test.folder) / "classes.reg");
  }
}

}  // namespace
}  // namespace marquelle
