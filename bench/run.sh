#!/usr/bin/env bash
# Times a whole cut and a whole rebuild by the program (from the parameter
# files, standard input and output redirected) against coreutils doing the
# same work on the same document in the same run, for 1 million and 10
# million CRLF lines, and shows the peak memory of each.
#
#   bench/run.sh [program] [line counts...]
#
# With no key to press, each two-second pause lasts exactly 36 ticks
# (1.977 s); the cut pauses twice and the rebuild once, and those pauses are
# subtracted from the program's times.  Coreutils: the cut is `wc -l`, then
# `head` for part one and `tail` for part two; the rebuild is `tail -n +5`
# of both parts into one file.
set -euo pipefail

BIN="$(realpath "${1:-build/splarn}")"
shift || true
COUNTS=("$@")
[[ ${#COUNTS[@]} -gt 0 ]] || COUNTS=(1000000 10000000)
PAUSE=$(python3 -c 'print(36 / 18.2065)')
HAVE_HYPERFINE=0
command -v hyperfine >/dev/null && HAVE_HYPERFINE=1

WORK="$(mktemp -d "${TMPDIR:-/tmp}/splarn-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
DIR="$WORK/c/splarn"
mkdir -p "$DIR"
printf 'DOC.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$DIR/Splarn.cfg"
printf 'P1.TXT\r\nP2.TXT\r\nOUT.TXT\r\n' > "$DIR/rebuild.cfg"
export SPLARN_DRIVE_C="$WORK/c" SPLARN_CURRENT_DRIVE=C

# Median wall time of a command in seconds.
median() {  # runs, command
  local runs="$1" cmd="$2"
  if [[ $HAVE_HYPERFINE -eq 1 ]]; then
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$WORK/h.json" "$cmd" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$WORK/h.json"
  else
    local i t=()
    for ((i = 0; i < runs; i++)); do
      t+=("$( { /usr/bin/time -f %e bash -c "$cmd" >/dev/null 2>/dev/null; } 2>&1 | tail -1)")
    done
    printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'
  fi
}

peak_kib() { { /usr/bin/time -f %M bash -c "$1" >/dev/null 2>/dev/null; } 2>&1 | tail -1; }

printf '%-9s %-8s %10s %10s %7s %12s %12s\n' lines job splarn_s coreutils_s ratio splarn_KiB coreutils_KiB
for n in "${COUNTS[@]}"; do
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the benchmark document: the quick brown fox\r\n", i }' > "$DIR/DOC.TXT"
  k=$(python3 -c 'import sys; n=int(sys.argv[1]); k=n//2; print(k if n%2==0 or k%2==0 else k+1)' "$n")
  runs=5
  [[ $n -ge 5000000 ]] && runs=3

  cut_splarn="cd '$DIR' && '$BIN' /cfg </dev/null >/dev/null"
  cut_core="cd '$DIR' && wc -l < DOC.TXT >/dev/null && head -n $k DOC.TXT > C1.TXT && tail -n +$((k + 1)) DOC.TXT > C2.TXT"
  rebuild_splarn="cd '$DIR' && '$BIN' /cfg /r </dev/null >/dev/null"
  rebuild_core="cd '$DIR' && { tail -n +5 P1.TXT; tail -n +5 P2.TXT; } > COUT.TXT"

  s=$(median "$runs" "$cut_splarn"); s=$(python3 -c "print(max(0.0, $s - 2 * $PAUSE))")
  c=$(median "$runs" "$cut_core")
  printf '%-9s %-8s %10.3f %10.3f %7.2f %12s %12s\n' "$n" cut "$s" "$c" "$(python3 -c "print($s / $c)")" \
    "$(peak_kib "$cut_splarn")" "$(peak_kib "$cut_core")"

  s=$(median "$runs" "$rebuild_splarn"); s=$(python3 -c "print(max(0.0, $s - $PAUSE))")
  c=$(median "$runs" "$rebuild_core")
  printf '%-9s %-8s %10.3f %10.3f %7.2f %12s %12s\n' "$n" rebuild "$s" "$c" "$(python3 -c "print($s / $c)")" \
    "$(peak_kib "$rebuild_splarn")" "$(peak_kib "$rebuild_core")"

  # The rebuilt file is the header and the document again.
  cmp -s <(tail -n +5 "$DIR/OUT.TXT") "$DIR/DOC.TXT" || { echo "rebuilt file differs from the document" >&2; exit 1; }
done
