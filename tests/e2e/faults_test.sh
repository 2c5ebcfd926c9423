#!/usr/bin/env bash
# A cut in a terminal, interrupted: Ctrl+C while the lines are counted and
# while part one is copied ("*Break*" where the cursor stands, the prompt on
# the line below, a key, exit status 130), and SIGTERM and SIGHUP while part
# one is copied (no report, no prompt, exit status 0).  Every time the
# terminal is as it was before the run, the document is unchanged (by
# checksum), part two does not exist, and part one holds at least what was
# on the disk when the interruption came, and then ends at a line end: it is
# the header and the first lines of the document, nothing else.  Last, a
# closing that fails after a report: both reports, then one prompt.
#
# To interrupt at a known point whatever the machine's speed, the program is
# held with SIGSTOP at that point, given the key or the signal, and let go
# with SIGCONT.  The shell runs without job control, so a held program stays
# its foreground job.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
LINES=1000000

# The four lines that begin every part file.
part_header() {
  local sep
  sep="$(printf '=%.0s' {1..80})"
  printf '%s\r\n%s\r\n%s\r\n\r\n' "$sep" "SPLARN 1.0 part file - the rebuild drops these first four lines" "$sep"
}

# Lines long enough that the copy of part one, which moves whole runs of
# lines at a time, lasts long enough to be caught under way.
awk -v n="$LINES" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the document, long enough to keep the copy going\r\n", i }' \
  > "$S/BIG.TXT"
printf 'BIG.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$S/Splarn.cfg"
{ part_header; head -n $((LINES / 2)) "$S/BIG.TXT"; } > "$E2E_WORK/want1"
sum_before="$(md5sum < "$S/BIG.TXT")"

# Holds the program once file $1 holds at least $2 bytes; prints the size it
# then has.  Fails when the program ended first or 60 s passed.
hold_at_size() {
  python3 - "$(e2e_pid)" "$1" "$2" <<'PY'
import os, signal, sys, time
pid, path, size = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
end = time.monotonic() + 60
while time.monotonic() < end:
    try:
        if os.stat(path).st_size >= size:
            os.kill(pid, signal.SIGSTOP)
            print(os.stat(path).st_size)
            sys.exit(0)
    except FileNotFoundError:
        pass
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        sys.exit(1)
    time.sleep(0.0002)
sys.exit(1)
PY
}

# Holds the program once it has read at least one block of the document
# and before it has read all of it: while it counts.  Started before the
# run (it says it is ready in file holder.ready), it waits for the run's
# process id; 0 when held in time, 2 when the count was already over.
hold_while_counting() {
  python3 - "$E2E_WORK/pid" "$S/BIG.TXT" "$E2E_WORK/holder.ready" <<'PY'
import os, signal, sys, time
pid_file, path = sys.argv[1], os.path.realpath(sys.argv[2])
total = os.stat(path).st_size
open(sys.argv[3], "w").close()
end = time.monotonic() + 60
pid = None
while pid is None and time.monotonic() < end:
    try:
        with open(pid_file) as f:
            pid = int(f.read())
    except (FileNotFoundError, ValueError):
        time.sleep(0.0002)
while pid is not None and time.monotonic() < end:
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") != path:
                    continue
                with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                    pos = int(info.readline().split()[1])
            except (FileNotFoundError, ValueError):
                continue
            if pos > 0:
                os.kill(pid, signal.SIGSTOP)
                sys.exit(0 if pos < total else 2)
    except FileNotFoundError:
        sys.exit(1)
    time.sleep(0.0002)
sys.exit(1)
PY
}

# Sends Ctrl+C to the held program and waits until the byte stands in the
# terminal's input queue, so that the program finds it as soon as it goes on.
queue_ctrl_c() {
  e2e_key C-c
  python3 - "$(e2e_tmux display-message -p -t e2e '#{pane_tty}')" <<'PY'
import array, fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
end = time.monotonic() + 10
while time.monotonic() < end:
    n = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, n)
    if n[0] > 0:
        sys.exit(0)
    time.sleep(0.001)
