#include "engine/process_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/run_time_error.h"
#include "process_fixture.h"

namespace engine {
namespace {

using testing::BitsOf;
using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

class ProcessFileTest : public testing::ProcessFixture {};

TEST_F(ProcessFileTest, RewritesAFileWithHitsAndKeepsItsBackup) {
  const struct stat before = StatOf(letter);
  Process();
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(Status(17), "\xFB                ");
  EXPECT_EQ(StatusAttr(), 0x7F);
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol + 1), 0xFA);
  // The file keeps its inode and permission bits; only bytes and time change.
  const struct stat after = StatOf(letter);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(BitsOf(letter), 0640u);
  EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The backup is the old file: bytes, permission bits and time.
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(BitsOf(backup), 0640u);
  EXPECT_EQ(StatOf(backup).st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_FALSE(Exists(dir.Path("TEMP.$$$")));
}

TEST_F(ProcessFileTest, WithoutBackupsNoBackupIsTouched) {
  Process("LETTER.TXT", screen::kFalse);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_FALSE(Exists(backup));
}

TEST_F(ProcessFileTest, AFileWithoutHitsIsLeftAlone) {
  const std::string text("nothing to find\n\0\x1a tail", 23);
  WriteFile(letter, text, 0640);
  testing::AgeFile(letter);
  WriteFile(dir.Path("TEMP.$$$"), "an old work file");
  const struct stat before = StatOf(letter);
  Process();
  EXPECT_EQ(Status(9), "No hits..");
  EXPECT_EQ(StatusAttr(), 0x7E);
  EXPECT_EQ(ReadFile(letter), text);
  EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_FALSE(Exists(backup));
  EXPECT_FALSE(Exists(dir.Path("TEMP.$$$")));
  EXPECT_EQ(hits, 0);
}

TEST_F(ProcessFileTest, StatusPositionFollowsTheCursorAndTheShownName) {
  screen::ScreenLocate(18, 30);
  WriteFile(dir.Path("é.txt"), "abc");
  ProcessFile("abc", "x", "é.txt", "\x82.txt", hits, screen::kTrue);  // shown in CP437: five characters
  EXPECT_EQ(ts.terminal.Text(17, 26, 1), "\xFB");

  // The work file's name is never processed and gets no status.
  WriteFile(dir.Path("TEMP.$$$"), "abc");
  screen::ScreenLocate(9, 30);
  ProcessFile("abc", "x", "TEMP.$$$", "temp.$$$", hits, screen::kTrue);
  EXPECT_EQ(ReadFile(dir.Path("TEMP.$$$")), "abc");
  EXPECT_EQ(ts.terminal.Text(9, 29, 10), std::string(10, ' '));
}

TEST_F(ProcessFileTest, NoSpaceForTheWorkFileSkipsTheFile) {
  testing::FailureScope failures;
  failures.Fail(sys::Call::Stat, ".", EIO);  // no free space known: none assumed
  Process();
  EXPECT_EQ(Status(32), "No space for workfile, skipped..");
  EXPECT_EQ(StatusAttr(), 0x7C);
  EXPECT_EQ(ReadFile(letter), kOldText);
}

TEST_F(ProcessFileTest, HardLinksKeepSeeingTheNewText) {
  ASSERT_EQ(link(letter.c_str(), dir.Path("ALIAS.TXT").c_str()), 0);
  Process();
  EXPECT_EQ(ReadFile(dir.Path("ALIAS.TXT")), kNewText);
  EXPECT_EQ(StatOf(letter).st_ino, StatOf(dir.Path("ALIAS.TXT")).st_ino);
  EXPECT_EQ(StatOf(letter).st_nlink, 2u);
}

TEST_F(ProcessFileTest, PermissionBitsNeverWiden) {
  chmod(letter.c_str(), 0755);  // a script keeps its execute bits
  WriteFile(dir.Path("TEMP.$$$"), "left over", 0666);
  Process();
  EXPECT_EQ(BitsOf(letter), 0755u);
  EXPECT_EQ(BitsOf(backup), 0755u);

  // A work file left behind by a failed read shows its own bits.
  chmod(letter.c_str(), 0644);
  testing::FailureScope failures;
  failures.Fail(sys::Call::Read, "LETTER.TXT", EIO);
  EXPECT_THROW(Process(), RunTimeError);
  EXPECT_EQ(BitsOf(dir.Path("TEMP.$$$")), 0600u);
}

TEST_F(ProcessFileTest, StreamsALineLongerThanTheReadBuffer) {
  std::string text, expected;
  for (int i = 0; text.size() < 3'500'000; ++i) {
    const std::string chunk = "line " + std::to_string(i) + (i % 7 == 0 ? " ABC" : " ab c") + "\n";
    text += chunk;
    expected += i % 7 == 0 ? "line " + std::to_string(i) + " xyz\n" : chunk;
  }
  WriteFile(letter, text);
  Process();
  EXPECT_EQ(ReadFile(letter), expected + "\r\n");
}

int NumberRaised(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunTimeError& e) {
    return e.Number();
  }
  return 0;
}

