// Files that are not what they seem, or that change under a run: special
// files and links that match the mask, a file removed, swapped for a
// symbolic link or growing during the run, hostile entries under the work
// file's and the backup's names, read-only files and directories.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;

// The text holds "abc" itself, so a run that read or wrote through a link to this file would have
// hits to replace, and the comparison with this constant would show it.
const std::string kOutsideText = "a file outside, abc abc\r\n";

std::string WithHits(unsigned seed) { return FixtureText(seed, 3'000, 2); }

// Works out the text a finished run must leave, without the help of the program, so that expected
// and actual bytes come by different ways.
std::string NewOf(const std::string& old) { return Replaced(old, "abc", "WXYZ"); }

// Neither call follows the link, so a link counts even when its target is gone. The target is
// compared as it is stored in the link: one made with "other" matches "other", not the full path
// to the same folder. With the error code passed, a failure gives false instead of an exception.
bool IsLinkTo(const std::string& path, const std::string& target) {
  std::error_code e;
  return fs::is_symlink(fs::symlink_status(path, e)) && fs::read_symlink(path, e) == target;
}

// A run of the program over `dir` to its end: the report, the error box or
// "No files found.."; the program is then ended.
struct Finished {
  // Keeps kTimeout when the run could not even be started, so a test that checks `end` first fails
  // there and goes no further.
  RunEnd end = RunEnd::kTimeout;
  // Filled for kErrorBox only, empty after any other end.
  std::string boxText;
  // Has a key for each name asked for once the run has started, and none when it has not. Tests
  // therefore assert `end` before they call at(), which throws for a missing key.
  std::map<std::string, std::optional<std::string>> statuses;
};

// Drives one run by keys and screen texts: starts it, waits for its end, reads what the screen
// tells, then leaves by the keys that this end needs. Exit code and terminal modes are checked
// here, so each caller gets these two checks for any run that started.
Finished RunToEnd(const std::vector<std::string>& argv, const std::string& dir, const Road& road,
                  const std::vector<std::string>& names) {
  HarnessOptions options;
  options.cwd = dir;
  TerminalHarness h(argv, options);
  Finished f;
  if (!StartRun(h, road)) return f;
  f.end = WaitRunEnd(h, 20000);
  // The statuses must be read before a key is sent, as the keys below take the report off the
  // screen.
  for (const std::string& name : names) f.statuses[name] = StatusOf(h, name);
  if (f.end == RunEnd::kErrorBox) {
    f.boxText = ErrorBoxText(h);
    // One Esc is enough at the error box, since the program ends from there without going back to
    // the dialog.
    h.Send("\x1b");
  } else if (f.end == RunEnd::kReport) {
    h.Send("x");
    // The report has to be gone and the dialog back before Esc is sent; otherwise the key could
    // reach the report and the dialog would go on waiting for one.
    h.WaitFor([&] { return h.Screen().find("*** Press any key ***") == std::string::npos; });
    h.WaitForScreenText("Search for");
    h.Send("\x1b");
  } else if (f.end == RunEnd::kNoFiles) {
    h.Send("\r");
    h.WaitFor([&] { return h.Screen().find("No files found..") == std::string::npos; });
    h.WaitForScreenText("Search for");
    h.Send("\x1b");
  }
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_TRUE(h.TerminalModesRestored());
  return f;
}

// ---------------------------------------------------------------------------
// A file disturbed at a chosen moment of the run, while the program is held.

struct Disturbance {
  const char* name;
  // Of campaign_tracer. A file is opened once, to test its content and to
  // process it; its first read (the content test) comes before its scan
  // and its commit.
  const char* trigger;
  // Runs while the program is held. Its relative names are those of the run's own directory.
  const char* command;  // "{out}" stands for the outside file
  // The file that the command disturbs. Its status is the one asked for, and its backup name must
  // stay free.
  const char* file;
  RunEnd end;
  const char* expected;  // the box's text (its start), or the file's status
};

// googletest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const Disturbance& d, std::ostream* out) { *out << d.name; }

class DisturbedDuringTheRun : public ::testing::TestWithParam<Disturbance> {};

// Three files with hits are laid out, one of them is disturbed at the trigger, and the disk is
// then compared with what the command alone would have left. Whatever the end of the run, the
// outside file must keep its bytes and the disturbed file must have no backup.
TEST_P(DisturbedDuringTheRun, IsNeverWrittenThroughNorRecreated) {
  const Disturbance& d = GetParam();
  TempDir dir, outside;
  const std::string out = outside.path() + "/X.TXT";
  WriteFile(out, kOutsideText);
  std::map<std::string, std::string> old;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    // The letter's code serves as the seed: 65 for A.TXT, 66 for B.TXT, 67 for C.TXT. The old
    // bytes are kept to compare with later.
    old[name] = WithHits(static_cast<unsigned>(name[0]));
    WriteFile(dir.path() + "/" + name, old[name]);
  }
  std::string command = d.command;
  // The 5 is the length of "{out}". Only the first one is replaced, and commands without it stay
  // as they are.
  if (const std::size_t at = command.find("{out}"); at != std::string::npos) command.replace(at, 5, out);
  // What stands after "--" is the program to be run under the tracer.
  const Finished f = RunToEnd({Host("campaign_tracer"), "--run-at", d.trigger, command, "--", WISSELMAX_BIN},
                              dir.path(), Road{}, {d.file});

  ASSERT_EQ(f.end, d.end) << f.boxText;
  if (d.end == RunEnd::kErrorBox) {
    // Only the start is compared, as the box may say more after the expected words.
    EXPECT_TRUE(f.boxText.starts_with(d.expected)) << f.boxText;
  } else {
    EXPECT_EQ(f.statuses.at(d.file), d.expected);
  }
  EXPECT_EQ(ReadFile(out), kOutsideText);
  const std::string disturbed = dir.path() + "/" + d.file;
  // Cuts the last three characters, so ".../B.TXT" gives ".../B." and then ".../B.BAK". This needs
  // names with an extension of three letters.
  const std::string backup = disturbed.substr(0, disturbed.size() - 3) + "BAK";
  // With symlink_status a dangling link under this name counts as existing too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(backup))) << "a backup of a file that was never committed";
  const std::string what = d.command;
  // The command's first word tells which state the disturbed name must be in.
  if (what.starts_with("rm")) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(disturbed))) << "recreated";
  }
  if (what.starts_with("ln")) {
    EXPECT_TRUE(IsLinkTo(disturbed, out));
  }
  if (what.starts_with("printf")) {
    // The old text plus the appended line and nothing else: neither may a replacement be made, nor
    // the added line be lost.
    EXPECT_EQ(ReadFile(disturbed), old[d.file] + "more abc\r\n");
  }
  // The file before the disturbed one is done either way.
  EXPECT_EQ(ReadFile(dir.path() + "/A.TXT"), NewOf(old["A.TXT"]));
  std::printf("bad input: %s\n", d.name);
}

