"""What the scripts that drive a program through a pseudo-terminal of their
own (not tmux) share: the 80x25 terminal, the child's hold on it, a wait,
and the checks with their one way of saying what failed."""
import fcntl
import os
import pty
import struct
import termios
import time

failed = False


def check(what, expected, actual):
    """One check: an "ok" line, or a FAIL line with both values."""
    global failed
    print(("ok   " if expected == actual else "FAIL ") + what +
          ("" if expected == actual else f"\n     expected: [{expected}]\n     actual:   [{actual}]"))
    failed |= expected != actual


def exit_status():
    return 1 if failed else 0


def terminal_80x25():
    """A new pseudo-terminal of 80 columns and 25 rows: its master and slave
    ends, and the slave's settings as made (to compare after the run)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave, termios.tcgetattr(slave)


def own_terminal():
    """For preexec_fn: the child leads a session of its own, and its
    standard input, the terminal, is the session's controlling terminal."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def wait_for(test, seconds):
    """Whether test() comes true within the seconds, looked at every 10 ms."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.01)
    return False
