#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "app/start_up.h"
#include "screen/curses_terminal.h"

int main(int argc, char** argv) {
  if (const auto answer = app::OptionAnswer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
    if (std::fflush(stdout) != 0) {
      std::perror("wisselmax: standard output");
      return 1;
    }
    return 0;
  }
  const auto terminal = screen::CursesTerminalOpen("wisselmax");
  if (!terminal) return 1;
  const int undoMask = app::UndoMaskIndex(argc, argv);
  app::StartUp(app::CommandTail(argc, argv), undoMask > 0 ? argv[undoMask] : "");
}
