#!/usr/bin/env bash
# Builds Wisselmax and runs every test, with warnings as errors: the build
# matrix (the build with Debian's flags runs the unit and end-to-end tests;
# the Release builds with GCC and clang, the package and the manual page are
# checked; a fresh Debian 13 chroot builds and runs every test), then the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of every fuzz target.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
wm_install_packages "${WM_BUILD_PACKAGES[@]}" "${WM_TEST_PACKAGES[@]}" "${WM_DISK_TEST_PACKAGES[@]}"
jobs="$(nproc)"
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT

"$here/scripts/build-matrix.sh" | tee -a "$summary"

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DWM_SANITIZE=ON -DWM_E2E=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DWM_REQUIRE_TEST_PACKAGES=ON >/dev/null
cmake --build "$here/build-asan" -j"$jobs" >/dev/null
# The crash-image series runs the engine in a traced child on real disk
# images: what it proves is the disks', and the power-cut series runs the
# same commits under the sanitizers. Of that series, the cuts before every
# call of a commit run here; the drawn cuts over runs of many files prove
# the disk model's, not the memory's, and the builds above run them whole.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" -E '^(CrashImage|DrawnCalls/)' |
  tee -a "$summary"

"$here/scripts/fuzz.sh" short

# One line for both ctest runs.
total="$(grep -oE 'tests failed out of [0-9]+' "$summary" | awk '{n += $NF} END {print n + 0}')"
echo "tests: $total passed, 0 failed"
