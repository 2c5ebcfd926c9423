#!/usr/bin/env bash
# Suspending and resizing in a real terminal.
#
# Ctrl+Z at a prompt, during the count and during the two-second pause, and
# SIGTSTP from outside: while the program is stopped the shell has the
# terminal in cooked mode with the cursor shown; after fg the whole screen
# is drawn again at once, cell for cell as before, and the job ends with
# exact files.  A pause that ran out while the program was stopped ends on
# resume.  A resize to 60x20 shows the too-small message without a key
# press, while a prompt waits, while the count waits for its pipe and
# during a Ctrl+S hold; back at 80x25 the screen is the program's own
# again.
source "$(dirname "$0")/lib.sh"

doc="$E2E_DRIVE/splarn/DOC.TXT"
e2e_lines 1 7 > "$E2E_WORK/doc7"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 4 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 5 7 >> "$E2E_WORK/want2"

# As e2e_run, with the whole command line one job of its own (a subshell),
# so that a stop of the program's process group stops the job and fg goes
# on with it: the status recorded is the program's own.
run_job() {
  rm -f "$E2E_WORK"/status "$E2E_WORK"/pid "$E2E_WORK"/stty.before "$E2E_WORK"/stty.after
  local w="$E2E_WORK"
  e2e_type "(stty -a > $w/stty.before; sh -c 'echo \$\$ > $w/pid; exec \"\$0\"' '$E2E_BIN'; echo \$? > $w/status.tmp; stty -a > $w/stty.after; mv $w/status.tmp $w/status)"
  e2e_wait_file "$w/pid" 10 || e2e_abort "the program did not start"
}

pane_tty() { e2e_tmux display-message -p -t e2e '#{pane_tty}'; }

# The canonical screen once the program has drawn over the shell's lines
# (no "Stopped", no echo of fg), at most 5 s.
redrawn_canon() {
  local i
  for ((i = 0; i < 100; i++)); do
    if ! e2e_text | grep -qE 'Stopped|^fg|splarn.$'; then break; fi
    sleep 0.05
  done
  e2e_canon
}

# While stopped: the terminal in cooked mode, cursor shown.  After Ctrl+Z
# the shell is asked (stty -a typed at its prompt); after a SIGTSTP from
# outside ($2 = outside) the shell does not know, and the terminal is read
# from here.
check_stopped() {
  local i
  for ((i = 0; i < 100; i++)); do
    [[ "$(ps -o stat= -p "$(e2e_pid)")" == T* ]] && break
    sleep 0.05
  done
  [[ "$(ps -o stat= -p "$(e2e_pid)")" == T* ]] || e2e_abort "$1: the program did not stop"
  if [[ "${2:-}" == outside ]]; then
    stty -a -F "$(pane_tty)" > "$E2E_WORK/stty.stopped"
  else
    e2e_wait_text "Stopped" 5 || e2e_abort "$1: the shell did not see the stop"
    e2e_type "stty -a > '$E2E_WORK/stty.part'; mv '$E2E_WORK/stty.part' '$E2E_WORK/stty.stopped'"
    e2e_wait_file "$E2E_WORK/stty.stopped" 5 || e2e_abort "$1: no stty"
  fi
  e2e_check "$1: icanon while stopped" 1 "$(grep -cw -- 'icanon' "$E2E_WORK/stty.stopped")"
  e2e_check "$1: echo while stopped" 1 "$(grep -cE -- '(^| )echo( |$)' "$E2E_WORK/stty.stopped")"
  e2e_check "$1: cursor shown while stopped" 1 "$(e2e_cursor | cut -d' ' -f3)"
  rm -f "$E2E_WORK/stty.stopped"
}

# Ends the run at its exit prompt or farewell and checks the files.
finish_cut() {
  e2e_wait_end 20 || e2e_abort "$1: the cut did not end"
  e2e_check "$1: exit status" 0 "$(e2e_status)"
  e2e_check_file "$1: part one" "$E2E_WORK/want1" "$E2E_DRIVE/splarn/P1.TXT"
  e2e_check_file "$1: part two" "$E2E_WORK/want2" "$E2E_DRIVE/splarn/P2.TXT"
  rm -f "$E2E_DRIVE/splarn/P1.TXT" "$E2E_DRIVE/splarn/P2.TXT"
}

# --- At a prompt: Ctrl+Z, then SIGTSTP from outside.
cp "$E2E_WORK/doc7" "$doc"
e2e_start_shell
run_job
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
e2e_text_in "DOC"
e2e_wait_text "DOC" 5 || e2e_abort "typed text not shown"
before="$(e2e_canon)"; cursor="$(e2e_cursor)"
e2e_key C-z
check_stopped "prompt"
e2e_type "fg"
after="$(redrawn_canon)"
e2e_check "prompt: the screen after fg, cell for cell" "$before" "$after"
e2e_check "prompt: the cursor after fg" "$cursor" "$(e2e_cursor)"
kill -TSTP "$(e2e_pid)"
check_stopped "prompt, SIGTSTP" outside
kill -CONT "$(e2e_pid)"
e2e_wait_stable 300 5
after="$(e2e_canon)"
e2e_check "prompt, SIGTSTP: the screen after fg" "$before" "$after"
# Ctrl+Z is no key of the entry: the name goes on as typed.
e2e_type ".TXT"
e2e_wait_text "1st half" 10 || e2e_abort "no second prompt"
e2e_type "P1.TXT"
e2e_wait_text "2nd half" 10 || e2e_abort "no third prompt"
e2e_type "P2.TXT"

# --- During the pause: stopped for longer than the pause lasts, it ends at
# once on resume.
e2e_wait_text "Lines per new file" 10 || e2e_abort "no pause"
e2e_key C-z
check_stopped "pause"
sleep 2.2
e2e_type "fg"
e2e_wait_text "Complete!" 2 || e2e_abort "the pause that ran out did not end on resume"
finish_cut "pause"

