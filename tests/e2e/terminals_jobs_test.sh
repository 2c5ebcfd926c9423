#!/usr/bin/env bash
# The four jobs (the typed cut and rebuild, and both from their .cfg file)
# each drawn by the same program in six terminals: tmux with TERM
# xterm-256color and screen, each in the 16 colours and in 24-bit colour,
# and libvterm in both colour forms.  At every snapshot a job takes and
# after the farewell every screen must be the same, cell for cell,
# character, colours and blink; the rows named in the table below must read
# as given, and the file the job writes must be whole.
source "$(dirname "$0")/lib.sh"

# One drive for every job: the cut's document, the rebuild's part files and
# both .cfg files (each job's terminals work on copies of it).
t="$E2E_WORK/template"
mkdir -p "$t/splarn"
e2e_lines 1 7 > "$t/splarn/SRC.TXT"
printf 'SRC.TXT\r\nA.PRT\r\nB.PRT\r\n' > "$t/splarn/Splarn.cfg"
{ e2e_header; e2e_lines 1 4; } > "$t/splarn/R1.TXT"
{ e2e_header; e2e_lines 5 9; } > "$t/splarn/R2.TXT"
printf 'R1.TXT\r\nR2.TXT\r\nNEW.TXT\r\n' > "$t/splarn/rebuild.cfg"

# The keys of each job, in the key-script form of e2e_run_screens.
keys_cut='wait Enter the full path
send SRC.TXT\r
wait 1st half
send P1.TXT\r
wait 2nd half
send P2.TXT
wait P2.TXT
quiet 200
snap typed
send \r
wait Lines per new file:
quiet 300
snap half
wait Complete!
quiet 300
snap done'
keys_rebuild='wait 1st half of the DOC
send R1.TXT\r
wait 2nd half of the DOC
send R2.TXT\r
wait rebuilt DOC
send OUT.TXT
wait OUT.TXT
quiet 200
snap typed
send \r
wait Complete!
quiet 300
snap done'
keys_cut_cfg='wait Lines per new file:
quiet 300
snap half
wait Complete!
quiet 300
snap done'
keys_rebuild_cfg='wait Complete!
quiet 300
snap done'

# job | arguments | its snapshots | the file it writes | that file's lines
jobs='cut||typed half done|P1.TXT|1 4
rebuild| /r|typed done|OUT.TXT|1 9
cut_cfg| /cfg|half done|A.PRT|1 4
rebuild_cfg| /CFG /R|done|NEW.TXT|1 9'

# job | snapshot | row | what the row reads
rows='cut|typed|16|P2.TXT
cut|typed|12|SRC.TXT
cut|half|13|Lines per new file:  3.5
cut|done|10|Complete!
rebuild|typed|15|Enter the filename for the rebuilt DOC:
rebuild|done|11|Complete!
cut_cfg|half|12|Lines Counted:  7
cut_cfg|half|13|Lines per new file:  3.5
cut_cfg|done|10|Complete!
rebuild_cfg|done|11|Complete!'

while IFS='|' read -r job args snaps file lines; do
  keys_var="keys_$job"
  printf '%s\n' "${!keys_var}" > "$E2E_WORK/keys.$job"
  e2e_run_screens "$job" "'$E2E_BIN'$args; echo EXIT=\$?" "$E2E_WORK/keys.$job" "$t"
  s="$E2E_WORK/screens/$job"
  while IFS='|' read -r rjob snap row want; do
    [[ "$rjob" == "$job" ]] || continue
    e2e_check "$job, $snap: row $row" "$want" "$(e2e_canon_row "$s/tmux-xterm.$snap" "$row")"
  done <<< "$rows"
  e2e_check_farewell "$s/tmux-xterm.end" "EXIT=0"
  read -r first last <<< "$lines"
  e2e_check_file "$job: $file written" /dev/stdin "$s/tmux-xterm.drive/splarn/$file" < <(e2e_header; e2e_lines "$first" "$last")
  # shellcheck disable=SC2086  # the snapshots are words
  e2e_check_screens_agree "$job" $snaps
done <<< "$jobs"
e2e_check "rebuild_cfg, done: the logo's colours" "a1" "$(e2e_colours "$E2E_WORK/screens/rebuild_cfg/tmux-xterm.done" 3 15 65)"
e2e_finish
