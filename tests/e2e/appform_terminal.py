#!/usr/bin/env python3
"""appform in a real terminal (tmux): typing, the file it writes, the endings, and the
terminal as it is given back. Usage: appform_terminal.py PATH_TO_APPFORM"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

APPFORM = os.path.abspath(sys.argv[1])
if shutil.which("tmux") is None:
    print("tmux is not installed: skipped")
    sys.exit(77)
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

    def __init__(self, name, args=(), files=None, size=(80, 25), colorterm="truecolor", stdin=None, gated=False,
                 run=None):
        self.dir = tempfile.mkdtemp(prefix="appform-e2e-")
        self.sock = f"zzqm-e2e-{os.getpid()}-{name}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(CONF)
        for fname, data in (files or {}).items():
            with open(os.path.join(self.dir, fname), "wb") as f:
                f.write(data)
        # stdin: bytes the program reads from a file instead of the terminal. gated: the
        # program starts only once go() is called (so the pane's output can be recorded).
        # run: the shell command that runs the program ("$0" "$@"), with its redirections.
        if stdin is not None:
            with open(os.path.join(self.dir, ".input"), "wb") as f:
                f.write(stdin)
        if run is None:
            run = '"$0" "$@"' + (' < .input' if stdin is not None else '')
        wrapper = ('stty -g > .stty.before; ' + ('while [ ! -e .go ]; do sleep 0.05; done; ' if gated else '') +
                   run + '\necho $? > .code; stty -g > .stty.after; touch .done; exec sleep 600')
        # Without colorterm the program sees no truecolor announcement at all.
        env = {k: v for k, v in os.environ.items() if k != "COLORTERM"}
        colour = ["-e", f"COLORTERM={colorterm}"] if colorterm else []
        subprocess.run(["tmux", "-L", self.sock, "-f", conf, "new-session", "-d", "-x", str(size[0]),
                        "-y", str(size[1]), "-c", self.dir, *colour, "sh", "-c", wrapper, APPFORM, *args],
                       check=True, env=env)

    def go(self):
        open(os.path.join(self.dir, ".go"), "w").close()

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

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", "-t", "0", *(["-e"] if escapes else []))

    def rows(self):
        return self.screen().splitlines() + [""] * 25

    def check_final(self, row, what):
        """After the end: the prompt's place is column 1 of `row`, and nothing scrolled."""
        where = self.fmt("#{cursor_x},#{cursor_y} #{history_size}")
        check(where == f"0,{row - 1} 0", f"{what}: prompt at column 1 of row {row}, nothing scrolled (got {where})")

    def child(self):
        pid = self.fmt("#{pane_pid}")
        kids = subprocess.run(["pgrep", "-P", pid], capture_output=True, text=True).stdout.split()
        return int(kids[0]) if len(kids) == 1 else None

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
# The first line of every application file.
SIGNATURE = b"\xed\xee\xef\xf0\xc4\xc4/\xc4 APP \xc4/\xc4\xc4\xf4\xe0\xe1\xe2\xb3zzQM\xb3"


def app_file(answers):
    return b"\r\n".join([SIGNATURE] + answers) + b"\r\n"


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
        check("ANSi/Code by [XK/zzQM]" in r.rows()[0], f"the credits stay on row 1 ({r.rows()[0]!r})")
        check(not any(row.strip() for row in r.rows()[1:25]), "nothing below the credits")
        r.check_final(2, "entry")
        data = r.read("zzqm.app") or b""
        lines = data.split(b"\r\n")
        check(len(lines) == 21 and lines[-1] == b"", f"twenty CR LF lines (got {len(lines) - 1})")
        check(lines[0] == SIGNATURE, f"signature line (got {lines[0]!r})")
        check(lines[1:20] == want, f"answers in the file: {lines[1:20]!r} != {want!r}")
    finally:
        r.close()


def break_ending(use_signal):
    r = Run("break-sig" if use_signal else "break-key")
    try:
        r.wait_cursor(11, 8)
        r.text("abc")
        r.wait_cursor(14, 8)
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
        check(r.rows()[7][10:15] == "abc^C", f"^C in the Name slot after the typed text ({r.rows()[7]!r})")
        check("Yes or No" in r.rows()[22], "the form stays where it was")
        r.check_final(24, "break")
        check(r.read("zzqm.app") is None, "no application file after a break")
    finally:
        r.close()


