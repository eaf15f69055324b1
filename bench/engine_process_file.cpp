// Runs the real ProcessFile over the files named on the command line, as a
// run would (in-memory screen, fake clock so the pauses cost nothing), and
// prints the wall time. The files and the work file are in the current
// directory.
//
//   bench_engine_process_file [-n] SEARCH REPLACE FILE...   (-n: no backups)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/commit/run_context.h"
#include "engine/files/run_time_error.h"
#include "engine/internal/process_file.h"
#include "screen/text_screen.h"
#include "tests/support/no_progress.h"
#include "tests/support/test_screen.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool makeBackups = true;
  if (argc > 1 && std::strcmp(argv[1], "-n") == 0) {
    makeBackups = false;
    ++first;
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: %s [-n] SEARCH REPLACE FILE...\n", argv[0]);
    return 2;
  }
  screen::TestScreen screen;
  engine::NoProgress progress;
  std::int32_t totalHits = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    engine::RunContext run{argv[first], argv[first + 1], makeBackups, engine::OpenFolder(""), {}, {}, {}, {}, {}};
    if (!run.work.Take()) {
      std::fprintf(stderr, "another run holds the work file\n");
      return 1;
    }
    for (int i = first + 2; i < argc; ++i) engine::ProcessFile(run, argv[i], totalHits, progress);
  } catch (const engine::RunTimeError& e) {
    std::fprintf(stderr, "run-time error %d\n", e.Number());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%d files, %d hits, %.3f s\n", argc - first - 2, totalHits, took.count());
  return 0;
}
