// What no one but the user's own runs may steer, and what another program
// does to a file during its commit: records that another user planted in
// a shared folder change nothing; a file torn by a kill is put right by a
// run under any state directory, and one edited since is never written
// over; a file another program appends to or
// cuts during its overwrite keeps what that program wrote and gets no
// check mark; a journal too long to be the program's is left and named;
// a run ended by a signal removes its work file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Whose the planted files are: another user's, as if that user made them.
void GiveToNobody(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path; }

// One run of "needle" -> "PIN" over the mask in `cwd`, to its report;
// the statuses of the names.
struct Ran {
  RunEnd end = RunEnd::kTimeout;
  std::map<std::string, std::string> statuses;
  std::optional<std::string> box;  // the text of a box about an interrupted run
};

Ran RunOnce(const std::vector<std::string>& argv, const HarnessOptions& options, const std::string& mask,
            const std::vector<std::string>& names) {
  Ran ran;
  TerminalHarness h(argv, options);
  ran.box = PassRecovery(h);
  if (!StartRun(h, Road{"needle", "PIN", mask})) return ran;
  // A record left as it is is named again before each run.
  if (ran.box && h.WaitForScreenText("Records of an interrupted run", 3000)) h.Send("\r");
  ran.end = WaitRunEnd(h, 60000);
  for (const std::string& name : names) ran.statuses[name] = StatusOf(h, name).value_or("<not listed>");
  if (ran.end == RunEnd::kReport) CloseAndQuit(h);
  return ran;
}

// A sticky folder that every user may write into, and a folder of root's
// beside it, as /srv/shared and /srv/own.
class PlantedRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "another user's files need root";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    WriteFile(thesis, kThesis);
    ASSERT_EQ(chmod(thesis.c_str(), 0644), 0);
  }
  // The record, written as the other user would.
  void Plant(const std::string& journal, const std::vector<std::string>& fields) {
    std::vector<std::string> argv{Host("plant_record"), journal};
    argv.insert(argv.end(), fields.begin(), fields.end());
    std::string command;
    for (const std::string& arg : argv) command += "'" + arg + "' ";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(chmod(journal.c_str(), 0600), 0);
    GiveToNobody(journal);
  }
  Ran Run(const std::vector<std::string>& names) {
    HarnessOptions options;
    options.cwd = shared;
    return RunOnce({WISSELMAX_BIN}, options, "*.txt", names);
  }

  static constexpr const char* kThesis = "root's thesis\r\n";
  TempDir top;
  const std::string shared = top.path() + "/shared";
  const std::string own = top.path() + "/own";
  const std::string thesis = own + "/thesis.txt";
};

// Nobody's a.txt, with a record beside it whose left-over copies are
// root's thesis, named each way a name can lead out of the folder.
TEST_F(PlantedRecord, NeverRemovesAFileOutsideTheFolder) {
  const std::string a = shared + "/a.txt", link = shared + "/lnk";
  ASSERT_EQ(symlink(thesis.c_str(), link.c_str()), 0);
  GiveToNobody(link);
  struct Way {
    const char* what;
    std::vector<std::string> copies;  // BACKUP HIDDEN HIDDEN_COPY OLD KEPT_FOLDER KEPT KEPT_COPY NEW
  };
  const Way ways[] = {
      {"kept copy in another folder", {"-", "-", "-", "-", own, "thesis.txt", thesis, "-"}},
      {"hidden copy by an absolute name", {"a.BAK", thesis, thesis, "-", "-", "-", "-", "-"}},
      {"hidden copy through a link", {"a.BAK", "lnk", thesis, "-", "-", "-", "-", "-"}},
  };
  for (const Way& way : ways) {
    WriteFile(a, "a needle\r\n");
    GiveToNobody(a);
    std::vector<std::string> fields{"prepare", shared, "a.txt", a};
    fields.insert(fields.end(), way.copies.begin(), way.copies.end());
    Plant(shared + "/.a.txt.journal", fields);

    const Ran ran = Run({"a.txt"});
    ASSERT_EQ(ran.end, RunEnd::kReport) << way.what;
    EXPECT_EQ(ran.statuses.at("a.txt"), "Interrupted before, skipped..") << way.what;
    EXPECT_EQ(ReadFile(thesis), kThesis) << way.what;
    EXPECT_EQ(ReadFile(a), "a needle\r\n") << way.what;
    EXPECT_TRUE(fs::exists(shared + "/.a.txt.journal")) << way.what << ": left where it was";
  }
}

// Root's report.txt in the shared folder; nobody's x.dat posing as its
// backup, with a record of an overwrite that x.dat would put right.
TEST_F(PlantedRecord, NeverGivesAFileAnotherUsersText) {
  const std::string report = shared + "/report.txt", x = shared + "/x.dat";
  const std::string text = "root's report, a needle in it\r\n";
  WriteFile(report, text);
  WriteFile(x, "ATTACKER TEXT\r\n");
  GiveToNobody(x);
  Plant(shared + "/.report.txt.journal",
        {"overwrite", shared, "report.txt", report, "x.dat", "-", x, x, "-", "-", "-", "-"});

  const Ran ran = Run({"report.txt"});
  ASSERT_EQ(ran.end, RunEnd::kReport);
  EXPECT_EQ(ran.statuses.at("report.txt"), "Interrupted before, skipped..");
  EXPECT_EQ(ReadFile(report), text);
}

