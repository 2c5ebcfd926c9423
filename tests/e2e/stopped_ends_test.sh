#!/usr/bin/env bash
# A run that is stopped (Ctrl+Z, or SIGTSTP from outside) and then sent
# SIGTERM or SIGHUP ends once it is continued, wherever it then is:
#   * `kill %1` (the shell sends the signal and SIGCONT; the run goes on in
#     the background),
#   * `kill -TERM <pid>`, the run still stopped, then `fg`,
#   * `bg` first (the run goes on in the background), then `kill %1`.
# Each time the status is 128 plus the signal, the shell's terminal is as it
# was found, and the shell has no stopped job left.  Stopped while part one
# of a cut is written, the part file keeps whole lines.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"

# The whole command line as one job of its own (a subshell), so that a stop
# of the program's process group stops the job and the job's status is the
# program's.  The subshell outlives the signals the shell sends the group.
run_job() {
  rm -f "$E2E_WORK"/status "$E2E_WORK"/pid "$E2E_WORK"/stty.before "$E2E_WORK"/stty.after
  local w="$E2E_WORK"
  e2e_type "(trap : TERM HUP; stty -a > $w/stty.before; sh -c 'echo \$\$ > $w/pid; exec \"\$0\" \"\$@\"' $1; echo \$? > $w/status.tmp; stty -a > $w/stty.after; mv $w/status.tmp $w/status)"
  e2e_wait_file "$w/pid" 10 || e2e_abort "the program did not start"
}

wait_stopped() {
  local i
  for ((i = 0; i < 100; i++)); do
    [[ "$(ps -o stat= -p "$(e2e_pid)")" == T* ]] && break
    sleep 0.05
  done
  [[ "$(ps -o stat= -p "$(e2e_pid)")" == T* ]] || e2e_abort "$1: the program did not stop"
  e2e_wait_text "Stopped" 5 || e2e_abort "$1: the shell did not see the stop"
}

# After the end: the status, no job of the shell's still stopped or
# running, and the terminal as a command of the shell gets it (a run that
# ended in the background has its settings read in the foreground: the
# job's own stty ran beside the shell's line editor).
ended() {
  e2e_wait_end 10 || e2e_abort "$1: the run did not end (state $(ps -o stat= -p "$(e2e_pid)"))"
  e2e_check "$1: exit status" "$2" "$(e2e_status)"
  local w="$E2E_WORK"
  e2e_type "jobs > $w/jobs.part; stty -a > $w/stty.after; mv $w/jobs.part $w/jobs"
  e2e_wait_file "$w/jobs" 5 || e2e_abort "$1: no jobs list"
  e2e_check "$1: no job left" "" "$(grep -E 'Stopped|Running' "$w/jobs")"
  rm -f "$w/jobs"
  e2e_check_terminal_restored "$1"
}

e2e_start_shell

# --- At the first prompt: Ctrl+Z, then kill %1.
for sig in TERM HUP; do
  run_job "'$BIN'"
  e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
  e2e_key C-z
  wait_stopped "Ctrl+Z, kill -$sig %1"
  e2e_type "kill -$sig %1"
  ended "Ctrl+Z, kill -$sig %1" "$((128 + $(kill -l "$sig")))"
  e2e_type "clear"; e2e_wait_rows_blank_but_prompt 5
done

# --- Sent SIGTERM while stopped, then fg: ended in the foreground.
run_job "'$BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
e2e_key C-z
wait_stopped "Ctrl+Z, kill, fg"
kill -TERM "$(e2e_pid)"
sleep 0.2
e2e_check "Ctrl+Z, kill, fg: still stopped before fg" T "$(ps -o stat= -p "$(e2e_pid)" | cut -c1)"
e2e_type "fg"
ended "Ctrl+Z, kill, fg" 143
e2e_type "clear"; e2e_wait_rows_blank_but_prompt 5

# --- bg, then kill %1: the run goes on in the background until the signal.
run_job "'$BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
e2e_key C-z
wait_stopped "Ctrl+Z, bg, kill %1"
e2e_type "bg"
for ((i = 0; i < 100; i++)); do
  [[ "$(ps -o stat= -p "$(e2e_pid)")" != T* ]] && break
  sleep 0.05
done
sleep 0.3
e2e_check "Ctrl+Z, bg: running in the background" S "$(ps -o stat= -p "$(e2e_pid)" | cut -c1)"
e2e_type "kill %1"
ended "Ctrl+Z, bg, kill %1" 143
e2e_type "clear"; e2e_wait_rows_blank_but_prompt 5

# --- Stopped while part one is written (SIGTSTP to the job's group once
# part one has grown), then kill %1: part one keeps whole lines.
LINES=400000
awk -v n="$LINES" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the document, long enough to keep the copy going\r\n", i }' \
  > "$S/BIG.TXT"
printf 'BIG.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$S/Splarn.cfg"
{ e2e_header; head -n $((LINES / 2)) "$S/BIG.TXT"; } > "$E2E_WORK/want1"
rm -f "$E2E_WORK/pid"
python3 - "$E2E_WORK/pid" "$S/P1.TXT" <<'PY' &
import os, signal, sys, time
pid_file, path = sys.argv[1:3]
end = time.monotonic() + 60
pid = None
while pid is None and time.monotonic() < end:
    try:
        pid = int(open(pid_file).read())
    except (FileNotFoundError, ValueError):
        time.sleep(0.001)
while pid is not None and time.monotonic() < end:
    try:
        if os.stat(path).st_size >= 2048:
            os.killpg(os.getpgid(pid), signal.SIGTSTP)
            sys.exit(0)
    except FileNotFoundError:
        pass
    time.sleep(0.0002)
sys.exit(1)
PY
holder=$!
run_job "'$BIN' /CFG"
wait "$holder" || e2e_abort "part one was never seen growing"
wait_stopped "stopped in part one"
e2e_type "kill %1"
ended "stopped in part one, kill %1" 143
size="$(stat -c %s "$S/P1.TXT")"
e2e_check "stopped in part one: part one is the first bytes of the whole" same \
  "$( ((size > 231)) && cmp -s -n "$size" "$S/P1.TXT" "$E2E_WORK/want1" && echo same)"
e2e_check "stopped in part one: part one ends at a line end" "0d0a" "$(tail -c 2 "$S/P1.TXT" | od -An -tx1 | tr -d ' \n')"
e2e_check "stopped in part one: no part two" absent "$([[ -e "$S/P2.TXT" ]] && echo present || echo absent)"

e2e_finish
