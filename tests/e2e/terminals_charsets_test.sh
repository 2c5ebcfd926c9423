#!/usr/bin/env bash
# The screen in terminals of different abilities and character sets: every
# attribute byte and every glyph (flows/colour_chart) under TERM vt100,
# vt220, linux, screen and xterm-256color, each in a UTF-8 locale, in the C
# locale (ASCII) and in an ISO-8859-1 locale, in libvterm (which can be set
# to speak each set) and in tmux (which speaks UTF-8 only, so not the
# ISO-8859-1 runs).  Every cell must show its glyph, the line-drawing
# character of a box-drawing glyph, or the look-alike the manual page gives;
# a terminal without colours shows none; nothing is sent that the terminal
# cannot show.  Then an e acute typed in the ISO-8859-1 terminal reaches the
# line editor as the code page 437 e acute.
source "$(dirname "$0")/lib.sh"

chart="$E2E_BUILD/flows/colour_chart"
[[ -x "$chart" ]] || e2e_abort "no $chart"
vterm="$(e2e_vterm_tool)" || { [[ "${CI:-}" == "true" ]] && e2e_abort "no vterm_capture"; vterm=""; }
manual="$(dirname "$0")/../../docs/splarn.1"

# An ISO-8859-1 locale of the test's own (the locales' sources must be
# there: the locales package).
locales="$E2E_WORK/locales"
mkdir -p "$locales"
localedef -i en_US -f ISO-8859-1 "$locales/en_US.ISO-8859-1" >/dev/null 2>&1 || true
if [[ "$(LOCPATH="$locales" LC_ALL=en_US.ISO-8859-1 locale charmap 2>/dev/null)" != "ISO-8859-1" ]]; then
  e2e_abort "could not make an ISO-8859-1 locale with localedef (is the locales package installed?)"
fi
declare -A locale_env=([utf8]="LANG=C.UTF-8" [ascii]="LC_ALL=C"
                       [latin1]="LOCPATH=$locales LC_ALL=en_US.ISO-8859-1")
declare -A vterm_set=([utf8]="" [ascii]="ANSI_X3.4-1968" [latin1]="ISO-8859-1")
terms=(vt100 vt220 linux screen xterm-256color)

dir="$E2E_WORK/screens"
mkdir -p "$dir"
line="'$chart'; echo EXIT=\$?"
pids=() runs=()
for t in "${terms[@]}"; do
  for l in utf8 ascii latin1; do
    read -r -a settings <<< "TERM=$t ${locale_env[$l]}"
    if [[ -n "$vterm" ]]; then
      name="vterm-$t-$l"
      set_arg=()
      [[ -n "${vterm_set[$l]}" ]] && set_arg=(--charset "${vterm_set[$l]}")
      ( eval "$(e2e_clean_env "${settings[@]}")" "$(printf '%q' "$vterm")" "${set_arg[@]}" \
          "$(printf '%q' "$dir/$name.end")" - -- sh -c "$(printf '%q' "$line")" > "$dir/$name.log" 2>&1 ) &
      pids+=($!) runs+=("$name")
    fi
    if [[ "$l" != latin1 ]]; then
      name="tmux-$t-$l"
      (
        e2e_start_command "$line" "${settings[@]}"
        e2e_wait_text "EXIT=" 20 >/dev/null 2>&1 || { echo "timed out waiting for the end"; exit 1; }
        e2e_wait_stable 200 || exit 1
        e2e_text_sgr > "$dir/$name.end.sgr"
        python3 "$E2E_TOOLS/screen_canon.py" < "$dir/$name.end.sgr" > "$dir/$name.end"
        e2e_tmux kill-server >/dev/null 2>&1 || true
      ) > "$dir/$name.log" 2>&1 &
      pids+=($!) runs+=("$name")
    fi
  done
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "FAIL ${runs[$i]}: the run did not finish"
    sed 's/^/     /' "$dir/${runs[$i]}.log" | head -10
    E2E_FAILED=1
  fi
done

