#!/usr/bin/env bash
# Times the engine's byte loops (bench_engine_scan) on a 256 MB CR LF text
# of lines of about 80 bytes, page cache warm, beside their peers:
#
#   the scan of a text without a hit        against  rg -c -F -i abc
#     (reading 1 MB blocks with pread, as the engine does, and from a map
#     of the whole file, with MADV_SEQUENTIAL or MAP_POPULATE)
#   the rewrite of a text with a hit on every tenth line, into a sink that
#     counts, and into one that also checksums   against  cat FILE
#   the checksum                             against  xxhsum -H3 (XXH3)
#   a memchr pass, the floor of each way of reading
#
# Then the same loops over the file read into memory first, timed inside
# one process, to show the speed of each loop apart from the reading.
#
# Each command runs in several rounds of hyperfine, so that a busy moment
# of the machine falls on all of them alike; the figure is the median of
# all runs: its time, the file's bytes a second, and its ratio to its peer.
#
#   bench/engine_scan.sh [BUILD_DIR]   (default: build beside this folder)
#   ROUNDS (default 5) and RUNS a round (default 5) set the size.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$(realpath "$build/bench/bench_engine_scan")
rounds=${ROUNDS:-5}
runs=${RUNS:-5}
for tool in hyperfine rg xxhsum jq; do
  command -v "$tool" > /dev/null || { echo "missing: $tool (apt-get install ripgrep hyperfine xxhash jq)" >&2; exit 1; }
done

data="$build/bench-scan"
mkdir -p "$data"
[ -s "$data/nohit.txt" ] || "$bin" make "$data/nohit.txt" 256
[ -s "$data/hits.txt" ] || "$bin" make "$data/hits.txt" 256 10
bytes=$(stat -c %s "$data/nohit.txt")

# name|command|peer (the name of another row, or empty)
rows=(
  "rg|rg -c -F -i abc $data/nohit.txt|"
  "scan, pread 1 MB|$bin scan $data/nohit.txt|rg"
  "scan, pread 64 KB|$bin -b 64 scan $data/nohit.txt|rg"
  "scan, mmap|$bin -r mmap scan $data/nohit.txt|rg"
  "scan, mmap populate|$bin -r populate scan $data/nohit.txt|rg"
  "scan, pread 1 MB, SSE2|$bin -p sse2 scan $data/nohit.txt|rg"
  "scan, pread 1 MB, portable|$bin -p portable scan $data/nohit.txt|rg"
  "memchr, pread 1 MB|$bin memchr $data/nohit.txt|"
  "memchr, pread 64 KB|$bin -b 64 memchr $data/nohit.txt|"
  "memchr, mmap|$bin -r mmap memchr $data/nohit.txt|"
  "cat|cat $data/hits.txt|"
  "rewrite, count|$bin rewrite $data/hits.txt|cat"
  "rewrite, count and checksum|$bin rewrite-sum $data/hits.txt|cat"
  "rewrite, count, pread 64 KB|$bin -b 64 rewrite $data/hits.txt|cat"
  "rewrite, count, mmap|$bin -r mmap rewrite $data/hits.txt|cat"
  "rewrite, count, SSE2|$bin -p sse2 rewrite $data/hits.txt|cat"
  "xxhsum -H3|xxhsum -H3 $data/nohit.txt|"
  "checksum, pread 1 MB|$bin checksum $data/nohit.txt|xxhsum -H3"
  "checksum, mmap|$bin -r mmap checksum $data/nohit.txt|xxhsum -H3"
  "checksum, pread 1 MB, SSE2|$bin -p sse2 checksum $data/nohit.txt|xxhsum -H3"
  "checksum, pread 1 MB, portable|$bin -p portable checksum $data/nohit.txt|xxhsum -H3"
)
commands=()
for row in "${rows[@]}"; do
  IFS='|' read -r _ command _ <<< "$row"
  commands+=("$command")
done

cat "$data/nohit.txt" "$data/hits.txt" > /dev/null
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for round in $(seq "$rounds"); do
  hyperfine --style none --ignore-failure -N --warmup 1 --runs "$runs" \
    --export-json "$results/$round.json" "${commands[@]}" > /dev/null 2> "$results/log" ||
    { cat "$results/log" >&2; exit 1; }
done

# The median of every run of every round, in seconds, by command.
medians=$(jq -s -r '
  [.[].results[]] | group_by(.command)[]
  | (map(.times[]) | sort) as $t
  | [.[0].command, (if ($t | length) % 2 == 1 then $t[($t | length - 1) / 2]
                    else ($t[($t | length) / 2 - 1] + $t[($t | length) / 2]) / 2 end)]
  | @tsv' "$results"/*.json)
median_of() { awk -F'\t' -v c="$1" '$1 == c { print $2 }' <<< "$medians"; }

echo "256 MB CR LF text ($bytes bytes), warm page cache; medians of $((rounds * runs)) runs"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-32s %9s %8s  %s\n' "" "ms" "GB/s" "ratio"
for row in "${rows[@]}"; do
  IFS='|' read -r name command peer <<< "$row"
  time=$(median_of "$command")
  ratio=""
  if [ -n "$peer" ]; then
    for other in "${rows[@]}"; do
      IFS='|' read -r other_name other_command _ <<< "$other"
      if [ "$other_name" = "$peer" ]; then
        ratio=$(awk -v a="$time" -v b="$(median_of "$other_command")" -v p="$peer" \
          'BEGIN { printf "%.2f x %s", a / b, p }')
      fi
    done
  fi
  awk -v n="$name" -v t="$time" -v b="$bytes" -v r="$ratio" \
    'BEGIN { printf "  %-32s %9.1f %8.2f  %s\n", n, t * 1000, b / t / 1e9, r }'
done

echo "in memory: medians of passes in one process"
memchr_ms=""
for row in "memchr|memchr nohit" "scan|scan nohit" "scan, SSE2|-p sse2 scan nohit" \
  "scan, portable|-p portable scan nohit" "rewrite, count|rewrite hits" \
  "rewrite, count and checksum|rewrite-sum hits" "rewrite, count, SSE2|-p sse2 rewrite hits" \
  "checksum|checksum nohit" "checksum, SSE2|-p sse2 checksum nohit" "checksum, portable|-p portable checksum nohit"; do
  IFS='|' read -r name words <<< "$row"
  read -ra args <<< "$words"
  file="$data/${args[-1]}.txt"
  unset 'args[-1]'
  out=$("$bin" -r memory "${args[@]}" "$file")
  ms=$(sed -E 's/.* ([0-9.]+) ms.*/\1/' <<< "$out")
  [ -n "$memchr_ms" ] || memchr_ms=$ms
  awk -v n="$name" -v t="$ms" -v b="$bytes" -v m="$memchr_ms" \
    'BEGIN { printf "  %-32s %9.1f %8.2f  %.2f x memchr\n", n, t, b / t / 1e6, t / m }'
done
