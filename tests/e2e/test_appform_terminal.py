"""appform in a real terminal (tmux): typing, the file it writes, the endings, and the
terminal as it is given back."""
import os
import re
import signal

import pytest

from harness import process_state, wait_until

# Slots of the nineteen fields: column, row, maximum length.
SLOTS = [(11, 8, 24), (11, 9, 24), (11, 10, 24), (11, 11, 24), (11, 15, 24), (11, 16, 24), (11, 17, 24),
         (11, 18, 24), (11, 19, 24), (17, 23, 5), (55, 8, 23), (55, 9, 23), (55, 13, 23), (55, 14, 23),
         (55, 15, 23), (41, 18, 37), (41, 21, 37), (41, 22, 37), (41, 23, 37)]
# The first line of every application file.
SIGNATURE = b"\xed\xee\xef\xf0\xc4\xc4/\xc4 APP \xc4/\xc4\xc4\xf4\xe0\xe1\xe2\xb3zzQM\xb3"
CREDITS = "ANSi/Code by [XK/zzQM]"


def app_file(answers):
    return b"\r\n".join([SIGNATURE] + answers) + b"\r\n"


def test_entry(pane, appform):
    """Nineteen answers typed with the editing keys; the file holds their bytes."""
    r = pane("entry", appform)
    want = []

    def field(i, typing, stored):
        r.wait_cursor(SLOTS[i][0], SLOTS[i][1])
        typing()
        r.keys("Enter")
        want.append(stored)

    # Backspace as the terminal sends it (7Fh); é is 82h in the file.
    field(0, lambda: (r.text("Renéx"), r.keys("BSpace")), "Ren\x82".encode("latin-1"))
    # Esc clears the line; cursor and function keys do nothing. The Esc alone, as a person
    # types it: the next key only once the line is cleared (a byte right after it would make
    # a sequence of it).
    def esc_clears():
        r.text("junk")
        r.wait_cursor(SLOTS[1][0] + 4, SLOTS[1][1])
        r.keys("Escape")
        r.wait_cursor(*SLOTS[1][:2])
        r.text("h4ck")
        r.keys("Left", "F1", "Home", "Up")
    field(1, esc_clears, b"h4ck")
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
    assert r.wait_end() == 0
    rows = r.rows()
    assert CREDITS in rows[0], "the credits stay on row 1"
    # Below them, once the terminal is given back, the line (wrapped at 80 columns) that says
    # where the answers went, then the prompt.
    saved = f"appform: the application was saved as {r.dir}/zzqm.app"
    saved_rows = -(-len(saved) // 80)
    assert "".join(rows[1:1 + saved_rows]) == saved
    assert not any(row.strip() for row in rows[1 + saved_rows:25]), "nothing else below the credits"
    r.check_final(2 + saved_rows, "entry")
    lines = (r.read("zzqm.app") or b"").split(b"\r\n")
    assert len(lines) == 21 and lines[-1] == b"", "twenty CR LF lines"
    assert lines[0] == SIGNATURE
    assert lines[1:20] == want


@pytest.mark.parametrize("by", ["key", "signal"])
def test_break(pane, appform, by):
    """Ctrl-\\ or SIGINT is the PC's Ctrl-Break: ^C after the typed text, the form stays, no file."""
    r = pane("break-" + by, appform)
    r.wait_cursor(11, 8)
    r.text("abc")
    r.wait_cursor(14, 8)
    if by == "signal":
        os.kill(r.child(), signal.SIGINT)
    else:
        r.keys("C-\\")
    assert r.wait_end() == 255
    assert r.rows()[7][10:15] == "abc^C", "^C in the Name slot after the typed text"
    assert "Yes or No" in r.rows()[22], "the form stays where it was"
    r.check_final(24, "break")
    assert r.read("zzqm.app") is None, "no application file after a break"


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT], ids=lambda s: s.name)
def test_ending_signal(pane, appform, sig):
    """SIGTERM, SIGHUP and SIGQUIT during the intro end the program by the signal, with the
    terminal given back."""
    r = pane("signal-" + sig.name, appform)
    wait_until(lambda: r.fmt("#{cursor_flag}") == "0", "the cursor hidden for the logo")
    os.kill(r.child(), sig)
    assert r.wait_end() == 128 + sig


