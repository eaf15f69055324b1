// What the user feels of WindowDo in a real terminal: the time from a key
// reaching the terminal to its cell being sent back, and the CPU that an
// idle dialog uses over five seconds with the real clock. The dialog runs
// over the curses terminal on a pseudo-terminal in a child process.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/curses_terminal.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeys = 300;
constexpr int kIdleSeconds = 5;
const std::string kF1 = "\x1bOP";
const std::string kHome = "\x1b[H";

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child: a dialog with one field, edited until Esc. On F1 it writes
// its CPU time so far to report.
void DialogRun(int report) {
  std::setlocale(LC_ALL, "");
  auto terminal = screen::CursesTerminal::Open();
  screen::AttachTerminal(*terminal);
  screen::ScreenColor(7, 1);
  screen::ScreenCls();
  screen::MouseReset();
  window::WindowSystemInit();
  window::WindowOpen(1, 8, 20, 12, 60, 0, 7, 0, 7, 15, 0, 0, 0, 1, window::kBorderDouble, "Bench");
  controls::EditFieldOpen(1, "", 2, 3, 15, 1, 20, 79);
  for (int offset = 0;;) {
    controls::WindowDo(0, 1, offset);
    const int event = controls::WindowEventInfo(controls::kInfoEvent);
    if (event == controls::EventEscape) break;
    if (event == controls::EventHelp) {
      const double cpu = ProcessCpuSeconds();
      if (write(report, &cpu, sizeof cpu) != sizeof cpu) break;
    }
  }
  terminal->Restore();
}

// Reads from fd until it has been quiet for quietMs.
void Drain(int fd, int quietMs) {
  char buffer[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) break;
  }
}

// Reads until ch shows up in the output; false on a time-out.
bool ReadUntil(int fd, char ch) {
  char buffer[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 2000) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (std::find(buffer, buffer + n, ch) != buffer + n) return true;
  }
  return false;
}

void Send(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
}

double CpuReport(int master, int report) {
  Send(master, kF1);
  double cpu = 0;
  if (read(report, &cpu, sizeof cpu) != sizeof cpu) std::exit(1);
  return cpu;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  int report[2];
  if (pipe(report) != 0) return 1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    DialogRun(report[1]);
    _exit(0);
  }
  Drain(master, 300);

  // Idle: WindowDo waits for input with nothing arriving.
  const double cpuBefore = CpuReport(master, report[0]);
  Drain(master, 50);
  const auto idleStart = Clock::now();
  while (Clock::now() - idleStart < std::chrono::seconds(kIdleSeconds)) Drain(master, 1000);
  const double idleWall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  const double idleCpu = CpuReport(master, report[0]) - cpuBefore;
  Drain(master, 50);

  // Key to flushed cell: each key overwrites the field's first cell with a
  // character that differs from the one before.
  std::vector<double> latencies;
  for (int i = 0; i < kKeys; ++i) {
    Send(master, kHome);
    Drain(master, 10);
    const char ch = i % 2 == 0 ? 'x' : 'y';
    const auto sent = Clock::now();
    Send(master, std::string(1, ch));
    if (!ReadUntil(master, ch)) {
      std::fprintf(stderr, "no output for key %d\n", i);
      break;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  Send(master, "\x1b");
  Drain(master, 200);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  if (latencies.empty()) return 1;

  std::printf("key to flushed cell over %zu keys: median %.3f ms, p99 %.3f ms, max %.3f ms  (target < 5 ms)\n",
              latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
  std::printf("CPU of WindowDo over %.1f idle seconds: %.4f s = %.3f%% of one core  (target < 1%%)\n", idleWall,
              idleCpu, idleCpu / idleWall * 100.0);
}