// The program killed between the first write of the overwrite of the one
// file of `dir` and the next, which leaves it torn.
void TearByAKill(const std::vector<std::string>& program, const std::string& dir, const FixtureFile& file) {
  WriteFixture(dir, {file});
  HarnessOptions options;
  options.cwd = dir;
  std::vector<std::string> killing{Host("campaign_tracer"), "--kill-at", "wrote:1", "--"};
  killing.insert(killing.end(), program.begin(), program.end());
  TerminalHarness h(killing, options);
  ASSERT_TRUE(StartRun(h, Road{"needle", "PIN", "*.TXT"}));
  ASSERT_TRUE(h.WaitExit(30000).has_value());
  const auto torn = ReadFile(dir + "/" + file.name);
  ASSERT_TRUE(torn && *torn != file.oldText && *torn != file.newText) << "the kill left the file whole";
}

// A file torn by a kill in the middle of its overwrite, and a run under
// another state directory (another HOME, sudo): the file is put right
// from what the killed run left, and its torn text never becomes a backup.
class TornFileElsewhere : public ::testing::TestWithParam<bool> {};

TEST_P(TornFileElsewhere, IsPutRightByARunUnderAnotherStateDirectory) {
  const bool backups = GetParam();
  const int lines = backups ? 200'000 : 2'400'000;
  const FixtureFile file{"A.TXT", Repeated("needle x\r\n", lines), Repeated("PIN x\r\n", lines), "A.BAK", std::nullopt};
  std::vector<std::string> program{WISSELMAX_BIN};
  if (!backups) program.push_back("/n");
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(TearByAKill(program, dir.path(), file));

  TempDir otherState;
  HarnessOptions options;
  options.cwd = dir.path();
  options.stateHome = otherState.path();
  const Ran ran = RunOnce(program, options, "*.TXT", {"A.TXT"});
  ASSERT_EQ(ran.end, RunEnd::kReport);
  // With backups the old text came back and was replaced again; without,
  // the whole new text came from the kept copy.
  EXPECT_EQ(ran.statuses.at("A.TXT"), backups ? kCheckMark : "No hits..");
  EXPECT_TRUE(ReadFile(dir.path() + "/A.TXT") == file.newText);
  if (backups) {
    EXPECT_TRUE(ReadFile(dir.path() + "/A.BAK") == file.oldText) << "the old text, not the torn one";
  }
}