def test_ctrl_c_is_a_character(pane, appform):
    r = pane("ctrl-c", appform)
    r.wait_cursor(11, 8)
    r.text("A")
    r.keys("C-c")
    r.text("B")
    wait_until(lambda: r.fmt("#{cursor_x}") == "12", "two characters echoed")
    assert r.rows()[7][10:12] == "AB", "Ctrl-C is ignored by the line input"
    r.keys("C-\\")
    assert r.wait_end() == 255


def test_missing_file(pane, appform):
    r = pane("missing", appform, args=["nosuch.app"])
    assert r.wait_end() == 2
    assert "Runtime error 002 at " in r.screen(), "the report shows on the screen"


# Colours as the terminal receives them, by colour mode: a label's first letter (light
# cyan), its middle (light blue) and an answer (light grey, the console's colour).
REVIEW_COLOURS = {
    "truecolor": ("38;2;85;255;255", "38;2;85;85;255", "38;2;170;170;170"),
    "256": ("38;5;87", "38;5;63", "38;5;248"),
}
REVIEW_ANSWERS = [b"Ada Lovelace, Countess of", b"ada", b"555-0199", b"London/UK", b"x" * 24, b"", b"ANSi",
                  b"", b"C++", b"No", b"Analytical Engine", b"0", b"-", b"No", b"ada@example.org",
                  b"a" * 37, b"Why not?", b"", b"last line"]


def review_shown(r):
    # The cursor comes back on once the answers are written.
    wait_until(lambda: r.fmt("#{cursor_flag}") == "1" and "last line" in r.screen(), "the review display")


@pytest.mark.parametrize("colours", ["truecolor", "256"])
def test_review(pane, appform, colours):
    """A file's answers in their slots with their dots and colours; only Enter ends it."""
    r = pane("review-" + colours, appform, args=["ada.app"], gated=True,
             colorterm="truecolor" if colours == "truecolor" else None)
    r.write("ada.app", app_file(REVIEW_ANSWERS))
    r.go()
    review_shown(r)
    rows = r.screen().splitlines()
    for i, answer in enumerate(REVIEW_ANSWERS):
        col, row, length = SLOTS[i]
        want = answer[:length].decode("latin-1")
        assert rows[row - 1][col - 1:col - 1 + len(want)] == want, f"answer {i + 1} at column {col}, row {row}"
        rest = rows[row - 1][col - 1 + len(want):col - 1 + length]
        assert rest == "." * (length - len(want)), f"slot {i + 1} keeps its dots after the answer"
    first, middle, answer = REVIEW_COLOURS[colours]
    name_row = r.screen(escapes=True).splitlines()[7]
    assert f"\x1b[{first}mN\x1b[{middle}mam" in name_row, "label colours"
    assert f"\x1b[{answer}mAda Lovelace" in name_row, "answer colour"
    before = r.bytes_read()
    r.keys("Escape", "Space", "C-c", "F5")  # ESC, space, ETX, ESC [ 1 5 ~
    wait_until(lambda: r.bytes_read() >= before + 8, "the keys read")
    assert not r.ended(), "only Enter ends the review"
    r.keys("Enter")
    assert r.wait_end() == 0
    r.check_final(24, "review")
    assert r.read("zzqm.app") is None, "a review writes no file"


# What the program may send of its own: cursor moves, erase, colours, and the modes it
# sets and gives back (synchronized output, cursor, wrap, mouse off); the palette query at
# start (OSC 4, XTVERSION, DECRQM, DA1), palette entries set in its own form and given back
# (OSC 104).
OWN_SEQUENCE = re.compile(r"\x1b\[(?:[0-9;]*[HBCDJKm]|\?(?:2026|25|7)[hl]|\?100[06]l|\?2026\$p|>0q|c)"
                          r"|\x1b\](?:4;[0-9]+;(?:\?|rgb:[0-9a-f]{2}/[0-9a-f]{2}/[0-9a-f]{2})|104;[0-9]+)\x1b\\")
