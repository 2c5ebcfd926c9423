# A harness for end-to-end tests of SPLARN in a real terminal (tmux).
#
# Source it from a test script; ctest runs each script as
#     bash tests/e2e/<name>_test.sh <program> <build directory>
# so the program is $1 and the build directory (with flows/ of the test
# programs) is $2.
#
# What it gives:
#   * a tmux server of its own on a private socket (-L with a unique name,
#     no configuration file), so tests never touch a user's tmux and can run
#     side by side;
#   * one 80x25 pane running a plain shell (bash without rc files, prompt
#     "$ ") in a clean environment: HOME and drive C are a fresh temporary
#     directory $E2E_DRIVE, whose splarn/ is the program's fixed directory;
#   * typing, keys, waiting for text with a time-out, captures of the text
#     and of the colours (capture-pane -e, parsed into PC colours per cell by
#     tools/screen_canon.py), the cursor's state, the terminal's settings;
#   * checks that print "ok" / "FAIL" lines and a final verdict;
#   * cleanup on every exit: the tmux server is killed and the temporary
#     directory removed.
#
# A typical test:
#     source "$(dirname "$0")/lib.sh"
#     e2e_start_shell
#     e2e_run "'$BIN'"                         # records status and stty
#     e2e_wait_text "Hit any key" || e2e_abort
#     e2e_key x
#     e2e_wait_end || e2e_abort
#     e2e_check "exit status" 0 "$(e2e_status)"
#     e2e_check_terminal_restored
#     e2e_finish
#
# Every function is prefixed e2e_; variables E2E_.  Time-outs are seconds.

set -u

E2E_BIN="${1:-}"
E2E_BUILD="${2:-}"
E2E_TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools"
E2E_SOCKET="splarn-e2e-$$-$RANDOM"
E2E_DRIVE="$(mktemp -d "${TMPDIR:-/tmp}/splarn-e2e-XXXXXX")"
E2E_WORK="$E2E_DRIVE/.e2e"   # the harness's own files (not on the program's way)
E2E_FAILED=0
E2E_RUNS=0
mkdir -p "$E2E_DRIVE/splarn" "$E2E_WORK"

# tmux on the private server.
e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  # The pane's shell may still be writing its last file for a moment.
  rm -rf "$E2E_DRIVE" 2>/dev/null || { sleep 0.3; rm -rf "$E2E_DRIVE"; }
}
trap e2e_cleanup EXIT

# Ends the test at once as failed (after a time-out, say).
e2e_abort() {
  echo "FAIL ${1:-aborted}"
  echo "--- pane:"
  e2e_text 2>/dev/null || true
  exit 1
}

# Starts (or restarts) the shell in an 80x25 pane.  Extra arguments are
# NAME=value settings added to the clean environment.
e2e_start_shell() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  local envs=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$E2E_DRIVE" TERM=xterm-256color
              SPLARN_DRIVE_C="$E2E_DRIVE" SPLARN_CURRENT_DRIVE=C "PS1=$ " "$@")
  local cmd="env -i" e
  for e in "${envs[@]}"; do cmd+=" $(printf '%q' "$e")"; done
  cmd+=" bash --norc --noprofile"
  e2e_tmux new-session -d -s e2e -x 80 -y 25 "$cmd"
  e2e_tmux set-option -g status off >/dev/null
  e2e_tmux resize-window -t e2e -x 80 -y 25 >/dev/null 2>&1 || true
  e2e_wait_text '$' 10 >/dev/null || e2e_abort "the shell did not start"
  # Start from a clear pane so that row numbers count from the program's start.
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5
}

# Waits until the pane holds just the prompt on row 1.
e2e_wait_rows_blank_but_prompt() {
  local limit="${1:-5}" i
  for ((i = 0; i < limit * 20; i++)); do
    [[ "$(e2e_text | sed '/^ *$/d')" == '$' ]] && return 0
    sleep 0.05
  done
  return 1
}

# Runs a command line in the shell and records, in $E2E_WORK, the terminal
# settings before (stty.before) and after (stty.after), the exit status
# (status) and the program's process id (pid: the command is exec'd by a
# small shell that writes its pid first, so $(e2e_pid) is the program).
# Each run gets a fresh set of files; e2e_wait_end waits for its end.
e2e_run() {
  E2E_RUNS=$((E2E_RUNS + 1))
  rm -f "$E2E_WORK"/status "$E2E_WORK"/pid "$E2E_WORK"/stty.before "$E2E_WORK"/stty.after
  local w="$E2E_WORK"
  e2e_type "stty -a > $w/stty.before; sh -c 'echo \$\$ > $w/pid; exec \"\$0\" \"\$@\"' $1; echo \$? > $w/status.tmp; stty -a > $w/stty.after; mv $w/status.tmp $w/status"
  e2e_wait_file "$w/pid" 10 || e2e_abort "the program did not start"
}

# The process id of the program of the last e2e_run.
e2e_pid() { cat "$E2E_WORK/pid" 2>/dev/null; }

# The exit status of the last e2e_run (empty while it runs).
e2e_status() { cat "$E2E_WORK/status" 2>/dev/null; }

