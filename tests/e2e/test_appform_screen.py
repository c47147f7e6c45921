"""appform in terminals whose erase leaves the terminal's own background instead of the colour
set last (no `bce` in their terminfo entry): GNU screen inside an xterm with a light
background, and an xterm whose TERM names such an entry. Where the program shows a colour
(black, mostly) no cell may show the terminal's background: the logo and its fades, the form, a
review, a suspend and its resume, and the screen left at each ending."""
import os
import re
import shlex
import signal
import subprocess

import pytest

from harness import (HERE, PYTHON, TerminalRun, channel_mask, image, need, only_child, process_state, read_file,
                     wait_until)
from test_appform_terminal import REVIEW_ANSWERS, app_file
from test_appform_terminals import form_shown

# A light background of none of the colours a program shows (xterm's own white, 255, is
# the program's bright white).
LIGHT, LIGHT_HEX = (250, 250, 240), "#fafaf0"
SCREENRC = "startup_message off\nvbell off\n"


def light_xterm(xvfb, tmp_path, command, term=None, xterm_term=None):
    """xterm with a light background and black text (an outline font, so that the logo's
    blocks are there), 80 x 25, running command with TERM set to term; its window. xterm's
    own TERM is xterm_term (xterm's default where None)."""
    need("xterm")
    run = TerminalRun(tmp_path, command, env={"TERM": term} if term else None)
    title = f"appform-light-{os.getpid()}"
    argv = ["xterm", "-bg", LIGHT_HEX, "-fg", "black", "-fa", "Monospace", "-fs", "12", "-geometry", "80x25",
            *(["-tn", xterm_term] if xterm_term else []), "-title", title, "-e", run.script]
    return xvfb.terminal(argv, title, tmp_path)


def in_screen(tmp_path, command):
    """A command line that runs command in GNU screen as a job in the foreground (as a shell
    with job control runs it), in a shell that writes its own process id to `shell`, the
    command's exit status to `code`, and then stays, so that the screen the program left can
    be looked at."""
    need("screen")
    conf = tmp_path / "screenrc"
    conf.write_text(SCREENRC)
    job = " ".join(shlex.quote(a) for a in (PYTHON, os.path.join(HERE, "foreground_job.py")))
    inner = f"echo $$ > shell; {job} {command}; echo $? > code; exec sleep 600"
    return f"screen -c {shlex.quote(str(conf))} sh -c {shlex.quote(inner)}"


def holes(shot_path):
    """The cells, (column, row) from 1, that show the terminal's own light background: more
    than half of their pixels in it."""
    shot = image(shot_path)
    cw, ch = shot.size[0] // 80, shot.size[1] // 25
    left, top = (shot.size[0] - 80 * cw) // 2, (shot.size[1] - 25 * ch) // 2
    light = channel_mask(shot, LIGHT, 2)
    found = []
    for row in range(25):
        for col in range(80):
            cell = light.crop((left + col * cw, top + row * ch, left + (col + 1) * cw, top + (row + 1) * ch))
            if cell.histogram()[255] * 2 > cw * ch:
                found.append((col + 1, row + 1))
    return found


class Light:
    """appform in a light xterm, directly or inside GNU screen."""

    def __init__(self, xvfb, tmp_path, argv, screen=True, term=None):
        self.x, self.dir = xvfb, tmp_path
        command = " ".join(shlex.quote(a) for a in argv)
        if screen:
            self.window = light_xterm(xvfb, tmp_path, in_screen(tmp_path, command))
        else:
            self.window = light_xterm(xvfb, tmp_path, f"echo $$ > shell; {command}; echo $? > code; exec sleep 600",
                                      term)
        self.n = 0

    def shot(self):
        self.n += 1
        path = str(self.dir / f"shot-{self.n}.png")
        return path if self.x.shot(self.window, path) else None

    def no_holes(self, what, until=None, timeout=60, rows_written_after=(), cursor=None):
        """Waits until a screenshot fulfils until (a path's test; by default: the form shows)
        and shows no cell in the terminal's background, but in the rows written after the
        program's end and the terminal's cursor at the prompt's place, (column, row)."""
        until = until or form_shown
        seen = ["no screenshot"]

        def done():
            path = self.shot()
            if not path or not until(path):
                seen[0] = f"{what} not shown yet ({path})"
                return False
            found = [cell for cell in holes(path) if cell[1] not in rows_written_after and cell != cursor]
            seen[0] = f"{len(found)} cells in the terminal's background, first {found[:8]} ({path})"
            return not found
        wait_until(done, lambda: f"{what} without a cell in the terminal's background: {seen[0]}", timeout, 0.2)

    def program(self):
        """The program's process id, under the shell and the job's runner."""
        shell = wait_until(lambda: read_file(str(self.dir / "shell")), "the shell's process id", 20)
        return only_child(only_child(int(shell)))

    def code(self, timeout=60):
        data = wait_until(lambda: read_file(str(self.dir / "code")), "the program's end", timeout, 0.1)
        return int(data)

    def key(self, key):
        self.x.key(self.window, key)