def ended_by_signals():
    # SIGTERM, SIGHUP and SIGQUIT during the intro end the program by the signal, with the
    # terminal given back.
    for sig in (15, 1, 3):
        r = Run(f"signal-{sig}")
        try:
            r.wait_for(lambda: r.fmt("#{cursor_flag}") == "0", "the cursor hidden for the logo")
            pid = r.fmt("#{pane_pid}")
            child = subprocess.run(["pgrep", "-P", pid], capture_output=True, text=True).stdout.split()
            check(len(child) == 1, "one program under the shell")
            if child:
                os.kill(int(child[0]), sig)
            code = r.wait_end()
            check(code == 128 + sig, f"signal {sig} ends the program by the signal (got {code})")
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
        check("Runtime error 002 at " in r.screen(), "the report shows on the screen")
    finally:
        r.close()


# Colours as the terminal receives them, by colour mode: a label's first letter (light
# cyan), its middle (light blue) and an answer (light grey, the console's colour).
REVIEW_COLOURS = {
    "truecolor": ("38;2;85;255;255", "38;2;85;85;255", "38;2;170;170;170"),
    None: ("38;5;87", "38;5;63", "38;5;248"),
}
REVIEW_ANSWERS = [b"Ada Lovelace, Countess of", b"ada", b"555-0199", b"London/UK", b"x" * 24, b"", b"ANSi",
                  b"", b"C++", b"No", b"Analytical Engine", b"0", b"-", b"No", b"ada@example.org",
                  b"a" * 37, b"Why not?", b"", b"last line"]


def review_run(colorterm):
    r = Run("review-" + str(colorterm), args=["ada.app"], files={"ada.app": app_file(REVIEW_ANSWERS)},
            colorterm=colorterm)
    try:
        # The cursor comes back on once the answers are written.
        r.wait_for(lambda: r.fmt("#{cursor_flag}") == "1" and "last line" in r.screen(), "the review display")
        rows = r.screen().splitlines()
        for i, answer in enumerate(REVIEW_ANSWERS):
            col, row, length = SLOTS[i]
            want = answer[:length].decode("latin-1")
            got = rows[row - 1][col - 1:col - 1 + len(want)]
            check(got == want, f"answer {i + 1} at column {col}, row {row}: {got!r} != {want!r}")
            rest = rows[row - 1][col - 1 + len(want):col - 1 + length]
            check(rest == "." * (length - len(want)), f"slot {i + 1} keeps its dots after the answer ({rest!r})")
        first, middle, answer = REVIEW_COLOURS[colorterm]
        name_row = r.screen(escapes=True).splitlines()[7]
        check(f"\x1b[{first}mN\x1b[{middle}mam" in name_row, f"label colours in {colorterm} ({name_row[:120]!r})")
        check(f"\x1b[{answer}mAda Lovelace" in name_row, f"answer colour in {colorterm} ({name_row[:200]!r})")
        r.keys("Escape", "Space", "C-c", "F5")
        check(r.read(".done") is None, "only Enter ends the review")
        r.keys("Enter")
        check(r.wait_end() == 0, "review ends with 0 after Enter")
        r.check_final(24, "review")
        check(r.read("zzqm.app") is None, "a review writes no file")
    finally:
        r.close()


# What the program may send of its own: cursor moves, erase, colours, and the modes it
# sets and gives back (synchronized output, cursor, wrap, mouse off).
OWN_SEQUENCE = re.compile(r"\x1b\[(?:[0-9;]*[HBCDJKm]|\?(?:2026|25|7)[hl]|\?100[06]l)")


