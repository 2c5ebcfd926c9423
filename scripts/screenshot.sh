#!/usr/bin/env bash
# Pictures of SPLARN's screen for the README, taken from a real run.
#
# Starts build/splarn in an 80x25 tmux pane on a copy of the demo drive,
# types the cut's three names and captures the pane (capture-pane -e) twice:
#   docs/prompts.svg  the three prompts, the last name being typed;
#   docs/screen.svg   the counting screen (count and lines per part), held
#                     there with Ctrl+S, the pause key, while it is taken.
# Then it lets the run finish and checks that both part files were written.
# tests/e2e/tools/screen_svg.py draws each capture cell by cell.
#
#   scripts/screenshot.sh [build directory]     (default: build)
#
# The build directory must hold a built splarn; the program runs with
# TERM=xterm-256color and COLORTERM=truecolor, so the colours come through
# exactly.  Needs tmux and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
bin="$(cd "$build" && pwd)/splarn"
[[ -x "$bin" ]] || { echo "no program at $bin: build first (cmake --build --preset default)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/splarn-shot-XXXXXX")
socket="splarn-shot-$$"
tm() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

# Waits until the pane shows the fixed text $1 (at most $2 seconds).
wait_text() {
  local i
  for ((i = 0; i < ${2:-20} * 20; i++)); do
    tm capture-pane -p -t shot 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  tm capture-pane -p -t shot >&2 2>/dev/null || true
  return 1
}

# The cursor as screen_svg.py takes it: "row,column,shape", or nothing when
# it is hidden.
cursor() {
  local y x flag
  read -r y x flag < <(tm display-message -p -t shot '#{cursor_y} #{cursor_x} #{cursor_flag}')
  [[ "$flag" == 1 ]] && echo "--cursor=$((y + 1)),$((x + 1)),underline"
  return 0
}

# One run of the cut, capturing the two moments; fails when a moment was
# missed (on a loaded machine the two-second pause may run out first).
take() {
  rm -rf "$work/drive" && mkdir -p "$work/drive/splarn"
  cp "$root"/demo/* "$work/drive/splarn/"
  printf 'set -g status off\n' > "$work/tmux.conf"
  tm kill-server >/dev/null 2>&1 || true
  tm new-session -d -s shot -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$work/drive TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 \
     SPLARN_DRIVE_C=$work/drive SPLARN_CURRENT_DRIVE=C '$bin'; echo EXIT=\$?; sleep 600"

  wait_text "Enter the full path" || return 1
  tm send-keys -t shot -l SAMPLE.TXT && tm send-keys -t shot Enter
  wait_text "1st half" || return 1
  tm send-keys -t shot -l PART1.TXT && tm send-keys -t shot Enter
  wait_text "2nd half" || return 1
  tm send-keys -t shot -l PART2.TXT
  wait_text "PART2.TXT" || return 1
  tm capture-pane -p -e -N -t shot > "$work/prompts.txt"
  cursor > "$work/prompts.cursor"

  tm send-keys -t shot Enter
  wait_text "Lines per new file:" || return 1
  tm send-keys -t shot C-s
  # Held by Ctrl+S the counting screen stays; without the hold the copy
  # would have cleared it once the two seconds are over.
  sleep 2.5
  tm capture-pane -p -e -N -t shot > "$work/screen.txt"
  grep -qF "Lines per new file:" "$work/screen.txt" || return 1
  if grep -qF "Outputing" "$work/screen.txt"; then return 1; fi
  tm send-keys -t shot Enter   # ends the hold
  wait_text "EXIT=0" || return 1
  [[ -s "$work/drive/splarn/PART1.TXT" && -s "$work/drive/splarn/PART2.TXT" ]]
}

for attempt in 1 2 3; do
  if take; then
    mkdir -p docs
    # shellcheck disable=SC2046
    python3 tests/e2e/tools/screen_svg.py $(cat "$work/prompts.cursor") \
      --title "SPLARN: the cut's three prompts" < "$work/prompts.txt" > docs/prompts.svg
    python3 tests/e2e/tools/screen_svg.py \
      --title "SPLARN: the cut's counting screen" < "$work/screen.txt" > docs/screen.svg
    echo "wrote docs/prompts.svg and docs/screen.svg"
    exit 0
  fi
  echo "attempt $attempt missed its moment; again" >&2
done
echo "no pictures taken" >&2
exit 1
