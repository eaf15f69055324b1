#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang in build-fuzz and
# runs each one over its kept corpus, fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh short   about ten seconds each over a copy of the kept
#                           corpus, which stays as it is; stops a target at
#                           its first crash (the run of test.sh and CI)
#   scripts/fuzz.sh N       N seconds each, going on after a crash; the
#                           inputs that reach new code are added to the
#                           kept corpus
#
# Fails when a target crashed; the inputs that did so are left in
# build-fuzz/crashes/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/deps.sh"

case "${1:-}" in
  short) seconds=10 long=false ;;
  '' | *[!0-9]*)
    echo "usage: $0 short | SECONDS" >&2
    exit 2
    ;;
  *) seconds=$1 long=true ;;
esac

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The sanitizer and libFuzzer runtimes of whichever clang is installed: its
# own libclang-rt-N-dev on Debian 12 and later, libclang-common-N-dev before.
links_a_fuzzer() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o "$scratch/probe" 2>/dev/null
}
wm_install_packages "${WM_BUILD_PACKAGES[@]}" clang
if ! links_a_fuzzer; then
  major="$(clang++ --version | sed -nE '1s/.*clang version ([0-9]+).*/\1/p')"
  runtime="libclang-rt-$major-dev"
  wm_apt_knows "$runtime" || runtime="libclang-common-$major-dev"
  wm_install_packages "$runtime"
  links_a_fuzzer || {
    echo "fuzz: clang $major links no fuzzer, even with $runtime" >&2
    exit 1
  }
fi
build="$here/build-fuzz"
CXX=clang++ cmake -S "$here" -B "$build" -DWM_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
targets=()
for source in "$here"/fuzz/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# Inputs stay small, like the kept ones; memory is bounded tightly so that
# a target holding a whole line or file shows.
limits=(-max_len=4096 -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=2)

# What reaches code that the kept corpus does not (edges, not counts, which
# keeps it at tens of files) is added to it; nothing kept is dropped.
grow_corpus() {
  local target=$1 kept=$2 found=$3
  "$build/fuzz/fuzz_$target" "${limits[@]}" -use_counters=0 -merge=1 "$kept" "$found" \
    >"$scratch/$target.merge.log" 2>&1
  echo "fuzz: $target: kept corpus now $(find "$kept" -type f | wc -l) files"
}

failed=()
for target in "${targets[@]}"; do
  kept="$here/fuzz/corpus/$target"
  crashes="$build/crashes/$target"
  corpus="$scratch/$target"
  log="$scratch/$target.log"
  mkdir -p "$kept" "$crashes" "$corpus"
  cp -R "$kept/." "$corpus/"
  run=("$build/fuzz/fuzz_$target" "${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$crashes/")
  if $long; then
    run+=(-fork=1 -ignore_crashes=1)
  else
    # The same inputs on every run, so that a failure comes back.
    run+=(-seed=1 -print_final_stats=1)
  fi
  status=0
  "${run[@]}" "$corpus" >"$log" 2>&1 || status=$?
  if $long; then
    runs="$(grep -oE '^#[0-9]+:' "$log" | tail -n 1 | tr -d '#:')"
    crashed="$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)"
    if [ -n "$crashed" ] && [ "$crashed" != "0/0/0" ]; then status=1; fi
  else
    runs="$(grep -oE 'number_of_executed_units: [0-9]+' "$log" | cut -d' ' -f2)"
  fi
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} runs in $seconds s"
  else
    echo "fuzz: $target: CRASHED (${runs:-?} runs)" >&2
    grep -E 'property failed|runtime error|ERROR: |Test unit written' "$log" | sort -u | tail -n 20 >&2 || true
    failed+=("$target")
  fi
  if $long; then grow_corpus "$target" "$kept" "$corpus"; fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashed: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
