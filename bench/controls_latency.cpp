// What the user feels of WindowDo in a real terminal: the time from a key
// reaching the terminal to its cell being sent back, and the CPU that an
// idle dialog uses over five seconds with the real clock. The dialog runs
// over the curses terminal on a pseudo-terminal in a child process.
// Then, where tmux or xterm (under Xvfb, typed into by xdotool) is
// installed, the time from a lone Esc being sent to the dialog acting on it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

double MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A dialog with one field over the curses terminal.
std::unique_ptr<screen::Terminal> DialogOpen() {
  auto terminal = screen::CursesTerminalOpen("bench_controls_latency");
  if (!terminal) std::exit(1);
  screen::ScreenColor(7, 1);
  screen::ScreenCls();
  screen::MouseReset();
  window::WindowSystemInit();
  window::WindowOpen(1, 8, 20, 12, 60, 0, 7, 0, 7, 15, {.modal = true, .border = window::kBorderDouble}, "Bench");
  controls::EditFieldOpen(1, "", 2, 3, 15, 1, 20, 79);
  return terminal;
}

// The child: the dialog, edited until Esc. On F1 it writes its CPU time so
// far to report.
void DialogRun(int report) {
  auto terminal = DialogOpen();
  for (int offset = 0;;) {
    controls::WindowDo(0, 1, offset);
    const int event = controls::WindowEventInfo(controls::kInfoEvent);
    if (event == controls::kEventEscape) break;
    if (event == controls::kEventHelp) {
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

// Inside tmux or xterm: the dialog, writing the time of every Enter and
// Esc it acts on to the FIFO at reportPath, until it is killed.
int EscHost(const char* reportPath) {
  const int report = open(reportPath, O_WRONLY);
  auto terminal = DialogOpen();
  int offset = 0;
  for (double now = MonotonicMs();; now = MonotonicMs()) {
    // The first time says the dialog is ready; each one after it, a key acted on.
    if (write(report, &now, sizeof now) != sizeof now) return 1;
    for (int event = 0; event != controls::kEventEnter && event != controls::kEventEscape;) {
      controls::WindowDo(0, 1, offset);
      event = controls::WindowEventInfo(controls::kInfoEvent);
    }
  }
}

// Runs a program to its end, without a shell in between.
void Run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) waitpid(pid, nullptr, 0);
}

bool Installed(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Sends a key by name twenty times, each once the last has been acted on;
// the times from sending to acting, in ms. Empty when the host is silent.
std::vector<double> KeyLatencies(int report, const std::function<void(const char*)>& send, const char* key) {
  std::vector<double> latencies;
  for (int i = 0; i < 20; ++i) {
    const double sent = MonotonicMs();
    send(key);
    double acted = 0;
    pollfd p{report, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0 || read(report, &acted, sizeof acted) != sizeof acted) return {};
    latencies.push_back(acted - sent);
    Drain(report, 100);
  }
  return latencies;
}

// Starts the host with start(argv of the host), then measures Enter (which
// acts at once: what the sending costs) and a lone Esc.
void EscLatency(const char* where, const char* self, const std::function<pid_t(const std::string&)>& start,
                const std::function<void(const char*)>& send, const char* enter, const char* esc) {
  const std::string fifo = (std::filesystem::temp_directory_path() / ("wm-esc-" + std::to_string(getpid()))).string();
  if (mkfifo(fifo.c_str(), 0600) != 0) return;
  const pid_t pid = start(std::string("exec '") + self + "' --esc-host '" + fifo + "'");
  const int report = open(fifo.c_str(), O_RDONLY);
  double ready = 0;
  pollfd p{report, POLLIN, 0};
  if (poll(&p, 1, 5000) > 0 && read(report, &ready, sizeof ready) == sizeof ready) {
    Drain(report, 300);
    const std::vector<double> keys = KeyLatencies(report, send, enter);
    const std::vector<double> escs = KeyLatencies(report, send, esc);
    if (!keys.empty() && !escs.empty()) {
      std::printf("lone Esc in %-5s acted on after: median %.1f ms, max %.1f ms (Enter: median %.1f ms)"
                  "  (target < 50 ms)\n",
                  where, Percentile(escs, 0.5), *std::max_element(escs.begin(), escs.end()), Percentile(keys, 0.5));
    }
  }
  if (report >= 0) close(report);
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  unlink(fifo.c_str());
}

void EscInTmux(const char* self) {
  if (!Installed("tmux")) return;
  const std::string socket = "wm-bench-" + std::to_string(getpid());
  EscLatency(
      "tmux", self,
      [&](const std::string& command) {
        Run({"tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-e",
             "LC_ALL=C.UTF-8", command});
        return pid_t{0};
      },
      [&](const char* key) { Run({"tmux", "-L", socket, "send-keys", key}); }, "Enter", "Escape");
  Run({"tmux", "-L", socket, "kill-server"});
}

void EscInXterm(const char* self) {
  if (!Installed("xterm") || !Installed("Xvfb") || !Installed("xdotool")) return;
  const std::string display = ":" + std::to_string(90 + getpid() % 100);
  pid_t xvfb = 0;
  char* xvfbArgs[] = {const_cast<char*>("Xvfb"), const_cast<char*>(display.c_str()), nullptr};
  if (posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, xvfbArgs, environ) != 0) return;
  setenv("DISPLAY", display.c_str(), 1);
  for (int i = 0; i < 50 && !std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)); ++i) usleep(100'000);
  EscLatency(
      "xterm", self,
      [&](const std::string& command) {
        pid_t pid = 0;
        std::string shell = command;
        char* args[] = {const_cast<char*>("xterm"), const_cast<char*>("-geometry"), const_cast<char*>("80x25+0+0"),
                        const_cast<char*>("-e"), shell.data(), nullptr};
        setenv("LC_ALL", "C.UTF-8", 1);
        posix_spawnp(&pid, "xterm", nullptr, nullptr, args, environ);
        Run({"xdotool", "mousemove", "100", "100"});  // without a window manager the focus follows the pointer
        return pid;
      },
      [](const char* key) { Run({"xdotool", "key", key}); }, "Return", "Escape");
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--esc-host") return EscHost(argv[2]);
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
  EscInTmux(argv[0]);
  EscInXterm(argv[0]);
}
