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
  EXPECT_TRUE(usage.starts_with("Usage: wisselmax [/n]\n"));
  EXPECT_NE(usage.find("/n          make no backups"), std::string::npos);
  EXPECT_NE(usage.find("man wisselmax"), std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace app
