#!/usr/bin/env bash
# Nothing from outside reaches the terminal through standard error as a
# control sequence, and a diagnostic is always the lines it means to be.
# A table of sources (a drive mapping, a name in Splarn.cfg, a host
# directory reached through its alias, SPLARN_CURRENT_DRIVE, an unknown
# option) by bytes (an escape sequence that sets the window title, BEL, the
# C1 control CSI as a raw byte and in UTF-8, a line feed): standard error
# holds the diagnostic's own number of lines, not one control byte but
# their line ends, and the byte in its $'...' escape where it reached the
# message.  Then one case in tmux with standard error on the pane: the
# pane's title stays as it was.
source "$(dirname "$0")/lib.sh"

err="$E2E_WORK/err"

# Standard error's control bytes other than the line ends: C0, DEL, C1 in
# UTF-8 and raw bytes 80h-9Fh outside a well-formed sequence.
controls() {
  python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
text = data.decode('utf-8', errors='surrogateescape')
bad = [c for c in text if (c != '\n' and (ord(c) < 0x20 or ord(c) == 0x7F or 0x80 <= ord(c) <= 0x9F))
       or 0xDC80 <= ord(c) <= 0xDC9F]
print(len(bad))
EOF
}

# One run of a source with the byte sequence $1 in its outside text;
# standard error in $err.
run_source() {
  local source="$1" bytes="$2" case_dir="$E2E_WORK/case"
  rm -rf "$case_dir"
  mkdir -p "$case_dir/splarn"
  case "$source" in
    drive)
      printf 'A\rB\rC\r' | env HOME="$case_dir" SPLARN_DRIVE_C="$case_dir/x$bytes" "$E2E_BIN" >/dev/null 2>"$err" ;;
    cfg)
      printf '"DOC%s.TXT",P1.TXT,P2.TXT\r\n' "$bytes" > "$case_dir/splarn/Splarn.cfg"
      env HOME="$case_dir" SPLARN_DRIVE_C="$case_dir" "$E2E_BIN" /cfg </dev/null >/dev/null 2>"$err" ;;
    alias)
      # The directory answers to an alias; the file under it is missing.
      mkdir "$case_dir/splarn/dir$bytes"
      # The only entry there: up to six of its ASCII letters and digits
      # upper-cased, then ~1.
      local alias
      alias="$(printf '%s' "dir$bytes" | LC_ALL=C tr -cd 'A-Za-z0-9' | tr a-z A-Z | cut -c1-6)~1"
      printf '%s\\NOPE.TXT\rB\rC\r' "$alias" |
        env HOME="$case_dir" SPLARN_DRIVE_C="$case_dir" "$E2E_BIN" >/dev/null 2>"$err" ;;
    current)
      printf 'A\rB\rC\r' |
        env HOME="$case_dir" SPLARN_DRIVE_C="$case_dir" SPLARN_CURRENT_DRIVE="$bytes" "$E2E_BIN" >/dev/null 2>"$err" ;;
    option)
      "$E2E_BIN" "-x$bytes" </dev/null >/dev/null 2>"$err" ;;
  esac
}

declare -A byte_of=([title]=$'\e]2;PWNED\a' [bel]=$'\a' [csi]=$'\x9b' [csi8]=$'\xc2\x9b' [lf]=$'\n')
# source|byte|lines of the diagnostic|the escape it shows ("-": the byte
# reaches the message as a code page 437 glyph, or not at all)
while IFS='|' read -r source byte lines escape; do
  [[ -z "$source" || "$source" == \#* ]] && continue
  run_source "$source" "${byte_of[$byte]}"
  what="$source x $byte"
  e2e_check "$what: lines on standard error" "$lines" "$(wc -l < "$err")"
  e2e_check "$what: no control byte on standard error" 0 "$(controls "$err")"
  e2e_check "$what: every line is a diagnostic" 0 "$(grep -vc '^splarn: ' "$err")"
  if [[ "$escape" != - ]]; then
    e2e_check "$what: the byte shown as $escape" yes "$(grep -qF -- "$escape" "$err" && echo yes)"
  fi
done <<'TABLE'
drive|title|2|\e]2;PWNED\a
drive|bel|2|\a
drive|csi|2|\x9b
drive|csi8|2|\xc2\x9b
drive|lf|2|\n
cfg|title|1|\e]2;PWNED\a
cfg|bel|1|\a
cfg|csi|1|-
cfg|csi8|1|-
cfg|lf|1|\n
alias|title|1|\e]2;PWNED\a
alias|bel|1|\a
alias|csi|1|\x9b
alias|csi8|1|\xc2\x9b
alias|lf|1|\n
current|title|2|$'\e'
current|bel|2|$'\a'
current|csi|2|$'\x9b'
current|csi8|2|-
current|lf|2|$'\n'
option|title|1|$'-x\e]2;PWNED\a'
option|bel|1|$'-x\a'
option|csi|1|$'-x\x9b'
option|csi8|1|$'-x\xc2\x9b'
option|lf|1|$'-x\n'
TABLE

# The hint pasted into a shell creates the directory the mapping names,
# control bytes and all.
run_source drive "${byte_of[title]}"
hint="$(sed -n 's/^splarn: create it with: //p' "$err")"
(cd "$E2E_WORK/case" && HOME="$E2E_WORK/case" bash -c "$hint")
e2e_check "the hint, run in a shell, creates the mapped directory" yes \
  "$([[ -d "$E2E_WORK/case/x${byte_of[title]}/splarn" ]] && echo yes)"

# On a terminal: the title stays, the diagnostic stands whole below the
# prompt.
e2e_start_shell "SPLARN_DRIVE_C=$E2E_DRIVE/x${byte_of[title]}"
title_before="$(e2e_tmux display-message -p -t e2e '#{pane_title}')"
e2e_run "'$E2E_BIN'"
e2e_wait_text "Hit any key" 10 || e2e_abort "no report"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key q
e2e_wait_end 10 || e2e_abort "no end"
e2e_check "on the terminal: the pane's title unchanged" "$title_before" \
  "$(e2e_tmux display-message -p -t e2e '#{pane_title}')"
e2e_check "on the terminal: the mapping shown escaped" 2 \
  "$(e2e_tmux capture-pane -p -J -t e2e | grep -cF "x\\e]2;PWNED\\a/splarn")"
e2e_check_terminal_restored "after the diagnostic"

e2e_finish
