# shellcheck shell=bash
# What the benchmarks of whole runs share: the generated texts and the way
# their figures are printed. Sourced, not run.

# Lines of about 80 bytes; with a hit, every tenth line holds "ABC".
make_text() {  # bytes, line end (crlf/lf), hits (1/0)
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

make_many() {  # directory: 2,000 files of about 67 KB, a tenth of them with hits
  mkdir -p "$1"
  make_text 68000 crlf 1 > "$1/.with"
  make_text 68000 crlf 0 > "$1/.without"
  for i in $(seq -w 0 1999); do
    if (( 10#$i % 10 == 0 )); then cp "$1/.with" "$1/file$i.txt"; else cp "$1/.without" "$1/file$i.txt"; fi
  done
  rm "$1/.with" "$1/.without"
}

median() { jq -r ".results[$2].median" "$1"; }  # hyperfine's JSON, command index
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { printf '  %-40s %8.3f s  %s\n' "$1" "$2" "${3:-}"; }
