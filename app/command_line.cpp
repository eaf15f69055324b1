#include "app/command_line.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace app {
namespace {

constexpr std::string_view kUsage =
    "Usage: wisselmax [/n] [/f] [/s] [/p] [/u [MASK]]\n"
    "Replaces one string by another in every text file that matches a file\n"
    "mask, in a full-screen dialog of the terminal (at least 80 x 23), and\n"
    "keeps the old text of each changed file as NAME.BAK.\n"
    "\n"
    "  /n          make no backups; any argument that holds the letter N or n\n"
    "              does the same, such as -n or /N, but for the MASK of /u\n"
    "  /f, --fast  run without the pauses after each name: every name and its\n"
    "              status still show, at the pace of the terminal\n"
    "  /s, --subfolders\n"
    "              take the mask into every folder below its own too, depth\n"
    "              first, hidden ones and links left out; a file shows by its path\n"
    "  /p, --preview\n"
    "              every run shows what it would do, a file with hits their\n"
    "              number, and writes nothing at all (with /s, nowhere in the tree)\n"
    "  /u [MASK]   undo the last run with backups here, or in the folder of MASK\n"
    "              (a folder, or a mask whose files it takes), over the whole\n"
    "              tree after a run with /s: each file it changed and no one\n"
    "              changed since gets its backup's text, the backup the run's;\n"
    "              /u again redoes it\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The manual: man wisselmax\n";

bool IsUndoWord(std::string_view word) { return word == "/u" || word == "/U"; }

// Whether one of the blank-separated words of the tail is one of `words`,
// exactly.
bool TailHoldsWord(std::string_view tail, std::initializer_list<std::string_view> words) {
  constexpr std::string_view kBlank = " ";
  for (std::size_t start = tail.find_first_not_of(kBlank); start != std::string_view::npos;) {
    const std::size_t end = std::min(tail.find_first_of(kBlank, start), tail.size());
    const std::string_view word = tail.substr(start, end - start);
    if (std::find(words.begin(), words.end(), word) != words.end()) return true;
    start = tail.find_first_not_of(kBlank, end);
  }
  return false;
}

}  // namespace

std::optional<std::string> OptionAnswer(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return std::string(kUsage);
    if (argument == "--version") return "wisselmax " WISSELMAX_VERSION "\n";
  }
  return std::nullopt;
}

bool TailAsksUnpacedRun(std::string_view tail) { return TailHoldsWord(tail, {"/f", "/F", "--fast"}); }

bool TailAsksSubfolders(std::string_view tail) { return TailHoldsWord(tail, {"/s", "/S", "--subfolders"}); }

bool TailAsksPreview(std::string_view tail) { return TailHoldsWord(tail, {"/p", "/P", "--preview"}); }

bool TailAsksUndo(std::string_view tail) { return TailHoldsWord(tail, {"/u", "/U"}); }

int UndoMaskIndex(int argc, const char* const* argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (!IsUndoWord(argv[i])) continue;
    const std::string_view next = argv[i + 1];
    const bool isSwitch = next.starts_with('-') || (next.starts_with('/') && next.size() <= 2);
    return next.empty() || isSwitch ? 0 : i + 1;
  }
  return 0;
}

}  // namespace app
