#!/usr/bin/env bash
# Times the real ProcessFile (bench_engine_process_file) against cat, cp,
# GNU sed -i, perl -pi and ripgrep on the same generated data, in a
# temporary directory on /dev/shm and again on the disk, and prints each
# figure as a ratio. Needs hyperfine, ripgrep, jq and /usr/bin/time.
#
#   bench/engine_run.sh [BUILD_DIR]      (default: build-engine beside this folder)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-engine}
bin=$(realpath "$build/bench/bench_engine_process_file")
runs=${RUNS:-5}
for tool in hyperfine rg jq sed perl /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# Lines of about 80 bytes; with a hit, every tenth line holds "ABC".
make_text() {  # bytes, line end, hits (1/0), file
  perl -e '
    my ($bytes, $end, $hits) = ($ARGV[0], $ARGV[1] eq "crlf" ? "\r\n" : "\n", $ARGV[2]);
    my @w = qw(alpha beta gamma delta epsilon zeta eta theta iota kappa lambda);
    my ($size, $n) = (0, 0);
    while ($size < $bytes) {
      my $l = sprintf("Line %07d: %s %s %s and some more words to fill it", $n, $w[$n % 11], $w[$n * 7 % 11], $w[$n * 3 % 11]);
      $l .= ($hits && $n % 10 == 0) ? " with ABC inside" : " with xyz inside";
      print $l, $end; $size += length($l) + length($end); $n++;
    }' "$@"
}

make_many() {  # directory: 2,000 files of 64 KB, a tenth of them with hits
  mkdir -p "$1"
  make_text 65536 crlf 1 > "$1/.with"
  make_text 65536 crlf 0 > "$1/.without"
  for i in $(seq -w 0 1999); do
    if (( 10#$i % 10 == 0 )); then cp "$1/.with" "$1/file$i.txt"; else cp "$1/.without" "$1/file$i.txt"; fi
  done
  rm "$1/.with" "$1/.without"
}

mean() { jq -r ".results[$2].mean" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { printf '  %-34s %8.3f s  %s\n' "$1" "$2" "${3:-}"; }

bench_in() {
  local where=$1 dir
  dir=$(mktemp -d "$where/wm-bench-XXXXXX")
  trap 'rm -rf "$dir"' RETURN
  cd "$dir"
  echo "== $where ($(df -T "$dir" | awk 'NR == 2 { print $2 }')) =="
  make_text $((256 << 20)) crlf 1 > hit.src
  make_text $((256 << 20)) crlf 0 > nohit.src
  make_many many.src

  # Every run starts with the data on disk, so that no run pays for the
  # writing out of another's.
  hyperfine --style none --runs "$runs" --export-json big.json \
    --prepare "cp hit.src f.txt && rm -f f.BAK && sync" --prepare "rm -f c1 c2 c3 && sync" \
    --prepare "cp hit.src f.txt && sync" --prepare "cp hit.src f.txt && sync" --prepare "sync" \
    "$bin abc xyz f.txt" "cp hit.src c1; cp hit.src c2; cp hit.src c3" \
    "sed -i 's/abc/xyz/gI' f.txt" "perl -pi -e 's/abc/xyz/gi' f.txt" "cat hit.src > /dev/null" > /dev/null
  rm -f f.txt f.BAK c1 c2 c3
  hyperfine --style none --runs "$runs" --warmup 1 -i --export-json none.json \
    "$bin abc xyz nohit.src" "rg -c -F -i abc nohit.src" "cat nohit.src > /dev/null" > /dev/null
  local fresh="rm -rf m && cp -r many.src m && sync"
  hyperfine --style none --runs "$runs" --export-json many.json \
    --prepare "$fresh" --prepare "$fresh" --prepare "$fresh" \
    "cd m && $bin abc xyz *.txt" "sed -i 's/abc/xyz/gI' m/*.txt" "perl -pi -e 's/abc/xyz/gi' m/*.txt" > /dev/null
  rm -rf m

  local ours cp3 sed perl cat
  ours=$(mean big.json 0); cp3=$(mean big.json 1); sed=$(mean big.json 2); perl=$(mean big.json 3); cat=$(mean big.json 4)
  echo "256 MB CR LF text, a hit on every tenth line, backups on:"
  line "ProcessFile" "$ours"
  line "3 x cp" "$cp3" "ProcessFile / 3 cp = $(ratio "$ours" "$cp3")  (target <= 1.5)"
  line "sed -i 's/abc/xyz/gI'" "$sed" "sed / ProcessFile = $(ratio "$sed" "$ours")  (target >= 2)"
  line "perl -pi" "$perl" "perl / ProcessFile = $(ratio "$perl" "$ours")"
  line "cat" "$cat" "ProcessFile / cat = $(ratio "$ours" "$cat")"

  ours=$(mean none.json 0); local rg; rg=$(mean none.json 1); cat=$(mean none.json 2)
  echo "The same text without a hit:"
  line "ProcessFile" "$ours"
  line "rg -c -F -i" "$rg" "ProcessFile / rg = $(ratio "$ours" "$rg")  (target <= 1.5)"
  line "cat" "$cat" "ProcessFile / cat = $(ratio "$ours" "$cat")"

  ours=$(mean many.json 0); sed=$(mean many.json 1); perl=$(mean many.json 2)
  echo "2,000 files of 64 KB, a tenth with hits, backups on:"
  line "ProcessFile" "$ours"
  line "sed -i" "$sed" "ProcessFile / sed = $(ratio "$ours" "$sed")  (target <= 0.25)"
  line "perl -pi" "$perl" "ProcessFile / perl = $(ratio "$ours" "$perl")"

  rm -rf hit.src nohit.src many.src
  make_text $((1 << 30)) lf 1 > big.txt
  local peak
  peak=$(/usr/bin/time -v "$bin" abc xyz big.txt 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { print $2 }')
  echo "1 GB text with LF line ends and hits: peak memory $((peak / 1024)) MB  (target < 16 MB)"
  cd /
}

bench_in /dev/shm
bench_in "${DISK_DIR:-/var/tmp}"