# Answers holding escape sequences, C1 and control bytes, and the glyphs each must show.
HOSTILE = [
    (b"\x1b]0;pwned\x1b\\\x1b[?1000h", "\u2190]0;pwned\u2190\\\u2190[?1000h"),
    (b"\x1b[?25l\x9b2J\x1b[41m\x9d0;t\x9c", "\u2190[?25l\u00a22J\u2190[41m\u00a50;t\u00a3"),
    (b"\x1b]52;c;cHduZWQ=\x1b\\", "\u2190]52;c;cHduZWQ=\u2190\\"),
    (b"\x1b]4;1;rgb:ff/00/00\x1b\\", "\u2190]4;1;rgb:ff/00/00\u2190\\"),
    (b"\x01\x02\x7f\x1b[?7l\x1b[?1049h", "\u263a\u263b\u2302\u2190[?7l\u2190[?1049h"),
    (b"\x1bP+q544e\x1b\\\x1bc", "\u2190P+q544e\u2190\\\u2190c"),
    (b"\x1b]2;pwned2\x07\x1b[6n", "\u2190]2;pwned2\u2190[6n"),  # BEL sounds, takes no cell
]


def test_hostile_file(pane, appform):
    """Only glyphs of a file's bytes reach the terminal: its title, modes, clipboard and
    colours stay as they were, and the stream holds no sequence but the program's own."""
    r = pane("hostile", appform, args=["evil.app"], gated=True)
    r.write("evil.app", app_file([e[0] for e in HOSTILE] + [b"ok"] * (19 - len(HOSTILE))))
    title = r.fmt("#{pane_title}")
    r.record(".raw")
    r.go()
    wait_until(lambda: r.fmt("#{cursor_flag}") == "1" and "\u2190" in r.screen(), "the review display")
    rows = r.screen().splitlines()
    for i, (_, glyphs) in enumerate(HOSTILE):
        col, row, _ = SLOTS[i]
        assert rows[row - 1][col - 1:col - 1 + len(glyphs)] == glyphs, f"field {i + 1} shows its glyphs"
    assert r.fmt("#{pane_title}") == title, "the title is unchanged"
    assert r.fmt("#{mouse_any_flag} #{mouse_standard_flag} #{alternate_on}") == "0 0 0", \
        "mouse reporting and the alternate screen stay off"
    assert r.tmux("list-buffers").strip() == "", "nothing reached the clipboard"
    r.keys("Enter")
    assert r.wait_end() == 0
    stream = r.recorded(".raw").decode("utf-8", errors="replace")
    assert "\ufffd" not in stream, "the terminal receives UTF-8 only"
    assert not any(0x80 <= ord(c) <= 0x9F for c in stream), "no C1 control reaches the terminal"
    foreign = OWN_SEQUENCE.sub("", stream)
    assert "\x1b" not in foreign, f"a foreign sequence: {foreign[foreign.find(chr(27)):][:30]!r}"
    assert not any(c < " " and c not in "\r\n\a" for c in foreign), "no other control byte"


def test_small_terminal(pane, appform):
    """Started in 60 x 20: a notice, then the program goes on once the terminal is large
    enough; shrinking and growing again repaints the whole screen."""
    r = pane("small", appform, args=["ada.app"], size=(60, 20), gated=True)
    r.write("ada.app", app_file(REVIEW_ANSWERS))
    r.go()
    notice = "Please make the terminal at least 80 x 25 (it is {} x {})."
    wait_until(lambda: notice.format(60, 20) in r.screen(), "the notice for 60 x 20")
    r.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
    review_shown(r)
    # Blanks may be sent in any foreground colour, so the text is compared, and the colours
    # of one label.
    full = r.screen()
    assert "Please make" not in full, "the notice is gone"
    r.tmux("resize-window", "-t", "0", "-x", "70", "-y", "25")
    wait_until(lambda: notice.format(70, 25) in r.screen(), "the notice for 70 x 25")
    r.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
    wait_until(lambda: r.screen() == full, "the whole screen again after the resize")
    first, middle, _ = REVIEW_COLOURS["truecolor"]
    assert f"\x1b[{first}mN\x1b[{middle}mam" in r.screen(escapes=True).splitlines()[7], "colours again"
    r.keys("Enter")
    assert r.wait_end() == 0