def hostile_file():
    # A review file whose answers hold escape sequences, C1 and control bytes: only glyphs
    # reach the terminal; its title, modes, clipboard and colours stay as they were.
    evil = [
        (b"\x1b]0;pwned\x1b\\\x1b[?1000h", "\u2190]0;pwned\u2190\\\u2190[?1000h"),
        (b"\x1b[?25l\x9b2J\x1b[41m\x9d0;t\x9c", "\u2190[?25l\u00a22J\u2190[41m\u00a50;t\u00a3"),
        (b"\x1b]52;c;cHduZWQ=\x1b\\", "\u2190]52;c;cHduZWQ=\u2190\\"),
        (b"\x1b]4;1;rgb:ff/00/00\x1b\\", "\u2190]4;1;rgb:ff/00/00\u2190\\"),
        (b"\x01\x02\x7f\x1b[?7l\x1b[?1049h", "\u263a\u263b\u2302\u2190[?7l\u2190[?1049h"),
        (b"\x1bP+q544e\x1b\\\x1bc", "\u2190P+q544e\u2190\\\u2190c"),
        (b"\x1b]2;pwned2\x07\x1b[6n", "\u2190]2;pwned2\u2190[6n"),  # BEL sounds, takes no cell
    ]
    answers = [e[0] for e in evil] + [b"ok"] * (19 - len(evil))
    r = Run("hostile", args=["evil.app"], files={"evil.app": app_file(answers)}, gated=True)
    try:
        raw = os.path.join(r.dir, ".raw")
        title = r.fmt("#{pane_title}")
        r.tmux("pipe-pane", "-o", "-t", "0", f"cat > '{raw}'")
        r.go()
        r.wait_for(lambda: r.fmt("#{cursor_flag}") == "1" and "\u2190" in r.screen(), "the review display", 20)
        rows = r.screen().splitlines()
        for i, (_, glyphs) in enumerate(evil):
            col, row, _ = SLOTS[i]
            got = rows[row - 1][col - 1:col - 1 + len(glyphs)]
            check(got == glyphs, f"field {i + 1} shows its glyphs: {got!r} != {glyphs!r}")
        check(r.fmt("#{pane_title}") == title, "the title is unchanged")
        check(r.fmt("#{mouse_any_flag} #{mouse_standard_flag} #{alternate_on}") == "0 0 0",
              "mouse reporting and the alternate screen stay off")
        check(r.tmux("list-buffers").strip() == "", "nothing reached the clipboard")
        r.keys("Enter")
        check(r.wait_end() == 0, "review ends with 0 after Enter")
        r.tmux("pipe-pane", "-t", "0")
        time.sleep(0.2)
        stream = (r.read(".raw") or b"").decode("utf-8", errors="replace")
        check("\ufffd" not in stream, "the terminal receives UTF-8 only")
        check(not any(0x80 <= ord(c) <= 0x9F for c in stream), "no C1 control reaches the terminal")
        foreign = OWN_SEQUENCE.sub("", stream)
        check("\x1b" not in foreign, f"no escape sequence but the program's own "
                                      f"({foreign[foreign.find(chr(27)):][:30]!r})")
        check(not any(c < " " and c not in "\r\n\a" for c in foreign), "no other control byte")
    finally:
        r.close()


def small_terminal():
    # Started in a 60 x 20 terminal: a notice, then the program goes on once the terminal
    # is large enough; shrinking and growing again repaints the whole screen.
    r = Run("small", args=["ada.app"], files={"ada.app": app_file(REVIEW_ANSWERS)}, size=(60, 20))
    try:
        notice = "Please make the terminal at least 80 x 25 (it is {} x {})."
        r.wait_for(lambda: notice.format(60, 20) in r.screen(), "the notice for 60 x 20")
        r.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
        r.wait_for(lambda: r.fmt("#{cursor_flag}") == "1" and "last line" in r.screen(), "the review display")
        # Blanks may be sent in any foreground colour, so the text is compared, and the
        # colours of one label.
        full = r.screen()
        check("Please make" not in full, "the notice is gone")
        r.tmux("resize-window", "-t", "0", "-x", "70", "-y", "25")
        r.wait_for(lambda: notice.format(70, 25) in r.screen(), "the notice for 70 x 25")
        r.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
        r.wait_for(lambda: r.screen() == full, "the whole screen again after the resize")
        first, middle, _ = REVIEW_COLOURS["truecolor"]
        check(f"\x1b[{first}mN\x1b[{middle}mam" in r.screen(escapes=True).splitlines()[7], "colours again")
        r.keys("Enter")
        check(r.wait_end() == 0, "review ends with 0 after Enter")
    finally:
        r.close()


