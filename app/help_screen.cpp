/*
 * Shows three pages of text in one modal window, each staying until a key is pressed. The first
 * two pages are constant; the third is built on each call because one of its lines depends on how
 * the program was started. The window is closed only after the last page.
 */
#include "app/internal/help_screen.h"

#include <string>
#include <vector>

#include "app/internal/app_state.h"
#include "app/internal/palette.h"
#include "common/vocabulary.h"
#include "screen/keyboard.h"
#include "window/window.h"
#include "window/window_output.h"

namespace app {
namespace {

// Each element is one line of the window. The sixteen lines start at row 1, and the window has 21
// - 4 + 1 = 18 rows.
const std::vector<std::string> kPage1 = {
    " This program is a considerate time-saver for programmers",
    " who sometimes need to change the same string in several",
    " files. This often tedious job can be quickly accomplished",
    " with this Wisselmax utility.",
    " ",
    " usage:  Enter a unquoted search string in the top entry field.",
    " You may either use upper- or lower-case letters as the search",
    " will be case insensitive.",
    " The replace field is case sensitive. If you omit the replace-",
    " field the search-for string will be removed from the file.",
    " ",
    " The file indication may contain full pathnames and may also",
    " contain wildcards (e.g. C:\\*.TXT)",
    " ",
    " Note that the maximum stringsize for the input fields is",
    " 79 characters although less space is visualised.",
};

// Seventeen lines from row 2 end at row 18, the last row of the window, so this page has no room
// for another line.
const std::vector<std::string> kPage2 = {
    " When the actual search is started, Wisselmax searches for",
    " files that satisfy the filemask. If a file is found it",
    " prints the name of the file in the Search/Replace window.",
    " Obvious non-ASCII-files like .EXE or .COM are skipped.",
    " If a valid file is found, it will be opened and scanned for",
    " the existance of the search-string. If found it will be replaced",
    " by the replace-string. Each hit is counted and added to the",
    " hit score. When hits are encountered Wisselmax will create",
    " a BackUp file (.BAK) from the original file and rewrite",
    " the original with the new text.",
    " As Wisselmax needs room for temporary work-files and the",
    " .BAK-file it will check for available diskspace. The file",
    " will be skipped if your disk cannot accomodate workspace.",
    " ",
    " Please note that the .BAK-files are created for your safety.",
    " If you erase them, you obviously agree with the changes made",
    " by Wisselmax.",
};

std::vector<std::string> Page3(int makeBackups) {
  // The test looks reversed but is not: the flag says that backups are made, which is the case
  // when /N was not given.
  const std::string word = makeBackups != common::kFalse ? "WITHOUT" : "WITH";
  return {
      " Once you have learned to depend on Wisselmax, you may find",
      " it tedious to remove all those extraneous .BAK files.",
      " If you start Wisselmax with the /N commandline parameter,",
      " it will no longer create those .BAK files.",
      " You currently started Wisselmax " + word + " the /N parameter.",
      " This is indicated in the middle of the bottom status line.",
      " Please bear in mind that a wildcard search/replace may cause",
      " unexpected file-hits. In such a case you will be grateful to",
      " have a backup file.",
  };
}

void ShowPage(int firstRow, const std::vector<std::string>& lines) {
  window::WindowLocate(firstRow, 1);
  for (const std::string& line : lines) window::WindowPrint(window::kPrintCut, line);
  // The key itself is not looked at, so Esc also leads to the next page instead of leaving the
  // help.
  screen::KeyWait();
}

}  // namespace

void ShowHelp() {
  const Palette p = PaletteMono();
  const int help = window::WindowFindFree();
  // With no free window the help is silently left out and the caller carries on.
  if (help < 1) return;
  window::WindowOpen(help, 4, 8, 21, 72, p.textFg, p.textBg, p.frameFg, p.frameBg, 15,
                     window::WindowStyle{.modal = true}, " Help-screen");
  ShowPage(1, kPage1);
  // Each page is printed over the one before it, so the window is cleared first; otherwise the
  // nine lines of the third page would leave the end of the second standing.
  window::WindowCls();
  ShowPage(2, kPage2);
  window::WindowCls();
  ShowPage(2, Page3(detail::S().parameters.MakeBackups));
  window::WindowClose(help);
}

}  // namespace app