sys.exit(1)
PY
}

# Part one after an interruption of its copy: the first bytes of the whole
# part one, at least $1 of them (what was on the disk at the interruption),
# ending at a line end and short of the whole.
check_part_one() {
  local what="$1" held="$2" size
  size="$(stat -c %s "$S/P1.TXT" 2>/dev/null || echo 0)"
  e2e_check "$what: part one keeps what was written (at least $held bytes)" yes \
    "$( ((size >= held && size > 231)) && echo yes)"
  e2e_check "$what: part one is short of the whole" yes "$( ((size < $(stat -c %s "$E2E_WORK/want1"))) && echo yes)"
  e2e_check "$what: part one is the header and the first lines" same \
    "$(cmp -s -n "$size" "$S/P1.TXT" "$E2E_WORK/want1" && echo same)"
  e2e_check "$what: part one ends at a line end" "0d0a" "$(tail -c 2 "$S/P1.TXT" | od -An -tx1 | tr -d ' \n')"
  e2e_check "$what: no part two" absent "$([[ -e "$S/P2.TXT" ]] && echo present || echo absent)"
}

check_source() {
  e2e_check "$1: the document is unchanged" "$sum_before" "$(md5sum < "$S/BIG.TXT")"
}

# After a break: a key at the prompt ends the run.
answer_prompt() {
  e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
  e2e_key x
  e2e_wait_end || e2e_abort "$1: the prompt did not end the run"
}

e2e_start_shell
e2e_type "set +m"

# --- Ctrl+C while counting.
rm -f "$S/P1.TXT" "$S/P2.TXT"
rm -f "$E2E_WORK/pid" "$E2E_WORK/holder.ready"
hold_while_counting & holder=$!
e2e_wait_file "$E2E_WORK/holder.ready" 30 || e2e_abort "the holder did not start"
e2e_run "'$BIN' /CFG"
wait "$holder"; rc=$?
((rc == 0)) || e2e_abort "the program was never held while it counted ($rc)"
queue_ctrl_c || e2e_abort "Ctrl+C did not reach the terminal"
kill -CONT "$(e2e_pid)"
e2e_wait_text "Hit any key to return to system" 15 || e2e_abort "no prompt after Ctrl+C while counting"
e2e_check "Ctrl+C while counting: it came before the count ended" "" "$(e2e_text | grep -F 'Lines per new file:')"
b="$(e2e_row_of '*Break*')"
# The count's statements leave the cursor at row 12, column 16 (where the
# count goes) or at the start of row 13 (after it).
case "$b:$(e2e_row "$b" | cut -c1-22)" in
  "12:Lines Counted: *Break*" | "13:*Break*") where=yes ;;
  *) where="row $b: $(e2e_row "$b")" ;;
esac
e2e_check "Ctrl+C while counting: *Break* where the cursor stood" yes "$where"
e2e_check "Ctrl+C while counting: the prompt on the next line" "Hit any key to return to system" \
  "$(e2e_row $((b + 1)))"
e2e_check "Ctrl+C while counting: no report" "" "$(e2e_text | grep -F ' at address ')"
answer_prompt "Ctrl+C while counting"
e2e_check "Ctrl+C while counting: exit status" 130 "$(e2e_status)"
e2e_check "Ctrl+C while counting: no part file" "absent absent" \
  "$([[ -e "$S/P1.TXT" ]] && echo present || echo absent) $([[ -e "$S/P2.TXT" ]] && echo present || echo absent)"
check_source "Ctrl+C while counting"
e2e_check_terminal_restored "after Ctrl+C while counting"

