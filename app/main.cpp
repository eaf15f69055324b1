#include <clocale>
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
  std::setlocale(LC_ALL, "");
  std::unique_ptr<screen::CursesTerminal> terminal;
  try {
    terminal = screen::CursesTerminal::Open();
  } catch (const screen::TerminalError& e) {
    std::fprintf(stderr, "wisselmax: %s\n", e.what());
    return 1;
  }
  screen::AttachTerminal(*terminal);
  app::StartUp(app::CommandTail(argc, argv));
}
