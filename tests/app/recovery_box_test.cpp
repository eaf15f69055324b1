#include "app/internal/recovery_box.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Lines = std::vector<std::string>;

// Each reason a record or a journal was left has its own lines; a file
// gone or changed since is named under its reason, and a journal not
// opened for want of descriptors gets one line, not a name.
TEST(RecoveryLines, NameEachFileAndJournalForTheReasonItHas) {
  struct Case {
    const char* what;
    void (*fill)(engine::RecoveryReport&);
    Lines lines;
  };
  const Case cases[] = {
      {"changed since",
       [](engine::RecoveryReport& r) { r.changed = {"/d/A.TXT"}; },
       {"1 file left alone: changed since the interrupted run:", "  /d/A.TXT"}},
      {"gone",
       [](engine::RecoveryReport& r) {
         r.gone = {"/d/A.TXT", "/d/B.TXT"};
       },
       {"2 files gone since the interrupted run; their records go:", "  /d/A.TXT", "  /d/B.TXT"}},
      {"out of reach",
       [](engine::RecoveryReport& r) { r.away = {"/media/stick/A.TXT"}; },
       {"1 file out of reach, disk not mounted?; its record stays:", "  /media/stick/A.TXT"}},
      {"not opened",
       [](engine::RecoveryReport& r) { r.unopened = 2; },
       {"2 journals not read now: too many open files"}},
      {"copies gone and a journal damaged",
       [](engine::RecoveryReport& r) {
         r.unresolved = {"/d/A.TXT"};
         r.unread = {"/s/run-1.journal"};
       },
       {"1 file left alone: backup or kept copy gone or changed:", "  /d/A.TXT", "The records stay in /s",
        "1 journal not read, left as found (too long, damaged or not yours):", "  /s/run-1.journal"}},
  };
  for (const Case& c : cases) {
    engine::RecoveryReport report;
    report.recordsFolder = "/s";
    c.fill(report);
    EXPECT_EQ(RecoveryLines(report, 70, 8), c.lines) << c.what;
    EXPECT_FALSE(report.Empty()) << c.what;
  }
}

}  // namespace
}  // namespace app
