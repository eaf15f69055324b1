#include "engine/recovery/tear_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "process_fixture.h"

namespace engine {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A text some blocks long, and what a search and replace makes of it.
struct TextPair {
  std::string old, fresh;
  const char* search;
  const char* replace;
};

TextPair Texts(const char* search, const char* replace) {
  TextPair t{"", "", search, replace};
  for (int i = 0; t.old.size() < 20'000; ++i) {
    t.old += "line " + std::to_string(i) + " has " + search + ", " + search + " and " + search + " in it\r\n";
  }
  t.fresh = t.old;
  for (std::size_t at = 0; (at = t.fresh.find(search, at)) != std::string::npos; at += std::string(replace).size()) {
    t.fresh.replace(at, std::string(search).size(), replace);
  }
  return t;
}

// The record of a commit from `old` to `fresh`, as far as the tear check
// reads it.
CommitRecord RecordOfTexts(const std::string& old, const std::string& fresh) {
  CommitRecord r;
  r.oldSize = old.size();
  r.oldSum = testing::SumOf(old);
  r.newSize = fresh.size();
  r.newSum = testing::SumOf(fresh);
  return r;
}

// Whether the tear check takes `file` for what the commit of `t` left,
// with its backup or, without, its kept copy.
bool JudgedTorn(const TempDir& dir, const TextPair& t, const std::string& file, bool withBackup,
                const char* search = nullptr) {
  WriteFile(dir.Path("A.TXT"), file);
  WriteFile(dir.Path("A.BAK"), t.old);
  WriteFile(dir.Path("TEMP0001.NEWBAK"), testing::KeptCopyOf(t.old, t.fresh));
  CommitRecord r = RecordOfTexts(t.old, t.fresh);
  r.search = search ? search : t.search;
  r.replace = t.replace;
  if (withBackup) r.backup = "A.BAK";
  const int fd = open(dir.Path("A.TXT").c_str(), O_RDONLY);
  const int copy = open(dir.Path(withBackup ? "A.BAK" : "TEMP0001.NEWBAK").c_str(), O_RDONLY);
  const std::string table = ReadFile(dir.Path("TEMP0001.NEWBAK")).substr(t.fresh.size());
  const BlockSumTable sums(table, t.old.size());
  const bool torn = IsInterruptedOverwrite(fd, r, {copy, withBackup ? nullptr : &sums});
  close(fd);
  close(copy);
  return torn;
}

// Whether the tear check takes `file` for what an undo of the commit of
// `t` left: its backup took the text the run wrote, and its kept copy
// holds the one before, which the file gets.
bool JudgedUndoTorn(const TempDir& dir, const TextPair& t, const std::string& file) {
  WriteFile(dir.Path("A.TXT"), file);
  WriteFile(dir.Path("A.BAK"), t.fresh);
  WriteFile(dir.Path("TEMP0001.NEWBAK"), testing::KeptCopyOf(t.fresh, t.old));
  CommitRecord r = RecordOfTexts(t.fresh, t.old);
  r.backup = "A.BAK";
  r.kept = "TEMP0001.NEWBAK";
  r.keptFolder = dir.Path("");
  const int fd = open(dir.Path("A.TXT").c_str(), O_RDONLY);
  const int backup = open(dir.Path("A.BAK").c_str(), O_RDONLY);
  const int kept = open(dir.Path("TEMP0001.NEWBAK").c_str(), O_RDONLY);
  const bool torn = IsInterruptedOverwrite(fd, r, {backup, nullptr, kept});
  close(fd);
  close(backup);
  close(kept);
  return torn;
}

// What an interrupted overwrite can leave of a text some blocks long, with
// and without backups, and what an edit since makes of it.
TEST(TearCheck, OnlyWhatAnOverwriteLeavesIsATear) {
  const TempDir dir;
  const TextPair t = Texts("abc", "WXYZ");
  const std::string &old = t.old, &fresh = t.fresh;
  ASSERT_GT(fresh.size(), old.size() + 500);
  // Block by block from either text; past the old text's end the new one.
  std::string scrambled;
  for (std::size_t at = 0; at < fresh.size(); at += 4096) {
    const std::string& from = (at / 4096) % 2 && at < old.size() ? old : fresh;
    scrambled += from.substr(at, std::min<std::size_t>(4096, from.size() - std::min(at, from.size())));
  }
  scrambled.resize(fresh.size(), 'x');
  std::string zeroed = fresh;
  std::fill(zeroed.begin() + 8192, zeroed.begin() + 12288, '\0');
  const std::string torn = fresh.substr(0, 5000) + old.substr(5000);
  // The kept copy goes over the file in whole blocks.
  const std::string tornByBlocks = fresh.substr(0, 8192) + old.substr(8192);
  std::string changed = torn;
  changed[6000] = '#';
  std::string patched = torn;
  patched.replace(14'000, 15, "patched by hand");
  const std::string inserted = torn.substr(0, 9000) + "a line typed since\r\n" + torn.substr(9000);
  const std::string twoWritesEnd = fresh.substr(0, 100) + old.substr(100, 100) + fresh.substr(200);
  const std::string threeChanges =
      fresh.substr(0, 100) + old.substr(100, 100) + fresh.substr(200, 100) + old.substr(300, 100) + fresh.substr(400);
  std::string pastTheOldText = fresh;
  pastTheOldText[old.size() + 100] = '#';
  const std::string saved = std::string(40, 'u') + "\r\n";
  struct Case {
    const char* what;
    std::string file;
    bool withBackup;
    bool tear;
    const char* search = nullptr;
  };
  const Case cases[] = {
      {"cut short by a kill between two writes", torn, true, true},
      {"blocks of both texts in any order", scrambled, true, true},
      {"a block the cut left as zeros", zeroed, true, true},
      {"two writes' ends in one block", twoWritesEnd, true, true},
      {"a length no overwrite leaves", fresh.substr(0, 8192), true, false},
      {"a byte changed since", changed, true, false},
      {"a line typed in since", inserted, true, false},
      {"a line added to the new text since", fresh + "added\r\n", true, false},
      {"three changes of text in one block", threeChanges, true, false},
      {"texts other than the record's", torn, true, false, "abd"},
      {"without backups, cut short by a kill", tornByBlocks, false, true},
      // The old part of the block cannot be told from an edit by its sum.
      {"without backups, cut short inside a block", torn, false, false},
      {"without backups, blocks of both texts", scrambled, false, true},
      {"without backups, a block the cut left as zeros", zeroed, false, true},
      {"without backups, a line added since", fresh + "added\r\n", false, false},
      {"without backups, changed past the old text's length", pastTheOldText, false, false},
      {"without backups, a byte changed within the old text's length", changed, false, false},
      {"without backups, 15 bytes patched in at the same length", patched, false, false},
      {"without backups, the user's own short text saved over it", saved, false, false},
      {"without backups, a length no overwrite leaves", fresh.substr(0, 8192), false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgedTorn(dir, t, c.file, c.withBackup, c.search), c.tear) << c.what;
}

// A shorter text: the block its end falls in is part new and part old
// until the cut, and the old part alone where the cut lost the block's
// data; a backup put back grows the file again.
TEST(TearCheck, AShorterTextsLastBlockIsATearEitherSideOfItsEnd) {
  const TempDir dir;
  const TextPair t = Texts("abcd", "x");
  const std::string &old = t.old, &fresh = t.fresh;
  const std::size_t end = fresh.size(), start = end - end % 4096;
  ASSERT_NE(end % 4096, 0u);
  ASSERT_LT(end + 4096, old.size());
  const std::string beforeTheCut = fresh + old.substr(end);
  const std::string cutWithItsBlockLost = fresh.substr(0, start) + old.substr(start, end - start);
  std::string tailEdited = beforeTheCut;
  tailEdited[end + 10] = '#';
  std::string headEdited = cutWithItsBlockLost;
  headEdited[start + 10] = '#';
  const std::string putBackHalfway = old.substr(0, end + 4096);
  struct Case {
    const char* what;
    std::string file;
    bool withBackup;
    bool tear;
  };
  const Case cases[] = {
      {"the new text, then the old text's rest", beforeTheCut, true, true},
      {"cut, the last block's old part", cutWithItsBlockLost, true, true},
      {"the old text put back halfway", putBackHalfway, true, true},
      {"without backups, the new text, then the old text's rest", beforeTheCut, false, true},
      {"without backups, cut, the last block's old part", cutWithItsBlockLost, false, true},
      {"without backups, the old part after the end edited", tailEdited, false, false},
      {"without backups, the old part before the end edited", headEdited, false, false},
      {"without backups, a length between the two texts", putBackHalfway, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgedTorn(dir, t, c.file, c.withBackup), c.tear) << c.what;
}

// An undo's file, cut in its overwrite from the kept copy, is judged
// against both texts it has: a tear inside a block is one, as with a
// backup, but a shrinking undo leaves no length between the two texts, as
// it is never put back; and an edit since is none.
TEST(TearCheck, AnUndosTearIsJudgedAgainstBothItsTexts) {
  const TempDir dir;
  for (const TextPair& t : {Texts("abc", "WXYZ"), Texts("abcd", "x")}) {
    // The undo's old text is the one the run wrote; its new one, the
    // text before.
    const std::string &old = t.fresh, &fresh = t.old;
    const bool growing = fresh.size() > old.size();
    std::string scrambled;
    for (std::size_t at = 0; at < fresh.size(); at += 4096) {
      const std::string& from = (at / 4096) % 2 && at + 4096 <= old.size() ? old : fresh;
      scrambled += from.substr(at, std::min<std::size_t>(4096, fresh.size() - at));
    }
    const std::string torn = fresh.substr(0, 5000) + old.substr(5000);
    std::string changed = torn;
    changed[6000] = '#';
    std::string patched = torn;
    patched.replace(14'000, 15, "patched by hand");
    const std::size_t between = (old.size() + fresh.size()) / 2;
    struct Case {
      const char* what;
      std::string file;
      bool tear;
    };
    const Case cases[] = {
        {"cut short inside a block", torn, true},
        {"blocks of both texts", scrambled, true},
        {"the new text, then the old text's rest", fresh + old.substr(std::min(fresh.size(), old.size())), true},
        {"a byte changed since", changed, false},
        {"15 bytes patched in at the same length", patched, false},
        {"the user's own short text saved over it", std::string(40, 'u') + "\r\n", false},
        // Where the undo grows the file, its new text up to its cut.
        {"a length between the two texts", (growing ? fresh : old).substr(0, between), growing},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgedUndoTorn(dir, t, c.file), c.tear) << (growing ? "growing, " : "shrinking, ") << c.what;
  }
}

}  // namespace
}  // namespace engine
