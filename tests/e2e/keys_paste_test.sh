#!/usr/bin/env bash
# Pasted keys in a real terminal: nothing typed is lost to the 15-key
# buffer.  Three 42-character names pasted in one burst fill the three
# prompts whole and the cut writes its files under them; a paste of 300
# characters into one prompt ends as the line editor's own rules leave it
# (255 bytes at most, groups refused whole); Ctrl+C after a paste of 200
# keys breaks at once; keys pasted ahead of the exit prompt are discarded by
# it.
source "$(dirname "$0")/lib.sh"

dir="$E2E_DRIVE/splarn/abcdefgh/ijklmnop/qrstuvwx"
mkdir -p "$dir"
e2e_lines 1 7 > "$dir/doc.txt"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 4 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 5 7 >> "$E2E_WORK/want2"
name='c:\splarn\abcdefgh\ijklmnop\qrstuvwx\'

# Pastes the text $1 (CR for Enter) as one burst.
paste() {
  e2e_tmux set-buffer -b burst -- "$1"
  e2e_tmux paste-buffer -d -b burst -t e2e
}

# The entry rows 12 to 15 joined, trailing blanks removed.
entry_text() { e2e_text | sed -n '12,15p' | tr -d '\n' | sed 's/ *$//'; }

# The entry once the editor has taken every pasted key (it waits for the
# next one) and the pane shows what it drew last (two captures alike).
settled_entry() {
  local last="" now i
  e2e_wait_key_wait 30 >&2 || e2e_abort "the editor did not come back to its key wait"
  for ((i = 0; i < 100; i++)); do
    now="$(entry_text)"
    [[ ${#now} -ge 240 && "$now" == "$last" ]] && break
    last="$now"
    sleep 0.05
  done
  printf '%s' "$now"
}

e2e_start_shell
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
paste "${name}doc.txt"$'\r'"${name}p1.txt"$'\r'"${name}p2.txt"$'\r'
e2e_wait_end 20 || e2e_abort "the cut did not end"
e2e_check "exit status" 0 "$(e2e_status)"
e2e_check_file "part one" "$E2E_WORK/want1" "$dir/p1.txt"
e2e_check_file "part two" "$E2E_WORK/want2" "$dir/p2.txt"

# 300 characters.  The editor takes groups of 16 while keys wait: 15 of them
# make 240 bytes; a group that would pass 255 is refused whole, a later
# smaller one may still fit.
e2e_start_shell
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
long="$(printf '0123456789%.0s' {1..30})"
paste "$long"
got="$(settled_entry)"
e2e_check "long paste: at most 255 bytes, at least 240" yes \
  "$([[ ${#got} -ge 240 && ${#got} -le 255 ]] && echo yes)"
e2e_check "long paste: the first 240 bytes as pasted" "${long:0:240}" "${got:0:240}"
e2e_check "long paste: the rest a whole part of the paste" yes \
  "$([[ "$long" == *"${got:240}"* ]] && echo yes)"
# Then the other two names and three more keys in one burst.  The long name
# is no file: the report and the exit prompt follow, and the exit prompt
# discards the three keys typed ahead of it: it still waits.
paste $'\rp1.txt\rp2.txt\rxyz'
e2e_wait_text "Hit any key" 10 || e2e_abort "no exit prompt after the long name"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_check "exit prompt waits after the type-ahead" "" "$(e2e_status)"
e2e_key q
e2e_wait_end 10 || e2e_abort "the exit prompt did not end on a key"

# Ctrl+C right after 200 pasted keys.
e2e_start_shell
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
paste "$(printf 'a%.0s' {1..200})"
e2e_key C-c
e2e_wait_text "*Break*" 3 || e2e_abort "Ctrl+C after a paste did not break"
e2e_check "break after the pasted keys" "*Break*" "$(e2e_row 14 | grep -o '\*Break\*$')"
# The exit prompt discards what comes in its first 100 ms.
e2e_wait_text "Hit any key" 5 || e2e_abort "no exit prompt after the break"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key q
e2e_wait_end 10 || e2e_abort "no end after the break"
e2e_check_terminal_restored
e2e_finish
