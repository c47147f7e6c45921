"""Runs a program on a pseudo-terminal of its own and passes everything between it and the
terminal this runs in: keys in, output out, the window size on every change. Counts the
bytes the program writes and puts the figure in COUNT_FILE when it ends; exits with its
status. Where this runs on pipes (a terminal in a web page), --size gives the pseudo-terminal's
size in cells and pixels; --log appends every byte the program writes to a file as it passes.
Usage: pty_relay.py [--size=COLUMNS,ROWS,WIDTH,HEIGHT] [--log=FILE] COUNT_FILE PROGRAM [ARG...]"""
import fcntl
import os
import pty
import select
import signal
import sys
import termios
import struct
import tty

args = sys.argv[1:]
fixed = None
if args and args[0].startswith("--size="):
    columns, rows, width, height = (int(v) for v in args.pop(0)[len("--size="):].split(","))
    fixed = struct.pack("HHHH", rows, columns, width, height)
log = None
if args and args[0].startswith("--log="):
    log = open(args.pop(0)[len("--log="):], "ab", buffering=0)
count_file, argv = args[0], args[1:]


def copy_size(master):
    if fixed:
        fcntl.ioctl(master, termios.TIOCSWINSZ, fixed)
        return
    try:
        size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    except OSError:
        pass


pid, master = pty.fork()
if pid == 0:
    os.execvp(argv[0], argv)
copy_size(master)
signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))
saved = termios.tcgetattr(0) if os.isatty(0) else None
if saved:
    tty.setraw(0)
count = 0
try:
    open_in = True
    while True:
        try:
            ready, _, _ = select.select([master] + ([0] if open_in else []), [], [])
        except InterruptedError:
            continue
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                break
            count += len(data)
            if log:
                log.write(data)
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 4096)
            if data:
                os.write(master, data)
            else:
                open_in = False
finally:
    if saved:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
_, status = os.waitpid(pid, 0)
with open(count_file, "w") as f:
    f.write(f"{count}\n")
sys.exit(os.waitstatus_to_exitcode(status) & 0xFF if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