def keys_from_a_file():
    # Standard input a file, standard output the terminal: each byte is a key, and the
    # run is drawn; the file is the one the bytes make.
    answers = [b"Alice", b"Al", b"555-0100", b"Springfield/IL", b"", b"", b"", b"", b"CODE", b"Yes",
               b"486DX2/66", b"14400", b"", b"", b"", b"", b"I like it", b"", b""]
    r = Run("file-keys", stdin=b"\r".join(answers) + b"\r")
    try:
        code = r.wait_end()
        check(code == 0, f"a run with its keys from a file ends with 0 (got {code})")
        check(r.read("zzqm.app") == app_file(answers), "the file holds the answers")
        check("ANSi/Code by [XK/zzQM]" in r.rows()[0], "the credits are shown on row 1")
    finally:
        r.close()
    # Bytes that run out while a key is awaited end the run as Ctrl-Break.
    r = Run("file-keys-short", stdin=b"Bob\rB")
    try:
        code = r.wait_end()
        check(code == 255, f"input that runs out ends with 255 (got {code})")
        check("B^C" in r.screen(), "^C after the last key")
        check(r.read("zzqm.app") is None, "no application file")
    finally:
        r.close()


def bad_file():
    # "Error." below the form, which its line end raised by one row; the prompt on row 25.
    r = Run("bad-file", args=["bad.app"], files={"bad.app": b"not an application\r\n"})
    try:
        code = r.wait_end()
        check(code == 1, f"not an application file ends with 1 (got {code})")
        rows = r.rows()
        check(rows[23].startswith("Error."), f"Error. on row 24 ({rows[23]!r})")
        check(rows[6].startswith(" Name    ["), f"the form raised by one row ({rows[6]!r})")
        r.check_final(25, "Error.")
    finally:
        r.close()


def output_redirected():
    # Standard output to a file, keys typed at the terminal: drawn on the terminal, keys
    # raw through the decoder (Up ignored, é as 82h, Ctrl-D retypes, Ctrl-C a character).
    r = Run("redirected", run='"$0" "$@" > .out')
    try:
        r.wait_cursor(11, 8)
        check("Name" in r.rows()[7], "the form is drawn on the terminal")
        r.text("Ren")
        r.keys("Up")
        r.text("é")
        r.keys("Enter")
        r.wait_cursor(11, 9)
        r.keys("C-d", "C-d")
        r.text("x")
        r.keys("Enter")
        r.wait_cursor(11, 10)
        r.text("a")
        r.keys("C-c")
        r.text("b")
        r.keys("Enter")
        for _ in range(16):
            r.keys("Enter")
        code = r.wait_end()
        check(code == 0, f"redirected run ends with 0 (got {code})")
        stored = (r.read("zzqm.app") or b"").split(b"\r\n")[1:4]
        # Ctrl-C is a key like the others, which the line input ignores.
        check(stored == [b"Ren\x82", b"Rex", b"ab"], f"the typed bytes are stored ({stored!r})")
        check(r.read(".out") == b"", "nothing on the redirected standard output")
        check("ANSi/Code by [XK/zzQM]" in r.rows()[0], "the credits on the terminal")
    finally:
        r.close()
    # The report goes to standard output, the file.
    r = Run("redirected-missing", args=["nosuch.app"], run='"$0" "$@" > .out')
    try:
        code = r.wait_end()
        check(code == 2, f"a missing file ends with 2 (got {code})")
        check((r.read(".out") or b"").startswith(b"Runtime error 002 at "), "the report in the file")
        check("Runtime error" not in r.screen(), "and not on the screen")
    finally:
        r.close()


HEREDOC_ANSWERS = [b"Alice", b"AL", b"555-0100", b"Springfield", b"", b"", b"", b"", b"", b"No", b"386/40",
                   b"14400", b"", b"", b"", b"", b"", b"", b""]


def here_doc():
    doc = "\n".join(a.decode() for a in HEREDOC_ANSWERS)
    r = Run("here-doc", run=f'"$0" "$@" <<EOF\n{doc}\nEOF')
    try:
        code = r.wait_end()
        check(code == 0, f"a here-doc run ends with 0 (got {code})")
        check(r.read("zzqm.app") == app_file(HEREDOC_ANSWERS), "the here-doc's answers are stored")
    finally:
        r.close()


