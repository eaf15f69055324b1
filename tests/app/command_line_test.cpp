/*
 * Checks how the command line is read in its two forms: as an argument array, where an option word
 * may be answered with a text instead of a run, and as a single tail string, where a word may ask
 * for a run without pauses. Tables hold accepted words beside near misses, so loosening a
 * comparison shows up here.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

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
  // value() throws when there is no answer, which ends this test as a failure before the text is
  // searched.
  const std::string usage = OptionAnswer(2, help).value();
  EXPECT_TRUE(usage.starts_with("Usage: wisselmax [/n] [/f]\n"));
  EXPECT_NE(usage.find("/n          make no backups"), std::string::npos);
  EXPECT_NE(usage.find("/f, --fast  run without the pauses"), std::string::npos);
  EXPECT_NE(usage.find("man wisselmax"), std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
  std::size_t start = 0;
  // Measures each line without its newline: the first newline is at 26, so that line counts 26 and
  // the next starts at 27. A last line without a newline would go unmeasured, hence the check
  // before the loop.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

TEST(CommandLine, AnUnpacedRunIsAskedByAWordOfItsOwn) {
  struct Case {
    const char* tail;
    bool unpaced;
  };
  // Words are split at blanks and may stand anywhere in the tail. The slash form takes either
  // case, the long form small letters only.
  const Case cases[] = {
      {"", false},
      {" /f", true},
      {" /F", true},
      {" --fast", true},
      {" /n /f", true},
      {" /F /n", true},
      {"  x   /f  ", true},
      // Only the whole word: the letter F alone, or within a word, is not it.
      {" /fn", false},
      {" -f", false},
      {" --FAST", false},
      {" --fast=1", false},
      {" FILE.TXT", false},
      {" f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TailAsksUnpacedRun(c.tail), c.unpaced) << '"' << c.tail << '"';
}

}  // namespace
}  // namespace app
