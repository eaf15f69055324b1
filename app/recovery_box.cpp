#include "app/internal/recovery_box.h"

#include "app/internal/alert_box.h"
#include "app/internal/palette.h"
#include "engine/files/own_files.h"
#include "screen/locale_text.h"
#include "screen/text_screen.h"
#include "window/window_output.h"

namespace app {
namespace {

constexpr int kTop = 7, kLeft = 6, kBottom = 18, kRight = 75;
constexpr std::size_t kWidth = kRight - kLeft + 1;
constexpr std::size_t kTextRows = kBottom - kTop - 1;  // above the separator and the button

std::string Files(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }
std::string Journals(std::size_t n) { return std::to_string(n) + (n == 1 ? " journal" : " journals"); }

// A long path keeps its end, where the file's own name is.
std::string Fitted(const std::string& path, std::size_t width) {
  if (path.size() <= width) return path;
  // Sizes count bytes: a path of 100 at width 70 keeps its last 67 after the three dots. The width
  // must be at least 3, or width - 3 wraps round.
  return std::string("...").append(path, path.size() - (width - 3));
}

}  // namespace

std::vector<std::string> RecoveryLines(const engine::RecoveryReport& report, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines;
  const auto group = [&](const std::vector<std::string>& paths, const std::string& heading) {
    if (paths.empty()) return;
    lines.push_back(Fitted(heading, width));
    for (const std::string& path : paths) lines.push_back(Fitted("  " + path, width));
  };
  group(report.restored, Files(report.restored.size()) + " given back the old text from the backup:");
  group(report.completed, Files(report.completed.size()) + " given the whole new text from the kept copy:");
  group(report.unresolved, Files(report.unresolved.size()) + " left alone: backup or kept copy gone or changed:");
  if (!report.unresolved.empty()) lines.push_back(Fitted("The records stay in " + report.recordsFolder, width));
  group(report.changed, Files(report.changed.size()) + " left alone: changed since the interrupted run:");
  const std::size_t gone = report.gone.size();
  group(report.gone,
        Files(gone) + " gone since the interrupted run; " + (gone == 1 ? "its record goes:" : "their records go:"));
  const std::size_t away = report.away.size();
  group(report.away, Files(away) + " out of reach, disk not mounted?; " +
                         (away == 1 ? "its record stays:" : "their records stay:"));
  const std::size_t unread = report.unread.size();
  group(report.unread, Journals(unread) + " not read, left as found (too long, damaged or not yours):");
  if (report.unopened > 0) {
    lines.push_back(
        Fitted(Journals(static_cast<std::size_t>(report.unopened)) + " not read now: too many open files", width));
  }
  if (lines.size() > rows) {
    const std::size_t hidden = lines.size() - (rows - 1);
    lines.resize(rows - 1);
    lines.push_back(std::string("(").append(std::to_string(hidden)).append(" more lines)"));
  }
  return lines;
}

namespace {

// The box: its first line, a blank one, then the lines.
void ShowBox(const std::string& heading, const std::vector<std::string>& lines) {
  std::string text = heading + "|";
  for (const std::string& line : lines) text.append("|").append(screen::ToScreenText(line));
  const Palette p = PaletteCyan();
  std::string ok = "Ok", none2, none3;
  AlertBox(window::kPrintCut, text, kTop, kLeft, kBottom, kRight, p.textFg, p.textBg, p.frameFg, p.frameBg, ok, none2,
           none3);
}

}  // namespace

void ShowRecovery(const engine::RecoveryReport& report) {
  if (report.Empty()) return;
  ShowBox(report.PutRight() ? "An interrupted run was put right." : "Records of an interrupted run were left as they are.",
          RecoveryLines(report, kWidth, kTextRows - 2));
}

void ShowWaitingRecords(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  engine::RecoveryReport waiting;
  waiting.unresolved = paths;
  waiting.recordsFolder = engine::StateDirectoryPath();
  std::vector<std::string> lines = RecoveryLines(waiting, kWidth, kTextRows - 3);
  // Its heading is the preview's own.
  lines.front() = Files(paths.size()) + (paths.size() == 1 ? " left as it is" : " left as they are") + " by this preview:";
  lines.push_back(Fitted("A start without /P puts them right first.", kWidth));
  ShowBox("Records of an interrupted run wait.", lines);
}

}  // namespace app
