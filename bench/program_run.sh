#!/usr/bin/env bash
# Times the whole program as a user runs it, unpaced (/f), backups on: a
# session in a pseudo-terminal (bench_program_session) from the start of
# the program through the dialog, the run and its report to its end, beside
# the peers on the same generated data, and prints each figure as a ratio
# measured in the same run:
#
#   2,000 files of about 67 KB, a tenth with hits
#   one 256 MB CR LF text, a hit on every tenth line
#
# against sd; sd then `sync` of the files; sed -i; perl -pi; cp to a
# backup, sync, sd, sync (the durability the program gives); and the floor:
# on the 2,000 files, the flushes of a commit with a backup alone, for each
# file with hits (bench_barrier_floor), with none of the program's other
# work (on one large file the program's kernel copies beat its plain
# writes, so there it would be no floor). The session on
# one small file shows what the start, the dialog and the end cost alone.
# Every timed run starts with the data on disk (`sync` in every prepare).
#
#   bench/program_run.sh [BUILD_DIR]   (default: build beside this folder)
#   DISK_DIR sets where (default /var/tmp), RUNS the runs of each command
#   (default 5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/shared.sh
. "$here/shared.sh"
build=$(realpath "${1:-$here/../build}")
program="$build/wisselmax"
session="$build/bench/bench_program_session"
floor="$build/bench/bench_barrier_floor"
runs=${RUNS:-5}
for tool in hyperfine sd jq sed perl; do
  command -v "$tool" > /dev/null || { echo "missing: $tool (apt-get install hyperfine sd jq)" >&2; exit 1; }
done
dir=$(mktemp -d "${DISK_DIR:-/var/tmp}/wm-program-XXXXXX")
# The program's records of its commits stay out of the user's own.
export XDG_STATE_HOME="$dir/state"
mkdir "$XDG_STATE_HOME"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

ours() { echo "cd work && $session abc xyz '$1' $program /f"; }  # mask
sd_replace="sd -s -f i abc xyz"

# The peers on FILES, each with the same fresh copy of the data; ours first.
bench_set() {  # json, mask, files (a glob in work/), the files with hits (a glob in work/)
  local json=$1 mask=$2 files=$3 hits=${4:-}
  local fresh="rm -rf work backups && cp -r data work && mkdir backups && sync" floored=()
  [ -n "$hits" ] && floored=(--prepare "$fresh" "cd work && $floor $hits")
  hyperfine --style none --runs "$runs" --export-json "$json" \
    --prepare "$fresh" "$(ours "$mask")" \
    --prepare "$fresh" "$sd_replace $files" \
    --prepare "$fresh" "$sd_replace $files && sync $files" \
    --prepare "$fresh" "sed -i 's/abc/xyz/gI' $files" \
    --prepare "$fresh" "perl -pi -e 's/abc/xyz/gi' $files" \
    --prepare "$fresh" "cp $files backups/ && sync backups/* && $sd_replace $files && sync $files" \
    "${floored[@]}" \
    > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }
  rm -rf work backups
}

report_set() {  # json, title, target ratio to sd then sync, to cp + sd + sync
  local json=$1 ours_s
  ours_s=$(median "$json" 0)
  echo "$2 (medians of $runs runs):"
  line "wisselmax /f, the whole session" "$ours_s"
  local i=1 name target
  local names=("sd" "sd, sync of the files" "sed -i" "perl -pi" "cp to backups, sync, sd, sync")
  local floored
  floored=$(jq '.results | length > 6' "$json")
  [ "$floored" = true ] && names+=("the barrier's flushes alone (the floor)")
  for name in "${names[@]}"; do
    target=""
    [ "$i" = 2 ] && [ -n "$3" ] && target="  (target <= $3)"
    [ "$i" = 5 ] && [ -n "$4" ] && target="  (target <= $4)"
    line "$name" "$(median "$json" "$i")" "wisselmax / that = $(ratio "$ours_s" "$(median "$json" "$i")")$target"
    i=$((i + 1))
  done
  [ "$floored" = true ] && echo "  the floor / sd, sync of the files = $(ratio "$(median "$json" 6)" "$(median "$json" 2)")"
  return 0
}

echo "== ${DISK_DIR:-/var/tmp} ($(df -T . | awk 'NR == 2 { print $2 " on " $1 }')), load $(cut -d' ' -f1-3 /proc/loadavg) =="

mkdir data
printf 'abc\r\n' > data/one.txt
hyperfine --style none --runs "$runs" --export-json one.json \
  --prepare "rm -rf work && cp -r data work && sync" "$(ours one.txt)" \
  > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }
rm -rf work data
line "wisselmax /f on one small file" "$(median one.json 0)" "(the start, the dialog and the end)"

make_many data
bench_set many.json '*.txt' 'work/*.txt' 'file???0.txt'
report_set many.json "2,000 files of about 67 KB, a tenth with hits, backups on" 0.3 ""
rm -rf data

mkdir data
make_text $((256 << 20)) crlf 1 > data/big.txt
bench_set big.json big.txt work/big.txt
report_set big.json "256 MB CR LF text, a hit on every tenth line, backups on" "" 0.6
