/*
 * Drives the program through a terminal harness and reads the result back from fixed places on its
 * screen. A test fills the dialog, lets WaitRunEnd find how the run ended, reads statuses, hits or
 * the error box while they are still shown, and only then calls CloseAndQuit. The other helpers
 * work without the screen: they make repeatable texts, predict the replaced text, collect a
 * directory's contents and spread jobs over threads.
 */
#include "tests/e2e/campaign_support.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace e2e::campaign {
namespace {

namespace fs = std::filesystem;

constexpr int kListTop = 5;
constexpr int kListBottom = 18;
constexpr int kListCol = 17;
constexpr int kListRight = 63;
// Added to the name's width, not to its last column: "A.TXT" takes columns 17 to 21 and its status
// starts at 21 + 5 = 26.
constexpr int kStatusGap = 21;
constexpr int kStatusLastCol = 64;  // a status may cover the frame line
const std::string kCutMark = "\u00bb";  // ends a name cut for its status
constexpr int kBoxTextRow = 9;
constexpr int kBoxTextCol = 15;
constexpr int kBoxWidth = 51;
constexpr int kMaskRow = 12;
constexpr int kMaskCol = 34;
constexpr uid_t kNobody = 65534;

std::string Trimmed(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

int Cells(const std::string& utf8) {
  int cells = 0;
  for (unsigned char c : utf8) cells += (c & 0xC0) != 0x80;
  return cells;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The search text must not be empty, or a hit would not move `i` on. Scanning resumes behind a hit
// and never looks into the replacement: with abc and WXYZ, "xabcabcx" becomes "xWXYZWXYZx".
std::string ReplacedLine(const std::string& line, const std::string& search, const std::string& replace) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    bool hit = i + search.size() <= line.size();
    for (std::size_t j = 0; hit && j < search.size(); ++j) hit = Fold(line[i + j]) == Fold(search[j]);
    if (hit) {
      out += replace;
      i += search.size();
    } else {
      out += line[i++];
    }
  }
  return out;
}

}  // namespace

bool FillDialog(TerminalHarness& h, const Road& road) {
  if (!h.WaitForScreenText("Search for", 10000)) return false;
  std::string keys = road.search + "\r" + road.replace + "\r";
  if (road.replace.empty()) keys += "\r";  // Ok to deleting the search text
  h.Send(keys + road.mask + "\r");
  const std::string shown = road.mask.empty() ? "*.*" : road.mask.substr(0, 20);
  if (!h.WaitForText(kMaskRow, kMaskCol, shown)) return false;
  h.Settle(100);
  return true;
}

bool StartRun(TerminalHarness& h, const Road& road) {
  if (!h.WaitForScreenText("Search for", 10000)) return false;
  std::string keys = road.search + "\r" + road.replace + "\r";
  if (road.replace.empty()) keys += "\r";  // Ok to deleting the search text
  // The second Enter after the mask presses OK, the step before which FillDialog stops.
  h.Send(keys + road.mask + "\r\r");
  return true;
}

std::optional<std::string> PassRecovery(TerminalHarness& h) {
  constexpr std::string_view kRecovered = "An interrupted run was put right.";
  constexpr std::string_view kLeft = "Records of an interrupted run were left as they are.";
  bool box = false;
  h.WaitFor(
      [&] {
        const std::string screen = h.Screen();
        // `box` keeps the finding of the last look at the screen. A timeout leaves it false, so
        // nullopt does not prove that the dialog came.
        box = screen.find(kRecovered) != std::string::npos || screen.find(kLeft) != std::string::npos;
        return box || screen.find("Search for") != std::string::npos;
      },
      10000);
  if (!box) return std::nullopt;
  std::string text;
  for (int row = 7; row <= 16; ++row) text += Trimmed(h.Text(row, 6, 70)) + "\n";
  h.Send("\r");
  h.WaitForScreenText("Search for", 10000);
  return text;
}

RunEnd WaitRunEnd(TerminalHarness& h, int timeoutMs) {
  RunEnd end = RunEnd::kTimeout;
  h.WaitFor(
      [&] {
        if (h.Text(kBoxTextRow, kBoxTextCol, 15) == "DOS onderbreekt") {
          end = RunEnd::kErrorBox;
        } else if (const std::string screen = h.Screen(); screen.find("*** Press any key ***") != std::string::npos) {
          end = RunEnd::kReport;
        } else if (screen.find("No files found..") != std::string::npos) {
          end = RunEnd::kNoFiles;
        }
        return end != RunEnd::kTimeout;
      },
      timeoutMs);
  if (end != RunEnd::kTimeout) h.Settle(50);
  return end;
}

std::string ErrorBoxText(const TerminalHarness& h) { return Trimmed(h.Text(kBoxTextRow + 2, kBoxTextCol, kBoxWidth)); }