INSTANTIATE_TEST_SUITE_P(Kills, TornFileElsewhere, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithBackups" : "WithoutBackups"); });

// A file torn by a kill and then edited in place before the next start, as
// an editor that keeps the inode saves it: a line typed over it, or its
// whole text replaced by a short one; with backups, and without, where the
// old text is known by its blocks' sums alone. The edit is kept, the box
// and the file's status say it was left alone, and the box says so once.
struct Edit {
  const char* name;
  bool backups;
  bool savedShort;  // else a line typed over it at the same length
};

void PrintTo(const Edit& e, std::ostream* out) { *out << e.name; }

class TornThenEdited : public ::testing::TestWithParam<Edit> {};

TEST_P(TornThenEdited, KeepsTheEdit) {
  const Edit& e = GetParam();
  const int lines = e.backups ? 200'000 : 2'400'000;
  const FixtureFile file{"A.TXT", Repeated("needle x\r\n", lines), Repeated("PIN x\r\n", lines), "A.BAK",
                         std::nullopt};
  std::vector<std::string> program{WISSELMAX_BIN};
  if (!e.backups) program.push_back("/n");
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(TearByAKill(program, dir.path(), file));
  const std::string path = dir.path() + "/A.TXT";
  {
    const int fd = open(path.c_str(), O_WRONLY | (e.savedShort ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    const std::string typed = e.savedShort ? "the user's own 42 bytes, saved in place.\r\n" : "a line typed by hand\r\n";
    ASSERT_EQ(pwrite(fd, typed.data(), typed.size(), e.savedShort ? 0 : 500'000), static_cast<ssize_t>(typed.size()));
    close(fd);
  }
  const auto edited = ReadFile(path);
  HarnessOptions options;
  options.cwd = dir.path();
  const Ran ran = RunOnce(program, options, "*.TXT", {"A.TXT"});
  ASSERT_TRUE(ran.box) << "no word of the file left alone";
  EXPECT_NE(ran.box->find("1 file left alone: changed since the interrupted run:"), std::string::npos) << *ran.box;
  EXPECT_NE(ran.box->find("A.TXT"), std::string::npos) << *ran.box;
  ASSERT_EQ(ran.end, RunEnd::kReport);
  EXPECT_EQ(ran.statuses.at("A.TXT"), "Interrupted before, skipped..");
  EXPECT_TRUE(ReadFile(path) == edited) << "the edit is kept";
  if (e.backups) {
    EXPECT_TRUE(ReadFile(dir.path() + "/A.BAK") == file.oldText);
  } else {
    const auto kept = ReadFile(dir.path() + "/TEMP0001.NEWBAK");
    EXPECT_TRUE(kept && kept->starts_with(file.newText)) << "the whole new text is kept";
  }

  const Ran again = RunOnce(program, options, "*.TXT", {"A.TXT"});
  EXPECT_FALSE(again.box) << "named once: " << again.box.value_or("");
  EXPECT_EQ(again.statuses.at("A.TXT"), "Interrupted before, skipped..");
  EXPECT_TRUE(ReadFile(path) == edited);
}

INSTANTIATE_TEST_SUITE_P(Edits, TornThenEdited,
                         ::testing::Values(Edit{"TypedOverWithBackups", true, false},
                                           Edit{"TypedOverWithoutBackups", false, false},
                                           Edit{"SavedShortWithoutBackups", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program appends a line to B.TXT, or cuts it to nothing, while
// the program is held in the middle of its overwrite.
struct Meddling {
  const char* name;
  const char* command;
  bool appended;
};

void PrintTo(const Meddling& m, std::ostream* out) { *out << m.name; }

class ChangedDuringItsCommit : public ::testing::TestWithParam<Meddling> {};

TEST_P(ChangedDuringItsCommit, KeepsWhatTheOtherProgramWroteAndGetsNoCheckMark) {
  const std::string old = Repeated("a needle in a line of the text\r\n", 200'000);
  const std::string line = "a line another program appended\r\n";
  TempDir dir;
  HarnessOptions options;
  options.cwd = dir.path();
  WriteFile(dir.path() + "/B.TXT", old);
  // Between the first write of the overwrite and the next.
  const Ran ran = RunOnce({Host("campaign_tracer"), "--run-at", "wrote:1", GetParam().command, "--", WISSELMAX_BIN},
                          options, "*.TXT", {"B.TXT"});
  ASSERT_EQ(ran.end, RunEnd::kReport);
  EXPECT_EQ(ran.statuses.at("B.TXT"), "File changed while written..");
  EXPECT_TRUE(ReadFile(dir.path() + "/B.TXT") == (GetParam().appended ? old + line : old));
  EXPECT_TRUE(ReadFile(dir.path() + "/B.BAK") == old) << "the old text stays in the backup";
}

INSTANTIATE_TEST_SUITE_P(Meddlings, ChangedDuringItsCommit,
                         ::testing::Values(Meddling{"AppendedTo",
                                                    "printf 'a line another program appended\\r\\n' >> B.TXT", true},
                                           Meddling{"CutToNothing", "truncate -s 0 B.TXT", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of 3 GiB (sparse) under a journal's name in the state directory:
// not read whole at the start, left where it is, and named in the box.
TEST(LongJournal, IsLeftInPlaceAndNamed) {
  TempDir dir;
  WriteFile(dir.path() + "/A.TXT", "a needle\r\n");
  const std::string journals = StateHomeOf(dir.path()) + "/wisselmax";
  fs::create_directories(journals);
  ASSERT_EQ(chmod(journals.c_str(), 0700), 0);
  const std::string journal = journals + "/run-0000000000000001.journal";
  const int fd = open(journal.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
  close(fd);
  HarnessOptions options;
  options.cwd = dir.path();
  const Ran ran = RunOnce({WISSELMAX_BIN}, options, "*.TXT", {"A.TXT"});
  ASSERT_TRUE(ran.box) << "no word of the journal left unread";
  EXPECT_NE(ran.box->find("Records of an interrupted run were left as they are."), std::string::npos) << *ran.box;
  EXPECT_NE(ran.box->find("run-0000000000000001.journal"), std::string::npos) << *ran.box;
  EXPECT_EQ(ran.statuses.at("A.TXT"), kCheckMark);
  EXPECT_TRUE(fs::exists(journal));
}

// A run ended by SIGINT, SIGTERM or SIGHUP removes its work file, as a
// normal end does.
class EndedBySignal : public ::testing::TestWithParam<int> {};

TEST_P(EndedBySignal, RemovesItsWorkFile) {
  TempDir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) WriteFile(dir.path() + "/" + name, "a needle\r\n");
  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(StartRun(h, Road{"needle", "PIN", "*.TXT"}));
  ASSERT_TRUE(h.WaitFor([&] { return fs::exists(dir.path() + "/TEMP.$$$"); }, 10000)) << "the run never began";
  ASSERT_EQ(kill(h.Pid(), GetParam()), 0);
  EXPECT_EQ(h.WaitExit(10000), 128 + GetParam());
  EXPECT_FALSE(fs::exists(dir.path() + "/TEMP.$$$"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Int" : info.param == SIGTERM ? "Term" : "Hup");
});

}  // namespace