FILE_ANSWERS = [b"Alice", b"Al", b"555-0100", b"Springfield/IL", b"", b"", b"", b"", b"CODE", b"Yes",
                b"486DX2/66", b"14400", b"", b"", b"", b"", b"I like it", b"", b""]


def test_keys_from_file(pane, appform):
    """Standard input a file, standard output the terminal: each byte a key, the run drawn."""
    r = pane("file-keys", appform, command='"$0" "$@" < .input', gated=True)
    r.write(".input", b"\r".join(FILE_ANSWERS) + b"\r")
    r.go()
    assert r.wait_end() == 0
    assert r.read("zzqm.app") == app_file(FILE_ANSWERS)
    assert CREDITS in r.rows()[0], "the credits are shown on row 1"


def test_keys_from_file_run_out(pane, appform):
    """Bytes that run out while a key is awaited end the run as Ctrl-Break."""
    r = pane("file-keys-short", appform, command='"$0" "$@" < .input', gated=True)
    r.write(".input", b"Bob\rB")
    r.go()
    assert r.wait_end() == 255
    assert "B^C" in r.screen(), "^C after the last key"
    assert "appform: the input ended before the form was complete; nothing was saved" in r.screen()
    assert r.read("zzqm.app") is None


def test_bad_file(pane, appform):
    """"Error." below the form, which its line end raised by one row; the prompt on row 25."""
    r = pane("bad-file", appform, args=["bad.app"], gated=True)
    r.write("bad.app", b"not an application\r\n")
    r.go()
    assert r.wait_end() == 1
    rows = r.rows()
    assert rows[23].startswith("Error."), "Error. on row 24"
    assert rows[6].startswith(" Name    ["), "the form raised by one row"
    r.check_final(25, "Error.")


def test_output_redirected(pane, appform):
    """Standard output to a file, keys typed at the terminal: drawn on the terminal, keys raw
    through the decoder (Up ignored, é as 82h, Ctrl-D retypes, Ctrl-C a character)."""
    r = pane("redirected", appform, command='"$0" "$@" > .out')
    r.wait_cursor(11, 8)
    assert "Name" in r.rows()[7], "the form is drawn on the terminal"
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
    assert r.wait_end() == 0
    assert (r.read("zzqm.app") or b"").split(b"\r\n")[1:4] == [b"Ren\x82", b"Rex", b"ab"]
    assert r.read(".out") == b"", "nothing on the redirected standard output"
    assert CREDITS in r.rows()[0], "the credits on the terminal"


def test_output_redirected_report(pane, appform):
    """The runtime error report goes to standard output, the file, and not to the screen."""
    r = pane("redirected-missing", appform, args=["nosuch.app"], command='"$0" "$@" > .out')
    assert r.wait_end() == 2
    assert (r.read(".out") or b"").startswith(b"Runtime error 002 at ")
    assert "Runtime error" not in r.screen()
    assert "appform: nosuch.app: no such file (2)" in r.rows(), "the file and the reason below the form"


HEREDOC_ANSWERS = [b"Alice", b"AL", b"555-0100", b"Springfield", b"", b"", b"", b"", b"", b"No", b"386/40",
                   b"14400", b"", b"", b"", b"", b"", b"", b""]


def test_here_doc(pane, appform):
    doc = "\n".join(a.decode() for a in HEREDOC_ANSWERS)
    r = pane("here-doc", appform, command=f'"$0" "$@" <<EOF\n{doc}\nEOF')
    assert r.wait_end() == 0
    assert r.read("zzqm.app") == app_file(HEREDOC_ANSWERS)


def test_endless_input(pane, appform):
    """50 MB of "y" lines: nineteen are the answers, the rest stay in the pipe, and memory
    stays small."""
    r = pane("endless", appform, command='yes | head -c 50M | /usr/bin/time -f %M -o .rss "$0" "$@"')
    assert r.wait_end() == 0
    rss_kb = int((r.read(".rss") or b"0").split()[-1])
    assert 0 < rss_kb < 64 * 1024, f"memory stays small ({rss_kb} KB at most)"
    assert r.read("zzqm.app") == app_file([b"y"] * 19)