def test_entry_in_screen(xvfb, tmp_path, appform):
    """Entry mode in GNU screen: from the logo on (its fade in and the fade out to the form)
    every screenshot shows the program's colours everywhere; nineteen answers end it, and the
    credits' screen stays black below them and the line that names the file saved."""
    t = Light(xvfb, tmp_path, [appform])
    # The logo: a screen with hardly any of the terminal's background; from then on none may show.
    t.no_holes("the logo", until=lambda path: len(holes(path)) < 200, timeout=60)
    shots = []

    def form_or_hole():
        path = t.shot()
        if not path:
            return False
        found = holes(path)
        assert not found, f"cells in the terminal's background during the intro: {found[:8]} ({path})"
        shots.append(path)
        return form_shown(path)
    wait_until(form_or_hole, "the form", 60, 0.05)
    assert len(shots) >= 2, "screenshots through the intro"
    t.no_holes("the form")
    for _ in range(19):
        subprocess.run(["xdotool", "type", "--window", t.window, "x"], env=xvfb.env, capture_output=True)
        t.key("Return")
    assert t.code() == 0
    # Below the credits, the line that tells where the file was saved, in the terminal's own
    # colours, over up to three rows.
    t.no_holes("the credits' screen", until=lambda path: True, rows_written_after=(2, 3, 4))
    assert (tmp_path / "zzqm.app").exists()


def test_review_suspend_and_break_in_screen(xvfb, tmp_path, appform):
    """A review in GNU screen; suspended, the screen it leaves; resumed, drawn again; Ctrl-\\
    ends it with the form left where it was."""
    (tmp_path / "ada.app").write_bytes(app_file(REVIEW_ANSWERS))
    t = Light(xvfb, tmp_path, [appform, "ada.app"])
    t.no_holes("the review")
    program = t.program()
    os.kill(program, signal.SIGTSTP)
    wait_until(lambda: process_state(program) == "T", "the program stopped")
    t.no_holes("the screen left at the suspend")
    os.kill(program, signal.SIGCONT)
    t.no_holes("the review after the resume")
    t.key("ctrl+backslash")
    assert t.code() == 255
    t.no_holes("the review left at the end", cursor=(1, 24))


def coloured_erases(data):
    """How many erases (ED, EL, ECH) the bytes send while a background colour is set."""
    bg, n = False, 0
    for m in re.finditer(rb"\x1b\[([0-9;]*)([mJKX])", data):
        if m.group(2) != b"m":
            n += bg
            continue
        params = [int(p) if p else 0 for p in m.group(1).split(b";")]
        i = 0
        while i < len(params):
            p = params[i]
            if p in (0, 49):
                bg = False
            elif 40 <= p <= 47 or 100 <= p <= 107:
                bg = True
            elif p in (38, 48):
                bg = bg or p == 48
                i += 2 if i + 1 < len(params) and params[i + 1] == 5 else 4
            i += 1
    return n


@pytest.mark.parametrize("term, bce", [("xterm-color", False), ("xterm", True)])
def test_review_by_terminfo_bce(xvfb, tmp_path, appform, term, bce):
    """xterm, which erases in the colour set last, under a TERM whose entry says it does not
    (xterm-color: 8 colours, no `bce`) and under its own (`bce`): the review all in the
    program's colours, before and after Enter ends it; an erase in a colour is sent only
    where the entry has `bce` (the bytes written, through the pseudo-terminal relay)."""
    out = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    if not out:
        pytest.skip(f"no terminfo entry {term}")
    assert ("\tbce," in out) == bce
    (tmp_path / "ada.app").write_bytes(app_file(REVIEW_ANSWERS))
    log = str(tmp_path / "written.bin")
    t = Light(xvfb, tmp_path, [PYTHON, os.path.join(HERE, "pty_relay.py"), f"--log={log}", str(tmp_path / "count"),
                               appform, "ada.app"], screen=False, term=term)
    t.no_holes("the review")
    t.key("Return")
    assert t.code() == 0
    t.no_holes("the review left at the end", cursor=(1, 24))
    erases = coloured_erases(read_file(log) or b"")
    assert (erases > 0) == bce, f"{erases} erases in a colour"
