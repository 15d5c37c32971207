// Every option marquelle-cli's parser knows is documented wherever a user looks for it: the man
// page, the README, the command's --help and the shell completion. The options are taken from
// the program's own parser, so an option added without its documentation fails here.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "support/test_files.h"

namespace marquelle {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Names = std::set<std::string>;

std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadFile(path.string());
  return std::string(bytes.begin(), bytes.end());
}

const fs::path kSource = MARQUELLE_SOURCE;
const fs::path kCompletion = kSource / "resources/completion/marquelle-cli";

// The option names in a text: "-t" and "--text" in "-t,--text TEXT", not "-print0" in "find
// -print0" nor "-t" inside "--text".
Names OptionTokens(const std::string& text) {
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
  Names names;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '-' || (at > 0 && inWord(text[at - 1]))) continue;
    std::size_t end = at + (at + 1 < text.size() && text[at + 1] == '-' ? 2 : 1);
    if (end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) continue;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    names.insert(text.substr(at, end - at));
    at = end - 1;
  }
  return names;
}

// Troff's hyphens and font changes taken out: "\fB\-\-text\fR" reads "--text".
std::string PlainTroff(const std::string& text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\\-") == 0) {
      plain += '-';
      ++at;
    } else if (text.compare(at, 2, "\\&") == 0) {
      ++at;
    } else if (text.compare(at, 2, "\\f") == 0 && at + 2 < text.size() &&
               std::string_view("BIRP").find(text[at + 2]) != std::string_view::npos) {
      at += 2;
    } else {
      plain += text[at];
    }
  }
  return plain;
}

Names Missing(const Names& wanted, const Names& found) {
  Names missing;
  for (const std::string& name : wanted) {
    if (!found.count(name)) missing.insert(name);
  }
  return missing;
}

// The options of the program ("") and of each command, by their names on the command line.
// A command's help flag is the program's: it is documented once, with the program's options.
struct Options {
  std::map<std::string, Names> byCommand;  // "" for the program's own, without the commands'
  std::map<std::string, Names> valued;     // the options that take a value
  std::map<std::string, Names> help;       // each command's help flag
};

Options ParserOptions() {
  cli::CommandLine commandLine;
  Options options;
  const auto collect = [&](const CLI::App& app, const std::string& command) {
    Names& names = options.byCommand[command];
    for (const CLI::Option* option : app.get_options()) {
      if (!option->nonpositional()) continue;
      Names optionNames;
      for (const std::string& name : option->get_snames()) optionNames.insert("-" + name);
      for (const std::string& name : option->get_lnames()) optionNames.insert("--" + name);
      Names& into = !command.empty() && option == app.get_help_ptr() ? options.help[command] : names;
      into.insert(optionNames.begin(), optionNames.end());
      if (option->get_expected_max() > 0) options.valued[command].insert(optionNames.begin(), optionNames.end());
    }
  };
  collect(commandLine.app, "");
  for (const CLI::App* command : commandLine.app.get_subcommands({})) collect(*command, command->get_name());
  return options;
}

// The names on the tag lines (the line after ".TP") of each part of a man page: the part
// before the first ".SS" of OPTIONS under "", and `.SS "stamp options"` under "stamp".
std::map<std::string, Names> ManPageOptions(const std::string& page) {
  std::map<std::string, Names> tagged;
  std::istringstream lines(page);
  std::string line, part;
  bool inOptions = false, tagNext = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      part.clear();
    } else if (inOptions && line.rfind(".SS", 0) == 0) {
      // `.SS "stamp options"` names its command.
      const std::string head = ".SS \"", tail = " options\"";
      const bool named = line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0 &&
                         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
      part = named ? line.substr(head.size(), line.size() - head.size() - tail.size()) : "?";
      if (part.find_first_of(" \t") != std::string::npos) part = "?";
    } else if (inOptions && tagNext) {
      const Names names = OptionTokens(PlainTroff(line));
      tagged[part].insert(names.begin(), names.end());
    }
    tagNext = line == ".TP";
  }
  return tagged;
}

// The README's synopsis of a command: the code block whose first line is "marquelle-cli NAME ...".
std::string ReadmeSynopsis(const std::string& readme, const std::string& command) {
  const std::string start = "```\nmarquelle-cli " + command + " ";
  const std::size_t begin = readme.find(start);
  if (begin == std::string::npos) return {};
  return readme.substr(begin, readme.find("```", begin + start.size()) - begin);
}

