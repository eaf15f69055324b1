// A child process on a pseudo-terminal of 80 x 25, for the benchmarks that
// measure the real terminal.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

// Forks a child on a new pty; the child runs body and exits.
inline pid_t PtySpawn(int& master, const std::function<void()>& body) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    body();
    _exit(0);
  }
  return pid;
}

// Reads from fd until it has been quiet for quietMs; returns the bytes.
inline std::string PtyDrain(int fd, int quietMs) {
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

// Reads until the output holds text; returns the bytes read, or what came
// before the time-out. Only what each read adds is searched, so a long run
// of output costs no more than reading it.
inline std::string PtyReadUntil(int fd, const std::string& text, int timeoutMs) {
  std::string out;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  std::size_t from = 0;
  while (out.find(text, from) == std::string::npos && poll(&p, 1, timeoutMs) > 0) {
    from = out.size() >= text.size() ? out.size() - text.size() + 1 : 0;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace bench
