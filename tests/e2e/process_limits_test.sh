#!/usr/bin/env bash
# The process at the edges of what the host gives it, with standard input
# and output redirected (no terminal is needed to reach these ends).
#
# A diagnostic that standard error cannot take (a pipe whose reader is gone,
# a file over the file-size limit) is lost quietly: the status stays the
# report's number, never the end by SIGPIPE or SIGXFSZ.
#
# Under an address-space limit (prlimit --as) from 2 MiB upwards, redirected
# and in a terminal (a pseudo-terminal): every start that fails ends with a
# line on standard error and status 1 (below what the libraries themselves
# need, the system's loader refuses the program before it runs: 127), and
# every other start is a run that ends as runs do (normally, or by a report
# with its diagnostic); never an abort or a crash, and the terminal is left
# as it was found.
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

# The sweep.  A normal run in the terminal waits at its first prompt and is
# ended there with SIGTERM (143); redirected, it ends with "Input past end
# of file" (62).  A run that a report ends (a host service refused for want
# of memory) is clean too: in the terminal SIGTERM ends its exit prompt,
# and the status stays the report's.
if nm -D "$BIN" 2>/dev/null | grep -q __asan_init; then
  echo "skip the address-space sweep: the address sanitizer's shadow memory needs more than any limit here"
  e2e_finish
fi
PYTHONPATH="$E2E_TOOLS" python3 - "$BIN" <<'PY'
import fcntl, os, select, signal, subprocess, sys, termios, time
from pty_child import own_terminal, terminal_80x25

binary = sys.argv[1]
failed = []
seen = {}

def judge(limit, how, status, err, normal):
    said = err.startswith(b"splarn: ") and err.endswith(b"\n")
    if status == normal:
        kind = "normal run"
    elif status == 127 and not err.startswith(b"splarn"):
        kind = "refused by the system's loader, before the program ran"
    elif status == 1 and said:
        kind = "refused start: " + err.decode(errors="replace").splitlines()[0]
    elif isinstance(status, int) and 2 <= status < 128 and said:
        kind = f"a run that a report ended ({status})"
    else:
        failed.append(f"{how} at --as={limit}: status {status}, standard error {err[:200]!r}")
        return
    seen.setdefault((how, kind), limit)

def redirected(limit):
    r = subprocess.run(["prlimit", f"--as={limit}", binary], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
    status = r.returncode if r.returncode >= 0 else f"killed by signal {-r.returncode}"
    judge(limit, "redirected", status, r.stderr, 62)

def in_terminal(limit):
    master, slave, before = terminal_80x25()
    r = subprocess.Popen(["prlimit", f"--as={limit}", binary], stdin=slave, stdout=slave,
                         stderr=subprocess.PIPE, preexec_fn=own_terminal)
    shown, end = b"", time.monotonic() + 20
    sent = False
    while r.poll() is None and time.monotonic() < end:
        if select.select([master], [], [], 0.02)[0]:
            try:
                shown += os.read(master, 65536)
            except OSError:
                pass
        # At the first prompt, or at the exit prompt after a report.
        if not sent and (b"Enter the full path" in shown or b"Hit any key" in shown):
            r.send_signal(signal.SIGTERM)
            sent = True
    if r.poll() is None:
        r.kill()
    r.wait()
    err = r.stderr.read()
    status = r.returncode if r.returncode >= 0 else f"killed by signal {-r.returncode}"
    judge(limit, "in a terminal", status, err, 143)
    if termios.tcgetattr(slave)[3] != before[3]:
        failed.append(f"in a terminal at --as={limit}: the line discipline was left changed")
    os.close(master)
    os.close(slave)
    r.stderr.close()

for limit in range(int(os.environ.get("SWEEP_FROM", 2 << 20)), 20 << 20, int(os.environ.get("SWEEP_STEP", 128 << 10))):
    redirected(limit)
    in_terminal(limit)

for (how, kind), limit in sorted(seen.items(), key=lambda e: (e[0][0], e[1])):
    print(f"     {how}: {kind} (from --as={limit})")
for f in failed:
    print("FAIL " + f)
if not failed:
    print("ok   every start under the address-space limit ended cleanly")
# The sweep must reach a normal run in both forms, or it proved nothing.
for how in ("redirected", "in a terminal"):
    ok = (how, "normal run") in seen
    print(("ok   " if ok else "FAIL ") + f"{how}: the sweep reached a normal run")
    failed += [] if ok else [how]
sys.exit(1 if failed else 0)
PY
[[ $? -eq 0 ]] || E2E_FAILED=1

e2e_finish