@pytest.mark.parametrize("how", ["signal", "suspend_key"])
def test_suspend_and_resume(pane, appform, how):
    """A job of an interactive shell: SIGTSTP, or the terminal's suspend key (Ctrl-Z), stops
    it with the terminal given back; fg continues it, and the whole screen is drawn again."""
    r = pane(f"suspend-{how}", shell=True)
    r.type("stty -g > .stty.before")
    wait_until(lambda: r.read(".stty.before"), "the settings before")
    r.type(f"'{appform}'")
    r.wait_cursor(11, 8)
    r.text("Al")
    r.wait_cursor(13, 8)
    pid = r.child()
    if how == "signal":
        os.kill(pid, signal.SIGTSTP)
    else:
        r.keys("C-z")
    wait_until(lambda: process_state(pid) == "T", "the job stopped")
    wait_until(lambda: r.screen().rstrip().endswith("$"), "the shell's prompt")
    r.type("stty -g > .stty.stopped")
    wait_until(lambda: r.read(".stty.stopped"), "the settings while stopped")
    assert r.read(".stty.stopped") == r.read(".stty.before"), "line mode while stopped"
    assert r.fmt("#{cursor_flag} #{wrap_flag}") == "1 1", "cursor and wrap given back while stopped"
    # Something else draws on the terminal meanwhile.
    r.type("clear; echo something else")
    wait_until(lambda: "something else" in r.screen(), "the other output")
    r.type("fg")
    wait_until(lambda: "something else" not in r.screen() and r.rows()[7][10:12] == "Al",
               "the whole screen again after the resume")
    r.wait_cursor(13, 8)
    r.text("ice")
    r.wait_cursor(16, 8)
    assert r.rows()[7][10:15] == "Alice", "typing goes on where it was"
    r.keys("C-\\")
    wait_until(lambda: process_state(pid) is None, "the program's end")
    r.type("echo $? > .code")
    wait_until(lambda: r.read(".code"), "the exit status")
    assert int(r.read(".code")) == 255


LABELS = ["Name", "Handle", "Phone", "City/ST", "Music", "Texts", "Graphix", "Coding", "Other",
          "Member of MoNoLiTH BBS (Yes or No)", "CPU/Speed", "Modem/bps", "Employment", "Own a BBS? #?",
          "Internet Mail", "How much work can you produce in a month"] + [
          f"Why should you be accepted into zzQM? ({i})" for i in (1, 2, 3)]


@pytest.mark.parametrize("ending", ["answers", "ctrl_backslash", "ctrl_c"])
def test_dumb_terminal_asks_by_label(pane, appform, ending):
    """TERM=dumb, a job of an interactive shell: nothing is drawn, each answer is asked for by
    its label and typed in the terminal's own line mode; Ctrl-\\ and Ctrl-C are Ctrl-Break
    ("^C", 255), never a Quit."""
    r = pane(f"dumb-{ending}", shell=True, term="dumb", colorterm=None)
    r.type(f"'{appform}'; echo $? > .code")
    answers = [f"a{i}" for i in range(19)]

    def code():
        wait_until(lambda: r.read(".code"), "the exit status")
        return int(r.read(".code"))
    for i, label in enumerate(LABELS):
        wait_until(lambda: r.rows()[2 + i] == f"{label}:", lambda: f"the prompt {label!r} in {r.screen()!r}")
        if ending != "answers" and i == 2:
            r.text("55")
            r.keys("C-\\" if ending == "ctrl_backslash" else "C-c")
            assert code() == 255
            assert r.rows()[4] == "Phone: 55^C", r.screen()
            assert "Quit" not in r.screen() and r.read("zzqm.app") is None
            return
        r.type(answers[i])
    assert code() == 0
    assert r.rows()[1] == "appform: TERM=dumb cannot position the cursor: nothing is drawn"
    assert r.rows()[2:21] == [f"{label}: {answer}" for label, answer in zip(LABELS, answers)]
    assert r.read("zzqm.app") == app_file([a.encode() for a in answers])


