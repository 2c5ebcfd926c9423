#!/usr/bin/env bash
# Runs under a low open-file limit (prlimit --nofile), from the limit that is
# too small to start up to the one at which the whole job runs, in the cuts
# (names from Splarn.cfg, names typed) and the rebuilds (from rebuild.cfg,
# typed), redirected and in a terminal.
#
# Every name goes through a directory whose host spelling differs from the
# typed one, so each lookup lists a directory and needs a descriptor of its
# own, like the open after it.  Each limit one higher lets one more open
# through, so the rows of a mode step through its opens in order: each
# refused open gives the report for no free handle ("File not found" for an
# input, "Too many files" for an output, never "Path not found") at its own
# line label, with its number as the exit status, and leaves the files the
# way a failure there must.  Below the smallest limit the program says so on
# standard error and exits 1 without touching the terminal.  Every run ends
# within its time limit and gives the terminal back.  Last, a break and
# SIGTERM, SIGHUP or SIGINT while every descriptor is in use (the cut's
# pause, with the parameter file and the document open) end the run all the
# same.
BIN="$1"
source "$(dirname "$0")/lib.sh"

# Two drives: on "lower" the program's directory is ~/splarn, which the
# change of directory at the start must list to find; on "upper" it is
# spelled SPLARN and found without a listing, so the first open of the job is
# the first that needs a descriptor.
LOWER="$E2E_DRIVE"
UPPER="$E2E_DRIVE/upper"
mkdir -p "$UPPER/SPLARN"

WANT="$E2E_WORK/want"
mkdir -p "$WANT"
e2e_lines 1 10 > "$WANT/doc"
{ e2e_header; e2e_lines 1 5; } > "$WANT/p1"
{ e2e_header; e2e_lines 6 10; } > "$WANT/p2"
{ e2e_header; e2e_lines 1 10; } > "$WANT/whole"

for dir in "$LOWER/splarn" "$UPPER/SPLARN"; do
  mkdir -p "$dir/Docs" "$dir/Out" "$dir/Parts"
  cp "$WANT/doc" "$dir/Docs/Src.txt"
  cp "$WANT/p1" "$dir/Parts/P1.txt"
  cp "$WANT/p2" "$dir/Parts/P2.txt"
  printf 'docs\\src.txt\r\nout\\p1.txt\r\nout\\p2.txt\r\n' > "$dir/Splarn.cfg"
  printf 'parts\\p1.txt\r\nparts\\p2.txt\r\nparts\\whole.txt\r\n' > "$dir/rebuild.cfg"
done
# The typed names, for standard input.
cp "$LOWER/splarn/Splarn.cfg" "$E2E_WORK/cut.names"
cp "$LOWER/splarn/rebuild.cfg" "$E2E_WORK/rebuild.names"

drive_of() { [[ "$1" == upper ]] && echo "$UPPER" || echo "$LOWER"; }
dir_of() { [[ "$1" == upper ]] && echo "$UPPER/SPLARN" || echo "$LOWER/splarn"; }

reset_files() {
  local d
  for d in "$LOWER/splarn" "$UPPER/SPLARN"; do
    rm -f "$d"/Out/* "$d/Parts/whole.txt"
  done
}

# The files a row must leave in program directory $1: "none" (no part file
# written), "p1" (part one whole, no part two), "both" (the cut done),
# "nowhole" (no rebuilt document), "whole" (the rebuild done).  The inputs
# are never changed.
check_files() {
  local what="$1" dir="$2" left="$3"
  e2e_check_file "$what: document unchanged" "$WANT/doc" "$dir/Docs/Src.txt"
  case "$left" in
    none) e2e_check "$what: no part file" "" "$(ls "$dir/Out")" ;;
    p1) e2e_check_file "$what: part one whole" "$WANT/p1" "$dir/Out/p1.txt"
        e2e_check "$what: no part two" "p1.txt" "$(ls "$dir/Out")" ;;
    both) e2e_check_file "$what: part one" "$WANT/p1" "$dir/Out/p1.txt"
          e2e_check_file "$what: part two" "$WANT/p2" "$dir/Out/p2.txt" ;;
    nowhole) e2e_check "$what: no rebuilt document" "P1.txt P2.txt" "$(ls "$dir/Parts" | paste -sd' ')" ;;
    whole) e2e_check_file "$what: rebuilt document" "$WANT/whole" "$dir/Parts/whole.txt" ;;
  esac
  e2e_check_file "$what: part one kept" "$WANT/p1" "$dir/Parts/P1.txt"
  e2e_check_file "$what: part two kept" "$WANT/p2" "$dir/Parts/P2.txt"
}

# Runs the program redirected under open-file limit $1 on drive $2 with tail
# $3 and standard input $4, within 20 seconds; out, err and status in
# $E2E_WORK.
run_redirected() {
  local drive
  drive="$(drive_of "$2")"
  # The program's process id in $E2E_WORK/rpid (bash and prlimit exec it).
  # Descriptors that the test's own parent left open (ctest's, say) are
  # closed first, so that the limits count the program's alone.
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$drive" SPLARN_DRIVE_C="$drive" SPLARN_CURRENT_DRIVE=C \
    timeout 20 bash -c 'for f in /proc/$$/fd/*; do f="${f##*/}"; ((f > 2)) && eval "exec $f>&-"; done
                        echo $$ > "$0"; exec "$@"' "$E2E_WORK/rpid" prlimit --nofile="$1:$1" "$BIN" $3 \
    < "$4" > "$E2E_WORK/out" 2> "$E2E_WORK/err"
  echo $? > "$E2E_WORK/rstatus"
}