# The screen each terminal must show, from the manual page's table.
want() {  # TERM, locale
  python3 - "$manual" "$1" "$2" <<'PY'
import re, sys
manual, term, loc = sys.argv[1:]
text = open(manual, encoding='utf-8').read()
look = {}
for code, point, alike in re.findall(r'([0-9A-F]{2}) \\\[u([0-9A-F]{4})\] (\\-|\\\(ha|\\\(ti|\S)', text):
    look[int(code, 16)] = {'\\-': '-', '\\(ha': '^', '\\(ti': '~'}.get(alike, alike)
pictures = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
def glyph(b):
    if b < 32: return pictures[b]
    if b == 127: return '⌂'
    if b == 255: return ' '
    return bytes([b]).decode('cp437')
# What the line-drawing set shows for each box-drawing glyph: its single form.
single = {}
for b in range(0xB3, 0xDB):
    name = ''.join(sorted(set(re.sub('DOUBLE|SINGLE|LIGHT|HEAVY', '', __import__('unicodedata').name(glyph(b))).split())))
for b in range(0xB3, 0xDB):
    import unicodedata
    n = unicodedata.name(glyph(b))
    arms = set()
    words = n.replace('BOX DRAWINGS ', '').replace('DOUBLE ', '').replace('SINGLE ', '').replace('LIGHT ', '').replace('HEAVY ', '')
    for w, a in (('DOWN', 'd'), ('UP', 'u'), ('LEFT', 'l'), ('RIGHT', 'r')):
        if w in words: arms.add(a)
    if 'HORIZONTAL' in words: arms |= {'l', 'r'}
    if 'VERTICAL' in words: arms |= {'u', 'd'}
    single[b] = {frozenset('lr'): '─', frozenset('ud'): '│', frozenset('dr'): '┌', frozenset('dl'): '┐',
                 frozenset('ur'): '└', frozenset('ul'): '┘', frozenset('udr'): '├', frozenset('udl'): '┤',
                 frozenset('ulr'): '┴', frozenset('dlr'): '┬', frozenset('udlr'): '┼'}[frozenset(arms)]
def shown(b):
    g = glyph(b)
    if loc == 'utf8' or ord(g) < 0x80: return g
    if b in single: return single[b]
    if loc == 'latin1' and 0xA0 <= ord(g) < 0x100: return g
    return look[b]
mono = term in ('vt100', 'vt220')  # fewer than 8 colours in terminfo
rows = []
for bg in range(8):
    t, a = '', ''
    for fg in range(32):
        t += '0123456789abcdef'[fg % 16] + ('b' if fg >= 16 else '.')
        if mono:
            a += (('07' if bg else '70') + str(int(fg >= 16))) * 2
        else:
            a += ('%x%x%d' % (fg % 16, bg, fg >= 16)) * 2
    rows.append((t, a))
rows.append(('', ''))
for r in range(8):
    rows.append((''.join(shown(b) for b in range(32 * r, 32 * r + 32)), '700' * 32))
rows += [('', '')] * 2 + [('EXIT=0', '700' * 6)] + [('', '')] * 5
for t, a in rows:
    print(t.ljust(80) + '\t' + a + '700' * (80 - len(a) // 3))
PY
}

# The SGR parameters of a capture: every one that occurs, sorted.
sgr_params() { grep -aoE $'\e\\[[0-9;]*m' "$1" | tr -d '\033[m' | tr ';' '\n' | sed '/^$/d' | sort -un | paste -sd' '; }

for name in "${runs[@]}"; do
  [[ -e "$dir/$name.end" ]] || continue
  IFS=- read -r emulator t l <<< "$name"
  [[ "$name" == *-xterm-256color-* ]] && { t=xterm-256color; l="${name##*-}"; }
  want "$t" "$l" > "$dir/$name.want"
  e2e_check_screen "$name: every cell its glyph, line or look-alike" "$dir/$name.want" "$dir/$name.end"
  [[ "$emulator" == vterm ]] || continue
  raw="$dir/$name.end.raw"
  if [[ "$t" == vt100 || "$t" == vt220 ]]; then
    e2e_check "$name: no colour, only bold, blink and reverse" "0 1 5 7" "$(sgr_params "$raw")"
  fi
  if [[ "$t" == vt100 ]]; then
    e2e_check "$name: the cursor never hidden (no civis)" 0 "$(grep -ac $'\e\\[?25' "$raw")"
  fi
  case "$l" in
    ascii) e2e_check "$name: no byte outside ASCII" 0 "$(LC_ALL=C grep -c $'[\x80-\xff]' "$raw")" ;;
    latin1) e2e_check "$name: no C1 control" 0 "$(LC_ALL=C grep -c $'[\x80-\x9f]' "$raw")" ;;
    utf8) e2e_check "$name: valid UTF-8" yes "$(iconv -f UTF-8 -t UTF-8 "$raw" >/dev/null 2>&1 && echo yes)" ;;
  esac
  if [[ "$l" != utf8 ]]; then
    # The entry's own switches; the set left at the end.
    enter="$(TERM=$t tput smacs | sed 's/\$<[^>]*>//g')"
    leave="$(TERM=$t tput rmacs | sed 's/\$<[^>]*>//g')"
    e2e_check "$name: lines through the line-drawing set" yes \
      "$(grep -qaF -- "$enter" "$raw" && echo yes)"
    e2e_check "$name: the line-drawing set left at the end" yes \
      "$(python3 -c 'import sys; r=open(sys.argv[1],"rb").read(); e=sys.argv[2].encode(); l=sys.argv[3].encode(); print("yes" if r.rfind(l) > r.rfind(e) else "no")' "$raw" "$enter" "$leave")"
  fi
