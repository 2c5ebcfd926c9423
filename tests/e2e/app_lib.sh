# Helpers for the end-to-end tests of the program's four modes.  Source it
# from a test script; the script gets the program as $1 and the build
# directory as $2.
#
# Each test runs a plain shell in a detached tmux server of its own (a
# private socket), in an 80x25 pane, types the program's command line into
# it, and reads the pane back: its text, and its colours as PC colour
# numbers through tools/screen_canon.py.  A temporary directory is drive C;
# its splarn/ is the program's directory.

set -u

APP_TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools"
APP_SOCKET="splarn-app-$$-$RANDOM"
APP_DRIVE="$(mktemp -d "${TMPDIR:-/tmp}/splarn-e2e-XXXXXX")"
APP_FAILED=0
mkdir -p "$APP_DRIVE/splarn"

app_tmux() { tmux -L "$APP_SOCKET" -f /dev/null "$@"; }

app_cleanup() {
  app_tmux kill-server >/dev/null 2>&1 || true
  sleep 0.2
  rm -rf "$APP_DRIVE" 2>/dev/null || { sleep 1; rm -rf "$APP_DRIVE"; }
}
trap app_cleanup EXIT

# Starts the shell in the pane, with drive C mapped to the temporary drive.
# Each shell gets a server of its own, so that a server still shutting down
# never meets the next one.
APP_SHELLS=0
app_start_shell() {
  app_tmux kill-server >/dev/null 2>&1 || true
  APP_SHELLS=$((APP_SHELLS + 1))
  APP_SOCKET="splarn-app-$$-$RANDOM-$APP_SHELLS"
  local try
  for try in 1 2 3; do
    if app_tmux new-session -d -s app -x 80 -y 25 \
      "env -i PATH=/usr/bin:/bin HOME='$APP_DRIVE' TERM=xterm-256color SPLARN_DRIVE_C='$APP_DRIVE' SPLARN_CURRENT_DRIVE=C PS1='$ ' bash --norc --noprofile" \
      && app_tmux set-option -g status off >/dev/null 2>&1; then
      break
    fi
    sleep 0.5
  done
  app_tmux resize-window -t app -x 80 -y 25 >/dev/null 2>&1 || true
  app_wait_text '$' 10 >/dev/null
}

# Types a line into the pane (the literal text, then Enter).
app_type() { app_tmux send-keys -t app -l "$1"; app_tmux send-keys -t app Enter; }
app_key() { app_tmux send-keys -t app "$@"; }

# The pane's text, one row per line, 25 rows.
app_text() { app_tmux capture-pane -p -N -t app; }

# The pane in canonical form: per row 80 characters, a tab, then per cell
# three characters: foreground, background (PC colours 0-f), blink.
app_canon() { app_tmux capture-pane -p -e -N -t app | python3 "$APP_TOOLS/screen_canon.py"; }

# Waits until the pane shows the fixed text $1 (at most $2 seconds).
app_wait_text() {
  local text="$1" limit="${2:-15}" i
  for ((i = 0; i < limit * 20; i++)); do
    if app_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $text" >&2
  app_text >&2
  return 1
}

# Row $2 (from 1) of the canonical capture in file $1: its text, trailing
# blanks removed.
app_row() { sed -n "${2}p" "$1" | cut -f1 | sed 's/ *$//'; }

# Columns $3 to $4 of row $2 of the canonical capture $1 (characters, not
# bytes).
app_cols() {
  python3 - "$(sed -n "${2}p" "$1" | cut -f1)" "$3" "$4" <<'PY'
import sys
print(sys.argv[1][int(sys.argv[2]) - 1:int(sys.argv[3])])
PY
}

# The colours (fg bg, e.g. "e0") of row $2, columns $3 to $4, of the
# canonical capture $1, one per distinct value: "e0" when all cells agree.
app_colours() {
  local attrs
  attrs="$(sed -n "${2}p" "$1" | cut -f2)"
  python3 - "$attrs" "$3" "$4" <<'PY'
import sys
attrs, a, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cells = [attrs[3 * (c - 1):3 * (c - 1) + 2] for c in range(a, b + 1)]
print(' '.join(sorted(set(cells))))
PY
}

app_check() {  # description, expected, actual
  if [[ "$2" == "$3" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "     expected: [$2]"
    echo "     actual:   [$3]"
    APP_FAILED=1
  fi
}

app_check_file() {  # description, expected-bytes-file, actual-file
  if cmp -s "$2" "$3"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    cmp "$2" "$3" 2>&1 | head -3 | sed 's/^/     /'
    APP_FAILED=1
  fi
}

# The four-line header of every file the program writes.
app_header() {
  local sep
  sep="$(printf '=%.0s' {1..80})"
  printf '%s\r\n%s\r\n%s\r\n\r\n' "$sep" "SPLARN 1.0 part file - the rebuild drops these first four lines" "$sep"
}

# Lines $1..$2 as "Line <n>" with CR LF.
app_lines() {
  local i
  for ((i = $1; i <= $2; i++)); do printf 'Line %d\r\n' "$i"; done
}

# Checks the farewell: rows 1 to 4 in yellow on black, the shell going on
# at row 5 with the program's exit status.
app_check_farewell() {
  local canon="$1"
  app_check "farewell row 1" "$(printf '\xe2\x96\xa0 Thank you for using SPLARN!')" "$(app_row "$canon" 1)"
  app_check "farewell row 2" "■ Every part file starts with a four-line header; keep it as it is." "$(app_row "$canon" 2)"
  app_check "farewell row 3" "■ To join two part files into one document again, run the program" "$(app_row "$canon" 3)"
  app_check "farewell row 4" "  with /R, or with /CFG /R to take the three names from rebuild.cfg." "$(app_row "$canon" 4)"
  app_check "farewell row 1 colours" "e0" "$(app_colours "$canon" 1 1 29)"
  app_check "farewell row 2 colours" "e0" "$(app_colours "$canon" 2 1 68)"
  app_check "farewell row 4 colours" "e0" "$(app_colours "$canon" 4 1 69)"
  app_check "title panel gone" "" "$(app_row "$canon" 7)$(app_row "$canon" 9)"
  app_check "shell continues at row 5" "EXIT=0" "$(app_row "$canon" 5)"
  app_check "shell output in 7 on 0" "70" "$(app_colours "$canon" 5 1 6)"
}

app_finish() {
  if [[ $APP_FAILED -ne 0 ]]; then
    echo "some checks failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
