// One session of the built program as a user has it, for a timer to
// measure from its start to its end: on a pseudo-terminal of 80 x 25 in the
// current directory, it waits for the dialog, types the search text, the
// replacement and the mask, runs, waits for the hit report, closes it with
// a key and ends the program with Esc.
//
//   bench_program_session SEARCH REPLACE MASK PROGRAM [ARGUMENT...]
//
// Exits 0 when the session went so and the program ended with 0.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/pty_session.h"

namespace {

constexpr int kScreenMs = 10000;
constexpr int kRunMs = 3600 * 1000;

bool Type(int master, const std::string& keys) {
  return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool Shown(int master, const std::string& text, int timeoutMs) {
  if (bench::PtyReadUntil(master, text, timeoutMs).find(text) != std::string::npos) return true;
  std::fprintf(stderr, "bench_program_session: \"%s\" did not show\n", text.c_str());
  return false;
}

bool Session(int master, const std::string& search, const std::string& replace, const std::string& mask) {
  return Shown(master, "Stop", kScreenMs) && Type(master, search + "\r" + replace + "\r" + mask + "\r\r") &&
         Shown(master, "Press any key", kRunMs) && Type(master, "q") && Shown(master, "Stop", kScreenMs) &&
         Type(master, "\x1b");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: bench_program_session SEARCH REPLACE MASK PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int master = -1;
  const pid_t pid = bench::PtySpawn(master, [&] {
    execv(argv[4], argv + 4);
    _exit(127);
  });
  if (pid < 0) return 1;
  const bool went = Session(master, argv[1], argv[2], argv[3]);
  if (!went) kill(pid, SIGTERM);
  // Read on until the program has let go of the terminal.
  bench::PtyDrain(master, kScreenMs);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return went && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