// What the completion offers for the command line `words`, the last one the word completed.
std::vector<std::string> Complete(const std::vector<std::string>& words, const fs::path& folder = {}) {
  std::vector<std::string> arguments = {"/bin/bash",
                                        "--norc",
                                        "--noprofile",
                                        "-c",
                                        "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && "
                                        "{ _marquelle_cli; printf '%s\\n' \"${COMPREPLY[@]}\"; }",
                                        kCompletion.string()};
  arguments.insert(arguments.end(), words.begin(), words.end());
  TemporaryFolder empty;
  ProgramSetting setting;
  setting.workingFolder = folder.empty() ? empty.path() : folder;
  setting.environment = {"BASH_ENV="};
  const ProgramOutcome outcome = RunProgram(arguments, setting);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  std::vector<std::string> offered;
  std::istringstream lines(outcome.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

// The names under `key`, none when it has none.
Names NamesAt(const std::map<std::string, Names>& names, const std::string& key) {
  const auto found = names.find(key);
  return found == names.end() ? Names{} : found->second;
}

Names AsNames(const std::vector<std::string>& words) { return Names(words.begin(), words.end()); }

Names Joined(const Names& first, const Names& second) {
  Names joined = first;
  joined.insert(second.begin(), second.end());
  return joined;
}

TEST(Documentation, TheParserHasTheOptionsTheCheckWalks) {
  // A check that found no options would pass whatever the documents say.
  const Options options = ParserOptions();
  EXPECT_TRUE(options.byCommand.at("").count("--version"));
  EXPECT_TRUE(options.byCommand.at("stamp").count("--text"));
  EXPECT_TRUE(options.byCommand.at("stamp").count("-0"));
  EXPECT_TRUE(options.valued.at("stamp").count("--position"));
  EXPECT_FALSE(options.valued.at("stamp").count("--bold"));
  EXPECT_TRUE(options.byCommand.at("info").count("--template"));
  EXPECT_EQ(options.help.at("info"), (Names{"-h", "--help"}));
}

TEST(Documentation, TheManPageDescribesEveryOptionAndNoOther) {
  const Options options = ParserOptions();
  const std::map<std::string, Names> tagged = ManPageOptions(ReadText(kSource / "docs/man/marquelle-cli.1"));
  for (const auto& [command, names] : options.byCommand) {
    SCOPED_TRACE("command '" + command + "'");
    const Names documented = NamesAt(tagged, command);
    EXPECT_EQ(Missing(names, documented), Names{}) << "not described in docs/man/marquelle-cli.1";
    EXPECT_EQ(Missing(documented, names), Names{}) << "described in docs/man/marquelle-cli.1, unknown to the parser";
  }
  // Every command's help flag is the one described with the program's options.
  for (const auto& [command, names] : options.help) EXPECT_EQ(Missing(names, NamesAt(tagged, "")), Names{}) << command;
}

TEST(Documentation, TheCheckOfTheManPageFailsWithoutAnOption) {
  std::string page = ReadText(kSource / "docs/man/marquelle-cli.1");
  const std::string item = ".TP\n.B \\-\\-lossless\n";
  const std::size_t at = page.find(item);
  ASSERT_NE(at, std::string::npos);
  page.erase(at, item.size());
  EXPECT_EQ(Missing(ParserOptions().byCommand.at("stamp"), ManPageOptions(page)["stamp"]), Names{"--lossless"});
}

TEST(Documentation, TheManPagesRenderWithoutWarnings) {
  for (const char* page : {"docs/man/marquelle.1", "docs/man/marquelle-cli.1"}) {
    const ProgramOutcome outcome = RunProgram({"/usr/bin/groff", "-man", "-ww", "-z", (kSource / page).string()});
    EXPECT_EQ(outcome.exitCode, 0) << page;
    EXPECT_EQ(outcome.standardError, "") << page;
  }
}

TEST(Documentation, TheReadmeNamesEveryOptionInItsCommandsSynopsis) {
  const std::string readme = ReadText(kSource / "README.md");
  const Options options = ParserOptions();
  for (const auto& [command, names] : options.byCommand) {
    SCOPED_TRACE("command '" + command + "'");
    // The program's own options are told in the text.
    const std::string text = command.empty() ? readme : ReadmeSynopsis(readme, command);
    EXPECT_EQ(Missing(names, OptionTokens(text)), Names{});
  }
}

TEST(Documentation, EachCommandsHelpListsItsOptions) {
  const Options options = ParserOptions();
  for (const auto& [command, names] : options.byCommand) {
    SCOPED_TRACE("command '" + command + "'");
    std::vector<std::string> arguments = {MARQUELLE_CLI, "--help"};
    if (!command.empty()) arguments.insert(arguments.begin() + 1, command);
    const ProgramOutcome outcome = RunProgram(arguments);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    const Names wanted = command.empty() ? names : Joined(names, options.help.at(command));
    EXPECT_EQ(Missing(wanted, OptionTokens(outcome.standardOutput)), Names{});
  }
}

TEST(Documentation, TheCompletionOffersEveryCommandAndOptionAndNoOther) {
  const Options options = ParserOptions();
  Names commands;
  for (const auto& [command, names] : options.help) commands.insert(command);
  EXPECT_EQ(AsNames(Complete({"marquelle-cli", ""})), commands);
  for (const auto& [command, names] : options.byCommand) {
    SCOPED_TRACE("command '" + command + "'");
    std::vector<std::string> words = {"marquelle-cli", "-"};
    if (!command.empty()) words.insert(words.begin() + 1, command);
    const Names all = command.empty() ? names : Joined(names, options.help.at(command));
    const Names offered = AsNames(Complete(words));
    EXPECT_EQ(Missing(all, offered), Names{}) << "not offered by the completion";
    EXPECT_EQ(Missing(offered, all), Names{}) << "offered by the completion, unknown to the parser";
    // After an option that takes a value comes its value, never another option; after a flag,
    // any option.
    for (const std::string& option : all) {
      std::vector<std::string> after = words;
      after.insert(after.end() - 1, option);
      const Names next = AsNames(Complete(after));
      if (NamesAt(options.valued, command).count(option)) {
        EXPECT_EQ(next, Names{}) << "after " << option << ", which takes a value";
      } else {
        EXPECT_EQ(Missing(all, next), Names{}) << "after " << option << ", which takes no value";
      }
    }
  }
}

// What the completion offers beyond the options: the places, and the files each argument takes.
TEST(Completion, OffersThePlacesAndTheFilesEachArgumentTakes) {
  TemporaryFolder folder;
  for (const char* name : {"a.jpg", "B.JPEG", "c.jpe", "d.png", "e.txt", "-f.jpg"}) WriteFile(folder / name, {});
  fs::create_directory(folder.path() / "trip");
  const Names places = {"tl", "tc", "tr", "ml", "mc", "mr", "bl", "bc", "br"};
  struct Case {
    std::vector<std::string> words;
    Names offered;
  };
  const Case cases[] = {
      {{"stamp", "--los"}, {"--lossless"}},
      {{"stamp", "-t", "x", "-p", ""}, places},
      {{"stamp", "--position", "=", "b"}, {"bl", "bc", "br"}},
      // Photos by their names, and folders to search.
      {{"stamp", "-t", "x", ""}, {"-f.jpg", "B.JPEG", "a.jpg", "c.jpe", "trip"}},
      {{"stamp", "--out", ""}, {"trip"}},
      {{"stamp", "--base", "t"}, {"trip"}},
      {{"stamp", "--logo", ""}, {"-f.jpg", "B.JPEG", "a.jpg", "c.jpe", "d.png", "trip"}},
      {{"stamp", "--files-from", ""}, {"-f.jpg", "B.JPEG", "a.jpg", "c.jpe", "d.png", "e.txt", "trip"}},
      {{"stamp", "--font", ""}, {}},
      // After "--" a word starting with "-" is a photo.
      {{"stamp", "--", "-"}, {"-f.jpg"}},
      {{"info", "--json", ""}, {"-f.jpg", "B.JPEG", "a.jpg", "c.jpe", "d.png", "e.txt", "trip"}},
      {{"info", "--template", "{Artist}", "e"}, {"e.txt"}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> words = test.words;
    words.insert(words.begin(), "marquelle-cli");
    EXPECT_EQ(AsNames(Complete(words, folder.path())), test.offered)
        << words.back() << " after " << words[words.size() - 2];
  }
}

}  // namespace
}  // namespace marquelle
