#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

enum class Answer { kRun, kHelp, kVersion };

Answer AnswerOf(std::vector<const char*> args) {
  args.insert(args.begin(), "wisselmax");
  const auto text = OptionAnswer(static_cast<int>(args.size()), args.data());
  if (!text) return Answer::kRun;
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
  EXPECT_TRUE(usage.starts_with("Usage: wisselmax [/n] [/f] [/s]\n"));
  EXPECT_NE(usage.find("/n          make no backups"), std::string::npos);
  EXPECT_NE(usage.find("/f, --fast  run without the pauses"), std::string::npos);
  EXPECT_NE(usage.find("/s, --subfolders\n              take the mask into every folder below"), std::string::npos);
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

}  // namespace
}  // namespace app