# The report line of a redirected run, without its address offset.
report_of() {
  tr -d '\r' < "$E2E_WORK/out" | grep -a ' at address ' | sed 's/\(at address 1F4A:\).*/\1/'
}

report_text() {  # status|message|line -> the report up to the address
  local message line
  message="$(cut -d'|' -f2 <<< "$1")"
  line="$(cut -d'|' -f3 <<< "$1")"
  if [[ "$line" == "No line number" ]]; then
    echo "$message in line No line number in module SPLARN   at address 1F4A:"
  else
    echo "$message in line $line of module SPLARN   at address 1F4A:"
  fi
}

# The smallest limit at which the program starts, found from below: every
# limit under it must be refused with the message and status 1 and nothing
# on standard output.
START=""
for limit in 4 5 6 7 8; do
  run_redirected "$limit" lower /CFG /dev/null
  if grep -q "open-file limit" "$E2E_WORK/err"; then
    e2e_check "limit $limit: too small, exit status" 1 "$(cat "$E2E_WORK/rstatus")"
    e2e_check "limit $limit: too small, one line on standard error" 1 "$(wc -l < "$E2E_WORK/err")"
    e2e_check "limit $limit: too small, nothing on standard output" 0 "$(wc -c < "$E2E_WORK/out")"
    REFUSED="$limit"
    continue
  fi
  START="$limit"
  break
done
[[ -n "$START" ]] || e2e_abort "the program started under no limit up to 8"
e2e_check "some limit is too small to start" yes "$([[ -n "${REFUSED:-}" ]] && echo yes)"
echo "     the program starts from a limit of $START"

# One mode, redirected: drive $1, tail $2, standard input $3, then one
# outcome per limit from $START: "status|message|line|files" for a report,
# "0|done||files" for the whole job.
table_redirected() {
  local drive="$1" tail="$2" input="$3" dir limit outcome status files what
  dir="$(dir_of "$drive")"
  shift 3
  limit="$START"
  for outcome in "$@"; do
    reset_files
    what="redirected [$tail] on $drive, limit $limit"
    run_redirected "$limit" "$drive" "$tail" "$input"
    status="$(cut -d'|' -f1 <<< "$outcome")"
    files="$(cut -d'|' -f4 <<< "$outcome")"
    e2e_check "$what: ended in time, exit status" "$status" "$(cat "$E2E_WORK/rstatus")"
    if [[ "$status" == 0 ]]; then
      e2e_check "$what: no report" "" "$(report_of)"
      e2e_check "$what: farewell" yes "$(grep -aq 'Thank you for using SPLARN' "$E2E_WORK/out" && echo yes)"
    else
      e2e_check "$what: report" "$(report_text "$outcome")" "$(report_of)"
    fi
    e2e_check "$what: no missing path said" "" \
      "$(grep -a -e 'Path not found' -e 'No such file' -e 'does not exist' "$E2E_WORK/out" "$E2E_WORK/err")"
    if [[ "$status" != 0 ]]; then
      e2e_check "$what: standard error names the cause" yes \
        "$(grep -q -e 'Too many open files' -e 'no free file descriptor' "$E2E_WORK/err" && echo yes)"
    fi
    check_files "$what" "$dir" "$files"
    limit=$((limit + 1))
  done
}

CUT_CFG_LOWER=("67|Too many files|No line number|none" "53|File not found|75|none"
               "67|Too many files|75|none" "67|Too many files|75|p1" "0|done||both")
CUT_TYPED_UPPER=("53|File not found|75|none" "67|Too many files|75|none"
                 "67|Too many files|75|p1" "0|done||both")
REBUILD_CFG_UPPER=("53|File not found|150|nowhole" "53|File not found|175|nowhole"
                   "53|File not found|175|nowhole" "67|Too many files|175|nowhole" "0|done||whole")
REBUILD_TYPED_UPPER=("53|File not found|175|nowhole" "53|File not found|175|nowhole"
                     "67|Too many files|175|nowhole" "0|done||whole")

