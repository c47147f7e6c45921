"""appform's form in other terminals: X terminals under Xvfb (the form's colours in a
screenshot), the Linux console (cells, attributes and palette), and the bytes of the intro
through a pseudo-terminal relay."""
import os
import shlex
import signal
import subprocess

import pytest

from harness import (BACKGROUND, LinuxConsole, TerminalRun, XTERM16, channel_mask, colours_near, fade_step, image,
                     relay_command, terminal_argv, wait_until)
from test_appform_terminal import REVIEW_ANSWERS, SLOTS, app_file

# The form's label colours as the terminal shows them: light cyan and light blue, the VGA's
# colours exactly (truecolor) or their nearest in the 256-colour cube.
FORM_COLOURS = {
    "truecolor": [(85, 255, 255), (85, 85, 255)],
    "256": [(95, 255, 255), (95, 95, 255)],
}
# Those that answer the palette query get the VGA's colours into their palette, exact;
# Konsole (ignores the entries set) in truecolor, rxvt-unicode (ignores their reset) in the
# 256-colour cube.
TERMINALS = {"xterm": "truecolor", "konsole": "truecolor", "alacritty": "truecolor", "urxvt": "256",
             "st": "truecolor"}


def form_colours_shown(shot, colours, least=50):
    """Whether each colour covers at least `least` pixels of the screenshot."""
    img = image(shot)
    return all(channel_mask(img, c, 2).histogram()[255] >= least for c in colours)


def form_shown(shot):
    """Whether the form's light blue shows, in whichever colours the terminal draws it: the
    VGA's (85, 85, 255), the 256-colour cube's (95, 95, 255) or xterm's own (92, 92, 255)."""
    return channel_mask(image(shot), (90, 90, 255), 6).histogram()[255] > 50


@pytest.mark.parametrize("kind", list(TERMINALS))
def test_form_colours(xvfb, tmp_path, appform, kind):
    """The review form in the terminal's colours; Enter ends it with 0."""
    (tmp_path / "ada.app").write_bytes(app_file(REVIEW_ANSWERS))
    run = TerminalRun(tmp_path, f"{shlex.quote(appform)} ada.app")
    title = f"appform-e2e-{kind}-{os.getpid()}"
    window = xvfb.terminal(terminal_argv(kind, title, run.script, 80, 25, str(tmp_path)), title, tmp_path,
                           env={"LIBGL_ALWAYS_SOFTWARE": "1"})
    shot = str(tmp_path / "form.png")
    colours = FORM_COLOURS[TERMINALS[kind]]
    wait_until(lambda: xvfb.shot(window, shot) and form_colours_shown(shot, colours),
               f"the form's colours {colours} in {kind}", 60, 0.5)
    xvfb.key(window, "Return")
    assert run.wait_rc() == 0


def test_form_colours_foot(sway, tmp_path, appform):
    """foot (Wayland), which answers the palette query: the review form in the VGA's colours
    exactly, drawn through the terminal's own palette."""
    # Glyphs large enough that their strokes have pixels of the full colour.
    s = sway(1280, 800)
    with open(os.path.join(s.dir, "ada.app"), "wb") as f:
        f.write(app_file(REVIEW_ANSWERS))
    run = TerminalRun(s.dir, f"{shlex.quote(s.reachable(appform))} ada.app")
    s.foot(run.script, f"appform-e2e-foot-{os.getpid()}", font_size=14)
    shot = str(tmp_path / "form.png")
    colours = FORM_COLOURS["truecolor"]
    wait_until(lambda: s.shot(shot) and form_colours_shown(shot, colours),
               f"the form's colours {colours} in foot", 60, 0.5)
    assert run.rc() is None, "appform ended before a key"


def test_form_colours_xtermjs(xtermjs, tmp_path, appform):
    """xterm.js in headless Chromium: the review form in the VGA's colours; Enter ends it."""
    (tmp_path / "ada.app").write_bytes(app_file(REVIEW_ANSWERS))
    t = xtermjs([appform, "ada.app"], columns=80, rows=25, font_size=18)
    shot = str(tmp_path / "form.png")
    colours = FORM_COLOURS["truecolor"]
    wait_until(lambda: t.shot(shot) and form_colours_shown(shot, colours),
               f"the form's colours {colours} in xterm.js", 60, 0.5)
    t.keys("\r")
    assert t.wait_exit() == 0


