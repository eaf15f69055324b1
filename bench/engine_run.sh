#!/usr/bin/env bash
# Times the real ProcessFile (bench_engine_process_file) against its peers
# on the same generated data, each peer also with the durability the
# program gives (its backup and its new text flushed), and prints each
# figure as a ratio measured in the same run:
#
#   256 MB CR LF text, a hit on every tenth line, backups on, against
#     sd; sd then `sync FILE`; cp to a backup, sync, sd, sync; sed -i;
#     and the floor of two durable kernel copies
#   the same text without a hit, against rg -c -F -i
#   2,000 files of about 67 KB, a tenth with hits, against sd then sync of
#     them all, and sed -i
#   peak memory on a 1 GB text with LF line ends (so one line) and hits
#
# Every timed run starts with the data on disk (`sync` in every prepare),
# so that no run pays for the writing out of another's. It runs on the disk
# (DISK_DIR, default /var/tmp), on /dev/shm, and, as root with xfsprogs, on
# an XFS loop device, whose files can share blocks.
#
# With BASE_BUILD_DIR, the same ProcessFile of another build (an earlier
# commit, in a worktree of its own) is timed in the same runs, beside each
# figure, and each of this build's figures is given as a ratio to it too;
# the 256 MB text is then also timed without backups (-n).
#
#   bench/engine_run.sh [BUILD_DIR [BASE_BUILD_DIR]]   (default: build beside this folder)
#   RUNS sets the runs of each command (default 9).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/shared.sh
. "$here/shared.sh"
build=${1:-$here/../build}
bin=$(realpath "$build/bench/bench_engine_process_file")
base=${2:+$(realpath "$2/bench/bench_engine_process_file")}
runs=${RUNS:-9}
for tool in hyperfine sd rg jq sed perl /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing: $tool (apt-get install hyperfine sd ripgrep jq time)" >&2; exit 1; }
done
# The program's records of its commits stay out of the user's own.
export XDG_STATE_HOME
XDG_STATE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_STATE_HOME"' EXIT

sd_replace="sd -s -f i abc xyz"
fresh_big="cp hit.src f.txt && rm -f f.BAK c1 c2 && sync"

# This build's ProcessFile against the base build's, when there is one.
against_base() {  # label, ours, base
  [ -n "$base" ] && line "$1 (base build)" "$3" "this build / base = $(ratio "$2" "$3")"
  return 0
}

bench_big() {
  local extra=()
  if [ -n "$base" ]; then
    extra=(--prepare "sh -c '$fresh_big'" "$base abc xyz f.txt"
           --prepare "sh -c '$fresh_big'" "$bin -n abc xyz f.txt"
           --prepare "sh -c '$fresh_big'" "$base -n abc xyz f.txt")
  fi
  hyperfine -N --style none --runs "$runs" --export-json big.json \
    --prepare "sh -c '$fresh_big'" "$bin abc xyz f.txt" \
    --prepare "sh -c '$fresh_big'" "$sd_replace f.txt" \
    --prepare "sh -c '$fresh_big'" "sh -c '$sd_replace f.txt && sync f.txt'" \
    --prepare "sh -c '$fresh_big'" "sh -c 'cp f.txt f.BAK && sync f.BAK && $sd_replace f.txt && sync f.txt'" \
    --prepare "sh -c '$fresh_big'" "sed -i s/abc/xyz/gI f.txt" \
    --prepare "sh -c '$fresh_big'" "sh -c 'cp f.txt c1 && sync c1 && cp f.txt c2 && sync c2'" \
    "${extra[@]}" > /dev/null
  local ours sd sdsync cpsd sed floor
  ours=$(median big.json 0); sd=$(median big.json 1); sdsync=$(median big.json 2)
  cpsd=$(median big.json 3); sed=$(median big.json 4); floor=$(median big.json 5)
  echo "256 MB CR LF text, a hit on every tenth line, backups on (medians of $runs runs):"
  line "ProcessFile" "$ours"
  [ -n "$base" ] && against_base "ProcessFile" "$ours" "$(median big.json 6)"
  line "sd" "$sd" "ProcessFile / sd = $(ratio "$ours" "$sd")  (target on /dev/shm <= 0.8)"
  line "sd, sync FILE" "$sdsync" "ProcessFile / that = $(ratio "$ours" "$sdsync")  (target <= 1.0)"
  line "cp FILE.BAK, sync, sd, sync" "$cpsd" "ProcessFile / that = $(ratio "$ours" "$cpsd")  (target <= 0.6)"
  line "sed -i" "$sed" "ProcessFile / sed = $(ratio "$ours" "$sed")  (target <= 0.35)"
  line "two durable kernel copies (the floor)" "$floor" "ProcessFile / floor = $(ratio "$ours" "$floor")"
  if [ -n "$base" ]; then
    local without
    without=$(median big.json 7)
    echo "The same text without backups (-n):"
    line "ProcessFile -n" "$without" "ProcessFile -n / sd, sync FILE = $(ratio "$without" "$sdsync")"
    against_base "ProcessFile -n" "$without" "$(median big.json 8)"
  fi
}