table_redirected lower /CFG /dev/null "${CUT_CFG_LOWER[@]}"
table_redirected upper "" "$E2E_WORK/cut.names" "${CUT_TYPED_UPPER[@]}"
table_redirected upper "/CFG /R" /dev/null "${REBUILD_CFG_UPPER[@]}"
table_redirected upper /R "$E2E_WORK/rebuild.names" "${REBUILD_TYPED_UPPER[@]}"

# --- In a terminal.

# A shell in the pane on drive $1.
shell_on() {
  local drive
  drive="$(drive_of "$1")"
  e2e_start_shell HOME="$drive" SPLARN_DRIVE_C="$drive"
}

# Types the three names of the interactive mode of tail $1 as it asks.
type_names() {
  local names n=0 name
  if [[ "$1" == /R ]]; then names="$E2E_WORK/rebuild.names"; else names="$E2E_WORK/cut.names"; fi
  local asks=("Enter the f" "1st half" "2nd half")
  [[ "$1" == /R ]] && asks=("1st half of the DOC:" "2nd half of the DOC:" "rebuilt DOC:")
  while IFS= read -r name; do
    e2e_wait_text "${asks[$n]}" 20 >/dev/null || return 1
    e2e_type "${name%$'\r'}"
    n=$((n + 1))
  done < "$names"
}

# The limit just under $START: refused before the terminal is touched, the
# shell's screen left as it was.
shell_on lower
e2e_run "prlimit --nofile=$((START - 1)):$((START - 1)) '$BIN' /CFG"
e2e_wait_end 20 || e2e_abort "a refused start did not end"
e2e_check "terminal, limit $((START - 1)): exit status" 1 "$(e2e_status)"
e2e_check "terminal, limit $((START - 1)): the message" yes \
  "$(e2e_text | grep -q '^splarn: .*open-file limit' && echo yes)"
e2e_check "terminal, limit $((START - 1)): screen not cleared, the command still there" yes \
  "$(e2e_text | grep -q prlimit && echo yes)"
e2e_check "terminal, limit $((START - 1)): no title panel" "" "$(e2e_text | grep -F 'VERSION 1.0')"
e2e_check_terminal_restored "terminal, limit $((START - 1))"

# One mode in the pane: drive $1, tail $2, then the outcomes as for
# table_redirected.
table_terminal() {
  local drive="$1" tail="$2" dir limit outcome status files what r report
  dir="$(dir_of "$drive")"
  shift 2
  shell_on "$drive"
  limit="$START"
  for outcome in "$@"; do
    reset_files
    what="terminal [$tail] on $drive, limit $limit"
    status="$(cut -d'|' -f1 <<< "$outcome")"
    files="$(cut -d'|' -f4 <<< "$outcome")"
    e2e_run "prlimit --nofile=$limit:$limit '$BIN' $tail"
    if [[ "$tail" == "" || "$tail" == /R ]]; then
      type_names "$tail" || e2e_abort "$what: the names were not asked for"
    fi
    if [[ "$status" == 0 ]]; then
      e2e_wait_end 20 || e2e_abort "$what: the run did not end"
      e2e_check "$what: farewell" yes "$(e2e_text | grep -q 'Thank you for using SPLARN' && echo yes)"
    else
      e2e_wait_text "Hit any key to return to system" 20 >/dev/null || e2e_abort "$what: no exit prompt"
      r="$(e2e_row_of " at address ")"
      report="$(e2e_row "$r")"
      e2e_check "$what: report" "$(report_text "$outcome")" "${report%at address 1F4A:*}at address 1F4A:"
      # A key within the prompt's first moment is discarded as type-ahead:
      # keys until the run ends.
      local tries
      for tries in 1 2 3 4 5; do
        e2e_key x
        e2e_wait_end 2 2>/dev/null && break
      done
      e2e_wait_end 1 || e2e_abort "$what: the prompt did not end on a key"
    fi
    e2e_check "$what: exit status" "$status" "$(e2e_status)"
    e2e_check "$what: no missing path said" "" "$(e2e_text | grep -e 'Path not found' -e 'No such file')"
    e2e_check_terminal_restored "$what"
    check_files "$what" "$dir" "$files"
    limit=$((limit + 1))
    e2e_type "printf '\\033[H\\033[2J'"
    e2e_wait_rows_blank_but_prompt 5
  done
}

table_terminal lower /CFG "${CUT_CFG_LOWER[@]}"
table_terminal upper "" "${CUT_TYPED_UPPER[@]}"
table_terminal upper "/CFG /R" "${REBUILD_CFG_UPPER[@]}"
table_terminal upper /R "${REBUILD_TYPED_UPPER[@]}"

