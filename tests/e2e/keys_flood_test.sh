#!/usr/bin/env bash
# A paste of 64 MB into a run that takes no keys meanwhile (print_flow, which
# prints statement after statement), under an address-space limit of 40 MB:
# the program keeps a fixed number of keys and leaves the rest in the
# terminal, so its memory stays where it was (measured: the peak resident
# size before and after the paste), the paste's writer is held up, and
# SIGTERM ends the run through its own end (143, not killed), the terminal's
# line discipline put back.  (That every key of a paste larger than the
# keys kept arrives, in order, is the keyboard's own test.)
BIN="$1"
BUILD="$2"
source "$(dirname "$0")/lib.sh"

PYTHONPATH="$E2E_TOOLS" python3 - "$BUILD/flows/print_flow" <<'PY'
import fcntl, os, select, signal, subprocess, sys, termios, threading, time
from pty_child import check, exit_status, own_terminal, terminal_80x25, wait_for

flow = sys.argv[1]
master, slave, before = terminal_80x25()
# (The address sanitizer's shadow memory needs more than the limit: its
# build runs without it, and the memory is measured all the same.)
sanitized = b"__asan_init" in subprocess.run(["nm", "-D", flow], capture_output=True).stdout
limit = [] if sanitized else ["prlimit", "--as=40000000"]
run = subprocess.Popen(limit + [flow, "100000"], stdin=slave, stdout=slave,
                       stderr=subprocess.PIPE, preexec_fn=own_terminal)

stop = threading.Event()
shown = bytearray()
def drain():
    while not stop.is_set():
        if select.select([master], [], [], 0.02)[0]:
            try:
                data = os.read(master, 65536)
            except OSError:
                return
            if not data:
                return
            shown.extend(data)
drainer = threading.Thread(target=drain, daemon=True)
drainer.start()

def peak_kb():
    try:
        for line in open(f"/proc/{run.pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except FileNotFoundError:
        pass
    return None  # the process is gone

if not wait_for(lambda: b"statement 3" in shown, 10):
    print("FAIL print_flow did not start", run.stderr.read() if run.poll() is not None else "")
    stop.set()
    sys.exit(1)
peak_before = peak_kb()

# The paste: 64 MB of letters, written as fast as the terminal takes them.
paste = (b"abcdefghijklmnopqrstuvwxyz" * 40330)[:1 << 20]
written = [0]
def type_paste():
    fcntl.fcntl(master, fcntl.F_SETFL, fcntl.fcntl(master, fcntl.F_GETFL) | os.O_NONBLOCK)
    for _ in range(64):
        at = 0
        while at < len(paste) and not stop.is_set():
            if not select.select([], [master], [], 0.05)[1]:
                continue
            try:
                n = os.write(master, paste[at:at + 65536])
            except BlockingIOError:
                continue
            except OSError:
                return
            at += n
            written[0] += n
        if stop.is_set():
            return
writer = threading.Thread(target=type_paste, daemon=True)
writer.start()

# The program takes what it keeps, then nothing: the writer stands still.
last, still = -1, 0
def writer_held():
    global last, still
    now = written[0]
    still = still + 1 if now == last else 0
    last = now
    return still >= 30  # 0.3 s without a byte taken
held = wait_for(writer_held, 20)
check("the paste's writer is held up", True, held)
check("the terminal holds most of the paste", True, written[0] < 4 << 20)
time.sleep(0.5)
peak_after = peak_kb()
print(f"     peak resident size: {peak_before} kB before the paste, {peak_after} kB after "
      f"{written[0]} bytes of it were taken")
check("memory stays flat (peak grew by less than 1 MB)", True,
      peak_after is not None and peak_after - peak_before < 1024)
check("the run goes on", None, run.poll())

run.send_signal(signal.SIGTERM)
try:
    run.wait(timeout=10)
    check("SIGTERM ends it with 143 (not killed)", 143, run.returncode)
except subprocess.TimeoutExpired:
    check("the run ended", "ended", "still running")
    run.kill()
    run.wait()
err = run.stderr.read()
check("nothing on standard error", b"", err)
stop.set()
writer.join(5)
drainer.join(5)
check("line discipline as found", before[3], termios.tcgetattr(slave)[3])
sys.exit(exit_status())
PY
[[ $? -eq 0 ]] || E2E_FAILED=1
e2e_finish