bench_scan() {
  hyperfine -N --style none --runs "$runs" --warmup 2 -i --export-json none.json \
    "$bin abc xyz nohit.src" "rg -c -F -i abc nohit.src" > /dev/null
  local ours rg
  ours=$(median none.json 0); rg=$(median none.json 1)
  echo "The same text without a hit, page cache warm:"
  line "ProcessFile" "$ours"
  line "rg -c -F -i" "$rg" "ProcessFile / rg = $(ratio "$ours" "$rg")  (target <= 1.0)"
}

bench_many() {
  local fresh="rm -rf m && cp -r many.src m && sync" extra=()
  [ -n "$base" ] && extra=(--prepare "$fresh" "cd m && $base abc xyz *.txt")
  hyperfine --style none --runs "$runs" --export-json many.json \
    --prepare "$fresh" "cd m && $bin abc xyz *.txt" \
    --prepare "$fresh" "$sd_replace m/*.txt && sync m/*.txt" \
    --prepare "$fresh" "sed -i 's/abc/xyz/gI' m/*.txt" \
    "${extra[@]}" > /dev/null
  rm -rf m
  local ours sdsync sed
  ours=$(median many.json 0); sdsync=$(median many.json 1); sed=$(median many.json 2)
  echo "2,000 files of about 67 KB, a tenth with hits, backups on:"
  line "ProcessFile" "$ours"
  line "sd, sync of them all" "$sdsync" "ProcessFile / that = $(ratio "$ours" "$sdsync")  (target <= 0.5)"
  line "sed -i" "$sed" "ProcessFile / sed = $(ratio "$ours" "$sed")  (target <= 0.3)"
  if [ -n "$base" ]; then
    local before
    before=$(median many.json 3)
    against_base "ProcessFile" "$ours" "$before"
    echo "  base build / sd, sync of them all = $(ratio "$before" "$sdsync")"
  fi
}

bench_memory() {
  make_text $((1 << 30)) lf 1 > big.txt
  local peak
  peak=$(/usr/bin/time -v "$bin" abc xyz big.txt 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { print $2 }')
  rm -f big.txt big.BAK
  echo "1 GB text with LF line ends and hits: peak memory $((peak / 1024)) MB  (target < 8 MB)"
}

bench_in() {  # directory, what else to time there
  local where=$1 dir
  dir=$(mktemp -d "$where/wm-bench-XXXXXX")
  cd "$dir"
  echo "== $where ($(df -T "$dir" | awk 'NR == 2 { print $2 }')) =="
  make_text $((256 << 20)) crlf 1 > hit.src
  bench_big
  if [ "${2:-}" = all ]; then
    make_text $((256 << 20)) crlf 0 > nohit.src
    bench_scan
    make_many many.src
    bench_many
    rm -rf nohit.src many.src
    bench_memory
  fi
  cd /
  rm -rf "$dir"
}

bench_in "${DISK_DIR:-/var/tmp}" all
bench_in /dev/shm

# XFS shares blocks between a file and its copy (reflink).
if [ "$(id -u)" -eq 0 ] && command -v mkfs.xfs > /dev/null; then
  image=$(mktemp /var/tmp/wm-xfs-XXXXXX.img)
  mount=$(mktemp -d)
  truncate -s 3G "$image"
  if mkfs.xfs -q -f "$image" && mount -o loop "$image" "$mount"; then
    bench_in "$mount"
    umount "$mount"
  fi
  rm -rf "$image" "$mount"
else
  echo "== XFS: not measured (needs root and xfsprogs) =="
fi
