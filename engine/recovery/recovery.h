// Putting right the files whose commit a kill or a crash interrupted, from
// the records their runs left: each such file gets back its old text from
// its backup, or, without a backup, its whole new text from the kept copy,
// as does the file of an undo once its backup took the file's text.
// Nothing is written on a guess: a record whose backup or kept copy is
// gone or changed stays, and its file is named; so does one whose file was
// changed since its commit (edited in place after a power cut), which is
// never written over, and one whose disk is not there, until it is back.
// Only records and copies that the user's own runs could have made are
// acted on.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct RecoveryReport {
  std::vector<std::string> restored;    // old text back from the backup
  std::vector<std::string> completed;   // whole new text from the kept copy
  std::vector<std::string> unresolved;  // left as they are, their records kept
  // Named once, as no run can resolve their records, which are dropped the
  // next time: changed since their commit, or gone.
  std::vector<std::string> changed;
  std::vector<std::string> gone;
  // Named once, their records kept until their folder can be reached again
  // (a disk not mounted, or mounted elsewhere).
  std::vector<std::string> away;
  std::vector<std::string> unread;  // journals not read: too long, damaged, or not the user's own
  int unopened = 0;                 // journals not opened for want of file descriptors
  std::string recordsFolder;        // where the records are kept

  bool Empty() const {
    return restored.empty() && completed.empty() && unresolved.empty() && changed.empty() && gone.empty() &&
           away.empty() && unread.empty() && unopened == 0;
  }
  bool PutRight() const { return !restored.empty() || !completed.empty(); }
};

// Resolves every record that no running run holds. Never raises.
RecoveryReport RecoverInterruptedCommits();

}  // namespace engine
