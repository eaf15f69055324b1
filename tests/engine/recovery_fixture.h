// Journals as a killed run leaves them, made by hand: LETTER.TXT's commit,
// with its backup or, without backups, its kept copy. Without backups the
// replacement is "x": a shorter text, whose overwrite leaves the file torn
// before its cut (TornShortText), as a kept copy's overwrite of a small
// file can.
#pragma once

#include <string>
#include <vector>

#include "engine/recovery/recovery.h"
#include "process_fixture.h"

namespace engine::testing {

class RecoveryFixture : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EndRun();
  }

  // The new text of LETTER.TXT's commit, what an interrupted overwrite
  // left of it, and what its copy holds: the backup or the kept copy.
  static std::string Fresh(bool withBackup) { return withBackup ? kNewText : kShortText; }
  static std::string Torn(bool withBackup) { return withBackup ? TornText() : TornShortText(); }
  static std::string CopyText(bool withBackup) { return withBackup ? kOldText : KeptCopyOf(kOldText, kShortText); }
  std::string CopyPath(bool withBackup) const { return withBackup ? backup : kept; }
  // LETTER.TXT as `file` and its whole copy, as the commit left them.
  void Leave(bool withBackup, const std::string& file) const {
    WriteFile(letter, file);
    WriteFile(CopyPath(withBackup), CopyText(withBackup));
  }

  // LETTER.TXT's commit from the old text to the new one, as far as the
  // run had come; the copies it made are named with which files they are.
  CommitRecord RecordOfLetter(bool withBackup, CommitRecord::Phase phase = CommitRecord::Phase::kOverwrite) const {
    CommitRecord r;
    r.phase = phase;
    r.folder = folder;
    r.name = "LETTER.TXT";
    r.device = StatOf(letter).st_dev;
    r.inode = StatOf(letter).st_ino;
    r.oldSize = std::string(kOldText).size();
    if (withBackup) {
      r.backup = "LETTER.BAK";
    } else {
      r.keptFolder = folder;
      r.kept = "TEMP0001.NEWBAK";
    }
    if (!withBackup && Exists(kept)) r.keptCopy = KeyOf(StatOf(kept));
    if (phase == CommitRecord::Phase::kPrepare) {
      if (withBackup) r.hidden = ".LETTER.BAK.new";
      if (withBackup && Exists(hidden)) r.hiddenCopy = KeyOf(StatOf(hidden));
      return r;
    }
    if (withBackup && Exists(backup)) r.hiddenCopy = KeyOf(StatOf(backup));
    const std::string fresh = Fresh(withBackup);
    r.oldSum = SumOf(kOldText);
    r.newSize = fresh.size();
    r.newSum = SumOf(fresh);
    if (!withBackup) r.oldBlocks = SumOf(CopyText(false).substr(fresh.size()));
    NoteCommitOf(letter, r, withBackup ? "xyz" : "x");
    return r;
  }
  void LeaveJournal(const CommitRecord& record) const { WriteFile(journal, EncodeRecord(record), 0600); }
  bool RecordOpen() const {
    const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
    return records.size() == 1 && records[0].open;
  }
  bool RecordSeen() const {
    const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
    return records.size() == 1 && records[0].seen;
  }
  static std::string PathOfRecord(const CommitRecord& r) { return r.folder + "/" + r.name; }

  const std::string journal = state.Journals() + "/run-killed.journal";
  const std::string hidden = dir.Path(".LETTER.BAK.new");
  const std::string kept = dir.Path("TEMP0001.NEWBAK");
  const std::vector<std::string> here{folder + "/LETTER.TXT"};
  const std::vector<std::string> none{};
};

}  // namespace engine::testing