// "closed:A.TXT" strikes when A.TXT is done and C.TXT is still to come; "read:B.TXT" strikes when
// B.TXT is already open. The links are made under another name and moved over the file with mv -T,
// so the name is at no moment missing and the case stays apart from a removal.
INSTANTIATE_TEST_SUITE_P(
    Moments, DisturbedDuringTheRun,
    ::testing::Values(
        Disturbance{"RemovedBeforeItIsOpened", "closed:A.TXT", "rm C.TXT", "C.TXT", RunEnd::kErrorBox,
                    "File not found"},
        Disturbance{"RemovedBeforeItsCommit", "read:B.TXT", "rm B.TXT", "B.TXT", RunEnd::kReport,
                    "File changed, skipped.."},
        Disturbance{"SwappedForALinkBeforeItIsOpened", "closed:A.TXT", "ln -s {out} C.new && mv -T C.new C.TXT",
                    "C.TXT", RunEnd::kReport, "File changed, skipped.."},
        Disturbance{"SwappedForALinkBeforeItsCommit", "read:B.TXT", "ln -s {out} B.new && mv -T B.new B.TXT",
                    "B.TXT", RunEnd::kReport, "File changed, skipped.."},
        Disturbance{"GrowsWhileItIsRead", "read:B.TXT", "printf 'more abc\\r\\n' >> B.TXT", "B.TXT",
                    RunEnd::kReport, "File changed, skipped.."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Something else under the work file's or the backup's name.

enum class Entry { kLink, kDirectory, kReadOnlyFile, kHardLinkToAUserFile };

struct Squatter {
  const char* name;
  // Put in place before the run starts, in the directory that A.TXT is in.
  const char* entryName;
  Entry entry;
  RunEnd end;
  const char* expected;  // the box's text, or A.TXT's status
};

void PrintTo(const Squatter& s, std::ostream* out) { *out << s.name; }

class SquatterUnderAName : public ::testing::TestWithParam<Squatter> {};

// In each case A.TXT must keep its old text, whether the run stops or only skips it, and the entry
// itself must still be what was planted.
TEST_P(SquatterUnderAName, IsNeverWrittenThrough) {
  const Squatter& s = GetParam();
  TempDir dir, outside;
  const std::string out = outside.path() + "/X.TXT";
  WriteFile(out, kOutsideText);
  const std::string old = WithHits(1);
  WriteFile(dir.path() + "/A.TXT", old);
  const std::string squat = dir.path() + "/" + s.entryName;
  const std::string keep = "keep me\r\n";
  if (s.entry == Entry::kLink) fs::create_symlink(out, squat);
  if (s.entry == Entry::kDirectory) fs::create_directory(squat);
  if (s.entry == Entry::kReadOnlyFile) {
    WriteFile(squat, keep);
    chmod(squat.c_str(), 0444);
  }
  const std::string notes = dir.path() + "/NOTES.DOC";
  if (s.entry == Entry::kHardLinkToAUserFile) {
    WriteFile(notes, keep);
    // A hard link looks like any regular file, so a write under this name would show up in
    // NOTES.DOC. Without the link the case would test nothing, hence the assertion.
    ASSERT_EQ(link(notes.c_str(), squat.c_str()), 0);
  }
  const Finished f = RunToEnd({WISSELMAX_BIN}, dir.path(), Road{}, {"A.TXT"});

  ASSERT_EQ(f.end, s.end);
  // A missing status becomes an empty text, which fails the comparison instead of throwing.
  EXPECT_EQ(s.end == RunEnd::kErrorBox ? f.boxText : f.statuses.at("A.TXT").value_or(""), s.expected);
  EXPECT_EQ(ReadFile(dir.path() + "/A.TXT"), old);
  EXPECT_EQ(ReadFile(out), kOutsideText);
  if (s.entry == Entry::kLink) {
    EXPECT_TRUE(IsLinkTo(squat, out));
  }
  if (s.entry == Entry::kDirectory) {
    // Nothing may have been put inside the directory either.
    EXPECT_TRUE(fs::is_empty(squat));
  }
  if (s.entry == Entry::kReadOnlyFile) {
    EXPECT_EQ(ReadFile(squat), keep);
  }
  if (s.entry == Entry::kHardLinkToAUserFile) {
    EXPECT_EQ(ReadFile(notes), keep);
  }
  std::printf("bad input: %s\n", s.name);
}

// An entry under the work file's name stops the whole run with the error box, while one under a
// backup's name costs only that file and the run reaches its report. The texts are compared whole,
// so "acces" must stay as the program spells it.
INSTANTIATE_TEST_SUITE_P(
    Names, SquatterUnderAName,
    ::testing::Values(
        Squatter{"WorkFileIsALink", "TEMP.$$$", Entry::kLink, RunEnd::kErrorBox, "Path/File acces error"},
        Squatter{"WorkFileIsADirectory", "TEMP.$$$", Entry::kDirectory, RunEnd::kErrorBox, "Path/File acces error"},
        Squatter{"WorkFileIsReadOnly", "TEMP.$$$", Entry::kReadOnlyFile, RunEnd::kErrorBox, "Path/File acces error"},
        Squatter{"WorkFileIsAHardLinkToAUsersFile", "TEMP.$$$", Entry::kHardLinkToAUserFile, RunEnd::kErrorBox,
                 "Path/File acces error"},
        Squatter{"BackupIsALink", "A.BAK", Entry::kLink, RunEnd::kReport, "Back-Up failed, skipped.."},
        Squatter{"BackupIsADirectory", "A.BAK", Entry::kDirectory, RunEnd::kReport, "Back-Up failed, skipped.."},
        Squatter{"BackupIsReadOnly", "A.BAK", Entry::kReadOnlyFile, RunEnd::kReport, "Back-Up failed, skipped.."},
        Squatter{"BackupsHiddenCopyIsAHardLinkToAUsersFile", ".A.BAK.new", Entry::kHardLinkToAUserFile,
                 RunEnd::kReport, "Back-Up failed, skipped.."}),
    [](const auto& info) { return std::string(info.param.name); });

// The mask's folder renamed away and replaced by a link to another folder
// while the run paces: the run goes on in the folder it opened, and the
// other folder is never written.
TEST(HostileFiles, AFolderSwappedForALinkDuringTheRunIsNotFollowed) {
  TempDir dir;
  std::map<std::string, std::string> old;
  // Both folders hold the same three names with hits, so a run that followed the link would find
  // files to change there.
  for (const char* folder : {"sub", "other"}) {
    fs::create_directory(dir.path() + "/" + folder);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      const std::string path = folder + "/"s + name;
      // The sums give six different seeds: 's' + 'A' is 115 + 65 = 180, up to 182 for sub, and 176
      // to 178 for other.
      old[path] = WithHits(static_cast<unsigned>(path[0] + name[0]));
      WriteFile(dir.path() + "/" + path, old[path]);
    }
  }
  // A.TXT is done before the swap, B.TXT and C.TXT after it, so both sides of the moment are
  // covered.
  const Finished f = RunToEnd({Host("campaign_tracer"), "--run-at", "closed:A.TXT",
                               "mv sub sub.away && ln -s other sub", "--", WISSELMAX_BIN},
                              dir.path(), Road{"abc", "WXYZ", "sub/*.TXT"}, {"A.TXT", "B.TXT", "C.TXT"});
  ASSERT_EQ(f.end, RunEnd::kReport);
  ASSERT_TRUE(IsLinkTo(dir.path() + "/sub", "other")) << "the folder was not swapped";
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    EXPECT_EQ(f.statuses.at(name), kCheckMark) << name;
    // The new texts must stand under the folder's new name, as an open directory stays the same
    // one when it is renamed.
    EXPECT_EQ(ReadFile(dir.path() + "/sub.away/" + name), NewOf(old["sub/"s + name])) << name;
    EXPECT_EQ(ReadFile(dir.path() + "/other/" + name), old["other/"s + name]) << name;
  }
  EXPECT_EQ(Snapshot(dir.path() + "/other").size(), 3u) << "no backup in the other folder";
  std::printf("bad input: the mask's folder swapped for a link\n");
}

// ---------------------------------------------------------------------------

TEST(HostileFiles, ReadOnlyFileWithHitsIsLeftAlone) {
  TempDir dir;
  const std::string old = WithHits(2);
  const std::string path = dir.path() + "/A.TXT";
  WriteFile(path, old);
  chmod(path.c_str(), 0444);
  const Finished f = RunToEnd({WISSELMAX_BIN}, dir.path(), Road{}, {"A.TXT"});
  ASSERT_EQ(f.end, RunEnd::kReport);
  EXPECT_EQ(f.statuses.at("A.TXT"), "Read-only file, skipped..");
  EXPECT_EQ(ReadFile(path), old);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits: the run must not have made the
  // file writable.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  EXPECT_FALSE(fs::exists(dir.path() + "/A.BAK"));
}

TEST(HostileFiles, ReadOnlyCurrentDirectoryStopsAtTheWorkFile) {
  TempDir dir;
  const std::string old = WithHits(3);
  WriteFile(dir.path() + "/A.TXT", old);
  // Root is not held back by a directory's mode, so the program has to run without those rights
  // for 0555 to have an effect.
  const std::vector<std::string> argv = Unprivileged({WISSELMAX_BIN}, dir.path());
  ASSERT_FALSE(argv.empty());
  chmod(dir.path().c_str(), 0555);
  const Finished f = RunToEnd(argv, dir.path(), Road{}, {"A.TXT"});
  // Comes before the assertions, because a failed ASSERT returns at once and would leave a
  // directory whose entries cannot be removed.
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(f.end, RunEnd::kErrorBox);
  EXPECT_EQ(f.boxText, "Path/File acces error");
  EXPECT_EQ(ReadFile(dir.path() + "/A.TXT"), old);
  // Just A.TXT: no work file and no backup.
  EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
}

// Binary bytes go through the text model: NUL bytes dropped, the text
// ended at the first 1Ah, every line ended with CR LF; a file whose text
// holds no hit keeps every byte. Noise is not text by its control bytes,
// also where it follows the 1Ah that ends a text.
TEST(HostileFiles, BinaryFilesFollowTheTextModel) {
  TempDir dir;
  std::string noise;
  // 7919 is odd, so 4096 steps meet each of the 256 byte values 16 times. 1Ah is turned into NUL,
  // which leaves no end of text inside the noise.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256 == 0x1A ? 0 : (i * 7919 + 13) % 256);
  // The sv suffix keeps the length of the literal; a plain C string would end at the first NUL.
  const std::string withHits{"abc\0\0line two\r\nmore abc\x1a after abc\r\n"sv};
  // Octal on purpose: after \x the letters a, b and c would be read as further hex digits. The
  // text ends before its first byte, so the "abc" behind it is no hit.
  const std::string hitsAfterTheEnd{"\032abc\0\r\n"sv};
  const std::string noiseAfterTheEnd = "no hit here\r\n\x1a" + noise + "abc";
  const std::map<std::string, std::string> files = {
      {"A.TXT", withHits}, {"B.TXT", hitsAfterTheEnd}, {"C.TXT", noise}, {"D.TXT", noiseAfterTheEnd}};
  for (const auto& [name, bytes] : files) WriteFile(dir.path() + "/" + name, bytes);
  const Finished f = RunToEnd({WISSELMAX_BIN}, dir.path(), Road{}, {"A.TXT", "B.TXT", "C.TXT", "D.TXT"});
  ASSERT_EQ(f.end, RunEnd::kReport);
  EXPECT_EQ(f.statuses.at("A.TXT"), kCheckMark);
  // The two NULs vanish, which joins "abc" and "line two"; " after abc" is cut off with the 1Ah;
  // and the last line gets the CR LF it did not have.
  EXPECT_EQ(ReadFile(dir.path() + "/A.TXT"), "WXYZline two\r\nmore WXYZ\r\n");
  // The backup has the original bytes, with the NULs and the tail that the new text lost.
  EXPECT_EQ(ReadFile(dir.path() + "/A.BAK"), withHits);
  EXPECT_EQ(f.statuses.at("B.TXT"), "No hits..");
  for (const char* name : {"C.TXT", "D.TXT"}) EXPECT_EQ(f.statuses.at(name), "Not ASCII, skipped...") << name;
  for (const char* name : {"B.TXT", "C.TXT", "D.TXT"}) {
    EXPECT_EQ(ReadFile(dir.path() + "/" + name), files.at(name)) << name;
  }
  std::printf("bad input: binary files with NUL and 1Ah bytes\n");
}

// Whether anything holds the FIFO open for reading: a writer that does not
// block gets in only then.
bool FifoHasReader(const std::string& path) {
  // Without a reader this open fails at once; without O_NONBLOCK it would wait for one and the
  // watcher could not be stopped.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

TEST(HostileFiles, SpecialFilesAndLinksThatMatchAreNeverOpened) {
  TempDir dir, outside;
  const std::string out = outside.path() + "/X.TXT";
  WriteFile(out, kOutsideText);
  const std::string old = WithHits(4);
  WriteFile(dir.path() + "/A.TXT", old);
  const std::string fifo = dir.path() + "/P.TXT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // It is bind() that creates the directory entry S.TXT.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.path() + "/S.TXT";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> specials = {"P.TXT", "S.TXT", "L.TXT"};
  fs::create_symlink(out, dir.path() + "/L.TXT");
  // Making a device node needs privileges, so D.TXT joins in only where mknod succeeds. The count
  // printed at the end is thus 3 or 4.
  if (mknod((dir.path() + "/D.TXT").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back("D.TXT");

  std::atomic<bool> running{true}, opened{false};
  // Looks at the FIFO about every 5 ms during all the runs below. A plain open for reading waits
  // for a writer, so a program that tried it would still be there at the next look.
  std::thread watcher([&] {
    while (running) {
      if (FifoHasReader(fifo)) opened = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::string> names = specials;
  names.push_back("A.TXT");
  const Finished all = RunToEnd({WISSELMAX_BIN}, dir.path(), Road{}, names);
  // With a mask that names only the special entry, the run must find no files, also for L.TXT,
  // whose target is a regular file.
  for (const std::string& special : specials) {
    const Finished one = RunToEnd({WISSELMAX_BIN}, dir.path(), Road{"abc", "WXYZ", special}, {});
    EXPECT_EQ(one.end, RunEnd::kNoFiles) << special;
  }
  // The thread is joined before the first ASSERT, since returning with a running std::thread would
  // end the whole test program.
  running = false;
  watcher.join();
  close(sock);

  ASSERT_EQ(all.end, RunEnd::kReport);
  // No status at all, not even a skipped one: the report must not list these names.
  for (const std::string& special : specials) EXPECT_EQ(all.statuses.at(special), std::nullopt) << special;
  EXPECT_EQ(all.statuses.at("A.TXT"), kCheckMark);
  EXPECT_EQ(ReadFile(dir.path() + "/A.TXT"), NewOf(old));
  EXPECT_FALSE(opened) << "the FIFO was opened";
  EXPECT_EQ(ReadFile(out), kOutsideText);
  EXPECT_TRUE(IsLinkTo(dir.path() + "/L.TXT", out));
  std::printf("special entries that matched the mask: %zu\n", specials.size());
}

}  // namespace