def endless_input():
    # 50 MB of "y" lines: nineteen are the answers, the rest stay in the pipe.
    r = Run("endless", run='yes | head -c 50M | /usr/bin/time -f %M -o .rss "$0" "$@"')
    try:
        code = r.wait_end()
        check(code == 0, f"yes | appform ends with 0 (got {code})")
        rss_kb = int((r.read(".rss") or b"0").split()[-1])
        check(0 < rss_kb < 64 * 1024, f"memory stays small ({rss_kb} KB at most)")
        check(r.read("zzqm.app") == app_file([b"y"] * 19), "nineteen answers y")
    finally:
        r.close()


def suspend_and_resume():
    # An interactive shell's job: TSTP stops it with the terminal given back; fg continues
    # it, and the whole screen is drawn again.
    r = Run("suspend", run='set -m\n"$0" "$@"\nstty -g > .stty.stopped; touch .stopped\n'
                           'while [ ! -e .cont ]; do sleep 0.05; done\nfg > /dev/null')
    try:
        r.wait_cursor(11, 8)
        r.text("Al")
        r.wait_cursor(13, 8)
        pid = r.child()
        check(pid is not None, "one program under the shell")
        if pid:
            os.kill(pid, signal.SIGTSTP)
        r.wait_for(lambda: os.path.exists(os.path.join(r.dir, ".stopped")), "the job stopped")
        check(r.read(".stty.stopped") == r.read(".stty.before"), "line mode while stopped")
        flags = r.fmt("#{cursor_flag} #{wrap_flag}")
        check(flags == "1 1", f"cursor and wrap given back while stopped ({flags})")
        # Something else draws on the terminal meanwhile.
        with open(r.fmt("#{pane_tty}"), "w") as tty:
            tty.write("\x1b[H\x1b[2Jsomething else")
        r.wait_for(lambda: "something else" in r.screen(), "the other output")
        open(os.path.join(r.dir, ".cont"), "w").close()
        r.wait_for(lambda: "something else" not in r.screen() and "Al" in r.rows()[7][10:12],
                   "the whole screen again after the resume")
        r.wait_cursor(13, 8)
        r.text("ice")
        r.wait_cursor(16, 8)
        check(r.rows()[7][10:15] == "Alice", f"typing goes on where it was ({r.rows()[7]!r})")
        r.keys("C-\\")
        check(r.wait_end() == 255, "ended by the break")
    finally:
        r.close()


def failed_save():
    # A file-size limit of nothing: the save fails, the earlier application stays.
    earlier = app_file([b"Earlier"] + [b""] * 18)
    answers = b"\r".join([b"New"] + [b""] * 18) + b"\r"
    r = Run("failed-save", files={"zzqm.app": earlier}, stdin=answers,
            run="""(trap '' XFSZ; ulimit -f 0; exec "$0" "$@" < .input)""")
    try:
        code = r.wait_end()
        check(code == 101, f"a failed save ends with 101 (got {code})")
        check("Runtime error 101 at " in r.screen(), "the report on the screen")
        check(r.read("zzqm.app") == earlier, "the earlier application is kept")
        leftovers = [n for n in os.listdir(r.dir) if "zzqm" in n and n != "zzqm.app"]
        check(leftovers == [], f"no temporary file left ({leftovers})")
    finally:
        r.close()


def help_text():
    r = Run("help", args=["--help"])
    try:
        code = r.wait_end()
        check(code == 0, f"--help ends with 0 (got {code})")
        check("Usage: appform" in r.screen() and "Exit status" in r.screen(), "the usage is shown")
    finally:
        r.close()


entry_run()
bad_file()
output_redirected()
here_doc()
endless_input()
suspend_and_resume()
failed_save()
help_text()
break_ending(use_signal=False)
break_ending(use_signal=True)
ended_by_signals()
ctrl_c_is_a_character()
missing_file()
review_run("truecolor")
review_run(None)
hostile_file()
small_terminal()
keys_from_a_file()
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all end-to-end checks passed")
