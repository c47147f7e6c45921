"""picshow in real terminals: xterm, mlterm, kitty and VTE under Xvfb (the picture as each
shows it, a key or a click ends it, the picture gone after), and tmux (block symbols, resize,
a terminal without colour, input that ends, suspend and resume)."""
import os
import shlex
import shutil
import signal
import subprocess

import pytest

from harness import (BACKGROUND, BLOCKS, XTERM16, LinuxConsole, TerminalRun, image, not_background, process_state,
                     symbol_picture, terminal_argv, wait_until)
from picture_checks import background_only, check_shot, fitted
from vga_picture import blocks_pcx, expected_picture

# Each terminal: its size in cells, the protocol picshow takes there, how exactly it shows it.
TERMINALS = {
    "xterm": ((100, 40), "sixel", "exact"),
    "mlterm": ((70, 28), "sixel", "palette"),
    "kitty": ((90, 30), "kitty", "palette"),
    "vte": ((100, 40), "symbols", "symbols"),
    "konsole": ((100, 40), "sixel", "exact"),
    "alacritty": ((100, 40), "symbols", "symbols"),
    "urxvt": ((100, 40), "symbols", "symbols"),
    "st": ((100, 40), "symbols", "region"),
}


class Shown:
    """picshow started in a terminal window under Xvfb."""

    def __init__(self, xvfb, tmp_path, kind, picshow, size=None, env=None, args=()):
        columns, rows = size or TERMINALS[kind][0]
        self.x, self.kind, self.dir = xvfb, kind, str(tmp_path)
        self.run = TerminalRun(tmp_path, " ".join(shlex.quote(a) for a in (picshow, *args)))
        self.title = f"picshow-e2e-{kind}-{os.getpid()}"
        # kitty and Alacritty draw with OpenGL: Mesa's software renderer under Xvfb.
        extra = {"LIBGL_ALWAYS_SOFTWARE": "1"} if kind in ("kitty", "alacritty") else {}
        self.window = xvfb.terminal(terminal_argv(kind, self.title, self.run.script, columns, rows, self.dir),
                                    self.title, self.dir, env=dict(extra, **(env or {})))

    def shot(self, name):
        path = os.path.join(self.dir, name + ".png")
        self.x.shot(self.window, path)
        return path

    def wait_picture(self, name, pcx, tool, protocol, mode, own_size=False):
        """Waits until the screenshot shows the picture for the size the program now sees."""
        problem = ["no size yet"]

        def shown():
            size = self.run.size()
            if size is None:
                return False
            assert self.run.rc() is None, f"picshow ended early with {self.run.rc()}"
            problem[0] = check_shot(self.shot(name), pcx, tool, protocol, size, mode, own_size=own_size)
            return problem[0] is None
        wait_until(shown, lambda: f"the picture in {self.kind}: {problem[0]}", 60, 0.25)

    def end_with(self, action):
        assert self.run.rc() is None, "picshow ended before a key"
        action()
        assert self.run.wait_rc() == 0
        # st's background is its own black (it takes no colour for it on its command line).
        bg = (0, 0, 0) if self.kind == "st" else BACKGROUND
        wait_until(lambda: background_only(self.shot("after"), self.run.size(), bg), "the picture gone", 10, 0.25)


@pytest.mark.parametrize("kind", list(TERMINALS))
def test_picture_in(xvfb, tmp_path, picshow, picshow_fit, pcx, kind):
    """The picture at its fitted size in the terminal's protocol; a key ends it with 0 and
    takes it away."""
    size, protocol, mode = TERMINALS[kind]
    s = Shown(xvfb, tmp_path, kind, picshow)
    s.wait_picture("shown", pcx, picshow_fit, protocol, mode)
    s.end_with(lambda: xvfb.key(s.window, "space"))
    if kind == "kitty":
        # kitty logs every sequence it cannot parse.
        log = open(os.path.join(s.dir, "terminal.log"), errors="replace").read()
        assert "error" not in log.lower(), log


def test_xterm_click(xvfb, tmp_path, picshow, picshow_fit, pcx):
    s = Shown(xvfb, tmp_path, "xterm", picshow)
    s.wait_picture("shown", pcx, picshow_fit, "sixel", "exact")
    s.end_with(lambda: xvfb.click(s.window, 200, 200))


