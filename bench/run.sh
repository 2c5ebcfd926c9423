#!/usr/bin/env bash
# Times a whole cut and a whole rebuild by the program (from the parameter
# files, standard input and output redirected) against coreutils doing the
# same work on the same document, and against the floor (what any program
# must at least do: for the cut one reading pass and one copy of the
# document, `wc -l` and `cp`; for the rebuild one copy, `cp`), for 1 million
# and 10 million CRLF lines, and shows the peak memory of each.
#
#   bench/run.sh [program] [line counts...]
#
# The runs of the program, of coreutils and of the floor take turns (one of
# each, then the next round), so that other work on the machine weighs on
# all three alike; every figure is the median of its runs, and every ratio
# is between two medians of the same rounds.
#
# With no key to press, a two-second pause waits for the 36th tick boundary
# after it starts, so it lasts between 35 and 36 ticks (1.922 to 1.977 s)
# by where in a tick it began; the cut pauses twice and the rebuild once.
# Where strace is installed, the program runs under it with only its timed
# waits traced (a seccomp filter: no other call stops) and the length of
# each wait that timed out after more than a second, the pauses, is taken
# out of its time exactly; coreutils and the floor run under the same
# tracer (it costs a few milliseconds a process, which would otherwise
# count against the program alone at small sizes).  Without strace the
# mean length, 35.5 ticks
# each, is subtracted (so a single run may be off by up to 27 ms per pause
# either way).  The CPU times (user + system, medians) need no such
# correction and are shown beside.  Coreutils: the cut is `wc -l`, then
# `head` for part one and `tail` for part two; the rebuild is `tail -n +5`
# of both parts into one file.
#
# Then the same cut with its screen in a real terminal (a tmux pane of
# 80x25) against the cut with standard output sent to /dev/null (at 10
# million lines, or the largest size asked for); the cut of twice the
# largest size against the cut of the largest in the same rounds, with the
# peak memory of the larger; Linux line
# ends: for the largest line count, the same lines with LF line ends cut
# and rebuilt with SPLARN_LINE_ENDS=LF against the CR LF document under the
# program's own rules, in turns in the same rounds; and the start-up time:
# from the start of the process until the title panel's last line reaches a
# pseudo-terminal.  Last, the goals: each figure the program is held to,
# beside its goal.
#
# With BASELINE naming another build of the program (an earlier one, to see
# what a change has cost), that build's cut and rebuild of the same
# document, from the same parameter files and with the same pause
# correction, take their turns in the same rounds as the program, coreutils
# and the floor (the baseline first in each round, so that the files left
# behind, which the rebuild reads and the check compares, are the
# program's); a second table then gives, for each size, both times, the
# program's to the baseline's (wall and CPU) and each one's to coreutils,
# and the start-up time is taken of both in turns.  The rest is timed for
# the program alone.
#
#   BASELINE=/path/to/old/splarn bench/run.sh [program] [line counts...]
set -euo pipefail

