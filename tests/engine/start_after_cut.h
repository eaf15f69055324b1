// The start after a power cut in a series (tests/support/power_cut.h), as
// the series judge it.
#pragma once

#include <string>
#include <vector>

#include "engine/recovery/recovery.h"
#include "tests/support/power_cut.h"

namespace engine::testing {

// The start's healing after a cut at `cutAt` that `fate` wrote out below
// `roots`. A cut that lost what was not flushed is a reboot: the start
// reads the disk. After the cuts that tear the most, the power goes again
// just after the start's report, losing whatever it did not flush, so
// that the state it leaves is judged before any later run can hide a
// wrong heal.
inline RecoveryReport StartAfterCut(int cutAt, test_support::PowerCut::Fate fate, const std::vector<std::string>& roots,
                                    test_support::PowerCut::Marks marks, test_support::PowerCut::Disk disk) {
  using test_support::PowerCut;
  if (fate.kind != PowerCut::Fate::kKeepAll) sys::PretendBoot("after cut " + std::to_string(cutAt));
  RecoveryReport report;
  if (fate.kind == PowerCut::Fate::kTearAll) {
    PowerCut afterTheStart(roots, 0, marks, disk);
    report = RecoverInterruptedCommits();
    afterTheStart.WriteOut({PowerCut::Fate::kLoseAll});
  } else {
    test_support::FlushesPretended quick;
    report = RecoverInterruptedCommits();
  }
  sys::ForgetBoot();
  return report;
}

}  // namespace engine::testing