done

# Typed in ISO-8859-1: "r", e acute (E9), "s" at the first prompt; then
# Ctrl+C, and a key for the exit prompt once its first 100 ms, which
# discard what is typed, are over.
if [[ -n "$vterm" ]]; then
  printf '%s\n' "wait Enter the full path" 'send r\xe9s' "wait rés" "snap $dir/typed" 'send \x03' \
    "wait Hit any key" "sleep 300" 'send x' > "$dir/typed.script"
  read -r -a settings <<< "TERM=xterm-256color ${locale_env[latin1]}"
  ( eval "$(e2e_clean_env "${settings[@]}")" "$(printf '%q' "$vterm")" --charset ISO-8859-1 \
      "$(printf '%q' "$dir/typed.end")" "$(printf '%q' "$dir/typed.script")" -- "$(printf '%q' "$E2E_BIN")" \
      > "$dir/typed.log" 2>&1 )
  e2e_check "ISO-8859-1: the typed e acute shown at the prompt" 1 "$(cut -f1 "$dir/typed" 2>/dev/null | grep -c 'rés')"
fi
# A whole run in a vt100 in the C locale: the title panel's frame drawn
# with line-drawing characters, the terminal given back as found, and the
# shell after it out of the line-drawing set.
e2e_start_shell TERM=vt100 LC_ALL=C
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" || e2e_abort "no first prompt in the vt100"
e2e_text_sgr | python3 "$E2E_TOOLS/screen_canon.py" > "$E2E_WORK/vt100.title"
e2e_check "vt100: the frame's corner" "┌" "$(e2e_cols "$E2E_WORK/vt100.title" 1 1 1)"
e2e_key C-c
e2e_wait_text "Hit any key" || e2e_abort "no exit prompt in the vt100"
e2e_wait_key_wait
e2e_key x
e2e_wait_end || e2e_abort "the run in the vt100 did not end"
e2e_check "vt100: the break's status" 130 "$(e2e_status)"
e2e_check_terminal_restored "vt100"
e2e_type "echo lqk"
e2e_wait_text "$ echo lqk" 5 >/dev/null
e2e_wait_stable 200 5
e2e_check "vt100: the shell's text after the run in the normal set" 1 \
  "$(e2e_canon | cut -f1 | grep -cx 'lqk *')"
e2e_finish
