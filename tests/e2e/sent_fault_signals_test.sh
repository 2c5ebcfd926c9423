#!/usr/bin/env bash
# The fault signals sent from outside (kill -ABRT, -SEGV, -BUS, -FPE, -ILL,
# -TRAP, -SYS) are no fault: each ends a cut as SIGTERM does, through the
# run's own end.  Tried at each step of a cut from Splarn.cfg, with standard
# input and output redirected: while the lines are counted, while part one
# is copied and while part two is copied.  The process exits (it is not
# killed) with 128 plus the signal's number; a part file that exists is the
# first bytes of what the whole cut writes there and ends at a line end
# (the lines buffered are written whole, nothing after them); nothing
# exists that the step had not begun.
#
# The program is held with SIGSTOP at the step (it stands still there
# whatever the machine's speed), sent the signal, and let go with SIGCONT.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
LINES=400000
awk -v n="$LINES" 'BEGIN { for (i = 1; i <= n; i++) printf "Line %d of the document, long enough to keep the copy going\r\n", i }' \
  > "$S/BIG.TXT"
printf 'BIG.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$S/Splarn.cfg"
{ e2e_header; head -n $((LINES / 2)) "$S/BIG.TXT"; } > "$E2E_WORK/want1"
{ e2e_header; tail -n $((LINES / 2)) "$S/BIG.TXT"; } > "$E2E_WORK/want2"

python3 - "$BIN" "$S" "$E2E_WORK" <<'PY'
import os, signal, subprocess, sys, threading, time

binary, source_dir, work = sys.argv[1:4]
want1 = open(os.path.join(work, "want1"), "rb").read()
want2 = open(os.path.join(work, "want2"), "rb").read()
lines, lock = [], threading.Lock()
# The most one piece of the copy moves between two looks at the requests,
# with what the write-behind and the channel may hold behind the file's size.
PART_ONE_LEFT = (4 << 20) + (256 << 10)

def size(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None

def stopped(pid, limit=5.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                    return
        except (FileNotFoundError, IndexError):
            return
        time.sleep(0.0002)

class Run:
    """One run on a drive of its own (the document linked into it), so that
    the runs of one step go side by side (each waits out the cut's pauses)."""

    def __init__(self, step, name):
        self.step, self.name, self.sig = step, name, getattr(signal, "SIG" + name)
        self.what = f"SIG{name} while counting" if step == "counting" else f"SIG{name} during {step}"
        self.drive = os.path.join(work, f"drive-{step.replace(' ', '-')}-{name}")
        d = os.path.join(self.drive, "splarn")
        os.makedirs(d, exist_ok=True)
        for f in ("BIG.TXT", "Splarn.cfg"):
            if not os.path.exists(os.path.join(d, f)):
                os.link(os.path.join(source_dir, f), os.path.join(d, f))
        self.doc = os.path.realpath(os.path.join(d, "BIG.TXT"))
        self.p1, self.p2 = os.path.join(d, "P1.TXT"), os.path.join(d, "P2.TXT")
        self.out = []

    def check(self, what, expected, actual):
        if expected == actual:
            self.out.append(f"ok   {self.what}: {what}")
        else:
            self.out.append(f"FAIL {self.what}: {what}\n     expected: [{expected}]\n     actual:   [{actual}]")

    def doc_position(self, pid):
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == self.doc:
                    with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                        return int(info.readline().split()[1])
            except (FileNotFoundError, ValueError):
                pass
        return None

    # Whether the run stands at its step now (tested again once it is held).
    # Part one is held only while more of it is left than one piece of the
    # copy and what is gathered behind the file's size: the request is then
    # heard inside part one.  Held at its very end, the run may be past the
    # last look at the requests and already creating P2.TXT, which it then
    # leaves, empty, as any run ended there would.
    def at_step(self, pid):
        if self.step == "counting":
            return size(self.p1) is None and (self.doc_position(pid) or 0) > 0
        if self.step == "part one":
            return 2048 <= (size(self.p1) or 0) <= len(want1) - PART_ONE_LEFT and size(self.p2) is None
        return (size(self.p2) or 0) >= 2048

    def held(self):
        env = dict(os.environ, HOME=self.drive, SPLARN_DRIVE_C=self.drive, SPLARN_CURRENT_DRIVE="C")
        for attempt in range(5):
            for p in (self.p1, self.p2):
                if os.path.exists(p):
                    os.unlink(p)
            run = subprocess.Popen([binary, "/CFG"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, env=env)
            end = time.monotonic() + 60
            while run.poll() is None and time.monotonic() < end:
                try:
                    if self.at_step(run.pid):
                        os.kill(run.pid, signal.SIGSTOP)
                        # The stop is delivered on its own time: the step
                        # is looked at again only once the run stands still.
                        stopped(run.pid)
                        if self.at_step(run.pid):
                            return run
                        os.kill(run.pid, signal.SIGCONT)
                except (FileNotFoundError, ProcessLookupError):
                    pass
                time.sleep(0.0002)
            run.kill()
            run.communicate()
        return None

    def part(self, path, whole, begun):
        name = os.path.basename(path)
        data = open(path, "rb").read() if os.path.exists(path) else None
        if not begun:
            self.check(f"{name} not made", None, data and len(data))
            return
        self.check(f"{name} is the first bytes of the whole", True,
                   data is not None and len(data) > 231 and whole.startswith(data))
        self.check(f"{name} ends at a line end", True, data is not None and data.endswith(b"\r\n"))

    def __call__(self):
        run = self.held()
        if run is None:
            self.check("the run was held there", "held", "never")
        else:
            os.kill(run.pid, self.sig)
            os.kill(run.pid, signal.SIGCONT)
            try:
                _, err = run.communicate(timeout=20)
                self.check("exited with 128 + the signal (not killed by it)", 128 + self.sig, run.returncode)
                self.check("no diagnostic", b"", err)
                self.part(self.p1, want1, self.step != "counting")
                self.part(self.p2, want2, self.step == "part two")
            except subprocess.TimeoutExpired:
                run.kill()
                run.communicate()
                self.check("the run ended", "ended", "still running after 20 s")
        with lock:
            lines.extend(self.out)

for step in ("counting", "part one", "part two"):
    threads = [threading.Thread(target=Run(step, n)) for n in ("ABRT", "SEGV", "BUS", "FPE", "ILL", "TRAP", "SYS")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
print("\n".join(lines))
sys.exit(1 if any(l.startswith("FAIL") for l in lines) else 0)
PY
[[ $? -eq 0 ]] || E2E_FAILED=1
e2e_finish
