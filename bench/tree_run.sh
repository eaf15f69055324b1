#!/usr/bin/env bash
# Times the whole program over a tree against the same files in one folder,
# unpaced (/f), backups on: a session in a pseudo-terminal
# (bench_program_session) from the start of the program through the dialog,
# the count, the run and its report to its end, each figure the median of
# the runs and their ratio measured in the same run, and the peak memory of
# each:
#
#   100,000 files of about 1 KB in one folder:                     /f
#   the same files in 10,000 folders of 10 (100 folders of 100):   /f /s
#
# once without a hit, page cache warm, where the files cost least and the
# folders show most, and once with a hit in every tenth file, each run on a
# fresh copy, with the data on disk (`sync` in every prepare). The target:
# the tree at the same cost per file as the one folder, within 1.2 x, and
# its memory bounded: no more than the one folder's, which holds every name
# at once.
#
#   bench/tree_run.sh [BUILD_DIR]   (default: build beside this folder)
#   DISK_DIR sets where (default /var/tmp), RUNS the runs of each (default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/shared.sh
. "$here/shared.sh"
build=$(realpath "${1:-$here/../build}")
program="$build/wisselmax"
session="$build/bench/bench_program_session"
runs=${RUNS:-3}
for tool in hyperfine jq perl /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing: $tool (apt-get install hyperfine jq time)" >&2; exit 1; }
done
dir=$(mktemp -d "${DISK_DIR:-/var/tmp}/wm-tree-XXXXXX")
# The program's records of its commits stay out of the user's own.
export XDG_STATE_HOME="$dir/state"
mkdir "$XDG_STATE_HOME"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# 100,000 files of 17 lines, every tenth with one hit (with HITS set), in
# ROOT itself or, with FOLDERS set, ten to a folder in ROOT/dNN/eNN.
make_files() {  # root, folders (0/1), hits (0/1)
  perl -e '
    my ($root, $folders, $hits) = @ARGV;
    mkdir $root or die "$root: $!";
    my $plain = join("", map { sprintf("Line %04d of a plain text with some words to fill it out\r\n", $_) } 1 .. 16);
    my $hit = $plain . "and here the word ABC stands once\r\n";
    for my $n (0 .. 99_999) {
      my $f = int($n / 10);
      my $in = $root;
      if ($folders) {
        $in = sprintf("%s/d%02d", $root, int($f / 100));
        mkdir $in if $f % 100 == 0 && $n % 10 == 0;
        $in = sprintf("%s/e%02d", $in, $f % 100);
        mkdir $in if $n % 10 == 0;
      }
      open(my $out, ">", sprintf("%s/f%06d.txt", $in, $n)) or die "$in: $!";
      print $out ($hits && $n % 10 == 0 ? $hit : $plain);
      close $out;
    }' "$@"
}

ours() { echo "cd work && $session abc xyz '*.txt' $program /f $1"; }  # more arguments
fresh() { echo "rm -rf work && cp -r $1 work && sync"; }  # data

# The peak memory of one session, in KB (the largest process: the program).
peak() {  # data, more arguments
  eval "$(fresh "$1")"
  local run
  run=$(ours "$2")
  /usr/bin/time -v sh -c "$run" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { print $2 }'
}

report() {  # json, title
  local flat_s tree_s
  flat_s=$(median "$1" 0)
  tree_s=$(median "$1" 1)
  echo "$2:"
  line "wisselmax /f, one folder" "$flat_s"
  line "wisselmax /f /s, 10,000 folders" "$tree_s" "the tree / one folder = $(ratio "$tree_s" "$flat_s")  (target <= 1.2)"
}

echo "== ${DISK_DIR:-/var/tmp} ($(df -T . | awk 'NR == 2 { print $2 " on " $1 }')), load $(cut -d' ' -f1-3 /proc/loadavg) =="
make_files flat 0 0
make_files tree 1 0
sync
hyperfine --style none --warmup 1 --runs "$runs" --export-json none.json \
  "cd flat && $session abc xyz '*.txt' $program /f" \
  "cd tree && $session abc xyz '*.txt' $program /f /s" \
  > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }
report none.json "100,000 files of about 1 KB without a hit, page cache warm (medians of $runs runs)"
rm -rf flat tree

make_files flat 0 1
make_files tree 1 1
hyperfine --style none --runs "$runs" --export-json hits.json \
  --prepare "$(fresh flat)" "$(ours "")" \
  --prepare "$(fresh tree)" "$(ours /s)" \
  > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }
report hits.json "The same with a hit in every tenth file, backups on (medians of $runs runs)"
flat_kb=$(peak flat "")
tree_kb=$(peak tree /s)
rm -rf work
echo "  peak memory: one folder $((flat_kb / 1024)) MB, 10,000 folders $((tree_kb / 1024)) MB;" \
  "the tree / one folder = $(ratio "$tree_kb" "$flat_kb")  (target <= 1)"
