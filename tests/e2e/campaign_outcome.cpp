#include "tests/e2e/campaign_outcome.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "app/internal/outcome_texts.h"
#include "tests/e2e/campaign_support.h"

namespace e2e::campaign {
namespace {

// An absent file gives nullopt, which compares unequal to any text, even an empty one, so the
// judges can tell the two apart.
std::optional<std::string> Content(const std::map<std::string, std::string>& disk, const std::string& name) {
  const auto found = disk.find(name);
  return found == disk.end() ? std::nullopt : std::optional(found->second);
}

std::string_view TextOf(engine::Outcome what) { return app::OutcomeStatus(what).text; }

// Whether a kept copy holds the file's whole new text: it holds, after the
// text, the old text's block sums, four bytes for every 4 KiB and eight.
bool KeepsNewText(const std::optional<std::string>& kept, const FixtureFile& f) {
  const std::size_t sums = ((f.oldText.size() + 4095) / 4096 + 2) * 4;
  return kept && kept->size() == f.newText.size() + sums && kept->starts_with(f.newText);
}

// Statuses after which the file must still hold its old text.
bool LeavesFileAlone(std::string_view status) {
  using engine::Outcome;
  constexpr std::array kAlone = {Outcome::kBackupInUse, Outcome::kBackupFailed,      Outcome::kFileChanged,
                                 Outcome::kReadOnly,    Outcome::kNoSpaceForChanges, Outcome::kWriteFailed,
                                 Outcome::kRestored,    Outcome::kNoSpaceForWorkFile};
  return std::any_of(kAlone.begin(), kAlone.end(), [&](Outcome what) { return TextOf(what) == status; });
}

}  // namespace

void WriteFixture(const std::string& dir, const std::vector<FixtureFile>& files) {
  for (const FixtureFile& f : files) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + f.name).parent_path());
    WriteFile(dir + "/" + f.name, f.oldText);
    // No folder is made for the backup, so its name must lie in a folder that exists by now, such
    // as that of the file.
    if (f.previousBackup) WriteFile(dir + "/" + f.backupName, *f.previousBackup);
  }
}

bool IsWorkFileName(const std::string& name) {
  return name.size() >= 4 && (name.compare(0, 4, "TEMP") == 0 || name.compare(0, 4, "temp") == 0);
}

DiskVerdict JudgeDisk(const std::map<std::string, std::string>& disk, const std::vector<FixtureFile>& files,
                      bool backups) {
  DiskVerdict v;
  for (const FixtureFile& f : files) {
    const auto text = Content(disk, f.name);
    const auto backup = Content(disk, f.backupName);
    if (text != f.oldText && text != f.newText) {
      ++v.torn;
      bool recovered = backups && backup == f.oldText;
      for (const auto& [name, bytes] : disk) {
        if (!IsWorkFileName(name) || (bytes != f.oldText && bytes != f.newText && !KeepsNewText(bytes, f))) continue;
        recovered = true;
        v.keptTexts.push_back(KeepsNewText(bytes, f) ? f.newText : bytes);
      }
      if (!recovered) v.violations.push_back(f.name + " holds neither its old nor its new text, and nothing else does");
    }
    const bool backupFine = backup == f.previousBackup || (backups && backup == f.oldText);
    if (!backupFine) {
      v.violations.push_back(f.backupName + " is " + (backup ? std::to_string(backup->size()) + " bytes" : "absent") +
                             ": neither absent, its previous content nor complete");
    }
  }
  return v;
}

void JudgeStatuses(const TerminalHarness& h, const std::map<std::string, std::string>& disk,
                   const std::vector<FixtureFile>& files, std::vector<std::string>& violations) {
  using engine::Outcome;
  const std::string keptPrefix(TextOf(Outcome::kNewTextKeptIn));
  for (const FixtureFile& f : files) {
    const std::optional<std::string> status = StatusOf(h, f.name.substr(f.name.find_last_of('/') + 1));
    if (!status) {
      violations.push_back(f.name + " is not listed");
      continue;
    }
    const bool hits = f.newText != f.oldText;
    const auto text = Content(disk, f.name);
    bool fine = false;
    if (*status == kCheckMark) {
      fine = hits && text == f.newText;
    } else if (*status == TextOf(Outcome::kNoHits)) {
      fine = !hits && text == f.oldText;
    } else if (status->starts_with(keptPrefix)) {
      fine = KeepsNewText(Content(disk, status->substr(keptPrefix.size())), f);
    } else if (*status == TextOf(Outcome::kOldTextInBackup)) {
      fine = Content(disk, f.backupName) == f.oldText;
    } else if (*status == TextOf(Outcome::kNewTextInFile)) {
      fine = hits && text == f.newText;
    } else if (LeavesFileAlone(*status)) {
      fine = text == f.oldText;
    }
    if (!fine) violations.push_back(f.name + ": status \"" + *status + "\" does not match the file on disk");
  }
}

void JudgeAfterNextRun(const std::map<std::string, std::string>& disk, const std::string& stateHome,
                       const std::vector<FixtureFile>& files, bool backups, std::vector<std::string>& violations) {
  for (const FixtureFile& f : files) {
    const auto text = Content(disk, f.name);
    if (text != f.newText) {
      violations.push_back("after the next run " + f.name + " is " +
                           (text ? std::to_string(text->size()) + " bytes, not its new text" : "absent"));
    }
    const bool hits = f.newText != f.oldText;
    if (backups && hits && Content(disk, f.backupName) != f.oldText) {
      violations.push_back("after the next run " + f.backupName + " does not hold the old text");
    }
  }
  for (const auto& [name, bytes] : disk) {
    const std::string base = std::filesystem::path(name).filename().string();
    if (IsWorkFileName(base) || base.front() == '.') violations.push_back("left over after the next run: " + name);
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(stateHome + "/wisselmax", ignored)) {
    // The manifest of the last run, which an undo takes back, is no record.
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("undo-")) violations.push_back("a record left after the next run: " + name);
  }
}

std::string MappedErrorText(int errnoValue) {
  switch (errnoValue) {
    case ENOSPC: return "Disk Full";
    case EIO: return "Device I/O Error";
    case EACCES: return "Path/File acces error";
    case ENOENT: return "File not found";
    case ENOMEM: return "Out Of Memory";
    default: return "";
  }
}

std::string JudgeRunEnd(TerminalHarness& h, RunEnd end, const std::map<std::string, std::string>& disk,
                        const std::vector<FixtureFile>& files, const std::string& expectedBox,
                        const std::function<void()>& answerBox, std::vector<std::string>& violations) {
  switch (end) {
    case RunEnd::kErrorBox:
      if (ErrorBoxText(h) != expectedBox) violations.push_back("box says \"" + ErrorBoxText(h) + "\", not " + expectedBox);
      answerBox();
      return "box";
    case RunEnd::kReport: {
      // Read before CloseAndQuit, which takes the report off the screen. Only a fixture with these
      // two names can end as "clean".
      const bool clean = StatusOf(h, "A.TXT") == kCheckMark && StatusOf(h, "B.TXT") == "No hits..";
      JudgeStatuses(h, disk, files, violations);
      if (CloseAndQuit(h) != 0) violations.push_back("no exit code 0 after the run");
      return clean ? "clean" : "status";
    }
    case RunEnd::kNoFiles:
      violations.push_back("\"No files found..\" although the files are there");
      return "other";
    case RunEnd::kTimeout:
      break;
  }
  violations.push_back("the run neither ended nor showed the error box");
  return "other";
}

}  // namespace e2e::campaign
