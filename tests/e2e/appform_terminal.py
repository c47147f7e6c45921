#!/usr/bin/env python3
"""appform in a real terminal (tmux): typing, the file it writes, the endings, and the
terminal as it is given back. Usage: appform_terminal.py PATH_TO_APPFORM"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

APPFORM = os.path.abspath(sys.argv[1])
CONF = "set -g remain-on-exit on\nset -g escape-time 0\nset -g status off\nset -g default-terminal tmux-256color\n"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


class Run:
    """One program run in its own tmux server and directory. A shell around it records
    the terminal settings before and after and the exit code, then stays alive so the
    pane can still be read."""

    def __init__(self, name, args=(), files=None):
        self.dir = tempfile.mkdtemp(prefix="appform-e2e-")
        self.sock = f"zzqm-e2e-{os.getpid()}-{name}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(CONF)
        for fname, data in (files or {}).items():
            with open(os.path.join(self.dir, fname), "wb") as f:
                f.write(data)
        wrapper = ('stty -g > .stty.before; "$0" "$@"; echo $? > .code; stty -g > .stty.after; '
                   'touch .done; exec sleep 600')
        subprocess.run(["tmux", "-L", self.sock, "-f", conf, "new-session", "-d", "-x", "80", "-y", "25",
                        "-c", self.dir, "-e", "COLORTERM=truecolor", "sh", "-c", wrapper, APPFORM, *args],
                       check=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, *args], capture_output=True, text=True).stdout

    def keys(self, *keys, literal=False, pause=0.05):
        self.tmux("send-keys", "-t", "0", *(["-l"] if literal else []), *keys)
        time.sleep(pause)

    def text(self, s):
        self.keys(s, literal=True)

    def fmt(self, f):
        return self.tmux("display-message", "-p", "-t", "0", f).strip()

    def wait_for(self, cond, what, timeout=30.0):
        end = time.time() + timeout
        while time.time() < end:
            if cond():
                return True
            time.sleep(0.05)
        check(False, f"timed out waiting for {what}")
        return False

    def wait_cursor(self, col, row):
        return self.wait_for(lambda: self.fmt("#{cursor_x},#{cursor_y}") == f"{col - 1},{row - 1}",
                             f"cursor at column {col}, row {row}")

    def wait_end(self):
        self.wait_for(lambda: os.path.exists(os.path.join(self.dir, ".done")), "the program's end")
        # Hidden cursor, mouse reporting or wrap off left behind would show here.
        flags = self.fmt("#{cursor_flag} #{wrap_flag} #{mouse_any_flag} #{mouse_sgr_flag} "
                         "#{mouse_standard_flag} #{mouse_button_flag}")
        check(flags == "1 1 0 0 0 0", f"cursor, wrap and mouse modes given back (got {flags})")
        check(self.read(".stty.before") == self.read(".stty.after"), "terminal settings (stty -g) given back")
        return int(self.read(".code") or b"-1")

    def screen(self, escapes=False, history=0):
        # After the end the terminal's cursor stands below the 25 rows, so on a 25-row
        # terminal the top row has moved into the history: history=1 takes it in.
        return self.tmux("capture-pane", "-p", "-t", "0", "-S", str(-history), *(["-e"] if escapes else []))

    def read(self, fname):
        p = os.path.join(self.dir, fname)
        return open(p, "rb").read() if os.path.exists(p) else None

    def close(self):
        self.tmux("kill-server")
        shutil.rmtree(self.dir, ignore_errors=True)


# Slots of the nineteen fields: column, row, maximum length.
SLOTS = [(11, 8, 24), (11, 9, 24), (11, 10, 24), (11, 11, 24), (11, 15, 24), (11, 16, 24), (11, 17, 24),
         (11, 18, 24), (11, 19, 24), (17, 23, 5), (55, 8, 23), (55, 9, 23), (55, 13, 23), (55, 14, 23),
         (55, 15, 23), (41, 18, 37), (41, 21, 37), (41, 22, 37), (41, 23, 37)]


def entry_run():
    r = Run("entry")
    try:
        want = []

        def field(i, typing, stored):
            r.wait_cursor(SLOTS[i][0], SLOTS[i][1])
            typing()
            r.keys("Enter")
            want.append(stored)

        # Backspace as the terminal sends it (7Fh); é is 82h in the file.
        field(0, lambda: (r.text("Renéx"), r.keys("BSpace")), "Ren\x82".encode("latin-1"))
        # Esc clears the line (a pause after it, as a person's); cursor and function keys
        # do nothing.
        field(1, lambda: (r.text("junk"), r.keys("Escape", pause=0.2), r.text("h4ck"),
                          r.keys("Left", "F1", "Home", "Up")), b"h4ck")
        # Ctrl-F retypes the previous answer.
        field(2, lambda: r.keys("C-f"), b"h4ck")
        # Ctrl-S as Backspace, Ctrl-A as Esc.
        field(3, lambda: (r.text("Oslo/NOx"), r.keys("C-s")), b"Oslo/NO")
        field(4, lambda: (r.text("nope"), r.keys("C-a"), r.text("tracker")), b"tracker")
        for i in range(5, 19):
            answer = f"answer {i + 1}"
            if i == 8:
                answer = "a rather long answer, thirty!"  # longer than its slot: cut to 24
            if i == 9:
                answer = "Yes"
            field(i, lambda a=answer: r.text(a), answer.encode()[:SLOTS[i][2]])
        code = r.wait_end()
        check(code == 0, f"entry run ends with 0 (got {code})")
        data = r.read("zzqm.app") or b""
        lines = data.split(b"\r\n")
        check(len(lines) == 21 and lines[-1] == b"", f"twenty CR LF lines (got {len(lines) - 1})")
        check(lines[1:20] == want, f"answers in the file: {lines[1:20]!r} != {want!r}")
    finally:
        r.close()


def break_ending(use_signal):
    r = Run("break-sig" if use_signal else "break-key")
    try:
        r.wait_cursor(11, 8)
        r.text("Al")
        if use_signal:
            pid = r.fmt("#{pane_pid}")
            child = subprocess.run(["pgrep", "-P", pid], capture_output=True, text=True).stdout.split()
            check(len(child) == 1, "one program under the shell")
            if child:
                os.kill(int(child[0]), 2)
        else:
            r.keys("C-\\")
        code = r.wait_end()
        check(code == 255, f"break ends with 255 (got {code})")
        check("Al^C" in r.screen(), "^C at the cursor after the typed text")
        check(r.read("zzqm.app") is None, "no application file after a break")
    finally:
        r.close()


def ctrl_c_is_a_character():
    r = Run("ctrl-c")
    try:
        r.wait_cursor(11, 8)
        r.text("A")
        r.keys("C-c")
        r.text("B")
        r.wait_for(lambda: r.fmt("#{cursor_x}") == "12", "two characters echoed")
        check(r.screen().splitlines()[7][10:12] == "AB", "Ctrl-C is ignored by the line input")
        r.keys("C-\\")
        check(r.wait_end() == 255, "ended by the break")
    finally:
        r.close()


def missing_file():
    r = Run("missing", args=["nosuch.app"])
    try:
        code = r.wait_end()
        check(code == 2, f"a missing file ends with 2 (got {code})")
        check("Runtime error 002 at " in r.screen(history=1), "the report shows on the screen")
    finally:
        r.close()


def hostile_file():
    # A review file whose answers hold escape sequences, C1 and control bytes: only glyphs
    # reach the terminal, its title and modes stay as they were.
    r0 = Run("sig")
    try:
        r0.wait_cursor(11, 8)
        for _ in range(19):
            r0.keys("Enter")
        r0.wait_end()
        signature = (r0.read("zzqm.app") or b"").split(b"\r\n")[0]
    finally:
        r0.close()
    evil = [b"\x1b]0;pwned\x07\x1b[?1000h", b"\x1b[?25l\x9b2J\x1b[41m", b"\x1b]52;c;cHduZWQ=\x07"] + [b"ok"] * 16
    r = Run("hostile", args=["evil.app"], files={"evil.app": b"\r\n".join([signature] + evil) + b"\r\n"})
    try:
        r.wait_for(lambda: r.fmt("#{cursor_flag}") == "1" and "\u2190" in r.screen(), "the review display", 20)
        check(r.fmt("#{pane_title}") != "pwned", "the title is unchanged")
        check(r.fmt("#{mouse_any_flag} #{mouse_standard_flag}") == "0 0", "mouse reporting stays off")
        r.keys("Enter")
        check(r.wait_end() == 0, "review ends with 0 after Enter")
    finally:
        r.close()


entry_run()
break_ending(use_signal=False)
break_ending(use_signal=True)
ctrl_c_is_a_character()
missing_file()
hostile_file()
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all end-to-end checks passed")
