#!/usr/bin/env bash
# The process at the edges of what the host gives it, with standard input
# and output redirected (no terminal is needed to reach these ends).
#
# A diagnostic that standard error cannot take (a pipe whose reader is gone,
# a file over the file-size limit) is lost quietly: the status stays the
# report's number, never the end by SIGPIPE or SIGXFSZ.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
export HOME="$E2E_DRIVE" SPLARN_DRIVE_C="$E2E_DRIVE" SPLARN_CURRENT_DRIVE=C

# Standard input that ends before the names: "Input past end of file" (62)
# and its diagnostic on standard error.
"$BIN" < /dev/null > "$E2E_WORK/out" 2> "$E2E_WORK/err"
e2e_check "the report's own status" 62 "$?"
e2e_check "its diagnostic on standard error" yes "$(grep -q '^splarn: Input past end of file' "$E2E_WORK/err" && echo yes)"

# A pipe whose reader has already ended.
closed_pipe_status() {
  local fifo="$E2E_WORK/closed"
  rm -f "$fifo"
  mkfifo "$fifo"
  # The reader opens the pipe and ends at once; the run starts once it has.
  ( exec 3< "$fifo"; exec 3<&- ) &
  exec 4> "$fifo"
  wait $!
  "$BIN" < /dev/null > "$E2E_WORK/out" 2>&4
  local rc=$?
  exec 4>&-
  echo "$rc"
}
e2e_check "standard error on a closed pipe: the report's status" 62 "$(closed_pipe_status)"

e2e_check "standard error over the file-size limit: the report's status" 62 \
  "$(ulimit -f 0; "$BIN" < /dev/null > /dev/null 2> "$E2E_WORK/err0"; echo $?)"
e2e_check "nothing was written over the limit" 0 "$(stat -c %s "$E2E_WORK/err0")"

e2e_finish