# --- Ctrl+C, SIGTERM and SIGHUP while part one is copied: held once part
# one holds four blocks.
for how in C-c TERM HUP; do
  name="SIG$how"; [[ "$how" == C-c ]] && name="Ctrl+C"
  rm -f "$S/P1.TXT" "$S/P2.TXT"
  e2e_run "'$BIN' /CFG"
  held="$(hold_at_size "$S/P1.TXT" 2048)" || e2e_abort "$name: part one was never seen growing"
  e2e_check "$name: held during part one's copy" absent "$([[ -e "$S/P2.TXT" ]] && echo present || echo absent)"
  if [[ "$how" == C-c ]]; then
    queue_ctrl_c || e2e_abort "Ctrl+C did not reach the terminal"
    kill -CONT "$(e2e_pid)"
    e2e_wait_text "Hit any key to return to system" 15 || e2e_abort "no prompt after Ctrl+C while copying"
    e2e_check "Ctrl+C while copying: the progress line" "Outputing part one of BIG.TXT to P1.TXT..." "$(e2e_row 11)"
    e2e_check "Ctrl+C while copying: *Break* below it" "*Break*" "$(e2e_row 12)"
    e2e_check "Ctrl+C while copying: the prompt on the next line" "Hit any key to return to system" "$(e2e_row 13)"
    answer_prompt "Ctrl+C while copying"
  else
    kill -"$how" "$(e2e_pid)"
    kill -CONT "$(e2e_pid)"
    e2e_wait_end 15 || e2e_abort "SIG$how while copying did not end the run"
    e2e_check "SIG$how while copying: no prompt" "" "$(e2e_text | grep -F 'Hit any key')"
    e2e_check "SIG$how while copying: no break, no report" "" "$(e2e_text | grep -F -e '*Break*' -e ' at address ')"
  fi
  case "$how" in
    C-c) want=130 ;;
    *) want=$((128 + $(kill -l "$how"))) ;;
  esac
  e2e_check "$name while copying: exit status" "$want" "$(e2e_status)"
  check_part_one "$name while copying" "$held"
  check_source "$name while copying"
  e2e_check_terminal_restored "after $name while copying"
done

# --- The closing after a report fails: under a 4096-byte file-size limit,
# part two named as part one is refused while the last 175 bytes of part
# one (4271 in all) wait in its buffer; the closing that follows the report
# cannot write them.  Two reports, one prompt.
{ for ((i = 1; i <= 40; i++)); do printf '%03d%0197d\r\n' "$i" 0; done; } > "$S/WIDE.TXT"
printf 'WIDE.TXT\r\nP1.TXT\r\nP1.TXT\r\n' > "$S/Splarn.cfg"
rm -f "$S/P1.TXT" "$S/P2.TXT"
wide_sum="$(md5sum < "$S/WIDE.TXT")"
e2e_run "/usr/bin/prlimit --fsize=4096 -- '$BIN' /CFG"
e2e_wait_text "Hit any key to return to system" 20 || e2e_abort "no prompt after the two reports"
e2e_check "closing fails: the progress line" "Outputing part one of WIDE.TXT to P1.TXT..." "$(e2e_row 11)"
first="$(e2e_row 13)"
at="${first#File already open}"
e2e_check "closing fails: the first report after an empty line" "|yes" \
  "$(e2e_row 12)|$([[ "$first" =~ ^File\ already\ open\ in\ line\ 75\ of\ module\ SPLARN\ \ \ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] && echo yes)"
e2e_check "closing fails: the second report after an empty line, at the same place" "|Disk full$at" \
  "$(e2e_row 14)|$(e2e_row 15)"
e2e_check "closing fails: one prompt after an empty line" "|Hit any key to return to system|1" \
  "$(e2e_row 16)|$(e2e_row 17)|$(e2e_text | grep -c 'Hit any key')"
answer_prompt "closing fails"
e2e_check "closing fails: exit status: the first report's number" 55 "$(e2e_status)"
{ part_header; head -n 20 "$S/WIDE.TXT"; } | head -c 4096 > "$E2E_WORK/want_wide"
e2e_check_file "closing fails: part one holds the 4096 bytes the limit let through" "$E2E_WORK/want_wide" "$S/P1.TXT"
e2e_check "closing fails: the document is unchanged" "$wide_sum" "$(md5sum < "$S/WIDE.TXT")"
e2e_check_terminal_restored "after the closing failed"

e2e_finish