# Standard input redirected, standard output the terminal: the keys come
# from the controlling terminal, which takes one descriptor more from the
# start.  At $START that one is missing; one higher the run goes as the
# table's first row, with no exit prompt.
shell_on lower
e2e_run "prlimit --nofile=$START:$START '$BIN' /CFG < /dev/null"
e2e_wait_end 20 || e2e_abort "keys from /dev/tty, limit $START: did not end"
e2e_check "keys from /dev/tty, limit $START: exit status" 1 "$(e2e_status)"
e2e_check "keys from /dev/tty, limit $START: the message" yes \
  "$(e2e_text | grep -q '^splarn: .*open-file limit' && echo yes)"
e2e_check "keys from /dev/tty, limit $START: no title panel" "" "$(e2e_text | grep -F 'VERSION 1.0')"
e2e_check_terminal_restored "keys from /dev/tty, limit $START"
e2e_type "printf '\\033[H\\033[2J'"
e2e_wait_rows_blank_but_prompt 5
e2e_run "prlimit --nofile=$((START + 1)):$((START + 1)) '$BIN' /CFG < /dev/null"
e2e_wait_end 20 || e2e_abort "keys from /dev/tty, limit $((START + 1)): did not end"
e2e_check "keys from /dev/tty, limit $((START + 1)): exit status" 67 "$(e2e_status)"
report="$(e2e_row "$(e2e_row_of " at address ")")"
e2e_check "keys from /dev/tty, limit $((START + 1)): report" "$(report_text "${CUT_CFG_LOWER[0]}")" \
  "${report%at address 1F4A:*}at address 1F4A:"
e2e_check "keys from /dev/tty, limit $((START + 1)): no exit prompt" "" "$(e2e_text | grep -F 'Hit any key')"
e2e_check_terminal_restored "keys from /dev/tty, limit $((START + 1))"

# --- Ends while every descriptor is in use: the cut from Splarn.cfg one
# limit under the one that lets part one be opened holds the parameter file
# and the document during its pause, and nothing else is free.
FULL=$((START + 2))

# Whether process $1 holds every descriptor under limit $2.
all_taken() {
  local fd
  for ((fd = 0; fd < $2; fd++)); do
    [[ -e "/proc/$1/fd/$fd" ]] || { echo "descriptor $fd free"; return; }
  done
  echo yes
}

# Redirected: a signal during the pause.
for sig in TERM HUP INT; do
  reset_files
  what="redirected, every descriptor in use, SIG$sig"
  rm -f "$E2E_WORK/rstatus" "$E2E_WORK/rpid" "$E2E_WORK/out"
  run_redirected "$FULL" lower /CFG /dev/null &
  for ((i = 0; i < 200; i++)); do
    grep -aq "Lines per new file" "$E2E_WORK/out" 2>/dev/null && break
    sleep 0.05
  done
  pid="$(cat "$E2E_WORK/rpid")"
  e2e_check "$what: the pause reached with no descriptor free" yes "$(all_taken "$pid" "$FULL")"
  kill -"$sig" "$pid"
  wait
  case "$sig" in TERM) want=143 ;; HUP) want=129 ;; INT) want=130 ;; esac
  e2e_check "$what: ended in time, exit status" "$want" "$(cat "$E2E_WORK/rstatus")"
  e2e_check "$what: no report" "" "$(report_of)"
  check_files "$what" "$LOWER/splarn" none
done

# In the terminal: Ctrl+C during the pause, then SIGTERM.
shell_on lower
for how in C-c TERM; do
  reset_files
  what="terminal, every descriptor in use, $how"
  e2e_run "prlimit --nofile=$FULL:$FULL '$BIN' /CFG"
  e2e_wait_text "Lines per new file" 20 >/dev/null || e2e_abort "$what: the pause was not reached"
  e2e_check "$what: the pause reached with no descriptor free" yes "$(all_taken "$(e2e_pid)" "$FULL")"
  if [[ "$how" == C-c ]]; then
    e2e_key C-c
    e2e_wait_text "Hit any key to return to system" 20 >/dev/null || e2e_abort "$what: no exit prompt"
    e2e_check "$what: *Break* shown" yes "$(e2e_text | grep -qF '*Break*' && echo yes)"
    for tries in 1 2 3 4 5; do
      e2e_key x
      e2e_wait_end 2 2>/dev/null && break
    done
    want=130
  else
    kill -TERM "$(e2e_pid)"
    want=143
  fi
  e2e_wait_end 10 || e2e_abort "$what: the run did not end"
  e2e_check "$what: exit status" "$want" "$(e2e_status)"
  e2e_check "$what: no report" "" "$(e2e_text | grep -F ' at address ')"
  e2e_check_terminal_restored "$what"
  check_files "$what" "$LOWER/splarn" none
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5
done

e2e_finish
