// Runs the real ProcessFile over the files named on the command line, as a
// run would (in-memory screen, fake clock so the pauses cost nothing), and
// prints the wall time. The work file goes to the current directory.
//
//   bench_engine_process_file [-n] SEARCH REPLACE FILE...   (-n: no backups)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/vocabulary.h"
#include "engine/process_file.h"
#include "engine/run_time_error.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"

int main(int argc, char** argv) {
  int first = 1;
  int makeBackups = common::kTrue;
  if (argc > 1 && std::strcmp(argv[1], "-n") == 0) {
    makeBackups = common::kFalse;
    ++first;
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: %s [-n] SEARCH REPLACE FILE...\n", argv[0]);
    return 2;
  }
  screen::TestScreen screen;
  const std::string search = argv[first], replacement = argv[first + 1];
  std::int32_t totalHits = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    for (int i = first + 2; i < argc; ++i) {
      screen::ScreenLocate(5, 17 + 12);
      engine::ProcessFile(search, replacement, argv[i], argv[i], totalHits, makeBackups);
    }
  } catch (const engine::RunTimeError& e) {
    std::fprintf(stderr, "run-time error %d\n", e.Number());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%d files, %d hits, %.3f s\n", argc - first - 2, totalHits, took.count());
  return 0;
}
