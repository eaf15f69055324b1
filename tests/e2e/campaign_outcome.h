// Judging what a disturbed run left: on the screen (the status beside each
// name, or the error box) and on disk (each file old or new, or its text
// kept in its backup or a kept work file; backups never cut).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/campaign_support.h"
#include "tests/e2e/terminal_harness.h"

namespace e2e::campaign {

struct FixtureFile {
  std::string name;  // with its folder, if any: "docs/A.TXT"
  std::string oldText;
  std::string newText;  // equal to oldText for a file without hits
  std::string backupName;
  std::optional<std::string> previousBackup;
};

// Writes the files and earlier backups, making their folders.
void WriteFixture(const std::string& dir, const std::vector<FixtureFile>& files);

// Work files and kept work files: names that begin with "TEMP".
bool IsWorkFileName(const std::string& name);

struct DiskVerdict {
  std::vector<std::string> violations;
  // Texts that only a work file holds; no later run may destroy them.
  std::vector<std::string> keptTexts;
  int torn = 0;  // files that hold neither their old nor their new text
};

// Each file holds its old or new text, or its backup (when backups are on)
// or a work file holds one of them; each backup is absent, its previous
// content or complete.
DiskVerdict JudgeDisk(const std::map<std::string, std::string>& disk, const std::vector<FixtureFile>& files,
                      bool backups);

// The run window's status of each file against the disk: a check mark
// means the new text, a skip the old text, and a failed write names where
// the text is kept. Appends to `violations`.
void JudgeStatuses(const TerminalHarness& h, const std::map<std::string, std::string>& disk,
                   const std::vector<FixtureFile>& files, std::vector<std::string>& violations);

// After the ordinary next run with the same texts: every file holds its
// new text, every backup (with backups) its file's old text, and nothing is
// left over: no record in the state directory (the last run's manifest
// stays), no kept work file, no hidden copy.
void JudgeAfterNextRun(const std::map<std::string, std::string>& disk, const std::string& stateHome,
                       const std::vector<FixtureFile>& files, bool backups, std::vector<std::string>& violations);

// How a run under a fault ended, as its screen shows it against the disk:
// an error box must name `expectedBox` (then `answerBox` answers it), a
// report's statuses must match the disk and the program must end with 0.
// The outcome's name: "box", "clean" (A.TXT changed, B.TXT without hits),
// "status" or "other". Appends to `violations`.
std::string JudgeRunEnd(TerminalHarness& h, RunEnd end, const std::map<std::string, std::string>& disk,
                        const std::vector<FixtureFile>& files, const std::string& expectedBox,
                        const std::function<void()>& answerBox, std::vector<std::string>& violations);

// The error box's text for an errno, as the error trap maps it.
std::string MappedErrorText(int errnoValue);

}  // namespace e2e::campaign
