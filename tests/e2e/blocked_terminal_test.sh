#!/usr/bin/env bash
# A display terminal that takes nothing more (a window whose output is never
# read: here a pseudo-terminal whose other side the test stops reading and
# fills) and SIGTERM while part one of a cut is written: the run cannot end
# through its own end (its drawing waits on the terminal), so the signal's
# last resort ends it, and that end does not wait on the terminal either.
# The process exits with 143 (it is not killed) soon after the grace wait;
# part one holds its header and every line the source gave, whole; the line
# discipline is put back.
#
# The document comes through a named pipe, so the run stands at a known
# place: the count reads all of it; the copy of part one gets 600 lines of
# the 1000 it wants and waits for more; then the terminal is filled and
# resized, and the wait's drawing of the whole screen is the write that
# waits.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
mkfifo "$S/DOC.TXT"
printf 'DOC.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$S/Splarn.cfg"

HOME="$E2E_DRIVE" SPLARN_DRIVE_C="$E2E_DRIVE" SPLARN_CURRENT_DRIVE=C TERM=xterm-256color \
PYTHONPATH="$E2E_TOOLS" python3 - "$BIN" "$S" "$E2E_WORK" <<'PY'
import fcntl, os, select, signal, struct, subprocess, sys, termios, threading, time
from pty_child import check, exit_status, own_terminal, terminal_80x25, wait_for

binary, drive, work = sys.argv[1:4]
master, slave, before = terminal_80x25()

err = open(os.path.join(work, "err"), "wb")
run = subprocess.Popen([binary, "/CFG"], stdin=slave, stdout=slave, stderr=err, preexec_fn=own_terminal)

# The other side of the terminal is read until the test stops it.
shown, stop = bytearray(), threading.Event()
def drain():
    while not stop.is_set():
        if select.select([master], [], [], 0.01)[0] and not stop.is_set():
            try:
                data = os.read(master, 4096)
            except OSError:
                return
            if not data:
                return
            shown.extend(data)
drainer = threading.Thread(target=drain)
drainer.start()

doc = os.path.join(drive, "DOC.TXT")
lines = [b"Line %d of the document\r\n" % i for i in range(1, 2001)]
with open(doc, "wb") as pipe:  # the count's pass
    pipe.write(b"".join(lines))
if not wait_for(lambda: b"Lines per new file" in shown, 10):
    print("FAIL no half shown")
    run.kill()
    stop.set()
    sys.exit(1)
os.write(master, b" ")  # a key ends the pause

# The copy's pass: 600 lines of the 1000 part one wants, then nothing more
# while the pipe stays open.  The copy waits for more with its line
# "Outputing part one" drawn.
pipe = os.open(doc, os.O_WRONLY)
os.write(pipe, b"".join(lines[:600]))
if not wait_for(lambda: b"part one of" in shown, 10):
    print("FAIL no part one shown")
    run.kill()
    stop.set()
    sys.exit(1)
time.sleep(0.3)

# The terminal stops taking output: nobody reads its other side, and what
# room it has is filled.  A resize makes the waiting copy draw the whole
# screen, and that drawing waits on the full terminal.
stop.set()
drainer.join()
filler = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
def fill():
    n = 0
    for chunk in (1024, 1):
        while True:
            try:
                n += os.write(filler, b"x" * chunk)
            except BlockingIOError:
                break
    return n
# The kernel moves what it holds on towards the reading side for a moment
# after the first refusal: filled again until nothing more goes in.
fill()
while True:
    time.sleep(0.05)
    if fill() == 0:
        break
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 81, 0, 0))

def in_a_write():
    try:
        return open(f"/proc/{run.pid}/syscall").read().split()[0] == "1"  # write, x86-64
    except (FileNotFoundError, IndexError):
        return False
if os.uname().machine == "x86_64":
    check("the run waits in a write", True, wait_for(in_a_write, 5))
else:
    time.sleep(0.3)
check("the run goes on", None, run.poll())

t0 = time.monotonic()
os.kill(run.pid, signal.SIGTERM)
try:
    run.wait(timeout=8)
    took = time.monotonic() - t0
    check("exited with 143 (not killed)", 143, run.returncode)
    check("ended soon after the grace wait", True, took < 3 + 2)
except subprocess.TimeoutExpired:
    check("the run ended", "ended", "still running 8 s after SIGTERM (blocked on the terminal)")
    run.kill()
    run.wait()
after = termios.tcgetattr(slave)
check("line discipline as found", before[3], after[3])
# The descriptor's flags are shared with whoever else uses the terminal (the
# shell): it must not be left non-blocking.
check("the terminal left blocking", 0, fcntl.fcntl(slave, fcntl.F_GETFL) & os.O_NONBLOCK)
header = b"=" * 80 + b"\r\nSPLARN 1.0 part file - the rebuild drops these first four lines\r\n" + b"=" * 80 + b"\r\n\r\n"
p1 = open(os.path.join(drive, "P1.TXT"), "rb").read()
check("part one: its header and the 600 lines it was given", (True, 600), (p1.startswith(header), p1[len(header):].count(b"\r\n")))
check("part one: nothing else", header + b"".join(lines[:600]) == p1, True)
check("no part two", False, os.path.exists(os.path.join(drive, "P2.TXT")))
os.close(pipe)
sys.exit(exit_status())
PY
[[ $? -eq 0 ]] || E2E_FAILED=1
e2e_finish
