"""The command lines a user types: review by any path, --print and --json for scripts,
picshow FILE.pcx refusals, unknown options, the notices where nothing can be drawn, and the
recovery file after a failed save. The programs' paths come from the options conftest.py
takes (or APPFORM, PICSHOW and PCX in the environment)."""
import json
import os
import subprocess
import time

import pytest

APPFORM = os.environ.get("APPFORM", "appform")
PICSHOW = os.environ.get("PICSHOW", "picshow")
PCX = os.environ.get("PCX", "")
SIG = bytes.fromhex("EDEEEFF0C4C42FC4204150502 0C42FC4C4F4E0E1E2B37A7A514DB3".replace(" ", ""))


def app_file(answers):
    lines = [SIG] + answers + [b""] * (19 - len(answers))
    return b"".join(line + b"\r\n" for line in lines)


def run(args, cwd, stdin=b"", env=None):
    return subprocess.run(args, cwd=cwd, input=stdin, capture_output=True, timeout=30,
                          env={**os.environ, **(env or {})})


def test_print_and_json_over_several_files_one_missing(tmp_path):
    (tmp_path / "alice smith.app").write_bytes(app_file([b"Al\x82ce", b"\x1b[31mred\x07"]))
    (tmp_path / "bob.app").write_bytes(app_file([b"Bob"] + [b""] * 17 + [b"last"]))
    files = ["alice smith.app", "missing.app", "bob.app"]

    printed = run([APPFORM, "--print", *files], tmp_path)
    assert printed.returncode == 2
    assert printed.stderr.decode() == "appform: missing.app: no such file (2)\n"
    text = printed.stdout.decode("utf-8")
    blocks = text.split("\n\n")
    assert len(blocks) == 2
    assert blocks[0].splitlines()[:3] == ["File: alice smith.app", "Name: Aléce", "Handle: ←[31mred•"]
    assert blocks[1].splitlines()[-1] == "Why should you be accepted into zzQM? (3): last"
    assert all(len(b.splitlines()) == 20 for b in blocks)
    assert not any(c < 0x20 and c != 0x0A for c in printed.stdout)

    as_json = run([APPFORM, "--json", *files], tmp_path)
    assert as_json.returncode == 2
    assert b"\x1b" not in as_json.stdout and b"\\u001b" in as_json.stdout
    parsed = json.loads(as_json.stdout)
    assert [o["file"] for o in parsed] == ["alice smith.app", "bob.app"]
    assert parsed[0]["answers"][:2] == ["Aléce", "\x1b[31mred\x07"]
    assert len(parsed[1]["answers"]) == 19 and parsed[1]["labels"][0] == "Name"

    # Into a pipe, the way a script reads it.
    piped = subprocess.run(f'"{APPFORM}" --json bob.app | cat', shell=True, cwd=tmp_path, capture_output=True)
    assert json.loads(piped.stdout)[0]["answers"][0] == "Bob"


@pytest.mark.parametrize("program,args", [
    ("appform", ["-h"]), ("appform", ["--helpme", "x"]), ("appform", ["--print", "-v", "a.app"]),
    ("picshow", ["-h"]), ("picshow", ["--what"]),
], ids=["appform_h", "appform_helpme", "appform_print_v", "picshow_h", "picshow_what"])
def test_unknown_options_are_refused_before_anything_is_drawn(tmp_path, program, args):
    program = {"appform": APPFORM, "picshow": PICSHOW}[program]
    r = run([program, *args], tmp_path)
    name = os.path.basename(program)
    bad = next(a for a in args if a.startswith("-") and a not in ("--print",))
    assert r.returncode == 64
    assert r.stdout == b""
    assert r.stderr.decode() == f"{name}: unknown option '{bad}'; see {name} --help\n"


def test_a_file_named_like_an_option_is_reached_after_double_dash(tmp_path):
    (tmp_path / "-h").write_bytes(app_file([b"Dash"]))
    for args in (["--", "-h"], ["./-h"]):
        r = run([APPFORM, *args], tmp_path, stdin=b"\n")
        assert r.returncode == 0, args
    r = run([APPFORM, "--print", "--", "-h"], tmp_path)
    assert r.returncode == 0 and "Name: Dash" in r.stdout.decode()