TEST_F(ProcessFileTest, FileErrorsRaiseTheTrapsNumbers) {
  mkdir(dir.Path("FOLDER.TXT").c_str(), 0755);
  const std::string tooLong(300, 'n');
  struct Case {
    const char* what;
    std::string name;
    int number;
  };
  for (const Case& c : {Case{"missing file", "GONE.TXT", 53},
                        {"a file as directory", "LETTER.TXT/A.TXT", 76},
                        {"a directory of that name", "FOLDER.TXT", 75},
                        {"name too long", tooLong, 64}}) {
    EXPECT_EQ(NumberRaised([&] { Process(c.name); }), c.number) << c.what;
  }
  EXPECT_EQ(ReadFile(letter), kOldText);
}

TEST_F(ProcessFileTest, SystemFailuresRaiseTheTrapsNumbers) {
  struct Case {
    const char* what;
    sys::Call call;
    const char* path;
    int error, number;
  };
  for (const Case& c : {Case{"locked", sys::Call::Open, "LETTER.TXT", EAGAIN, 70},
                        {"too many files", sys::Call::Open, "TEMP.$$$", EMFILE, 67},
                        {"work file not creatable", sys::Call::Open, "TEMP.$$$", EACCES, 75},
                        {"disk full", sys::Call::Write, "TEMP.$$$", ENOSPC, 61},
                        {"device error", sys::Call::Read, "LETTER.TXT", EIO, 57},
                        {"work file not deletable", sys::Call::Unlink, "TEMP0001.NEWBAK", EROFS, 75}}) {
    testing::FailureScope failures;
    failures.Fail(c.call, c.path, c.error);
    EXPECT_EQ(NumberRaised([&] { Process(); }), c.number) << c.what;
    EXPECT_EQ(ReadFile(letter), c.call == sys::Call::Unlink ? kNewText : kOldText) << c.what;
    WriteFile(letter, kOldText, 0640);
    unlink(backup.c_str());
  }
}

TEST_F(ProcessFileTest, WorkFilesThatAreNotPlainWritableFilesRaise75) {
  WriteFile(dir.Path("SECRET.TXT"), "not to be written");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::string work = dir.Path("TEMP.$$$");
  for (const Case& c : {Case{"a symbolic link", [&] { std::filesystem::create_symlink("SECRET.TXT", work); }},
                        {"a dangling link", [&] { std::filesystem::create_symlink("NEW.TXT", work); }},
                        {"a directory", [&] { mkdir(work.c_str(), 0755); }},
                        {"a FIFO", [&] { mkfifo(work.c_str(), 0644); }},
                        {"read-only", [&] { WriteFile(work, "ro", 0444); }},
                        {"the processed file itself", [&] { std::filesystem::create_hard_link(letter, work); }}}) {
    c.make();
    EXPECT_EQ(NumberRaised([&] { Process(); }), 75) << c.what;
    EXPECT_EQ(ReadFile(letter), kOldText) << c.what;
    EXPECT_EQ(ReadFile(dir.Path("SECRET.TXT")), "not to be written") << c.what;
    EXPECT_FALSE(Exists(dir.Path("NEW.TXT"))) << c.what;
    rmdir(work.c_str());
    unlink(work.c_str());
  }
}

TEST_F(ProcessFileTest, UnreadableFileRaises75) {
  if (testing::RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  chmod(letter.c_str(), 0);
  EXPECT_EQ(NumberRaised([&] { Process(); }), 75);
}

}  // namespace
}  // namespace engine
