// A run over one large file with hits: the whole program in a real
// terminal (from Enter to the hit report) against the engine alone on the
// same file, with the same pauses, and the bytes sent to the terminal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/pty_session.h"
#include "engine/commit/run_context.h"
#include "engine/files/file_services.h"
#include "engine/internal/process_file.h"
#include "screen/clock.h"
#include "tests/support/no_progress.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Ten lines of 66 bytes make a block of 660, with one hit in its last line. Whole blocks are
// written until the size is reached, so the file may run over: 256 MiB takes 406,721 blocks, thus
// as many hits, and ends 404 bytes past the mark.
void MakeCorpus(const fs::path& file, std::uint64_t bytes) {
  std::ofstream out(file, std::ios::binary);
  const std::string plain = "The quick brown fox jumps over the lazy dog, line of plain text.\r\n";
  const std::string hit = "Here the word abc stands in the middle of a line with a hit.....\r\n";
  std::string block;
  for (int i = 0; i < 10; ++i) block += i == 9 ? hit : plain;
  for (std::uint64_t written = 0; written < bytes; written += block.size()) out << block;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double EngineAlone(const fs::path& dir, const fs::path& pristine) {
  fs::copy_file(pristine, dir / "BIG.TXT", fs::copy_options::overwrite_existing);
  fs::remove(dir / "BIG.BAK");
  fs::current_path(dir);
  const auto start = Clock::now();
  std::int32_t hits = 0;
  engine::RunContext run{"abc", "xyz", true, engine::OpenFolder(""), {}, {}, {}, {}, {}};
  run.work.Take();
  engine::NoProgress progress;
  // With the pauses a run gives each file.
  screen::WaitTicks(3);
  engine::ProcessFile(run, "BIG.TXT", hits, progress);
  screen::WaitTicks(6);
  return Seconds(start);
}

// The time from the last Enter to the hit report, and what the program sent to the terminal in
// that span.
struct TerminalRun {
  double seconds = 0;
  std::size_t bytes = 0;
};

TerminalRun InTerminal(const fs::path& dir, const fs::path& pristine, const char* program) {
  fs::copy_file(pristine, dir / "BIG.TXT", fs::copy_options::overwrite_existing);
  fs::remove(dir / "BIG.BAK");
  int master = -1;
  const pid_t pid = bench::PtySpawn(master, [&] {
    if (chdir(dir.c_str()) == 0) execl(program, program, static_cast<char*>(nullptr));
  });
  // Keys are typed only once the main screen shows its "Stop".
  bench::PtyReadUntil(master, "Stop", 5000);
  const std::string keys = "abc\rxyz\rBIG.TXT\r";
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return {};
  // Takes in the output the typing caused, so that neither its time nor its bytes count towards
  // the run.
  bench::PtyDrain(master, 300);
  const auto start = Clock::now();
  if (write(master, "\r", 1) != 1) return {};
  const std::string sent = bench::PtyReadUntil(master, "Press any key", 600000);
  TerminalRun run{Seconds(start), sent.size()};
  // The program still waits for a key at its report, so a signal ends it; waitpid then reaps the
  // child.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : "build/wisselmax";
  // The default folder is held in memory, which keeps disk speed out of the comparison.
  const fs::path base = argc > 2 ? argv[2] : "/dev/shm";
  const std::uint64_t size = 256ull << 20;
  const fs::path dir = base / ("wisselmax-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pristine = dir / "pristine";
  MakeCorpus(pristine, size);
  // Made absolute before the first round, as EngineAlone changes the current folder and the child
  // changes to it as well.
  const fs::path program_path = fs::absolute(program);

  double engine = 1e9, terminal = 1e9;
  std::size_t bytes = 0;
  for (int round = 0; round < 3; ++round) {
    engine = std::min(engine, EngineAlone(dir, pristine));
    const TerminalRun run = InTerminal(dir, pristine, program_path.c_str());
    // The two best times may come from different rounds, but the byte count stays with the fastest
    // terminal run.
    if (run.seconds < terminal) {
      terminal = run.seconds;
      bytes = run.bytes;
    }
  }
  fs::remove_all(dir);
  std::printf("run over a 256 MB file with hits, backups on, on %s (best of 3):\n", base.c_str());
  std::printf("  engine alone:                 %7.3f s\n", engine);
  std::printf("  whole program in a terminal:  %7.3f s  = %.3f x the engine  (target < 1.05)\n", terminal,
              terminal / engine);
  std::printf("  bytes sent to the terminal:   %7zu\n", bytes);
}