def test_xterm_resize(xvfb, tmp_path, picshow, picshow_fit, pcx):
    """xterm made larger while the picture shows: the picture grows to the new fitted size."""
    s = Shown(xvfb, tmp_path, "xterm", picshow, size=(60, 25))
    s.wait_picture("shown", pcx, picshow_fit, "sixel", "exact")
    before = s.run.size()
    # 120 x 45 cells of xterm's 6 x 13 font, and its 2-pixel border on each side.
    xvfb.resize(s.window, 120 * 6 + 4, 45 * 13 + 4)
    wait_until(lambda: s.run.size() != before, "the terminal grown", 10, 0.1)
    grown = fitted(picshow_fit, "sixel", s.run.size())["picture"]
    assert grown[0] > fitted(picshow_fit, "sixel", before)["picture"][0]
    s.wait_picture("grown", pcx, picshow_fit, "sixel", "exact")
    s.end_with(lambda: xvfb.key(s.window, "space"))


def test_plain_xterm_gets_direct_colours(xvfb, tmp_path, picshow, picshow_fit, pcx):
    """Debian's plain xterm (TERM=xterm, whose terminfo has 8 colours; no sixel): it names
    itself XTerm in its XTVERSION answer and shows direct colours, so the block symbols come
    in the picture's own colours, not in a mosaic of xterm's 16."""
    s = Shown(xvfb, tmp_path, "xterm-plain", picshow, size=(100, 40))
    s.wait_picture("shown", pcx, picshow_fit, "symbols", "symbols")
    shot = image(s.shot("colours"))
    region = shot.crop(not_background(shot))
    pixels = list(region.getdata())
    own = sum(1 for p in pixels if p in set(XTERM16))
    assert own < len(pixels) // 4, f"{own} of {len(pixels)} pixels in xterm's own 16 colours"
    s.end_with(lambda: xvfb.key(s.window, "space"))


@pytest.mark.parametrize("layout", ["planes", "convert"])
def test_xterm_users_picture(xvfb, tmp_path, picshow, picshow_fit, layout):
    """picshow FILE.pcx: the user's own picture, in its colours, pixel for pixel at the size
    fitted to its own extent (400 x 296, not the 800 x 600 screen): one of 4 one-bit planes,
    and the same picture as the README's recipe makes it with ImageMagick's convert (one
    8-bit plane with its palette at the end)."""
    user = str(tmp_path / "user.pcx")
    with open(user, "wb") as f:
        f.write(blocks_pcx())
    if layout == "convert":
        if shutil.which("convert") is None:
            pytest.skip("ImageMagick's convert is not installed")
        planes = str(tmp_path / "planes.pcx")
        os.rename(user, planes)
        subprocess.run(["convert", planes, "-resize", "800x600>", "-colors", "16", "-type", "Palette",
                        "pcx:" + user], check=True)
        with open(user, "rb") as f:
            made = f.read()
        assert (made[3], made[65], made[-769]) == (8, 1, 12), "one 8-bit plane, palette at the end"
        # The checks read the header's 16 colours: those at the end are the picture's.
        with open(user, "wb") as f:
            f.write(made[:16] + made[-768:-720] + made[64:])
    s = Shown(xvfb, tmp_path, "xterm", picshow, args=["user.pcx"])
    s.wait_picture("shown", user, picshow_fit, "sixel", "exact", own_size=True)
    s.end_with(lambda: xvfb.key(s.window, "space"))


# ---- foot under headless sway ----------------------------------------------------------------

def test_foot(sway, tmp_path, picshow, picshow_fit, pcx):
    """foot (Wayland): the sixel picture equals the picture pixel for pixel at its fitted size."""
    # 700 x 560 pixels: 100 x 40 cells of foot's 7 x 14 default font.
    s = sway(700, 560)
    run = TerminalRun(s.dir, shlex.quote(s.reachable(picshow)))
    s.foot(run.script, f"picshow-e2e-foot-{os.getpid()}")
    shot = str(tmp_path / "shown.png")
    problem = ["foot told no size"]

    def shown():
        size = run.size()
        if size is None:
            return False
        assert run.rc() is None, f"picshow ended early with {run.rc()}"
        if not s.shot(shot, size[2:]):
            problem[0] = "no screenshot"
            return False
        problem[0] = check_shot(shot, pcx, picshow_fit, "sixel", size, "exact")
        return problem[0] is None
    wait_until(shown, lambda: f"the picture in foot: {problem[0]}", 60, 0.25)


# ---- xterm.js in headless Chromium -----------------------------------------------------------

def test_xtermjs(xtermjs, tmp_path, picshow, picshow_fit, pcx):
    """xterm.js with its image addon: sixel (its DA1 lists 4), the picture pixel for pixel at
    its fitted size; a key ends it with 0."""
    t = xtermjs([picshow])
    shot = str(tmp_path / "shown.png")
    problem = ["no screenshot"]

    def shown():
        assert t.code is None, f"picshow ended early with {t.code}"
        t.shot(shot)
        problem[0] = check_shot(shot, pcx, picshow_fit, "sixel", t.size, "exact")
        return problem[0] is None
    wait_until(shown, lambda: f"the picture in xterm.js: {problem[0]}", 60, 0.25)
    t.keys(" ")
    assert t.wait_exit() == 0