# --- During the count: the document comes through a named pipe.  Its
# writer stops half-way until the test lets it go on (gate "half"): the
# count then waits in its read of the pipe with 600 lines counted, so the
# screen holds still.  The second pass's copy is written once the count is
# over and the program has left it (gate "copy", and no blocking descriptor
# of the program left on the pipe: an open while the count's channel still
# holds it would feed that channel instead; the reopen waits for the writer
# on a non-blocking descriptor).  The writer gives up after 90 s and is ended
# with the test in any case.
rm -f "$doc"; mkfifo "$doc"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 600 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 601 1200 >> "$E2E_WORK/want2"
python3 - "$doc" "$E2E_WORK/half" "$E2E_WORK/copy" "$E2E_WORK/pid" <<'PY' &
import os, re, signal, sys, time
path, half, copy, pidfile = sys.argv[1:5]
signal.alarm(90)
def held():
    # The count's channel: a descriptor on the pipe in blocking mode.
    pid = open(pidfile).read().strip()
    fds = "/proc/%s/fd" % pid
    for fd in os.listdir(fds):
        try:
            if os.readlink(os.path.join(fds, fd)) == path:
                info = open("/proc/%s/fdinfo/%s" % (pid, fd)).read()
                if not int(re.search(r"flags:\s*(\d+)", info).group(1), 8) & os.O_NONBLOCK:
                    return True
        except (OSError, AttributeError):
            pass
    return False
def wait_for(gate):
    while not os.path.exists(gate):
        time.sleep(0.01)
lines = [b"Line %d\r\n" % i for i in range(1, 1201)]
with open(path, "wb", buffering=0) as f:   # the count
    f.write(b"".join(lines[:600]))
    wait_for(half)
    f.write(b"".join(lines[600:]))
wait_for(copy)
while held():
    time.sleep(0.01)
with open(path, "wb") as f:                # the copy
    f.write(b"".join(lines))
PY
writer=$!
trap 'kill "$writer" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_shell
run_job
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
e2e_type "DOC.TXT"
e2e_wait_text "1st half" 10 || e2e_abort "no second prompt"
e2e_type "P1.TXT"
e2e_wait_text "2nd half" 10 || e2e_abort "no third prompt"
e2e_type "P2.TXT"
e2e_wait_text "Lines Counted:  600" 10 || e2e_abort "no count"
e2e_wait_stable 300 5
before="$(e2e_canon)"
e2e_key C-z
check_stopped "count"
e2e_type "fg"
after="$(redrawn_canon)"
e2e_check "count: the screen after fg, cell for cell" "$before" "$after"

# A resize while the count waits in its read of the pipe: the message
# without a key; back at 80x25 the program's own screen.
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_text "at least 80 columns by 25 rows" 3 || e2e_abort "no message at 60x20 during the count"
e2e_check "count: the message gives the size" 1 "$(e2e_text | tr -d '\n' | grep -c 'this one has 60 by 20')"
# Narrower still: the message is broken between words, never inside one.
e2e_tmux resize-window -t e2e -x 24 -y 20
message_words() { e2e_text | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
narrow="SPLARN needs a terminal of at least 80 columns by 25 rows; this one has 24 by 20. Please enlarge the window; the job goes on meanwhile."
for ((i = 0; i < 60; i++)); do [[ "$(message_words)" == "$narrow" ]] && break; sleep 0.05; done
e2e_check "count: at 24 columns the same words, none cut" "$narrow" "$(message_words)"
e2e_check "count: at 24 columns no row is full" "" "$(e2e_text | awk 'length($0) > 23')"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_gone "at least 80 columns" 3 || e2e_abort "the message stayed at 80x25"
e2e_wait_stable 300 5
e2e_check "count: back at 80x25 the program's own screen" "$before" "$(e2e_canon)"

# Ctrl+S holds the count: a resize during the hold is drawn as well.
e2e_key C-s
e2e_wait_stable 300 5
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_text "at least 80 columns by 25 rows" 3 || e2e_abort "no message at 60x20 during the hold"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_gone "at least 80 columns" 3 || e2e_abort "the message stayed after the hold's resize"
e2e_wait_stable 300 5
e2e_check "hold: back at 80x25 the program's own screen" "$before" "$(e2e_canon)"
e2e_key x   # ends the hold
touch "$E2E_WORK/half"
e2e_wait_text "Lines per new file" 20 || e2e_abort "the count did not end"
e2e_wait_gone "Lines per new file" 10 || e2e_abort "the copy did not start"
touch "$E2E_WORK/copy"
finish_cut "count"
wait "$writer" 2>/dev/null
trap e2e_cleanup EXIT
rm -f "$doc"

# --- A resize while a prompt waits: drawn without a key press.
cp "$E2E_WORK/doc7" "$doc"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 4 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 5 7 >> "$E2E_WORK/want2"
e2e_start_shell
run_job
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
before="$(e2e_canon)"
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_text "at least 80 columns by 25 rows" 3 || e2e_abort "no message at 60x20 at the prompt"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_gone "at least 80 columns" 3 || e2e_abort "the message stayed at the prompt"
e2e_wait_stable 300 5
e2e_check "prompt: back at 80x25 the screen as before" "$before" "$(e2e_canon)"
e2e_type "DOC.TXT"
e2e_wait_text "1st half" 10 || e2e_abort "no second prompt after the resize"
e2e_type "P1.TXT"
e2e_wait_text "2nd half" 10 || e2e_abort "no third prompt"
e2e_type "P2.TXT"
finish_cut "resize at a prompt"
e2e_check_terminal_restored
e2e_finish