namespace {

// The cells the name takes on its row: all of it, or a cut of it that ends
// in the mark; 0 when the row shows another name.
int ShownCells(const TerminalHarness& h, int row, const std::string& shownName) {
  const int cells = Cells(shownName);
  if (h.Text(row, kListCol, cells) == shownName) return cells;
  const std::string listed = h.Text(row, kListCol, kListRight - kListCol + 1);
  const std::size_t mark = listed.find(kCutMark);
  // The bytes before the mark must begin the name; a mark in first place is refused, as it would
  // fit any name. "LONGN»" for LONGNAME.TXT gives 5 + 1 = 6 cells.
  if (mark == std::string::npos || mark == 0 || shownName.compare(0, mark, listed, 0, mark) != 0) return 0;
  return Cells(listed.substr(0, mark)) + 1;
}

}  // namespace

std::optional<std::string> StatusOf(const TerminalHarness& h, const std::string& shownName) {
  for (int row = kListTop; row <= kListBottom; ++row) {
    const int cells = ShownCells(h, row, shownName);
    if (cells == 0) continue;
    const int col = kStatusGap + cells;
    std::string status = h.Text(row, col, kStatusLastCol - col + 1);
    // The cells read run past a short status up to the frame line. Two blanks end it; the single
    // blanks in "Not ASCII, skipped..." stay.
    const std::size_t gap = status.find("  ");
    if (gap != std::string::npos) status.resize(gap);
    return Trimmed(status);
  }
  return std::nullopt;
}

std::optional<int> CloseAndQuit(TerminalHarness& h) {
  h.Send("x");
  // Esc goes out only once the report is gone and the dialog is back; sent earlier, it could be
  // taken as the key that closes the report.
  if (!h.WaitFor([&] { return h.Screen().find("*** Press any key ***") == std::string::npos; })) return std::nullopt;
  if (!h.WaitForScreenText("Search for")) return std::nullopt;
  h.Send("\x1b");
  return h.WaitExit();
}

int ReportedHits(const TerminalHarness& h) {
  const std::string screen = h.Screen();
  const std::string label = "Number of Hits :";
  const std::size_t at = screen.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(screen.c_str() + at + label.size());
}

std::string Replaced(const std::string& old, const std::string& search, const std::string& replace) {
  std::string out;
  std::size_t start = 0;
  while (start < old.size()) {
    std::size_t end = old.find("\r\n", start);
    // A last line without CR LF gets one. Lines are searched one by one, so no hit spans a line
    // end.
    if (end == std::string::npos) end = old.size();
    out += ReplacedLine(old.substr(start, end - start), search, replace) + "\r\n";
    start = end + 2;
  }
  return out;
}

std::string FixtureText(unsigned seed, std::size_t bytes, int hitEvery) {
  static const char* const kHits[] = {"abc", "ABC", "aBc", "xabcabcx"};
  // The C++ standard fixes the output of mt19937 but not that of the library's distributions;
  // taking remainders keeps the text for a seed the same everywhere.
  std::mt19937 rng(seed);
  std::string text;
  for (int line = 1; text.size() < bytes; ++line) {
    const int words = 3 + static_cast<int>(rng() % 9);
    for (int w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      const int letters = 2 + static_cast<int>(rng() % 7);
      // Only letters d-z, so that no word holds the search text by chance.
      for (int l = 0; l < letters; ++l) text += static_cast<char>('d' + rng() % 23);
    }
    if (hitEvery > 0 && line % hitEvery == 0) text += std::string(" ") + kHits[rng() % 4];
    text += "\r\n";
  }
  return text;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir, ignored)) {
    // Does not follow links, so a link is tagged as one instead of giving the content of its
    // target.
    const fs::file_status status = fs::symlink_status(entry.path(), ignored);
    const std::string name = entry.path().lexically_relative(dir).string();
    if (fs::is_regular_file(status)) {
      entries[name] = ReadFile(entry.path().string()).value_or("<unreadable>");
    } else {
      entries[name] = fs::is_symlink(status) ? "<symlink>" : fs::is_directory(status) ? "<directory>" : "<other>";
    }
  }
  return entries;
}

std::string Host(const std::string& name) { return std::string(WM_HOST_DIR) + "/" + name; }

std::vector<std::string> Unprivileged(std::vector<std::string> argv, const std::string& dir) {
  if (!RunningAsRoot()) return argv;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir, ignored)) {
    // Changes a link itself and not its target, so nothing outside the directory changes hands
    // through it. A failure gives an empty command.
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return {};
  }
  if (lchown(dir.c_str(), kNobody, kNobody) != 0) return {};
  std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

void RunParallel(int count, int workers, const std::function<void(int)>& job) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // Each thread takes the next free index in one atomic step, so no job runs twice and a slow
      // one holds up only its own thread.
      for (int i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace e2e::campaign