# ---- tmux: no pixel sizes, no pixel graphics ------------------------------------------------

def wait_symbols(r):
    wait_until(lambda: BLOCKS.search(r.screen()), "block symbols")
    # Until the picture is complete: two captures alike.
    wait_until(lambda: r.screen(escapes=True) == r.screen(escapes=True), "the picture complete", 5, 0.2)
    return r.screen(escapes=True)


def check_symbols(capture, pcx, min_size=(95, 35), own_size=False):
    (width, height), mean = symbol_picture(capture)
    assert width >= min_size[0] and height >= min_size[1], f"the symbol picture is {width} x {height} cells"
    want = [sum(c) / len(c) for c in zip(*expected_picture(pcx, own_size)[0].convert("RGB").getdata())]
    assert max(abs(a - b) for a, b in zip(mean, want)) <= 12, f"mean colour {mean}, the picture's {want}"


def test_tmux_symbols(pane, picshow, pcx):
    """Block symbols nearly the pane's width with the picture's mean colour; the title kept;
    nothing left after a key."""
    r = pane("detached", picshow, size=(100, 40), gated=True)
    r.tmux("select-pane", "-t", "0", "-T", "e2e-title")
    r.go()
    check_symbols(wait_symbols(r), pcx)
    r.text("x")
    assert r.wait_end() == 0
    wait_until(r.blank, "nothing left on the screen", 5)
    assert r.fmt("#{pane_title}") == "e2e-title"


def test_tmux_resize(pane, picshow, pcx):
    """The picture grows to the new width once the size has settled."""
    r = pane("resize", picshow, size=(50, 20))
    before = symbol_picture(wait_symbols(r))[0]
    r.tmux("resize-window", "-t", "0", "-x", "100", "-y", "40")
    wait_until(lambda: symbol_picture(r.screen(escapes=True))[0][0] >= 95,
               f"the picture grown from {before}", 10, 0.1)
    r.text("x")
    assert r.wait_end() == 0


def test_tmux_users_picture(pane, picshow):
    """picshow FILE.pcx in block symbols: the mean colour of the user's picture, a small one
    filling the pane at its own extent (no field of its colour 0 around it)."""
    r = pane("user", picshow, args=["user.pcx"], size=(100, 40), gated=True)
    r.write("user.pcx", blocks_pcx(200, 150))
    r.go()
    check_symbols(wait_symbols(r), r.path("user.pcx"), own_size=True)
    r.text("x")
    assert r.wait_end() == 0


def test_tmux_not_a_picture(pane, picshow):
    """picshow notes.txt on a terminal: one line on standard error, exit 1, and nothing else
    written to the terminal (no mode changed, nothing cleared)."""
    r = pane("notes", picshow, args=["notes.txt"], gated=True)
    r.write("notes.txt", b"shopping list\n" * 20)
    r.record(".out")
    r.go()
    assert r.wait_end() == 1
    out = r.recorded(".out").replace(b"\r", b"")
    assert out == b"picshow: notes.txt: not a PCX file\n" or (
        out.startswith(b"picshow: notes.txt: ") and out.count(b"\n") == 1 and b"\x1b" not in out), out


def test_no_colour(pane, picshow):
    """A terminal without colour (vt100): nothing drawn, one line that says why, exit 0 at once."""
    r = pane("vt100", picshow, term="vt100", gated=True)
    r.record(".out")
    r.go()
    assert r.wait_end() == 0
    # Nothing but the one line that says why (no escape sequence at all).
    out = r.recorded(".out").replace(b"\r", b"")
    assert out == b"picshow: TERM=vt100 shows no colour: nothing is shown\n", out


def test_input_ends(pane, picshow):
    """Input that ends while the picture shows removes it, as a key does."""
    r = pane("eof", picshow, command='"$0" "$@" < /dev/null', size=(100, 40), gated=True)
    r.record(".out")
    r.go()
    assert r.wait_end(check_modes=False) == 0
    out = r.recorded(".out")
    assert "\u2580".encode() in out or "\u2584".encode() in out, "the picture shown"
    # The screen as the program left it (tmux read all it wrote): the picture gone, the
    # cursor shown again (its last word on it read from what it wrote).
    assert r.blank(), "the picture gone"
    assert out.rfind(b"\x1b[?25h") > out.rfind(b"\x1b[?25l"), "the cursor is left hidden"
    assert r.read(".stty.before") == r.read(".stty.after")


