#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/start_up.h"

#include <string>
#include <vector>

namespace app {
namespace {

enum class Answer { kRun, kHelp, kVersion };

Answer AnswerOf(std::vector<const char*> args) {
  args.insert(args.begin(), "wisselmax");
  // The array has no null pointer after the last word, unlike a real argv, so the count has to
  // bound the search.
  const auto text = OptionAnswer(static_cast<int>(args.size()), args.data());
  if (!text) return Answer::kRun;
  // Any other text counts as the version here; its exact wording is checked in the next test.
  return text->starts_with("Usage: ") ? Answer::kHelp : Answer::kVersion;
}

TEST(CommandLine, OnlyTheExactOptionWordsAreAnsweredAndTheFirstOneWins) {
  struct Case {
    std::vector<const char*> args;
    Answer answer;
  };
  const Case cases[] = {
      {{}, Answer::kRun},
      {{"/n"}, Answer::kRun},
      {{"--help"}, Answer::kHelp},
      {{"-h"}, Answer::kHelp},
      {{"--version"}, Answer::kVersion},
      {{"/n", "--version"}, Answer::kVersion},
      {{"--version", "-h"}, Answer::kVersion},
      {{"-h", "--version"}, Answer::kHelp},
      // Near misses stay command-tail words.
      {{"--HELP"}, Answer::kRun},
      {{"-H"}, Answer::kRun},
      {{"-help"}, Answer::kRun},
      {{"--help=all"}, Answer::kRun},
      {{"--versions"}, Answer::kRun},
      {{"-v"}, Answer::kRun},
      {{"/?"}, Answer::kRun},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" ") + arg;
    EXPECT_EQ(AnswerOf(c.args), c.answer) << "wisselmax" << shown;
  }
}

TEST(CommandLine, VersionIsOneLineAndUsageNamesTheSwitchAndTheManual) {
  const char* version[] = {"wisselmax", "--version"};
  EXPECT_EQ(OptionAnswer(2, version), "wisselmax 1.0\n");

  const char* help[] = {"wisselmax", "--help"};
  const std::string usage = OptionAnswer(2, help).value();
  EXPECT_TRUE(usage.starts_with("Usage: wisselmax [/n] [/f] [/s] [/p] [/u [MASK]]\n"));
  EXPECT_NE(usage.find("/n          make no backups"), std::string::npos);
  EXPECT_NE(usage.find("/f, --fast  run without the pauses"), std::string::npos);
  EXPECT_NE(usage.find("/s, --subfolders\n              take the mask into every folder below"), std::string::npos);
  EXPECT_NE(usage.find("/p, --preview\n"), std::string::npos);
  EXPECT_NE(usage.find("/u [MASK]   undo the last run"), std::string::npos);
  EXPECT_NE(usage.find("man wisselmax"), std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

TEST(CommandLine, EachWayOfRunningIsAskedByAWordOfItsOwn) {
  struct Case {
    const char* tail;
    bool unpaced;
    bool subfolders;
  };
  const Case cases[] = {
      {"", false, false},
      {" /f", true, false},
      {" /F", true, false},
      {" --fast", true, false},
      {" /n /f", true, false},
      {" /F /n", true, false},
      {"  x   /f  ", true, false},
      {" /s", false, true},
      {" /S", false, true},
      {" --subfolders", false, true},
      {" /f /S /n", true, true},
      {" /S/F", false, false},
      // Only the whole word: the letter alone, or within a word, is not it.
      {" /fn", false, false},
      {" -f", false, false},
      {" --FAST", false, false},
      {" --fast=1", false, false},
      {" FILE.TXT", false, false},
      {" f", false, false},
      {" -s", false, false},
      {" /sub", false, false},
      {" --SUBFOLDERS", false, false},
      {" SUBDIR", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TailAsksUnpacedRun(c.tail), c.unpaced) << '"' << c.tail << '"';
    EXPECT_EQ(TailAsksSubfolders(c.tail), c.subfolders) << '"' << c.tail << '"';
  }
}

TEST(CommandLine, APreviewAndAnUndoAreAskedByWordsOfTheirOwn) {
  struct Case {
    const char* tail;
    bool preview;
    bool undo;
  };
  const Case cases[] = {
      {"", false, false},        {" /p", true, false},          {" /P", true, false},
      {" --preview", true, false}, {" /u", false, true},        {" /U /p /f", true, true},
      {" /pu", false, false},    {" -p", false, false},         {" -u", false, false},
      {" --undo", false, false}, {" PU.TXT", false, false},     {" --PREVIEW", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TailAsksPreview(c.tail), c.preview) << '"' << c.tail << '"';
    EXPECT_EQ(TailAsksUndo(c.tail), c.undo) << '"' << c.tail << '"';
  }
}

// The argument after /u that is no switch is the undo's mask, and no word
// of the tail: the N of a folder's name switches no backups off.
TEST(CommandLine, TheUndosMaskIsTakenOutOfTheCommandTail) {
  struct Case {
    std::vector<const char*> args;
    int mask;  // its index among the arguments, 0 for none
    const char* tail;
  };
  const Case cases[] = {
      {{"/u"}, 0, " /u"},
      {{"/u", "notes/*.TXT"}, 2, " /u"},
      {{"/U", "/home/ann/letters", "/n"}, 2, " /U /n"},
      {{"/n", "/u", "NOTES"}, 3, " /n /u"},
      {{"/u", "/f"}, 0, " /u /f"},
      {{"/u", "-n"}, 0, " /u -n"},
      {{"/u", "/"}, 0, " /u /"},
      {{"/u", "/p", "notes"}, 0, " /u /p notes"},  // only right after /u
      {{"notes", "/u"}, 0, " notes /u"},
      {{"/u", ""}, 0, " /u "},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "wisselmax");
    const int argc = static_cast<int>(argv.size());
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" ") + arg;
    EXPECT_EQ(UndoMaskIndex(argc, argv.data()), c.mask) << "wisselmax" << shown;
    EXPECT_EQ(CommandTail(argc, argv.data()), c.tail) << "wisselmax" << shown;
  }
}

}  // namespace
}  // namespace app
