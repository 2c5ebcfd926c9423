#!/usr/bin/env bash
# README's "First run" as it stands, in a terminal: after the set-up's
# install (here into a prefix of the test's own instead of /usr/local), its
# commands are typed into a shell in a fresh home one by one, the names
# each program run's comment says to type typed at its prompts; every
# command succeeds, and the document comes back from the rebuilt file.
BIN="$1"
BUILD="$2"
source "$(dirname "$0")/lib.sh"

README="$(cd "$(dirname "$0")/../.." && pwd)/README.md"

# The indented block that follows a heading, without its indent.
block_after() {
  awk -v heading="$1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^    / { found = 1; sub(/^    /, ""); print; next }
    inside && found { exit }' "$README"
}

# Waits (at most 10 s) until the pane shows $1 of the program's prompts.
wait_prompts() {
  local i
  for ((i = 0; i < 200; i++)); do
    (( $(e2e_text | grep -c '^Enter the') >= $1 )) && return 0
    sleep 0.05
  done
  return 1
}

setup="$(block_after "## Set-up")"
e2e_check "the set-up installs the program" 1 "$(grep -cx 'sudo cmake --install build' <<< "$setup")"
first_run="$(block_after "## First run")"
e2e_check "README has First run commands" yes "$([[ -n "$first_run" ]] && echo yes)"

# The set-up's install, into a prefix: its bin/ is on the shell's PATH.
prefix="$E2E_WORK/prefix"
cmake --install "$BUILD" --prefix "$prefix" >/dev/null || e2e_abort "cmake --install failed"
e2e_check "the install put splarn in bin/" yes "$([[ -x "$prefix/bin/splarn" ]] && echo yes)"

# A fresh home: no ~/splarn yet, notes.txt in the shell's directory (lines
# ended by CR LF, so the rebuilt file's lines are the document's bytes).
rm -rf "$E2E_DRIVE/splarn"
mkdir -p "$E2E_WORK/here"
printf 'first line\r\nsecond line\r\nthird line\r\n' > "$E2E_WORK/here/notes.txt"

e2e_start_shell "PATH=$prefix/bin:/usr/local/bin:/usr/bin:/bin"
e2e_type "cd '$E2E_WORK/here'"
while IFS= read -r line; do
  command="${line%%#*}"
  command="${command%"${command##*[! ]}"}"
  [[ -z "$command" ]] && continue
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5 || e2e_abort "the pane was not cleared"
  e2e_run "$command"
  if [[ "$command" == splarn* ]]; then
    # The names the comment says to type, in its order.
    mapfile -t names < <(grep -oE '[A-Za-z0-9_]+\.txt' <<< "${line#*#}")
    e2e_check "$command: the comment names three files" 3 "${#names[@]}"
    for i in 0 1 2; do
      wait_prompts $((i + 1)) || e2e_abort "$command: no prompt $((i + 1))"
      e2e_type "${names[$i]}"
    done
  fi
  e2e_wait_end 30 || e2e_abort "$command did not end"
  e2e_check "$command: exit status" 0 "$(e2e_status)"
done <<< "$first_run"

e2e_check "the part files were made" yes \
  "$([[ -s "$E2E_DRIVE/splarn/part1.txt" && -s "$E2E_DRIVE/splarn/part2.txt" ]] && echo yes)"
e2e_check_file "tail -n +5 gives the document back" "$E2E_WORK/here/notes.txt" "$E2E_WORK/here/notes-again.txt"

e2e_finish
