// Shared pieces of the crash, fault and hostile-input tests: driving one
// run through the parameters dialog, reading the run window and the error
// box, fixture files and the new text they should get, and running many
// sleepy runs side by side.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/terminal_harness.h"

namespace e2e::campaign {

struct Road {
  std::string search = "abc";
  std::string replace = "WXYZ";
  std::string mask = "*.*";
};

// Waits for the parameters dialog, types the three texts and starts the run.
bool StartRun(TerminalHarness& h, const Road& road);
// Waits for the parameters dialog; when the box that tells of an
// interrupted run (put right or left alone) comes first, answers it and
// gives its text.
std::optional<std::string> PassRecovery(TerminalHarness& h);
// The same up to the focus on OK: Enter then starts the run.
bool FillDialog(TerminalHarness& h, const Road& road);

enum class RunEnd { kReport, kErrorBox, kNoFiles, kTimeout };
RunEnd WaitRunEnd(TerminalHarness& h, int timeoutMs);
// The error text of the red box (its third line), trimmed.
std::string ErrorBoxText(const TerminalHarness& h);
// The status text beside a listed name (UTF-8 as shown, whole or cut for
// its status), trimmed; nullopt when the name is not in the run window.
std::optional<std::string> StatusOf(const TerminalHarness& h, const std::string& shownName);
// From the hit report: a key closes it, Esc ends the program; its exit code.
std::optional<int> CloseAndQuit(TerminalHarness& h);
// Hits in the report line, or -1.
int ReportedHits(const TerminalHarness& h);

// The check mark as the terminal shows it.
inline const std::string kCheckMark = "\u221a";

// The text a CR LF file without NUL and 1Ah bytes gets: every occurrence
// of the search text, a-z folded, replaced from left to right.
std::string Replaced(const std::string& old, const std::string& search, const std::string& replace);
// Deterministic CR LF text of about `bytes` bytes; every `hitEvery`-th line
// holds the search text "abc" in some letter case (0: never).
std::string FixtureText(unsigned seed, std::size_t bytes, int hitEvery);

using support::ReadFile;
using support::WriteFile;
// Every entry beneath the directory, by its path from there ("docs/A.TXT"):
// the content of a regular file, or a tag such as "<symlink>".
std::map<std::string, std::string> Snapshot(const std::string& dir);

std::string Host(const std::string& name);
// The command to run the program as a user without privileges when the
// tests run as root (root passes every permission check); the directory
// is handed to that user.
std::vector<std::string> Unprivileged(std::vector<std::string> argv, const std::string& dir);
using support::RunningAsRoot;

// Runs job(0..count-1) on `workers` threads: the runs mostly sleep.
void RunParallel(int count, int workers, const std::function<void(int)>& job);

}  // namespace e2e::campaign