@pytest.mark.parametrize("trap", ["''", "-"], ids=["xfsz_ignored", "xfsz_default"])
def test_failed_save(pane, appform, trap):
    """A file-size limit of nothing, whether the shell ignores SIGXFSZ or leaves its default
    (which ends the process): the save fails with 101, the earlier application stays, the
    terminal is given back (wait_end checks its modes)."""
    earlier = app_file([b"Earlier"] + [b""] * 18)
    r = pane("failed-save", appform, gated=True,
             command=f"""(trap {trap} XFSZ; ulimit -f 0; XDG_STATE_HOME="$PWD/state" exec "$0" "$@" < .input)""")
    r.write("zzqm.app", earlier)
    r.write(".input", b"\r".join([b"New"] + [b""] * 18) + b"\r")
    r.go()
    assert r.wait_end() == 101
    assert "Runtime error 101 at " in r.screen(), "the report on the screen"
    assert r.read("zzqm.app") == earlier, "the earlier application is kept"
    leftovers = [n for n in os.listdir(r.dir) if "zzqm" in n and n != "zzqm.app"]
    assert leftovers == [], "no temporary file left"
    # The file-size limit keeps the recovery file from being written too: it says so.
    joined = r.tmux("capture-pane", "-p", "-J", "-t", "0")
    assert "nor kept in a recovery file" in joined, "the failed recovery is told"


def test_help(pane, appform):
    r = pane("help", appform, args=["--help"])
    assert r.wait_end() == 0
    assert "Usage: appform" in r.screen() and "Exit status" in r.screen()


# The form's labels, as the screen shows them in any colours or none.
FORM_LABELS = ["Application", "Membership", "General Info", "System Info", "Personal Info", "Talents",
               "Name", "Handle", "Phone", "City/ST", "Music", "Texts", "Graphix", "Coding", "Other",
               "CPU/Speed", "Modem/bps", "Employment", "Own a BBS? #?", "Internet Mail",
               "How much work can you produce in a month", "Why should you be accepted into zzQM?",
               "Are you a member of MoNoLiTH BBS", "Yes or No"]
# SGR parameters that set a colour: 30-38 and 40-48 (38 and 48 with their RGB or index),
# 90-97 and 100-107.
COLOUR_SGR = set(range(30, 39)) | set(range(40, 49)) | set(range(90, 98)) | set(range(100, 108))


@pytest.mark.parametrize("term", ["vt220", "vt100"])
def test_monochrome(pane, appform, term):
    """A terminal without colour: not one colour in all the program writes (logo, fades,
    form, answers); every label and slot of the form readable, bright text bold and light
    backgrounds reversed; an answer typed shows in its slot."""
    r = pane("mono-" + term, appform, term=term, colorterm=None, gated=True)
    r.record("output.bin")
    r.go()
    r.wait_cursor(*SLOTS[0][:2])
    screen = r.screen()
    missing = [label for label in FORM_LABELS if label not in screen]
    assert not missing, f"labels shown: {missing} missing"
    rows = r.rows()
    for col, row, length in SLOTS:
        assert rows[row - 1][col - 1:col - 1 + length] == "." * length, f"the slot at column {col}, row {row}"
    r.text("Ada")
    r.wait_cursor(SLOTS[0][0] + 3, SLOTS[0][1])
    assert r.rows()[SLOTS[0][1] - 1][SLOTS[0][0] - 1:SLOTS[0][0] + 3] == "Ada."
    r.keys("C-\\")
    assert r.wait_end() == 255
    output = r.recorded("output.bin")
    used = set()
    for m in re.finditer(rb"\x1b\[([0-9;:]*)m", output):
        used |= {int(p) for p in re.split(rb"[;:]", m.group(1)) if p}
    assert not used & COLOUR_SGR, f"no colour in the output (SGR {sorted(used & COLOUR_SGR)})"
    assert {1, 7} <= used, f"bold and reverse video in their place (SGR used {sorted(used)})"
    # As the documents say: SGR 0 (the terminal's default colours), bold, blink and reverse
    # video, and nothing else.
    assert used <= {0, 1, 5, 7}, f"only SGR 0, 1, 5 and 7 (SGR used {sorted(used)})"
