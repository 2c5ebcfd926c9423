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
#   * one run played in several terminals at once (e2e_run_screens): tmux
#     with TERM xterm-256color and screen, in 16 and in 24-bit colours, and
#     libvterm through flows/vterm_capture, with their screens compared cell
#     for cell (e2e_check_screens_agree, e2e_check_screen);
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
  # Servers started by background runs (e2e_run_screens).
  local s
  if [[ -e "$E2E_WORK/servers" ]]; then
    while read -r s; do
      tmux -L "$s" -f /dev/null kill-server >/dev/null 2>&1 || true
    done < "$E2E_WORK/servers"
  fi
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
  e2e_new_pane "$(e2e_clean_env "$@") bash --norc --noprofile"
  e2e_wait_text '$' 10 >/dev/null || e2e_abort "the shell did not start"
  # Start from a clear pane so that row numbers count from the program's start.
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5
}

# The clean environment of the pane as an "env -i NAME=value ..." command
# prefix (quoted for a shell): drive C and HOME are $E2E_DRIVE, TERM is
# xterm-256color, the locale's set UTF-8 (LANG, which an LC_ALL given
# overrides); NAME=value arguments are added after, so they win.
e2e_clean_env() {
  local envs=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$E2E_DRIVE" TERM=xterm-256color LANG=C.UTF-8
              SPLARN_DRIVE_C="$E2E_DRIVE" SPLARN_CURRENT_DRIVE=C "PS1=$ " "$@")
  local cmd="env -i" e
  for e in "${envs[@]}"; do cmd+=" $(printf '%q' "$e")"; done
  printf '%s' "$cmd"
}

# Starts a new tmux server with one 80x25 pane running the shell command
# $1.  Each start gets a server (socket) of its own, so that a server still
# shutting down never meets the next one; a start that fails is retried.
E2E_SERVERS=0
e2e_new_pane() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_SERVERS=$((E2E_SERVERS + 1))
  E2E_SOCKET="splarn-e2e-$$-$BASHPID-$RANDOM-$E2E_SERVERS"
  echo "$E2E_SOCKET" >> "$E2E_WORK/servers"
  local try
  for try in 1 2 3; do
    if e2e_tmux new-session -d -s e2e -x 80 -y 25 "$1" &&
       e2e_tmux set-option -g status off >/dev/null 2>&1; then
      break
    fi
    sleep 0.5
  done
  e2e_tmux resize-window -t e2e -x 80 -y 25 >/dev/null 2>&1 || true
}

# Waits until the pane holds just the prompt on row 1.
e2e_wait_rows_blank_but_prompt() {
  local limit="${1:-5}" i
  for ((i = 0; i < limit * 20; i++)); do
    [[ "$(e2e_text | sed 's/ *$//; /^$/d')" == '$' ]] && return 0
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

# The system call numbers of a futex wait on this machine (SYS_futex, and
# SYS_futex_time64 where the system has it), from the C library's own
# headers, so that no processor needs a table here.
e2e_futex_numbers() {
  if [[ -z "${E2E_FUTEX:-}" ]]; then
    E2E_FUTEX="$(printf '#include <sys/syscall.h>\nSYS_futex\n#ifdef SYS_futex_time64\nSYS_futex_time64\n#endif\n' |
                 cpp -P - 2>/dev/null | grep -E '^[[:space:]]*[0-9]+[[:space:]]*$' | tr -d ' \t' | tr '\n' ' ')"
    [[ -n "$E2E_FUTEX" ]] || e2e_abort "the futex system call number is not known (no cpp?)"
  fi
  printf '%s' "$E2E_FUTEX"
}

# Waits (at most $1 s, default 5) until the program's own thread waits for a
# key: it sleeps in the keyboard's wait (a futex), seen $2 times in a row
# (default 3, 10 ms apart) so that a moment's lock is not taken for it.  The
# exit prompt's short wait that discards type-ahead sleeps otherwise
# (clock_nanosleep), so a key sent after this is the prompt's answer; a
# program held by a pause sleeps there too.
e2e_wait_key_wait() {
  local limit="${1:-5}" samples="${2:-3}" pid futex nr seen=0 i
  futex=" $(e2e_futex_numbers) "
  pid="$(e2e_pid)"
  for ((i = 0; i < limit * 100; i++)); do
    nr=""
    read -r nr _ < "/proc/$pid/syscall" 2>/dev/null || true
    if [[ -n "$nr" && "$futex" == *" $nr "* ]]; then
      seen=$((seen + 1))
      ((seen >= samples)) && return 0
    else
      seen=0
    fi
    sleep 0.01
  done
  echo "timed out waiting for the program to wait for a key" >&2
  return 1
}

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