def test_picshow_refuses_what_it_cannot_show(tmp_path):
    (tmp_path / "notes.txt").write_text("shopping list\n" * 20)
    os.mkfifo(tmp_path / "fifo.pcx")
    os.mkdir(tmp_path / "dir.pcx")
    cases = {"notes.txt": "not a PCX file", "missing.pcx": "No such file", "fifo.pcx": "not a regular file",
             "dir.pcx": "is a directory", "/dev/zero": "not a regular file"}
    if PCX:
        data = open(PCX, "rb").read()
        (tmp_path / "cut.pcx").write_bytes(data[: len(data) // 2])
        cases["cut.pcx"] = "truncated"
    for name, reason in cases.items():
        start = time.monotonic()
        r = run([PICSHOW, name], tmp_path)
        assert time.monotonic() - start < 10, name
        assert r.returncode == 1, name
        assert r.stdout == b"", name
        lines = r.stderr.decode().splitlines()
        assert len(lines) == 1 and lines[0].startswith(f"picshow: {name}: ") and reason in lines[0], lines


def test_picshow_takes_what_the_readmes_recipe_makes(tmp_path):
    """The README's recipe (ImageMagick's convert, as Debian has it) makes a picture picshow
    takes, from a photo larger than the screen; the photo's own PCX (24-bit colour) is refused
    with that recipe in its one line."""
    if subprocess.run(["sh", "-c", "command -v convert"], capture_output=True).returncode != 0:
        pytest.skip("ImageMagick's convert is not installed")
    subprocess.run(["convert", "-size", "1000x700", "plasma:fractal", "photo.png"], cwd=tmp_path, check=True)
    subprocess.run(["convert", "photo.png", "-resize", "800x600>", "-colors", "16", "-type", "Palette",
                    "pcx:mine.pcx"], cwd=tmp_path, check=True)
    subprocess.run(["convert", "photo.png", "-resize", "800x600>", "pcx:photo.pcx"], cwd=tmp_path, check=True)
    taken = run([PICSHOW, "mine.pcx"], tmp_path)
    assert taken.returncode == 0, taken.stderr
    assert taken.stderr.decode() == "picshow: standard output is not a terminal: nothing is shown\n"
    refused = run([PICSHOW, "photo.pcx"], tmp_path)
    assert refused.returncode == 1
    lines = refused.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("picshow: photo.pcx: not a picture of at most 16 colours")
    assert "convert IN -resize '800x600>' -colors 16 -type Palette pcx:OUT.pcx" in lines[0], lines


def test_picshow_says_why_it_shows_nothing(tmp_path):
    args = [PICSHOW] + ([PCX] if PCX else [])
    r = run(args, tmp_path)  # standard output is a pipe
    assert r.returncode == 0 and r.stdout == b""
    assert r.stderr.decode() == "picshow: standard output is not a terminal: nothing is shown\n"


def test_failed_save_keeps_the_answers_in_a_recovery_file(tmp_path):
    (tmp_path / "zzqm.app").mkdir()
    state = tmp_path / "state"
    answers = b"".join(b"answer %d\n" % i for i in range(19))
    r = run([APPFORM], tmp_path, stdin=answers, env={"XDG_STATE_HOME": str(state)})
    assert r.returncode == 5
    assert r.stdout.startswith(b"Runtime error 005 at ")
    kept = list((state / "zzqm").iterdir())
    assert len(kept) == 1 and kept[0].name.startswith("zzqm-") and kept[0].suffix == ".app"
    assert r.stderr.decode() == f"appform: the application was not saved as zzqm.app; the answers are in {kept[0]}\n"
    lengths = [24] * 9 + [5] + [23] * 5 + [37] * 4  # each field keeps its slot's length
    assert kept[0].read_bytes() == app_file([(b"answer %d" % i)[:n] for i, n in enumerate(lengths)])
    # The kept file is an application file.
    assert json.loads(run([APPFORM, "--json", str(kept[0])], tmp_path).stdout)[0]["answers"][18] == "answer 18"

    # When the recovery cannot be written either, standard error says so.
    (tmp_path / "blocked").write_text("")
    r = run([APPFORM], tmp_path, stdin=answers, env={"XDG_STATE_HOME": str(tmp_path / "blocked")})
    assert r.returncode == 5
    assert "nor kept in a recovery file" in r.stderr.decode()


class Tmux:
    """A detached 80 x 25 tmux session running one shell command."""

    def __init__(self, tmp_path, command):
        self.sock = f"zzqm-users-{os.getpid()}-{id(self)}"
        conf = tmp_path / "tmux.conf"
        conf.write_text("set -g remain-on-exit on\nset -g escape-time 0\nset -g status off\n")
        subprocess.run(["tmux", "-L", self.sock, "-f", str(conf), "new-session", "-d", "-x", "80", "-y", "25",
                        "-c", str(tmp_path), "sh", "-c", command + "; echo $? > .code; exec sleep 60"],
                       check=True, env={k: v for k, v in os.environ.items() if k != "TMUX"})
        self.dir = tmp_path

    def screen(self):
        return subprocess.run(["tmux", "-L", self.sock, "capture-pane", "-p", "-t", "0"],
                              capture_output=True, text=True).stdout

    def wait_for(self, text, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.screen():
                return True
            time.sleep(0.1)
        return False

    def code(self, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if (self.dir / ".code").exists() and (self.dir / ".code").read_text().strip():
                return int((self.dir / ".code").read_text())
            time.sleep(0.1)
        return None

    def close(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)


@pytest.fixture
def tmux_required():
    if subprocess.run(["sh", "-c", "command -v tmux"], capture_output=True).returncode != 0:
        pytest.skip("tmux is not installed")


def test_review_by_a_long_path_with_spaces(tmp_path, tmux_required):
    folder = tmp_path / "applications received"
    folder.mkdir()
    name = "alice smith from the far north " + "x" * 120 + ".app"
    (folder / name).write_bytes(app_file([b"Alice Smith"]))
    # A file the old 12-character cut would have opened instead.
    (tmp_path / "applications").write_bytes(app_file([b"Wrong File"]))
    t = Tmux(tmp_path, f'"{APPFORM}" "applications received/{name}"')
    try:
        assert t.wait_for("Alice Smith"), t.screen()
        assert "Wrong File" not in t.screen()
        subprocess.run(["tmux", "-L", t.sock, "send-keys", "-t", "0", "Enter"], check=True)
        assert t.code() == 0
    finally:
        t.close()


def test_no_cursor_addressing_means_nothing_drawn_and_a_notice(tmp_path, tmux_required):
    for term, why in (("dumb", "TERM=dumb cannot position the cursor"), ("", "TERM is not set")):
        setting = f"TERM={term}" if term else "-u TERM"
        t = Tmux(tmp_path, f'env {setting} "{APPFORM}" < /dev/null')
        try:
            assert t.code() == 255  # the keys ran out at once
            assert t.wait_for("nothing is drawn"), t.screen()
            screen = t.screen().strip()
            assert screen == (f"appform: {why}: nothing is drawn\n"
                              "appform: the input ended before the form was complete; nothing was saved"), screen
        finally:
            t.close()
            (tmp_path / ".code").unlink(missing_ok=True)


def red_pcx(width=160, height=100):
    """A 16-colour PCX, 4 planes, every pixel colour 12, which its palette makes red."""
    header = bytearray(128)
    header[0:4] = bytes((10, 5, 1, 1))
    header[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    header[16 + 3 * 12:19 + 3 * 12] = bytes((252, 0, 0))
    header[65] = 4
    line = width // 8
    header[66:68] = line.to_bytes(2, "little")
    data = bytearray()
    for _ in range(height):
        for plane in range(4):
            data += bytes((0xC0 + line, 0xFF if plane in (2, 3) else 0))
    return bytes(header) + bytes(data)


def test_picshow_shows_a_picture_of_the_users_own(tmp_path, tmux_required):
    (tmp_path / "red.pcx").write_bytes(red_pcx())
    t = Tmux(tmp_path, f'COLORTERM=truecolor "{PICSHOW}" red.pcx')
    try:
        end = time.monotonic() + 15
        shown = ""
        while time.monotonic() < end and "48;2;255;0;0" not in shown:
            time.sleep(0.1)
            shown = subprocess.run(["tmux", "-L", t.sock, "capture-pane", "-p", "-e", "-t", "0"],
                                   capture_output=True, text=True).stdout
        # Colour 12 of the header's palette (252 / 4 = 63 on the DAC, 255 on the screen).
        assert "48;2;255;0;0" in shown, shown
        subprocess.run(["tmux", "-L", t.sock, "send-keys", "-t", "0", "q"], check=True)
        assert t.code() == 0
    finally:
        t.close()
