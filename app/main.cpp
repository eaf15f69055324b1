#include <clocale>
#include <cstdio>
#include <memory>

#include "app/start_up.h"
#include "screen/curses_terminal.h"

int main(int argc, char** argv) {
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