# --- The four modes: their files and screens.

# The four-line header of every file the program writes.
e2e_header() {
  local sep
  sep="$(printf '=%.0s' {1..80})"
  printf '%s\r\n%s\r\n%s\r\n\r\n' "$sep" "SPLARN 1.0 part file - the rebuild drops these first four lines" "$sep"
}

# Lines $1..$2 as "Line <n>" with CR LF.
e2e_lines() {
  local i
  for ((i = $1; i <= $2; i++)); do printf 'Line %d\r\n' "$i"; done
}

# Columns $3 to $4 of row $2 of canonical capture $1 (characters, not
# bytes).
e2e_cols() {
  python3 - "$(sed -n "${2}p" "$1" | cut -f1)" "$3" "$4" <<'PY'
import sys
print(sys.argv[1][int(sys.argv[2]) - 1:int(sys.argv[3])])
PY
}

# Checks the farewell in canonical capture $1: rows 1 to 4 in yellow on
# black, the title panel gone, and the shell going on at row 5 with the text
# $2 (default "$", the prompt) in 7 on 0.
e2e_check_farewell() {
  local canon="$1" shell_row="${2:-\$}"
  e2e_check "farewell row 1" "■ Thank you for using SPLARN!" "$(e2e_canon_row "$canon" 1)"
  e2e_check "farewell row 2" "■ Every part file starts with a four-line header; keep it as it is." "$(e2e_canon_row "$canon" 2)"
  e2e_check "farewell row 3" "■ To join two part files into one document again, run the program" "$(e2e_canon_row "$canon" 3)"
  e2e_check "farewell row 4" "  with /R, or with /CFG /R to take the three names from rebuild.cfg." "$(e2e_canon_row "$canon" 4)"
  e2e_check "farewell row 1 colours" "e0" "$(e2e_colours "$canon" 1 1 29)"
  e2e_check "farewell row 2 colours" "e0" "$(e2e_colours "$canon" 2 1 68)"
  e2e_check "farewell row 4 colours" "e0" "$(e2e_colours "$canon" 4 1 69)"
  e2e_check "title panel gone" "" "$(e2e_canon_row "$canon" 7)$(e2e_canon_row "$canon" 9)"
  e2e_check "shell continues at row 5" "$shell_row" "$(e2e_canon_row "$canon" 5)"
  e2e_check "shell output in 7 on 0" "70" "$(e2e_colours "$canon" 5 1 ${#shell_row})"
}

# Waits after e2e_wait_end until the shell's prompt stands alone on row $1.
e2e_wait_prompt_row() {
  local row="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    [[ "$(e2e_row "$row")" == '$' ]] && return 0
    sleep 0.05
  done
  echo "timed out waiting for the prompt on row $row" >&2
  return 1
}

# --- The same run in several terminals.
#
# A key script, the form vterm_capture reads, drives a run the same way in
# tmux (e2e_play) and in libvterm:
#     wait <text>     until the screen shows <text> (20 s at most)
#     send <bytes>    type bytes (\r \n \t \e \xHH \\)
#     quiet <ms>      until the screen has not changed for <ms>
#     snap <name>     the screen now, as <name> in canonical form
#     sleep <ms>

# Starts the pane running the shell command line $1 (no interactive shell)
# in the clean environment plus the NAME=value settings that follow.  The
# pane stays after the command ends: its last output stays readable.
e2e_start_command() {
  local line="$1"
  shift
  e2e_new_pane "$(e2e_clean_env "$@") sh -c $(printf '%q' "$line; exec sleep 300")"
}

# Waits until the canonical screen has not changed for $1 ms (at most $2
# seconds).
e2e_wait_stable() {
  local quiet_ms="$1" limit="${2:-20}" last now since i
  last="$(e2e_text_sgr)"
  since=$(date +%s%N)
  for ((i = 0; i < limit * 20; i++)); do
    sleep 0.05
    now="$(e2e_text_sgr)"
    if [[ "$now" != "$last" ]]; then
      last="$now"
      since=$(date +%s%N)
    elif (( ($(date +%s%N) - since) / 1000000 >= quiet_ms )); then
      return 0
    fi
  done
  echo "timed out waiting for the screen to settle" >&2
  return 1
}

