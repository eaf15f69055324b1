// What the real terminal costs: bytes for a flush of one changed cell and
// for a full repaint of the main screen, time from start to the first full
// frame, and CPU used while idle. Runs the built program and the curses
// terminal on a pseudo-terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/main_screen.h"
#include "screen/curses_terminal.h"
#include "screen/text_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads from fd until it has been quiet for quietMs; returns the bytes.
std::string Drain(int fd, int quietMs) {
  std::string out;
  char buffer[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

pid_t Spawn(int& master, const std::function<void()>& child) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    child();
    _exit(0);
  }
  return pid;
}

void FlushBytes() {
  int master = -1;
  int sync[2];
  if (pipe(sync) != 0) return;
  const pid_t pid = Spawn(master, [&] {
    std::setlocale(LC_ALL, "");
    auto terminal = screen::CursesTerminal::Open();
    screen::AttachTerminal(*terminal);
    app::DrawMainScreen();
    screen::Flush();
    char go;
    if (write(sync[1], "1", 1) != 1 || read(STDIN_FILENO, &go, 1) != 1) return;
    screen::PrintAt(12, 40, "X", 0x1F);
    screen::Flush();
    if (write(sync[1], "2", 1) != 1 || read(STDIN_FILENO, &go, 1) != 1) return;
    terminal->Restore();
  });
  char marker;
  if (read(sync[0], &marker, 1) != 1) return;
  const std::string repaint = Drain(master, 100);
  if (write(master, "g", 1) != 1 || read(sync[0], &marker, 1) != 1) return;
  const std::string one = Drain(master, 100);
  if (write(master, "g", 1) != 1) return;
  Drain(master, 100);
  waitpid(pid, nullptr, 0);
  close(master);
  std::printf("bytes for a flush of one changed cell:      %5zu  (target < 64)\n", one.size());
  std::printf("bytes for the first full main screen:       %5zu  (target < 16384)\n", repaint.size());
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 1; stat >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void StartAndIdle(const char* program) {
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = Spawn(master, [&] { execl(program, program, static_cast<char*>(nullptr)); });
  std::string seen;
  char buffer[8192];
  while (seen.find("Back-Up On") == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpuBefore = CpuSeconds(pid);
  Drain(master, 5000);  // five idle seconds
  const double idle = CpuSeconds(pid) - cpuBefore;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  std::printf("start to the first full frame:              %7.1f ms  (target < 50)\n", startMs);
  std::printf("CPU over 5 idle seconds:                    %7.3f s = %.2f%% of one core  (target < 1%%)\n", idle,
              idle / 5.0 * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : "build/wisselmax";
  FlushBytes();
  StartAndIdle(program);
}
