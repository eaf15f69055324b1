// Putting right the files whose commit a kill or a crash interrupted, from
// the records their runs left: each such file gets back its old text from
// its backup, or, without a backup, its whole new text from the kept copy.
// Nothing is written on a guess: a record whose backup or kept copy is
// gone or changed stays, and its file is named. Only records and copies
// that the user's own runs could have made are acted on.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct RecoveryReport {
  std::vector<std::string> restored;    // old text back from the backup
  std::vector<std::string> completed;   // whole new text from the kept copy
  std::vector<std::string> unresolved;  // left as they are, their records kept
  std::vector<std::string> unread;      // journals not read: too long, damaged, or not the user's own
  std::string recordsFolder;            // where the records are kept

  bool Empty() const { return restored.empty() && completed.empty() && unresolved.empty() && unread.empty(); }
  bool PutRight() const { return !restored.empty() || !completed.empty(); }
};

// Resolves every record that no running run holds. Never raises.
RecoveryReport RecoverInterruptedCommits();

}  // namespace engine