# Plays key script $1 in the pane; a snap <name> writes the canonical screen
# to $2.<name> and the capture with its escape sequences to $2.<name>.sgr.
e2e_play() {
  local script="$1" prefix="$2" line cmd arg bytes part
  while IFS= read -r line || [[ -n "$line" ]]; do
    [[ -z "$line" ]] && continue
    cmd="${line%% *}"
    arg="${line#* }"
    case "$cmd" in
      wait) e2e_wait_text "$arg" 20 >/dev/null 2>&1 || { echo "timed out waiting for: $arg"; return 1; } ;;
      quiet) e2e_wait_stable "$arg" || return 1 ;;
      snap) e2e_text_sgr > "$prefix.$arg.sgr"
            python3 "$E2E_TOOLS/screen_canon.py" < "$prefix.$arg.sgr" > "$prefix.$arg" ;;
      sleep) sleep "$(awk -v ms="$arg" 'BEGIN { print ms / 1000 }')" ;;
      send)
        # Carriage returns go as the Enter key, the rest literally.
        bytes="$(printf '%b.' "$arg")"
        bytes="${bytes%.}"
        while [[ -n "$bytes" ]]; do
          part="${bytes%%$'\r'*}"
          [[ -n "$part" ]] && e2e_text_in "$part"
          if [[ "$part" != "$bytes" ]]; then
            e2e_key Enter
            bytes="${bytes#*$'\r'}"
          else
            bytes=""
          fi
        done ;;
      *) echo "unknown script step: $line"; return 1 ;;
    esac
  done < "$script"
}

# The libvterm capture tool, if built.  Without it the comparison is left
# out with a note, except in CI (CI=true), where that is a failure.
e2e_vterm_tool() {
  local tool="$E2E_BUILD/flows/vterm_capture"
  if [[ -n "$E2E_BUILD" && -x "$tool" ]]; then
    echo "$tool"
    return 0
  fi
  if [[ "${CI:-}" == "true" ]]; then
    echo "FAIL vterm_capture is missing from $E2E_BUILD/flows (libvterm-dev not installed?)" >&2
  else
    echo "skip the libvterm comparison: no vterm_capture in ${E2E_BUILD:-?}/flows" >&2
  fi
  return 1
}

# Runs one command line $2 (a shell command, as e2e_start_command takes it)
# in several terminals at once, each with key script $3 and its own drive
# (a copy of the directory $4, or empty when $4 is ""), and leaves every
# snap and the screen after the command's end in $E2E_WORK/screens/$1/:
#   <terminal>.<snap>   canonical screens (and .sgr: tmux's capture,
#                       .end.raw: the bytes libvterm was fed)
#   <terminal>.drive/   the drive after the run
# The terminals: tmux with TERM xterm-256color and screen, each without and
# with COLORTERM=truecolor (tmux-xterm, tmux-xterm-24, tmux-screen,
# tmux-screen-24), and libvterm without and with COLORTERM=truecolor
# (vterm, vterm-24) when vterm_capture is there.  The names that ran are in
# $E2E_WORK/screens/$1/terminals.  Returns non-zero if a run failed.
e2e_run_screens() {
  local name="$1" line="$2" script="$3" template="$4"
  local dir="$E2E_WORK/screens/$name" t pids=() names=() status=0 vterm=""
  mkdir -p "$dir"
  rm -f "$dir/terminals"
  local terminals=("tmux-xterm TERM=xterm-256color" "tmux-xterm-24 TERM=xterm-256color COLORTERM=truecolor"
                   "tmux-screen TERM=screen" "tmux-screen-24 TERM=screen COLORTERM=truecolor")
  if vterm="$(e2e_vterm_tool)"; then
    terminals+=("vterm TERM=xterm-256color" "vterm-24 TERM=xterm-256color COLORTERM=truecolor")
  elif [[ "${CI:-}" == "true" ]]; then
    E2E_FAILED=1
  fi
  for t in "${terminals[@]}"; do
    local tname="${t%% *}" settings
    read -r -a settings <<< "${t#* }"
    local drive="$dir/$tname.drive"
    rm -rf "$drive"
    mkdir -p "$drive"
    [[ -n "$template" ]] && cp -a "$template/." "$drive/"
    local drive_env=(HOME="$drive" SPLARN_DRIVE_C="$drive" "${settings[@]}")
    if [[ "$tname" == vterm* ]]; then
      sed "s|^snap |snap $dir/$tname.|" "$script" > "$dir/$tname.script"
      ( eval "$(e2e_clean_env "${drive_env[@]}")" "$(printf '%q' "$vterm")" \
          "$(printf '%q' "$dir/$tname.end")" "$(printf '%q' "$dir/$tname.script")" -- sh -c "$(printf '%q' "$line")" \
          > "$dir/$tname.log" 2>&1 ) &
    else
      (
        e2e_start_command "$line" "${drive_env[@]}"
        e2e_play "$script" "$dir/$tname" || exit 1
        e2e_wait_text "EXIT=" 20 >/dev/null 2>&1 || { echo "timed out waiting for the end"; exit 1; }
        e2e_wait_stable 200 || exit 1
        e2e_text_sgr > "$dir/$tname.end.sgr"
        python3 "$E2E_TOOLS/screen_canon.py" < "$dir/$tname.end.sgr" > "$dir/$tname.end"
        e2e_tmux kill-server >/dev/null 2>&1 || true
      ) > "$dir/$tname.log" 2>&1 &
    fi
    pids+=($!)
    names+=("$tname")
  done
  local i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FAIL [$name] the run in ${names[$i]} did not finish:"
      sed 's/^/     /' "$dir/${names[$i]}.log" | head -20
      status=1
      E2E_FAILED=1
    fi
  done
  printf '%s\n' "${names[@]}" > "$dir/terminals"
  return $status
}