BIN="$(realpath "${1:-build/splarn}")"
shift || true
COUNTS=("$@")
[[ ${#COUNTS[@]} -gt 0 ]] || COUNTS=(1000000 10000000)
BASE=""
[[ -z "${BASELINE:-}" ]] || BASE="$(realpath "$BASELINE")"
[[ -z "$BASE" || -x "$BASE" ]] || { echo "BASELINE $BASELINE is not a program" >&2; exit 1; }
PAUSE=$(python3 -c 'print(35.5 / 18.2065)')
TRACE_PAUSES=0
strace -f --seccomp-bpf -qq -e trace=futex -e signal=none -o /dev/null true 2>/dev/null && TRACE_PAUSES=1

WORK="$(mktemp -d "${TMPDIR:-/tmp}/splarn-bench-XXXXXX")"
# A tmux server of this run's own: two runs at once on a shared machine
# must not end each other's panes.
TMUX_SOCKET="splarn-bench-$$"
trap 'tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
DIR="$WORK/c/splarn"
mkdir -p "$DIR"
printf 'DOC.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$DIR/Splarn.cfg"
printf 'P1.TXT\r\nP2.TXT\r\nOUT.TXT\r\n' > "$DIR/rebuild.cfg"
export SPLARN_DRIVE_C="$WORK/c" SPLARN_CURRENT_DRIVE=C

# Runs the commands in turns, one round after the other (after one round
# that is not counted), and leaves the median wall and CPU time of command i
# in $WORK/wall.i and $WORK/cpu.i.  A command written "@N command" is the
# program with N pauses: its wall times are given without them.
interleaved() {  # runs, commands...
  python3 - "$WORK" "$PAUSE" "$TRACE_PAUSES" "$@" <<'PY'
import os, re, resource, statistics, subprocess, sys, time
work, pause, trace, runs, cmds = sys.argv[1], float(sys.argv[2]), sys.argv[3] == "1", int(sys.argv[4]), sys.argv[5:]
wall = [[] for _ in cmds]
cpu = [[] for _ in cmds]
log = os.path.join(work, "waits")
for r in range(runs + 1):
    for i, cmd in enumerate(cmds):
        pauses = 0
        argv = ["bash", "-c", cmd]
        m = re.match(r"@(\d+) (.*)", cmd, re.S)
        if m:
            pauses, argv = int(m.group(1)), ["bash", "-c", m.group(2)]
        if trace:
            # Every command under the same tracer, so that its start and
            # its stops weigh on the program and its peers alike.
            argv = ["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=futex", "-e", "signal=none",
                    "-T", "-o", log] + argv
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if m and trace:
            waited = [float(w) for w in re.findall(r"ETIMEDOUT.*<([0-9.]+)>", open(log).read())]
            took -= sum(w for w in waited if w > 1.0)
        elif m:
            took -= pauses * pause
        if r > 0:
            wall[i].append(max(0.0, took))
            cpu[i].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
for i in range(len(cmds)):
    open(os.path.join(work, "wall.%d" % i), "w").write("%r\n" % statistics.median(wall[i]))
    open(os.path.join(work, "cpu.%d" % i), "w").write("%r\n" % statistics.median(cpu[i]))
PY
}

# Peak resident memory of a command in KiB (the largest process it ran).
peak_kib() {
  /usr/bin/time -o "$WORK/peak" -f %M bash -c "$1" >/dev/null 2>/dev/null
  tail -1 "$WORK/peak"
}

# Median wall time of the program's cut in an 80x25 tmux pane, pauses
# included: each run's own start and end are taken inside the pane.
tmux_median() {  # runs
  local runs="$1" i t=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$WORK/tmux_time"
    tmux -L "$TMUX_SOCKET" -f /dev/null new-session -d -x 80 -y 25 \
      "cd '$DIR' && s=\$(date +%s%N) && '$BIN' /cfg; e=\$(date +%s%N); echo \$(( (e - s) / 1000 )) > '$WORK/tmux_time'"
    local waited=0
    while [[ ! -s "$WORK/tmux_time" ]]; do
      sleep 0.2
      waited=$((waited + 1))
      [[ $waited -lt 3000 ]] || { echo "the cut in tmux did not end" >&2; exit 1; }
    done
    tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
    t+=("$(python3 -c "print($(cat "$WORK/tmux_time") / 1e6)")")
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'
}

# The goals' figures, filled in on the way: "name|figure|goal|met".
GOALS=()
goal() {  # name figure goal (the figure must not exceed the goal)
  local met
  met=$(python3 -c "print('met' if $2 <= $3 else 'MISSED')")
  GOALS+=("$1|$(printf '%.2f' "$2")x|at most $3x|$met")
}
largest=$(printf '%s\n' "${COUNTS[@]}" | sort -n | tail -1)
terminal_at=$largest
for n in "${COUNTS[@]}"; do [[ $n -eq 10000000 ]] && terminal_at=$n; done

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -z "$BASE" ]] || echo "baseline: $BASE, in the same rounds"
# The rows of the baseline's table, printed after the sizes.
BASE_ROWS=()
if [[ $TRACE_PAUSES -eq 1 ]]; then echo "pauses: each one's own length taken out (strace)"
else echo "pauses: 35.5 ticks each taken out (no strace)"; fi
printf '%-9s %-8s %9s %11s %7s %8s %11s %11s %14s %9s\n' lines job splarn_s coreutils_s ratio floor_s floor_ratio \
  splarn_KiB coreutils_KiB cpu_ratio
for n in "${COUNTS[@]}"; do
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the benchmark document: the quick brown fox\r\n", i }' > "$DIR/DOC.TXT"
  k=$(python3 -c 'import sys; n=int(sys.argv[1]); k=n//2; print(k if n%2==0 or k%2==0 else k+1)' "$n")
  runs=7
  [[ $n -ge 5000000 ]] && runs=5

  cut_splarn="cd '$DIR' && '$BIN' /cfg </dev/null >/dev/null"
  cut_core="cd '$DIR' && wc -l < DOC.TXT >/dev/null && head -n $k DOC.TXT > C1.TXT && tail -n +$((k + 1)) DOC.TXT > C2.TXT"
  cut_floor="cd '$DIR' && wc -l < DOC.TXT >/dev/null && cp DOC.TXT FLOOR.TXT"
  rebuild_splarn="cd '$DIR' && '$BIN' /cfg /r </dev/null >/dev/null"
  rebuild_core="cd '$DIR' && { tail -n +5 P1.TXT; tail -n +5 P2.TXT; } > COUT.TXT"
  rebuild_floor="cd '$DIR' && cp DOC.TXT FLOOR.TXT"
  cut_base="cd '$DIR' && '$BASE' /cfg </dev/null >/dev/null"
  rebuild_base="cd '$DIR' && '$BASE' /cfg /r </dev/null >/dev/null"

  for job in cut rebuild; do
    pauses=2
    [[ $job == rebuild ]] && pauses=1
    splarn_cmd="${job}_splarn" core_cmd="${job}_core" floor_cmd="${job}_floor" base_cmd="${job}_base"
    # The program, coreutils and the floor, with the baseline, where there
    # is one, first in each round; p is the program's position among them.
    cmds=("@$pauses ${!splarn_cmd}" "${!core_cmd}" "${!floor_cmd}")
    [[ -z "$BASE" ]] || cmds=("@$pauses ${!base_cmd}" "${cmds[@]}")
    interleaved "$runs" "${cmds[@]}"
    p=$((${#cmds[@]} - 3))
    s=$(cat "$WORK/wall.$p")
    c=$(cat "$WORK/wall.$((p + 1))") f=$(cat "$WORK/wall.$((p + 2))")
    printf '%-9s %-8s %9.3f %11.3f %7.2f %8.3f %11.2f %11s %14s %9.2f\n' "$n" "$job" "$s" "$c" \
      "$(python3 -c "print($s / $c)")" "$f" "$(python3 -c "print($s / $f)")" \
      "$(peak_kib "${!splarn_cmd}")" "$(peak_kib "${!core_cmd}")" \
      "$(python3 -c "print($(cat "$WORK/cpu.$p") / max(1e-9, $(cat "$WORK/cpu.$((p + 1))")))")"
    ratio=$(python3 -c "print($s / $f)")
    case "$n/$job" in
      10000000/cut) goal "cut, 10 M lines, to the floor" "$ratio" 1.05 ;;
      10000000/rebuild) goal "rebuild, 10 M lines, to the floor" "$ratio" 1.08 ;;
      1000000/*) goal "$job, 1 M lines, to the floor" "$ratio" 1.25 ;;
    esac
    if [[ -n "$BASE" ]]; then
      b=$(cat "$WORK/wall.0")
      sc=$(cat "$WORK/cpu.$p") bc=$(cat "$WORK/cpu.0") cc=$(cat "$WORK/cpu.$((p + 1))")
      BASE_ROWS+=("$(printf '%-9s %-8s %9.3f %9.3f %10.3f %10.3f %10.3f %9.3f %11.2f %9.2f %11.2f %13.2f' "$n" "$job" \
        "$s" "$b" "$(python3 -c "print($s / max(1e-9, $b))")" \
        "$sc" "$bc" "$(python3 -c "print($sc / max(1e-9, $bc))")" \
        "$(python3 -c "print($s / $c)")" "$(python3 -c "print($b / $c)")" \
        "$(python3 -c "print($sc / max(1e-9, $cc))")" "$(python3 -c "print($bc / max(1e-9, $cc))")")")
      goal "$job, $n lines, to the baseline (same rounds)" "$(python3 -c "print($s / max(1e-9, $b))")" 1.05
    fi
  done
  rm -f "$DIR/FLOOR.TXT"

  # The rebuilt file is the header and the document again.
  cmp -s <(tail -n +5 "$DIR/OUT.TXT") "$DIR/DOC.TXT" || { echo "rebuilt file differs from the document" >&2; exit 1; }

  # The screen in a terminal against no screen at all (both with their pauses).
  if [[ $n -eq $terminal_at ]] && command -v tmux >/dev/null; then
    term=$(tmux_median 3)
    interleaved 3 "@2 $cut_splarn" >/dev/null
    null=$(cat "$WORK/wall.0")
    ratio=$(python3 -c "print(($term - 2 * $PAUSE) / max(1e-9, $null))")
    printf '%-9s %-8s %10.3f %10s %7.2f   (terminal 80x25 against /dev/null, pauses taken out of both)\n' "$n" terminal \
      "$(python3 -c "print($term - 2 * $PAUSE)")" "$(python3 -c "print(round($null, 3))")" "$ratio"
    goal "cut of $n lines in an 80x25 tmux pane, to the redirected cut" "$ratio" 1.1
  fi
done

# The program against the baseline: wall times (pauses taken out) and CPU
# times, medians of the same rounds, and each one's to coreutils.
if [[ -n "$BASE" ]]; then
  printf '%-9s %-8s %9s %9s %10s %10s %10s %9s %11s %9s %11s %13s   (against the baseline, same rounds)\n' lines job \
    splarn_s base_s wall_ratio splarn_cpu base_cpu cpu_ratio splarn/core base/core cpu/core base_cpu/core
  printf '%s\n' "${BASE_ROWS[@]}"
fi

# Twice the largest size against the largest, in the same rounds, and the
# peak memory of the larger cut.
BIGDIR="$WORK/b/splarn"
mkdir -p "$BIGDIR"
cp "$DIR/Splarn.cfg" "$BIGDIR/"
big=$((2 * largest))
[[ ${COUNTS[-1]} -eq $largest ]] ||
  awk -v n="$largest" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the benchmark document: the quick brown fox\r\n", i }' > "$DIR/DOC.TXT"
awk -v n="$big" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the benchmark document: the quick brown fox\r\n", i }' > "$BIGDIR/DOC.TXT"
interleaved 5 "@2 cd '$BIGDIR' && SPLARN_DRIVE_C='$WORK/b' '$BIN' /cfg </dev/null >/dev/null" "@2 cd '$DIR' && '$BIN' /cfg </dev/null >/dev/null"
b=$(cat "$WORK/wall.0") l=$(cat "$WORK/wall.1")
peak=$(peak_kib "cd '$BIGDIR' && SPLARN_DRIVE_C='$WORK/b' '$BIN' /cfg </dev/null >/dev/null")
ratio=$(python3 -c "print($b / $l)")
printf '%-9s %-8s %9.3f %11.3f %7.2f   (the cut of %d lines against %d, same rounds; peak %s KiB)\n' "$big" cut "$b" "$l" \
  "$ratio" "$big" "$largest" "$peak"
goal "cut of $big lines to the cut of $largest lines, same run" "$ratio" 2.1
GOALS+=("peak memory, $big lines|$((peak / 1024)) MiB ($peak KiB)|at most 8 MiB|$([[ $peak -le 8192 ]] && echo met || echo MISSED)")
rm -rf "$WORK/b"

# Linux line ends: the largest document again with LF line ends, on a drive
# of its own, cut and rebuilt with SPLARN_LINE_ENDS=LF, in turns with the
# CR LF document under the program's own rules.
n=$(printf '%s\n' "${COUNTS[@]}" | sort -n | tail -1)
LFDIR="$WORK/l/splarn"
mkdir -p "$LFDIR"
printf 'DOC.TXT\nP1.TXT\nP2.TXT\n' > "$LFDIR/Splarn.cfg"
printf 'P1.TXT\nP2.TXT\nOUT.TXT\n' > "$LFDIR/rebuild.cfg"
awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the benchmark document: the quick brown fox\r\n", i }' > "$DIR/DOC.TXT"
tr -d '\r' < "$DIR/DOC.TXT" > "$LFDIR/DOC.TXT"
runs=7
[[ $n -ge 5000000 ]] && runs=5
printf '%-9s %-8s %9s %11s %7s   (Linux line ends: the LF document with SPLARN_LINE_ENDS=LF against the CR LF one)\n' \
  lines job lf_s crlf_s ratio
for job in cut rebuild; do
  pauses=2 tail=/cfg
  [[ $job == rebuild ]] && pauses=1 tail="/cfg /r"
  interleaved "$runs" "@$pauses cd '$LFDIR' && SPLARN_DRIVE_C='$WORK/l' SPLARN_LINE_ENDS=LF '$BIN' $tail </dev/null >/dev/null" \
    "@$pauses cd '$DIR' && '$BIN' $tail </dev/null >/dev/null"
  l=$(cat "$WORK/wall.0") c=$(cat "$WORK/wall.1")
  printf '%-9s %-8s %9.3f %11.3f %7.2f\n' "$n" "$job" "$l" "$c" "$(python3 -c "print($l / $c)")"
done
cmp -s <(tail -n +5 "$LFDIR/OUT.TXT") "$LFDIR/DOC.TXT" || { echo "the LF rebuilt file differs from the LF document" >&2; exit 1; }
rm -rf "$WORK/l"

# Start-up: from just before the process starts until the title panel's last
# line ("Text cutter and rebuilder") has been written to an 80x25
# pseudo-terminal; the median of 21 runs (with a baseline, its runs take
# turns with the program's).
python3 - "$DIR" "$BIN" ${BASE:+"$BASE"} <<'PY'
import fcntl, os, pty, select, signal, statistics, struct, sys, termios, time
workdir, binaries = sys.argv[1], sys.argv[2:]
times = [[] for _ in binaries]
for which in [i for _ in range(21) for i in range(len(binaries))]:
    binary = binaries[which]
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(workdir)
        os.execv(binary, [binary])
    seen, got = b"", None
    while got is None and time.monotonic() - start < 10:
        r, _, _ = select.select([fd], [], [], 1)
        if not r:
            continue
        try:
            seen += os.read(fd, 65536)
        except OSError:
            break
        if b"Text cutter and rebuilder" in seen:
            got = time.monotonic() - start
    os.kill(pid, signal.SIGTERM)
    try:
        while True:
            r, _, _ = select.select([fd], [], [], 2)
            if not r or not os.read(fd, 65536):
                break
    except OSError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    if got is not None:
        times[which].append(got)
for t, who in zip(times, ["", "baseline "]):
    if t:
        print("%sstart-up to the title panel drawn: median %.1f ms of %d runs (min %.1f ms)"
              % (who, statistics.median(t) * 1000, len(t), min(t) * 1000))
    else:
        print("%sstart-up: the title panel never arrived" % who)
if len(times) == 2 and all(times):
    print("start-up, program to baseline: %.2f (medians, in turns)"
          % (statistics.median(times[0]) / statistics.median(times[1])))
PY

echo
echo "goals ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end):"
for g in "${GOALS[@]}"; do
  IFS='|' read -r name figure target met <<<"$g"
  printf '  %-62s %-22s %-14s %s\n' "$name" "$figure" "$target" "$met"
done