def test_suspend_and_resume(pane, picshow, pcx):
    """A job of an interactive shell: SIGTSTP gives the terminal back (mouse reporting off,
    cursor on) and stops; fg takes it again and shows the picture again."""
    r = pane("suspend", shell=True, size=(100, 40))
    r.tmux("select-pane", "-t", "0", "-T", "e2e-title")
    r.type(shlex.quote(picshow))
    wait_symbols(r)
    pid = r.child()
    assert r.fmt("#{mouse_any_flag}") == "1", "mouse reporting while running"
    os.kill(pid, signal.SIGTSTP)
    wait_until(lambda: process_state(pid) == "T", "picshow stopped", 5)
    wait_until(lambda: r.fmt("#{mouse_any_flag} #{cursor_flag}") == "0 1", "mouse off and cursor on", 5)
    r.type("clear")
    wait_until(lambda: not BLOCKS.search(r.screen()), "the screen cleared", 5)
    r.type("fg")
    wait_until(lambda: r.fmt("#{mouse_any_flag}") == "1", "mouse reporting taken again", 5)
    check_symbols(wait_symbols(r), pcx)
    r.text("x")
    wait_until(lambda: process_state(pid) is None, "picshow ended", 10)
    r.type("echo $? > .code")
    wait_until(lambda: r.read(".code"), "the exit status")
    assert int(r.read(".code")) == 0
    assert r.fmt("#{mouse_any_flag}") == "0", "mouse reporting off at the end"
    assert r.fmt("#{pane_title}") == "e2e-title", "the pane's title kept"


def test_linux_console(tmp_path, picshow):
    """On the Linux console the picture is drawn only with the blocks its font has; a key
    ends it with 0 and the console's palette is the user's."""
    console = LinuxConsole(tmp_path, [picshow])
    try:
        wait_until(lambda: BLOCKS.search("".join(console.rows())), "the picture on the console")
        # Until the picture is complete: two readings alike.
        wait_until(lambda: console.rows() == console.rows(), "the picture complete", 5, 0.2)
        used = set("".join(console.rows()))
        assert used <= set(" \u2580\u2584\u2588\u258c\u2590"), f"symbols the console's font lacks: {used}"
        console.type(b" ")
        assert console.wait_end() == 0
        assert console.palette_left() == console.palette_before, "the user's palette back"
    finally:
        console.close()


# ---- GNU screen ------------------------------------------------------------------------------

def test_screen(xvfb, tmp_path, picshow, picshow_fit, pcx):
    """GNU screen in an xterm with a light background: block symbols (screen passes on neither
    sixel nor kitty pictures, and answers the probe's fence itself) at the size fitted to its
    80 x 25 cells, in the picture's mean colour within 3 %; a key ends it with 0 and takes it
    away."""
    from harness import colours_near, image, mean_colour, not_background, read_file
    from test_appform_screen import LIGHT, in_screen, light_xterm
    picture, _ = expected_picture(pcx)
    # In 256 colours (screen.xterm-256color), whose mean colour is the picture's.
    window = light_xterm(xvfb, tmp_path, in_screen(tmp_path, shlex.quote(picshow)), xterm_term="xterm-256color")
    # The cells picshow fits the picture to: it learns no pixel size inside screen.
    want = fitted(picshow_fit, "symbols", (80, 25, 0, 0))["picture"]
    shot = str(tmp_path / "shown.png")
    seen = ["no screenshot"]

    def shown():
        if not xvfb.shot(window, shot):
            return False
        img = image(shot)
        cw, ch = img.size[0] // 80, img.size[1] // 25
        box = not_background(img, LIGHT, 4)
        if box is None:
            seen[0] = "nothing but the background"
            return False
        cells = (round((box[2] - box[0]) / cw), round((box[3] - box[1]) / ch))
        mean = mean_colour(img.crop(box))
        seen[0] = f"{cells} cells of mean colour {mean}"
        return abs(cells[0] - want[0]) <= 1 and abs(cells[1] - want[1]) <= 1 and \
            colours_near(mean, mean_colour(picture), 0.03)
    wait_until(shown, lambda: f"the picture in {want} cells in screen: {seen[0]}", 60, 0.25)
    assert read_file(str(tmp_path / "code")) is None, "picshow ended before a key"
    xvfb.key(window, "space")
    wait_until(lambda: read_file(str(tmp_path / "code")), "picshow's end", 30, 0.1)
    assert int(read_file(str(tmp_path / "code"))) == 0
    after = str(tmp_path / "after.png")
    wait_until(lambda: xvfb.shot(window, after) and background_only(after, None, LIGHT), "the picture gone", 10, 0.25)