# Checks canonical screen $3 against $2 cell for cell; a difference prints
# the differing rows and cells.
e2e_check_screen() {  # description, expected file, actual file
  local out
  if out="$(python3 "$E2E_TOOLS/screen_diff.py" "$2" "$3" "$(basename "$2")" "$(basename "$3")")"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "$out" | sed 's/^/     /'
    E2E_FAILED=1
  fi
}

# After e2e_run_screens $1: every terminal's screens (each of the snaps $2...
# and "end") equal those of the first terminal (tmux-xterm), and every
# drive its drive.  The 24-bit runs must have been fed 24-bit colours and
# the others none, so that both paths are what was compared.
e2e_check_screens_agree() {
  local name="$1"
  shift
  local dir="$E2E_WORK/screens/$name" ref=tmux-xterm t snap raw
  while read -r t; do
    [[ "$t" == "$ref" ]] && continue
    for snap in "$@" end; do
      e2e_check_screen "[$name] $t: screen at $snap as in $ref" "$dir/$ref.$snap" "$dir/$t.$snap"
    done
    if diff -r "$dir/$ref.drive" "$dir/$t.drive" >/dev/null; then
      echo "ok   [$name] $t: the files written are those of $ref"
    else
      echo "FAIL [$name] $t: the files written differ from those of $ref"
      diff -r "$dir/$ref.drive" "$dir/$t.drive" 2>&1 | head -5 | sed 's/^/     /'
      E2E_FAILED=1
    fi
  done < "$dir/terminals"
  while read -r t; do
    if [[ "$t" == vterm* ]]; then raw="$dir/$t.end.raw"; else raw="$dir/$t.end.sgr"; fi
    if [[ "$t" == *-24 ]]; then
      e2e_check "[$name] $t: drawn in 24-bit colour" yes "$(grep -qa $'\e\\[[0-9;]*38;2;' "$raw" && echo yes || echo no)"
    else
      e2e_check "[$name] $t: drawn in the 16 colours" no "$(grep -qa $'\e\\[[0-9;]*38;2;' "$raw" && echo yes || echo no)"
    fi
  done < "$dir/terminals"
}

# --- Programs that print "statement N" at every statement (flows/print_flow).

# The last statement number on the screen.
e2e_last_statement() { e2e_text | grep -o 'statement [0-9]*' | tail -1 | cut -d' ' -f2; }

# Waits until the last statement shown stays the same for 0.5 s (a dozen
# statements' time), at most $1 seconds; prints it.
e2e_wait_held() {
  local limit="$1" i prev="" now same=0
  for ((i = 0; i < limit * 10; i++)); do
    now="$(e2e_last_statement)"
    if [[ -n "$now" && "$now" == "$prev" ]]; then
      same=$((same + 1))
      (( same >= 5 )) && { echo "$now"; return 0; }
    else
      same=0
    fi
    prev="$now"
    sleep 0.1
  done
  return 1
}

# Waits until the last statement shown is beyond $1, at most $2 seconds.
e2e_wait_beyond() {
  local i now
  for ((i = 0; i < $2 * 20; i++)); do
    now="$(e2e_last_statement)"
    [[ -n "$now" && "$now" -gt "$1" ]] && return 0
    sleep 0.05
  done
  return 1
}
