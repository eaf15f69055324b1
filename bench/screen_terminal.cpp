// What the real terminal costs: bytes for a flush of one changed cell and
// for a full repaint of the main screen, time from start to the first full
// frame, and CPU used while idle. Runs the built program and the curses
// terminal on a pseudo-terminal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/internal/main_screen.h"
#include "bench/pty_session.h"
#include "screen/curses_terminal.h"
#include "screen/text_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::PtyDrain;
using bench::PtySpawn;

void FlushBytes() {
  int master = -1;
  int sync[2];
  if (pipe(sync) != 0) return;
  const pid_t pid = PtySpawn(master, [&] {
    const auto terminal = screen::CursesTerminalOpen("bench_screen_terminal");
    if (!terminal) return;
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
  const std::string repaint = PtyDrain(master, 100);
  if (write(master, "g", 1) != 1 || read(sync[0], &marker, 1) != 1) return;
  const std::string one = PtyDrain(master, 100);
  if (write(master, "g", 1) != 1) return;
  PtyDrain(master, 100);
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
  const pid_t pid = PtySpawn(master, [&] { execl(program, program, static_cast<char*>(nullptr)); });
  bench::PtyReadUntil(master, "Stop", 2000);  // the dialog: the last of the first frame
  const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpuBefore = CpuSeconds(pid);
  PtyDrain(master, 5000);  // five idle seconds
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