# Waits until the program of the last e2e_run has ended (status written).
e2e_wait_end() { e2e_wait_file "$E2E_WORK/status" "${1:-15}"; }

# Waits until file $1 exists (at most $2 seconds).
e2e_wait_file() {
  local file="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    [[ -e "$file" ]] && return 0
    sleep 0.05
  done
  echo "timed out waiting for $file" >&2
  return 1
}

# Types literal text, then Enter.
e2e_type() { e2e_tmux send-keys -t e2e -l "$1"; e2e_tmux send-keys -t e2e Enter; }
# Types literal text without Enter.
e2e_text_in() { e2e_tmux send-keys -t e2e -l "$1"; }
# Sends tmux key names: C-c, C-s, Enter, Escape, Up, F1, x ...
e2e_key() { e2e_tmux send-keys -t e2e "$@"; }

# The pane's text, one line per row, 25 rows (trailing blanks may be cut).
e2e_text() { e2e_tmux capture-pane -p -N -t e2e; }
# The pane with its escape sequences (SGR colours).
e2e_text_sgr() { e2e_tmux capture-pane -p -e -N -t e2e; }

# Row $1 (from 1) of the pane, trailing blanks removed.
e2e_row() { e2e_text | sed -n "${1}p" | sed 's/ *$//'; }

# The first row number (from 1) whose text contains the fixed text $1.
e2e_row_of() { e2e_text | grep -nF -- "$1" | head -1 | cut -d: -f1; }

# Waits until the pane shows the fixed text $1 (at most $2 seconds).
e2e_wait_text() {
  local text="$1" limit="${2:-15}" i
  for ((i = 0; i < limit * 20; i++)); do
    if e2e_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $text" >&2
  e2e_text >&2
  return 1
}

# Waits until the pane no longer shows the fixed text $1.
e2e_wait_gone() {
  local text="$1" limit="${2:-15}" i
  for ((i = 0; i < limit * 20; i++)); do
    if ! e2e_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for this to go: $text" >&2
  return 1
}

# The pane in canonical cell form (tools/screen_canon.py): per row the 80
# characters, a tab, then per cell three characters: foreground and
# background as PC colours (hex digit 0-f) and blink (0/1).  Terminal
# colours map to the nearest PC colour; default colours count as 7 on 0.
e2e_canon() { e2e_text_sgr | python3 "$E2E_TOOLS/screen_canon.py"; }

# The colours of one cell of a canonical capture $1 (file), row $2,
# column $3: "fg bg" in decimal, e.g. "14 1".
e2e_cell_colours() {
  local attrs
  attrs="$(sed -n "${2}p" "$1" | cut -f2)"
  local a="${attrs:$((3 * ($3 - 1))):2}"
  echo "$((16#${a:0:1})) $((16#${a:1:1}))"
}

# The distinct colours ("fg bg" pairs as two hex digits, e.g. "e1") of
# row $2, columns $3 to $4, of canonical capture $1, sorted and joined by
# blanks: "e1" when every cell agrees.
e2e_colours() {
  local attrs c out=()
  attrs="$(sed -n "${2}p" "$1" | cut -f2)"
  for ((c = $3; c <= $4; c++)); do out+=("${attrs:$((3 * (c - 1))):2}"); done
  printf '%s\n' "${out[@]}" | sort -u | paste -sd' '
}

# Row $2 of canonical capture $1: its text, trailing blanks removed.
e2e_canon_row() { sed -n "${2}p" "$1" | cut -f1 | sed 's/ *$//'; }

# The cursor: "row column visible" (from 1; visible 1 or 0).
e2e_cursor() {
  e2e_tmux display-message -p -t e2e '#{cursor_y} #{cursor_x} #{cursor_flag}' 2>/dev/null |
    awk '{ print $1 + 1, $2 + 1, $3 }'
}

# --- Checks.

e2e_check() {  # description, expected, actual
  if [[ "$2" == "$3" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "     expected: [$2]"
    echo "     actual:   [$3]"
    E2E_FAILED=1
  fi
}

e2e_check_file() {  # description, expected-bytes-file, actual-file
  if cmp -s "$2" "$3"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    cmp "$2" "$3" 2>&1 | head -3 | sed 's/^/     /'
    E2E_FAILED=1
  fi
}

# After e2e_wait_end: the terminal settings are what they were before the
# run, the cursor is shown, and the shell still echoes what is typed.
e2e_check_terminal_restored() {
  local what="${1:-terminal}"
  if cmp -s "$E2E_WORK/stty.before" "$E2E_WORK/stty.after"; then
    echo "ok   $what: stty -a as before"
  else
    echo "FAIL $what: stty -a differs"
    diff "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" | sed 's/^/     /' | head -10
    E2E_FAILED=1
  fi
  e2e_check "$what: cursor shown" 1 "$(e2e_cursor | cut -d' ' -f3)"
  local word="echo$RANDOM"
  e2e_text_in "$word"
  if e2e_wait_text "$word" 5 >/dev/null 2>&1; then
    echo "ok   $what: typed text echoes"
  else
    echo "FAIL $what: typed text does not echo"
    E2E_FAILED=1
  fi
  e2e_key C-u
}

e2e_finish() {
  if [[ $E2E_FAILED -ne 0 ]]; then
    echo "some checks failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
