"""The web edition (build/web/site, `cmake --preset web`) in headless Chromium: appform's intro
fades and its form in the VGA's colours, an entry typed in the page saved as the native program
saves it, a file opened for review, picshow's pictures pixel for pixel, a refused file, and
the endings. The page is served by a static server on the loopback; it asks for nothing else."""
import base64
import json
import io
import os
import subprocess
import time

import pytest
from PIL import Image

from harness import dac6, dac8, different_pixels, fade_step, picked
from test_appform_terminal import FILE_ANSWERS, SLOTS, app_file
from vga_picture import blocks_pcx, expected_picture
from web_page import Page, served

# The VGA's 16 text colours as its DAC holds them after a mode set (6-bit values, widened).
VGA16 = [tuple(dac8(v) for v in rgb) for rgb in [
    (0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
    (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
    (63, 63, 63)]]

# The cells of the terminal with a full block, their colour as the page's terminal holds it.
BLOCKS_JS = """(() => {
  const buf = zzqm.term.buffer.active, out = [];
  for (let y = 0; y < 25; ++y) {
    const line = buf.getLine(y);
    for (let x = 0; x < 80; ++x) {
      const c = line.getCell(x);
      if (c.getChars() !== '\\u2588') continue;
      out.push([x, y, c.isFgPalette() ? c.getFgColor() : -1, c.isFgRGB() ? c.getFgColor() : -1]);
    }
  }
  return JSON.stringify({blocks: out, text: [...Array(25).keys()].map(
    (y) => buf.getLine(y).translateToString()).join('\\n')});
})()"""


@pytest.fixture
def site(request):
    path = os.path.abspath(request.config.getoption("web_site"))
    if not os.path.exists(os.path.join(path, "index.html")):
        pytest.skip(f"{path} is not built (cmake --preset web && cmake --build --preset web)")
    return path


@pytest.fixture
def page(site):
    with served(site) as url:
        p = Page()
        p.url = url
        try:
            yield p
            assert p("errors") == [], "the page reported no errors"
            outside = [u for u in p("requests") if not u.startswith(url)]
            assert outside == [], "the page asked for nothing beyond its own files"
        finally:
            p.close()


def shot(p, path):
    p("shot", path=str(path), selector=".xterm-screen")
    img = Image.open(path).convert("RGB")
    img.load()
    return img


def cell_centre(img, x, y):
    w, h = img.size
    return img.getpixel((int((x + 0.5) * w / 80), int((y + 0.5) * h / 25)))


def wait_cursor(p, column, row, ms=60000):
    """Waits until the terminal's cursor is in a slot (1-based column and row, as SLOTS) and
    the program waits for a key."""
    p.wait(f"zzqm.term.buffer.active.cursorX === {column - 1} && zzqm.term.buffer.active.cursorY === {row - 1}"
           f" && !zzqm.run.ended && zzqm.run.module && zzqm.run.module.terminalIdle", ms=ms)


def wait_end(p, ms=60000):
    p.wait("zzqm.run && zzqm.run.ended", ms=ms)
    return p.eval("zzqm.run.code"), p.eval("zzqm.run.output")


def type_answers(p, answers):
    for (column, row, _), answer in zip(SLOTS, answers):
        wait_cursor(p, column, row)
        p("keys", text=answer.decode("cp437") + "\n")


def native_application(appform, tmp_path, answers):
    """The zzqm.app the native appform writes for these answers (keys from a pipe)."""
    work = tmp_path / "native"
    work.mkdir()
    subprocess.run([appform], cwd=work, input=b"\r".join(answers) + b"\r", timeout=60, check=True,
                   stdout=subprocess.DEVNULL, env={**os.environ, "TERM": "dumb"})
    return (work / "zzqm.app").read_bytes()


def fade_out_step(seen, full):
    """Where a colour seen while the screen fades out stands: after step n each 6-bit
    component shows max(0, its full value - n). The step n, or None when it is on no step."""
    target = [dac6(c) for c in full]
    for n in range(0, 64):
        if all(dac8(max(0, t - n)) == s for t, s in zip(target, seen)):
            return n
    return None


def test_intro_fades_then_form_in_vga_colours(page, tmp_path):
    """The logo fades in and out through the terminal's palette, each screenshot a step of
    the VGA's fades; the form then shows its blocks and its background in the VGA's exact
    colours."""
    page("goto", url=page.url + "index.html#appform")
    steps = {}  # a colour index of the logo: the fade steps seen, in and out
    n = 0
    while not page.eval("zzqm.run.ended"):
        before = page.eval(BLOCKS_JS)
        img = shot(page, tmp_path / f"intro{n}.png")
        n += 1
        if page.eval(BLOCKS_JS) != before:
            continue  # the screen changed while it was taken
        cells = json.loads(before)
        if "Handle" in cells["text"]:
            break
        for x, y, index, _ in cells["blocks"]:
            if index < 0:
                continue
            seen, full = cell_centre(img, x, y), VGA16[index]
            step_in, step_out = fade_step(seen, full, tolerance=0), fade_out_step(seen, full)
            assert (step_in, step_out) != (None, None), \
                f"the logo's block at {x},{y} shows {seen}, a step of the VGA's fades to or from {full}"
            if seen not in (full, VGA16[0]):
                steps.setdefault(index, set()).add((step_in, step_out))
    assert steps, "the logo's blocks were seen mid-fade"
    seen_steps = max(steps.values(), key=len)
    assert len(seen_steps) >= 3, f"the fades went through their steps: {sorted(seen_steps, key=str)}"

    wait_cursor(page, SLOTS[0][0], SLOTS[0][1])
    time.sleep(0.5)
    cells = json.loads(page.eval(BLOCKS_JS))
    img = shot(page, tmp_path / "form.png")
    colours = set()
    for x, y, index, rgb in cells["blocks"]:
        want = VGA16[index] if index >= 0 else ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)
        assert want in VGA16, f"the block at {x},{y} is in a VGA colour"
        assert cell_centre(img, x, y) == want, f"the block at {x},{y} shows {want}"
        colours.add(want)
    assert len(colours) >= 2, f"the form's blocks have their colours: {colours}"
    row = cells["text"].split("\n")[SLOTS[0][1] - 1]
    blank = row.index("  ") + 1
    assert cell_centre(img, blank, SLOTS[0][1] - 1) == VGA16[0], "the form's background is black"


def test_entry_saves_the_native_file(page, appform, tmp_path):
    """Nineteen answers typed in the page: the download is, byte for byte, the zzqm.app that
    the native appform writes for the same answers; the browser's storage keeps it."""
    want = native_application(appform, tmp_path, FILE_ANSWERS)
    assert want == app_file(FILE_ANSWERS)
    page("goto", url=page.url + "index.html#appform")
    type_answers(page, FILE_ANSWERS)
    code, output = wait_end(page)
    assert code == 0, output
    assert page.eval("document.getElementById('appform-download').hidden") is False
    saved = page("download", selector="#appform-download", dir=str(tmp_path))
    assert saved["name"] == "zzqm.app"
    assert (tmp_path / saved["file"]).read_bytes() == want
    assert base64.b64decode(page.eval("localStorage.getItem('zzqm.app')")) == want
    # Loaded again, the page offers the kept application for review.
    page("goto", url=page.url + "index.html")
    assert page.eval("document.getElementById('appform-last').hidden") is False
    page.eval("document.getElementById('appform-last').click(), true")
    page.wait("zzqm.term.buffer.active.getLine(7).translateToString().includes('Alice')", ms=60000)


def test_review_of_an_opened_file(page, appform, tmp_path):
    """An application opened through the page is shown inside the form: its answers are in the
    page's accessibility tree; a key ends the review."""
    answers = [b"Grace", b"GH", b"555-0199", b"Arlington/VA", b"", b"", b"", b"", b"COBOL", b"No",
               b"UNIVAC/2", b"300", b"", b"", b"", b"", b"Bugs", b"", b""]
    path = tmp_path / "grace.app"
    path.write_bytes(native_application(appform, tmp_path, answers))
    page("goto", url=page.url + "index.html")
    page("upload", selector="#appform-open", path=str(path))
    page.wait("zzqm.run && zzqm.term.buffer.active.getLine(7).translateToString().includes('Grace')", ms=60000)
    answers = ["Grace", "555-0199", "Arlington/VA", "COBOL", "UNIVAC/2", "Bugs"]
    end = time.monotonic() + 30
    while True:  # the tree follows the screen once the terminal has drawn it
        names = " ".join(page("axtree"))
        missing = [a for a in answers if a not in names]
        if not missing or time.monotonic() > end:
            break
        time.sleep(0.5)
    assert missing == [], "the answers are in the accessibility tree"
    page("press", key="Enter")
    code, output = wait_end(page)
    assert code == 0, output


def picture_shown(img, want):
    """Compares the terminal's screenshot with the expected picture at the largest whole scale
    that fits the terminal's 80 x 24 cells; answers the pixels that differ (by more than the
    1 % that sixel's colours in percent may round) and the scale."""
    w, h = img.size
    scale = max(1, min(w // want.width, (h * 24 // 25) // want.height))
    size = (want.width * scale, want.height * scale)
    got = img.crop((0, 0) + size)
    return different_pixels(got, picked(want, *size)), scale


@pytest.mark.parametrize("source", ["embedded", "user"])
def test_picshow_picture_pixel_for_pixel(page, pcx, tmp_path, source):
    """The picture in the page is the decoded PCX, pixel for pixel at its whole scale: the
    program's own and a user's; a key (the embedded) or a click (the user's) ends it."""
    if source == "embedded":
        want, _ = expected_picture(pcx)
        page("goto", url=page.url + "index.html#picshow")
    else:
        path = tmp_path / "blocks.pcx"
        path.write_bytes(blocks_pcx())
        want, _ = expected_picture(str(path), own_size=True)
        page("goto", url=page.url + "index.html")
        page("upload", selector="#picshow-open", path=str(path))
    page.wait("zzqm.run && zzqm.run.pictures.length > 0", ms=60000)
    page.eval("new Promise((r) => zzqm.term.write('', () => requestAnimationFrame(() => r(true))))")
    img = shot(page, tmp_path / "picture.png")
    diff, scale = picture_shown(img, want)
    assert diff == 0, f"{diff} pixels differ from the decoded picture at scale {scale}"
    if source == "embedded":
        page("press", key="a")
    else:
        page("click", selector=".xterm-screen")
    code, output = wait_end(page)
    assert (code, output) == (0, [])


def eight_planes():
    """A PCX header of 8 bits in one plane (256 colours) and a little data, without the
    palette that such a picture carries at its end."""
    header = bytearray(128)
    header[0:4] = bytes((10, 5, 1, 8))
    header[8:12] = bytes((15, 0, 15, 0))
    header[65], header[66] = 1, 16
    return bytes(header) + bytes(256)


@pytest.mark.parametrize("content,line", [
    pytest.param(b"not a picture at all", "picshow: bad.pcx: not a PCX file (shorter than its 128-byte header)",
                 id="short"),
    pytest.param(bytes(128), "picshow: bad.pcx: not a PCX file", id="no_pcx"),
    pytest.param(eight_planes(), "picshow: bad.pcx: no 256-colour palette at its end (8 bits per pixel)",
                 id="256_colours_no_palette"),
])
def test_picshow_refuses_a_file(page, tmp_path, content, line):
    """A file that is no 16-colour PCX gets its one line, as on the command line, and nothing
    is drawn."""
    path = tmp_path / "bad.pcx"
    path.write_bytes(content)
    page("goto", url=page.url + "index.html")
    page("upload", selector="#picshow-open", path=str(path))
    code, output = wait_end(page)
    assert code == 1
    assert len(output) == 1 and output[0].startswith(line), output
    assert page.eval("zzqm.run.pictures.length") == 0, "no picture was sent"
    assert page.eval("document.getElementById('ended-output').textContent") == output[0]


def test_ctrl_backslash_breaks_appform(page):
    """Ctrl-\\ is the PC's Ctrl-Break: appform ends with the native exit status, 255; the
    page says so and runs it again from a clean start."""
    page("goto", url=page.url + "index.html#appform")
    wait_cursor(page, SLOTS[0][0], SLOTS[0][1])
    page("keys", text="Ada")
    page("press", key="Backslash", ctrl=True)
    code, _ = wait_end(page)
    assert code == 255
    assert "exit status 255" in page.eval("document.getElementById('ended-how').textContent")
    page.eval("document.getElementById('again').click(), true")
    page.wait("zzqm.run.number === 2", ms=20000)
    wait_cursor(page, SLOTS[0][0], SLOTS[0][1])
    line = page.eval("zzqm.term.buffer.active.getLine(7).translateToString()")
    assert "Ada" not in line, "the new run starts from a clean form"