# A run of full blocks in the logo (columns 48-57 of row 3, from 1) in light magenta, DAC
# 63, 21, 63: on its way in its green stops at 21 while its red and blue rise on, which no
# scaling of the whole colour would give.
LOGO_BLOCKS = [(col, 3) for col in range(48, 58)]
LOGO_MAGENTA = (255, 85, 255)


def cell_colour(shot, cells, columns=80, rows=25):
    """The colour in the middle of these cells (column, row from 1) of a terminal's
    screenshot, the median over them. The cells fill the window but for a border of a few
    pixels around them (the pixel size a terminal reports is not always there)."""
    cw, ch = shot.size[0] // columns, shot.size[1] // rows
    left, top = (shot.size[0] - columns * cw) // 2, (shot.size[1] - rows * ch) // 2
    pixels = sorted(shot.getpixel((left + (c - 1) * cw + cw // 2, top + (r - 1) * ch + ch // 2)) for c, r in cells)
    return pixels[len(pixels) // 2]


def test_palette_fade_xterm(xvfb, tmp_path, appform):
    """xterm, which lets its palette be set: the logo fades in through the steps of the
    VGA's fade, as in truecolor; after the end the form stays in its colours and the user's
    palette is back (a cell drawn after the end in SGR 44 shows xterm's own blue)."""
    run = TerminalRun(tmp_path, f"{shlex.quote(appform)}; code=$?; printf '\\033[44m      \\033[0m'; (exit $code)")
    title = f"appform-fade-{os.getpid()}"
    window = xvfb.terminal(terminal_argv("xterm-outline", title, run.script, 80, 25, str(tmp_path)), title, tmp_path)
    shot = str(tmp_path / "fade.png")
    steps = []  # the fade steps the screenshots showed, in turn, until the logo is in full colour

    def logo_full():
        if not xvfb.shot(window, shot):
            return False
        colour = cell_colour(image(shot), LOGO_BLOCKS)
        if colours_near(colour, BACKGROUND, 0.02):
            return False  # the terminal's own background: nothing drawn yet
        n = fade_step(colour, LOGO_MAGENTA)
        assert n is not None, f"the logo's light magenta mid-fade {colour} is a step of the VGA's fade"
        if not steps or steps[-1] != n:
            steps.append(n)
        if 0 < n < 63:
            image(shot).save(str(tmp_path / f"fade-{n}.png"))
        return n >= 63
    wait_until(logo_full, lambda: f"the logo in full colour (steps seen {steps})", 30, 0.01)
    between = sorted({n for n in steps if 0 < n < 63})
    assert len(between) >= 2, f"the logo on its way in, at two steps at least (steps seen {steps})"
    form = str(tmp_path / "form.png")
    wait_until(lambda: xvfb.shot(window, form) and form_shown(form), "the form", 60, 0.5)
    xvfb.key(window, "ctrl+backslash")
    assert run.wait_rc() == 255
    after = str(tmp_path / "after.png")
    # At the end the screen is drawn again in direct colours (TERM=xterm has 8 colours by
    # terminfo, but xterm names itself in its XTVERSION answer: truecolor, the VGA's colours
    # exactly) and the palette given back.
    wait_until(lambda: xvfb.shot(window, after) and form_colours_shown(after, [XTERM16[4]], 200),
               "a cell in SGR 44 in xterm's own blue after the end", 10, 0.2)
    assert form_colours_shown(after, FORM_COLOURS["truecolor"]), "the form stays in the VGA's colours"


@pytest.mark.parametrize("kind", ["urxvt", "vte"])
def test_palette_given_back(xvfb, tmp_path, appform, kind):
    """Whatever the program did to the terminal's palette, the user's colours are back after
    it: a cell drawn in SGR 44 before the program and one drawn after its end show the same
    blue."""
    blue = "printf '\\033[44m      \\033[0m'"
    # The program starts once the first blue cells are in a screenshot (the file "go").
    run = TerminalRun(tmp_path, f"{blue}; while [ ! -e go ]; do sleep 0.05; done; {shlex.quote(appform)}; "
                                f"code=$?; {blue}; (exit $code)")
    title = f"appform-given-back-{kind}-{os.getpid()}"
    window = xvfb.terminal(terminal_argv(kind, title, run.script, 80, 25, str(tmp_path)), title, tmp_path)
    before = str(tmp_path / "before.png")
    seen = [None]

    def blue_drawn():
        seen[0] = xvfb.shot(window, before) and cell_colour(image(before), [(c, 1) for c in range(1, 7)])
        return seen[0] and seen[0][2] > seen[0][0] + 50
    wait_until(blue_drawn, lambda: f"the first blue cells (got {seen[0]})", 30, 0.2)
    own = seen[0]
    (tmp_path / "go").touch()
    form = str(tmp_path / "form.png")
    wait_until(lambda: xvfb.shot(window, form) and form_shown(form), "the form", 60, 0.5)
    xvfb.key(window, "ctrl+backslash")
    assert run.wait_rc() == 255
    after = str(tmp_path / "after.png")
    shown = []

    def own_blue():
        # After Ctrl-Break the prompt's place is column 1 of row 24.
        shown[:] = [xvfb.shot(window, after) and cell_colour(image(after), [(c, 24) for c in range(1, 7)])]
        return shown[0] and colours_near(shown[0], own, 0.02)
    wait_until(own_blue, lambda: f"the terminal's own blue {own} after the end (got {shown[0]})", 10, 0.2)


def remnants(shot_path, size, blank, cursor):
    """The cells, (column, row) from 1, that the emulated screen holds blank but whose pixels
    in the screenshot are not all of one colour: what a glyph drawn there before left."""
    from PIL import ImageChops
    shot = image(shot_path)
    cw, ch = size[2] // size[0], size[3] // size[1]
    # The cells sit inside the terminal's border (xterm counts it in its pixel size).
    left, top = (shot.size[0] - size[0] * cw) // 2, (shot.size[1] - size[1] * ch) // 2
    found = []
    for row, line in enumerate(blank):
        for col, c in enumerate(line.ljust(80)[:80]):
            if c != " " or (col + 1, row + 1) == cursor:
                continue
            cell = shot.crop((left + col * cw, top + row * ch, left + (col + 1) * cw, top + (row + 1) * ch))
            flat = cell.resize((1, 1)).resize(cell.size)
            if max(hi for _, hi in ImageChops.difference(cell, flat).getextrema()) > 8:
                found.append((col + 1, row + 1))
    return found


def test_no_remnants_in_xterm(pane, xvfb, tmp_path, appform):
    """xterm with an outline font: after the logo, no cell that is blank on the form shows a
    pixel of what stood there; after the credits, none below them."""
    ref = pane("reference", appform)
    ref.wait_cursor(*SLOTS[0][:2])
    form = ref.rows()[:25]
    # The line on standard error after the end (where the answers were saved) goes to a file:
    # below the credits every cell is to be blank.
    run = TerminalRun(tmp_path, shlex.quote(appform) + " 2> stderr.txt")
    title = f"appform-remnants-{os.getpid()}"
    window = xvfb.terminal(terminal_argv("xterm-outline", title, run.script, 80, 25, str(tmp_path)), title, tmp_path)
    shot = str(tmp_path / "form.png")
    wait_until(lambda: xvfb.shot(window, shot) and form_colours_shown(shot, FORM_COLOURS["truecolor"]), "the form", 60, 0.5)
    wait_until(lambda: run.size(), "the terminal's size", 10)
    # The form may be complete a moment before the cursor leaves the cell where the drawing
    # ended for the first slot: a remnant is what is still there after seconds.
    found = []

    def clean():
        found[:] = remnants(shot, run.size(), form, SLOTS[0][:2]) if xvfb.shot(window, shot) else ["no shot"]
        return not found

    wait_until(clean, lambda: f"no remnants in blank cells of the form, still: {found}", 10, 0.5)
    for _ in range(19):
        subprocess.run(["xdotool", "type", "--window", window, "x"], env=xvfb.env, capture_output=True)
        xvfb.key(window, "Return")
    assert run.wait_rc() == 0
    # The credits shown (a glyph in each of their cells but the spaces), and nothing else.
    after = str(tmp_path / "credits.png")
    credits = "ANSi/Code by [XK/zzQM]"
    glyphs = {(c + 1, 1) for c, ch in enumerate(credits) if ch != " "}
    drawn = []

    def credits_alone():
        drawn[:] = remnants(after, run.size(), [""] * 25, (1, 2)) if xvfb.shot(window, after) else ["no shot"]
        return glyphs <= set(drawn) and set(drawn) <= glyphs | {(c + 1, 1) for c in range(len(credits))}
    wait_until(credits_alone, lambda: f"the credits alone on the screen, drawn cells: {drawn}", 10, 0.5)


def test_linux_console(pane, tmp_path, appform):
    """On the Linux console the review form is cell for cell what tmux shows, its attributes
    the VGA's; the console's palette is the user's again after the end."""
    (tmp_path / "ada.app").write_bytes(app_file(REVIEW_ANSWERS))
    console = LinuxConsole(tmp_path, [appform, "ada.app"])
    try:
        wait_until(lambda: "last line" in console.rows()[22], "the review on the console")
        r = pane("reference", appform, args=["ada.app"], gated=True)
        r.write("ada.app", app_file(REVIEW_ANSWERS))
        r.go()
        wait_until(lambda: r.fmt("#{cursor_flag}") == "1" and "last line" in r.screen(), "the review in tmux")
        want = [row.ljust(80) for row in r.rows()[:25]]
        assert console.rows() == want
        attributes = console.attributes()
        col, row, _ = SLOTS[0]
        name = attributes[row - 1]
        # " Name": N light cyan, "am" light blue; the answer light grey, all on black.
        assert (name[1], name[2], name[col - 1]) == (0x0B, 0x09, 0x07)
        console.type(b"\r")
        assert console.wait_end() == 0
        assert console.palette_left() == console.palette_before, "the user's palette back"
    finally:
        console.close()


def test_linux_console_fade(tmp_path, appform):
    """On the Linux console the logo fades in through the console's palette, entry by entry
    as the VGA's DAC; SIGTERM in the middle of the fade gives the user's palette back."""
    console = LinuxConsole(tmp_path, [appform])
    try:
        steps = set()

        def fading():
            # Up to its green's 21 the fade is grey, as some of the user's entries are.
            steps.update(n for palette in console.palettes() for entry in palette
                         if (n := fade_step(entry, LOGO_MAGENTA, tolerance=1)) is not None and 21 < n < 63)
            return len(steps) >= 3
        wait_until(fading, lambda: f"light magenta at three steps of its fade in (seen {sorted(steps)})", 30, 0.02)
        os.kill(console.program(), signal.SIGTERM)
        assert console.wait_end() == 128 + signal.SIGTERM
        assert max(steps) < 63, "ended in the middle of the fade"
        assert console.palette_left() == console.palette_before, "the user's palette back"
    finally:
        console.close()


@pytest.mark.parametrize("kind", ["xterm", "konsole"])
def test_intro_bytes(xvfb, tmp_path, appform, capsys, kind):
    """The bytes of the intro up to the form (xterm, and Konsole, which has no settable
    palette), counted through the pseudo-terminal relay: the figure is printed."""
    count = str(tmp_path / "count")
    run = TerminalRun(tmp_path, relay_command(count, [appform]))
    title = f"appform-bytes-{kind}-{os.getpid()}"
    window = xvfb.terminal(terminal_argv(kind, title, run.script, 80, 25, str(tmp_path)), title, tmp_path)
    shot = str(tmp_path / "form.png")
    colours = FORM_COLOURS[TERMINALS[kind]]
    wait_until(lambda: xvfb.shot(window, shot) and form_colours_shown(shot, colours), "the form", 60, 0.5)
    xvfb.key(window, "ctrl+backslash")
    assert run.wait_rc() == 255
    written = int(open(count).read())
    with capsys.disabled():
        print(f"\nappform's intro in {kind}: {written} bytes")
    if kind == "xterm":
        # Its fades change palette entries, not cells: far below the 900 KB of a redraw a step.
        assert written < 150_000
