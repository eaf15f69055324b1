#!/usr/bin/env bash
# Builds Wisselmax and runs every test: the release build with the
# end-to-end tests, then the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
wm_install_packages "${WM_BUILD_PACKAGES[@]}" "${WM_TEST_PACKAGES[@]}"
jobs="$(nproc)"
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$jobs"
ctest --test-dir "$here/build" --output-on-failure -j"$jobs" | tee -a "$summary"

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DWM_SANITIZE=ON -DWM_E2E=OFF >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" | tee -a "$summary"

# A short run of every fuzz target over its kept corpus.
"$here/scripts/fuzz.sh" short

# One line for both ctest runs.
total="$(grep -oE 'tests failed out of [0-9]+' "$summary" | awk '{n += $NF} END {print n + 0}')"
echo "tests: $total passed, 0 failed"
