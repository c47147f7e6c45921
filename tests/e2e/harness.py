"""What the end-to-end tests share: a tmux pane running a program, an interactive shell with
job control, X terminals under Xvfb with their screenshots, the colours of a picture and of a
captured pane, and a pseudo-terminal relay that counts the bytes a program writes."""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def need(*tools):
    """Skips the test where a program it needs is not installed."""
    for tool in tools:
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")


def stop_process_groups(procs):
    """Ends the process groups these processes lead, the last started first: SIGTERM, and
    SIGKILL for one still there after 5 s."""
    for p in reversed(procs):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for p in procs:
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


# What failed at a first try that a second one got past, in the running test: conftest.py
# keeps the list of a test that passes (a file CTest names, and the end of pytest's report).
SECOND_TRIES = []


def wait_until(cond, what, timeout=30.0, step=0.05):
    """Waits for cond() to be true; fails the test with `what` (or what() at that moment, so
    that it can tell the last problem seen) when it never is."""
    end = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() > end:
            pytest.fail(f"timed out waiting for {what() if callable(what) else what}")
        time.sleep(step)


def children(pid):
    """The process ids whose parent is pid."""
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def only_child(pid):
    """The one process under pid; fails the test when there is not exactly one."""
    kids = wait_until(lambda: children(pid), f"a process under {pid}", 10)
    assert len(kids) == 1, f"one program under the shell (got {kids})"
    return kids[0]


def process_state(pid):
    """The first letter of the process's state (R, S, T, Z), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def locked(name):
    """An exclusive lock of this name, held by every test process until it closes the file
    returned: for what tests running side by side must not use at once."""
    import fcntl
    path = os.path.join("/tmp", f"zzqm-e2e-{name}.lock")
    try:
        fd = os.open(path, os.O_RDONLY)  # made by another user, it may be opened but not created
    except FileNotFoundError:
        fd = os.open(path, os.O_RDONLY | os.O_CREAT, 0o644)
    f = open(fd)
    fcntl.flock(f, fcntl.LOCK_EX)
    return f


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


# ---- tmux ----------------------------------------------------------------------------------

TMUX_CONF = ("set -g remain-on-exit on\nset -g escape-time 0\nset -g status off\n"
             "set -g default-terminal tmux-256color\n")
# Written to the pane after the program's end: the working directory's notice (OSC 7), which
# tmux keeps as the pane's path and shows nowhere. Once the pane's path is END_PATH, tmux has
# read all the program wrote; a recording of the pane's output that holds END_MARK holds it.
END_PATH = "zzqm-e2e-end"
END_MARK = b"\x1b]7;" + END_PATH.encode() + b"\x07"


class Pane:
    """One tmux server with one pane of the given size, in its own working directory.

    With `command`, a wrapper shell in the pane records the terminal settings before and after
    (`.stty.before`, `.stty.after`), runs the command ("$0" "$@" is the program with its
    arguments), writes its exit status to `.code` (tmux 3.3 does not always notice that a
    pane's process ended) and END_MARK to the terminal, and stays alive so the pane can still
    be read. With `shell=True` the pane holds an interactive job-control shell (dash -i) that
    `type` drives.
    """

    def __init__(self, workdir, name, program=None, args=(), command=None, shell=False, size=(80, 25),
                 term="tmux-256color", colorterm="truecolor", gated=False, env=None):
        self.dir = str(workdir)
        self.sock = f"zzqm-e2e-{os.getpid()}-{name}"
        self.conf = os.path.join(self.dir, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write(TMUX_CONF)
        # tmux sets TERM from default-terminal: the pane's command sets its own.
        setting = f"TERM={shlex.quote(term)}; export TERM; "
        setting += (f"COLORTERM={shlex.quote(colorterm)}; export COLORTERM; " if colorterm
                    else "unset COLORTERM; ")
        for k, v in (env or {}).items():
            setting += f"{k}={shlex.quote(v)}; export {k}; "
        if shell:
            argv = ["sh", "-c", setting + "PS1='$ '; export PS1; unset ENV; exec dash -i"]
        else:
            if command is None:
                command = '"$0" "$@"'
            wrapper = (setting + "stty -g > .stty.before; " +
                       ("while [ ! -e .go ]; do sleep 0.05; done; " if gated else "") +
                       command + f"\necho $? > .code; stty -g > .stty.after; printf '\\033]7;{END_PATH}\\007'; "
                       "touch .done; exec sleep 600")
            argv = ["sh", "-c", wrapper, program or "true", *args]
        subprocess.run(["tmux", "-L", self.sock, "-f", self.conf, "new-session", "-d", "-x", str(size[0]),
                        "-y", str(size[1]), "-c", self.dir, *argv], check=True)
        if shell:
            wait_until(lambda: self.screen().rstrip().endswith("$"), "the shell's prompt", 10)

    def path(self, name):
        return os.path.join(self.dir, name)

    def go(self):
        open(self.path(".go"), "w").close()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, *args], capture_output=True, text=True).stdout

    def keys(self, *keys, literal=False, pause=0):
        """Keys typed, sent together. A test waits for what they cause; `pause` is for a key
        the program must receive apart from the next where nothing shows that it has."""
        self.tmux("send-keys", "-t", "0", *(["-l"] if literal else []), *keys)
        if pause:
            time.sleep(pause)

    def text(self, s):
        self.keys(s, literal=True)

    def type(self, line):
        """A command line typed into the interactive shell."""
        self.text(line)
        self.keys("Enter")

    def fmt(self, f):
        return self.tmux("display-message", "-p", "-t", "0", f).strip()

    def pid(self):
        return int(self.fmt("#{pane_pid}"))

    def child(self):
        return only_child(self.pid())

    def tty(self):
        return self.fmt("#{pane_tty}")

    def bytes_read(self):
        """How many bytes the pane's program has read so far (rchar of /proc/PID/io): it grows
        by a key's bytes once the program has taken the key."""
        with open(f"/proc/{self.child()}/io") as f:
            return int(next(line for line in f if line.startswith("rchar:")).split()[1])

    def record(self, name):
        """From now on, what the pane's program writes is kept in the file `name`."""
        self.tmux("pipe-pane", "-o", "-t", "0", f"cat >> {shlex.quote(self.path(name))}")

    def recorded(self, name):
        """All the program wrote since record(name), once it has ended: tmux passes the pane's
        output on in its own time, so this waits for the END_MARK written after the end."""
        wait_until(self.ended, "the program's end", 60)

        def complete():
            data = self.read(name) or b""
            return END_MARK in data and data
        return wait_until(complete, f"all the program wrote in {name}", 10).partition(END_MARK)[0]

    def wait_cursor(self, col, row):
        wait_until(lambda: self.fmt("#{cursor_x},#{cursor_y}") == f"{col - 1},{row - 1}",
                   f"cursor at column {col}, row {row}")

    def screen(self, escapes=False):
        # With colours, trailing spaces kept (-N): a row's last cells may be spaces of a colour.
        return self.tmux("capture-pane", "-p", "-t", "0", *(["-e", "-N"] if escapes else []))

    def rows(self):
        return self.screen().splitlines() + [""] * 25

    def ended(self):
        return os.path.exists(self.path(".done"))

    def wait_end(self, check_modes=True):
        """The exit status, once the program ended and tmux read all it wrote (the screen is
        the one it left); the terminal's settings and modes as the program found them."""
        wait_until(self.ended, "the program's end", 60)
        wait_until(lambda: self.fmt("#{pane_path}") == END_PATH, "tmux's reading of all the program wrote", 10)
        if check_modes:
            # Hidden cursor, mouse reporting or wrap off left behind would show here.
            flags = self.fmt("#{cursor_flag} #{wrap_flag} #{mouse_any_flag} #{mouse_sgr_flag} "
                             "#{mouse_standard_flag} #{mouse_button_flag}")
            assert flags == "1 1 0 0 0 0", f"cursor, wrap and mouse modes given back (got {flags})"
            assert self.read(".stty.before") == self.read(".stty.after"), "terminal settings (stty -g) given back"
        return int(self.read(".code") or b"-1")

    def check_final(self, row, what):
        """After the end: the prompt's place is column 1 of `row`, and nothing scrolled."""
        where = self.fmt("#{cursor_x},#{cursor_y} #{history_size}")
        assert where == f"0,{row - 1} 0", f"{what}: prompt at column 1 of row {row}, nothing scrolled (got {where})"

    def read(self, name):
        return read_file(self.path(name))

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def blank(self):
        """Whether the pane shows nothing but tmux's own note that it is dead."""
        return not any(line.strip() for line in self.screen().splitlines() if not line.startswith("Pane is dead"))

    def close(self):
        self.tmux("kill-server")


@pytest.fixture
def pane(tmp_path):
    """Makes panes in the test's own directory; each is closed after the test."""
    made = []
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")

    def make(name, *args, **kwargs):
        os.makedirs(tmp_path / name, exist_ok=True)
        p = Pane(tmp_path / name, name, *args, **kwargs)
        made.append(p)
        return p

    yield make
    for p in made:
        p.close()


# ---- X terminals under Xvfb ----------------------------------------------------------------

class Xvfb:
    """An X server on a display number of its own (it takes the first free one and says
    which), so tests running side by side never share a display."""

    def __init__(self, workdir, screen="1280x1024x24"):
        need("Xvfb")
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.proc.kill()
            pytest.fail("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.procs = []

    def spawn(self, argv, env=None, log=None):
        """Starts a program on this display; it is ended with the server."""
        e = dict(self.env, **(env or {}))
        p = subprocess.Popen(argv, env=e, stdout=subprocess.DEVNULL, stderr=log or subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def terminal(self, argv, title, workdir, env=None):
        """Starts a terminal, what it writes kept in workdir/terminal.log, and returns the id
        of its window. A terminal that has shown no window after 20 s (or has ended without
        one) is ended and started once more: under Xvfb a terminal has been seen, once in some
        hundred starts, never to show its window. The first failure goes to SECOND_TRIES; a
        second fails the test with the end of the log."""
        log_path = os.path.join(str(workdir), "terminal.log")
        for attempt in range(2):
            with open(log_path, "ab") as log:
                proc = self.spawn(argv, env=env, log=log)
            window = self.window(title, proc, 20)
            if window:
                return window
            state = f"it ended with {proc.returncode}" if proc.poll() is not None else "it still ran"
            stop_process_groups([proc])
            written = (read_file(log_path) or b"")[-2000:].decode(errors="replace")
            failure = f"{argv[0]}: no window {title!r} within 20 s ({state}); the terminal wrote: {written!r}"
            if attempt == 0:
                SECOND_TRIES.append(failure)
        pytest.fail(f"twice: {failure}")

    def window(self, title, proc, timeout):
        """The id of the visible window with this exact title, or else (after a few seconds
        without one) of the one visible window of the display's own, for a terminal that
        titles its window its own way; None when proc ends or timeout passes first. Only a
        window found twice, half a second apart, is taken: a terminal may map a first window
        and replace it (alacritty trying its OpenGL configurations), and a screenshot of that
        one fails for good."""
        def search(*how):
            return subprocess.run(["xdotool", "search", "--onlyvisible", *how], env=self.env,
                                  capture_output=True, text=True).stdout.split()

        start = time.monotonic()
        last = None
        while proc.poll() is None and time.monotonic() - start < timeout:
            out = search("--name", f"^{re.escape(title)}$")
            if not out and time.monotonic() - start > 5:
                out = search("--name", ".")
            found = out[0] if len(out) == 1 else None
            if found and found == last:
                return found
            last = found
            time.sleep(0.5)
        return None

    def shot(self, window, path):
        """A screenshot of the window into a PNG file; True when it was taken."""
        # Bounded: import has been seen to hang on an OpenGL terminal's window under load.
        try:
            return subprocess.run(["import", "-window", window, path], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=20).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def key(self, window, key):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, capture_output=True)
        subprocess.run(["xdotool", "key", "--window", window, key], env=self.env, capture_output=True)

    def click(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       env=self.env, capture_output=True)

    def resize(self, window, width, height):
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], env=self.env,
                       capture_output=True)

    def close(self):
        stop_process_groups(self.procs)
        self.proc.terminate()
        self.proc.wait(10)


@pytest.fixture
def xvfb(tmp_path):
    need("xdotool", "import")
    x = Xvfb(tmp_path)
    yield x
    x.close()


class TerminalRun:
    """What runs inside a terminal window: the terminal's size as the program sees it, kept up
    to date in `size` ("columns rows pixel_width pixel_height"); the program; its exit status
    in `rc`. Then it stays open so the window can still be looked at. Everything it runs of
    the tests' own is copied into workdir, for a terminal run by another user who may not
    reach the checkout."""

    def __init__(self, workdir, command, env=None):
        self.dir = str(workdir)
        self.script = os.path.join(self.dir, "run.sh")
        shutil.copy(os.path.join(HERE, "watch_size.py"), self.dir)
        setting = "".join(f"{k}={shlex.quote(v)}; export {k}; " for k, v in (env or {}).items())
        with open(self.script, "w") as f:
            f.write(f"#!/bin/sh\n{setting}cd {shlex.quote(self.dir)}\n"
                    f"{shlex.quote(PYTHON)} watch_size.py . &\n"
                    f"{command}\necho $? > rc\nexec sleep 600\n")
        os.chmod(self.script, 0o755)

    def size(self):
        data = read_file(os.path.join(self.dir, "size"))
        return tuple(int(v) for v in data.split()) if data else None

    def rc(self):
        data = read_file(os.path.join(self.dir, "rc"))
        return int(data) if data and data.strip() else None

    def wait_rc(self, timeout=60):
        # Generous: a sanitizer build may take a while to end under load.
        wait_until(lambda: self.rc() is not None, "the program's end", timeout, 0.1)
        return self.rc()


# A background the pictures do not hold: where the screenshot differs from it is the picture.
BACKGROUND = (0x12, 0x34, 0x56)
BACKGROUND_HEX = "#123456"


def terminal_argv(kind, title, script, columns, rows, workdir):
    """The command line that opens terminal `kind` with this title and size, running script,
    its background BACKGROUND; None where it is not installed."""
    if kind in ("xterm", "xterm-outline", "xterm-plain"):
        need("xterm")
        # xterm-outline: an outline font (Xft), whose glyphs may reach beyond their cells.
        # xterm-plain: as Debian starts it (TERM=xterm, no sixel), with an outline font for the
        # block symbols.
        font = ["-fa", "Monospace", "-fs", "12"] if kind != "xterm" else []
        sixel = ["-ti", "vt340"] if kind != "xterm-plain" else []
        return ["xterm", *sixel, "-bg", BACKGROUND_HEX, *font, "-geometry", f"{columns}x{rows}",
                "-title", title, "-e", script]
    if kind == "mlterm":
        need("mlterm")
        return ["mlterm", "--sb=false", "-b", BACKGROUND_HEX, "-g", f"{columns}x{rows}", "-T", title, "-e", script]
    if kind == "kitty":
        need("kitty")
        return ["kitty", "--config", "NONE", "--title", title, "-o", f"background={BACKGROUND_HEX}",
                "-o", f"initial_window_width={columns}c", "-o", f"initial_window_height={rows}c",
                "-o", "remember_window_size=no", "-o", "window_padding_width=0", script]
    if kind == "vte":
        need("xfce4-terminal", "dbus-launch")
        return ["dbus-launch", "--exit-with-session", "xfce4-terminal", "--disable-server",
                f"--geometry={columns}x{rows}", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
                f"--title={title}", f"--color-bg={BACKGROUND_HEX}", "-x", script]
    if kind == "konsole":
        need("konsole", "dbus-run-session")
        profile = os.path.join(workdir, "konsole")
        os.makedirs(os.path.join(profile, "konsole"), exist_ok=True)
        with open(os.path.join(profile, "konsole", "e2e.colorscheme"), "w") as f:
            f.write("[Background]\nColor=%d,%d,%d\n[General]\nDescription=e2e\n" % BACKGROUND)
        with open(os.path.join(profile, "konsole", "e2e.profile"), "w") as f:
            f.write(f"[Appearance]\nColorScheme=e2e\n[General]\nName=e2e\nTerminalColumns={columns}\n"
                    f"TerminalRows={rows}\nTerminalMargin=0\nTerminalCenter=false\nLocalTabTitleFormat={title}\nRemoteTabTitleFormat={title}\n"
                    "[Scrolling]\nScrollBarPosition=2\n")
        with open(os.path.join(profile, "konsolerc"), "w") as f:
            f.write("[Desktop Entry]\nDefaultProfile=e2e.profile\n[MainWindow]\nMenuBar=Disabled\n"
                    "ToolBarsMovable=Disabled\nStatusBar=Disabled\n[MainWindow][Toolbar mainToolBar]\nHidden=true\n"
                    "[MainWindow][Toolbar sessionToolBar]\nHidden=true\n[KonsoleWindow]\n"
                    "ShowWindowTitleOnTitleBar=true\n[TabBar]\nTabBarVisibility=AlwaysHideTabBar\n")
        return ["env", f"XDG_CONFIG_HOME={profile}", f"XDG_DATA_HOME={profile}", "dbus-run-session", "konsole", "--nofork", "--hide-menubar", "--hide-tabbar",
                "-p", f"TerminalColumns={columns}", "-p", f"TerminalRows={rows}", "-e", script]
    if kind == "alacritty":
        need("alacritty")
        config = os.path.join(workdir, "alacritty.yml")
        with open(config, "w") as f:
            f.write(f"window:\n  dimensions:\n    columns: {columns}\n    lines: {rows}\n  padding:\n"
                    f"    x: 0\n    y: 0\ncolors:\n  primary:\n    background: '{BACKGROUND_HEX}'\n")
        return ["alacritty", "--config-file", config, "--title", title, "-e", script]
    if kind == "urxvt":
        need("urxvt")
        return ["urxvt", "-bg", BACKGROUND_HEX, "-geometry", f"{columns}x{rows}", "-title", title,
                "+sb", "-b", "0", "-e", script]
    if kind == "st":
        need("stterm")
        return ["stterm", "-t", title, "-g", f"{columns}x{rows}", "-e", script]
    raise ValueError(kind)


# ---- foot under a headless Wayland compositor -----------------------------------------------

SWAY_USER = "zzqm-e2e"  # sway refuses to run as root: an unprivileged user of the tests' own


class Sway:
    """sway on a headless output of the given size in pixels (software rendering, no X), run
    as the unprivileged SWAY_USER when the tests run as root; foot in it; screenshots with
    grim. Everything the user's programs touch is in a directory of its own under /tmp (the
    test's folder and the checkout may be closed to other users: `reachable` copies a program
    there); the screenshots and logs are copied into the test's folder at the end."""

    def __init__(self, workdir, width, height):
        import tempfile
        need("sway", "grim", "foot")
        self.keep = str(workdir)
        self.dir = tempfile.mkdtemp(prefix="zzqm-e2e-sway-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.user = None
        if os.geteuid() == 0:
            need("runuser", "useradd")
            with locked("useradd"):
                if subprocess.run(["id", "-u", SWAY_USER], capture_output=True).returncode != 0:
                    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                    SWAY_USER], capture_output=True)
            import pwd
            try:
                user = pwd.getpwnam(SWAY_USER)
            except KeyError:
                pytest.skip(f"no user {SWAY_USER} to run sway as")
            self.user = SWAY_USER
            os.chmod(self.dir, 0o755)
            for d in (self.dir, self.runtime):
                os.chown(d, user.pw_uid, user.pw_gid)
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write(f"xwayland disable\ndefault_border none\ngaps inner 0\n"
                    f"output HEADLESS-1 mode {width}x{height} bg {BACKGROUND_HEX} solid_color\n")
        self.env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.procs = []
        self.log = open(os.path.join(self.dir, "sway.log"), "wb")
        self.spawn(["sway", "-c", config], log=self.log)

        def socket():
            names = os.listdir(self.runtime)
            return "wayland-1" in names and any(n.startswith("sway-ipc") for n in names) and names
        names = wait_until(socket, "sway's sockets", 20, 0.1)
        self.env["WAYLAND_DISPLAY"] = "wayland-1"
        self.env["SWAYSOCK"] = os.path.join(self.runtime, next(n for n in names if n.startswith("sway-ipc")))

    def reachable(self, path):
        """A copy of the file at path in the directory of sway's user, where that user can run
        or read it: the path of the copy."""
        bin_dir = os.path.join(self.dir, "bin")
        os.makedirs(bin_dir, mode=0o755, exist_ok=True)
        return shutil.copy(path, bin_dir)

    def argv(self, argv):
        env = ["env", "-i", *(f"{k}={v}" for k, v in self.env.items())]
        return (["runuser", "-u", self.user, "--"] if self.user else []) + env + argv

    def spawn(self, argv, log=None):
        p = subprocess.Popen(self.argv(argv), cwd=self.dir, stdout=subprocess.DEVNULL,
                             stderr=log or subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        return p

    def foot(self, script, title, font_size=None):
        """foot running script, its background BACKGROUND, filling the output."""
        log = open(os.path.join(self.dir, "foot.log"), "wb")
        font = ["-o", f"font=monospace:size={font_size}"] if font_size else []
        return self.spawn(["foot", "--config", "/dev/null", "-o", f"colors.background={BACKGROUND_HEX[1:]}",
                           "-o", "pad=0x0", *font, "-T", title, script], log=log)

    def shot(self, path, size=None):
        """A screenshot of the output into a PNG file, cut to size (width, height) from the top
        left; True when it was taken."""
        name = os.path.join(self.dir, os.path.basename(path))
        if subprocess.run(self.argv(["grim", name]), cwd=self.dir, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            return False
        shot = image(name)
        if size:
            shot = shot.crop((0, 0, size[0], size[1]))
        shot.save(path)
        return True

    def close(self):
        stop_process_groups(self.procs)
        self.log.close()
        for name in os.listdir(self.dir):
            if name.endswith(".log") or name in ("size", "rc"):
                shutil.copy(os.path.join(self.dir, name), self.keep)
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def sway(tmp_path):
    """Makes one sway of the given output size for the test; closed after it."""
    made = []

    def make(width, height):
        s = Sway(tmp_path, width, height)
        made.append(s)
        return s
    yield make
    for s in made:
        s.close()


# ---- xterm.js in headless Chromium -----------------------------------------------------------

XTERMJS = os.path.join(HERE, "xtermjs")


class XtermJs:
    """A program in xterm.js (the terminal of VS Code) with its image addon, in headless
    Chromium: xtermjs/terminal.js, driven line by line. `size` is (columns, rows, pixel width,
    pixel height) as the program's pseudo-terminal reports it."""

    def __init__(self, workdir, argv, columns=100, rows=40, font_size=15):
        need("node", "chromium-headless-shell")
        if not os.path.isdir(os.path.join(XTERMJS, "node_modules", "puppeteer-core")):
            pytest.skip("tests/e2e/xtermjs: npm ci has not been run")
        self.dir = str(workdir)
        self.code = None
        self.proc = subprocess.Popen(["node", os.path.join(XTERMJS, "terminal.js"), self.dir, str(columns),
                                      str(rows), str(font_size), *argv], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=open(os.path.join(self.dir, "xtermjs.log"), "wb"),
                                     text=True, bufsize=1, start_new_session=True)
        words = self._line("size")
        self.size = tuple(int(v) for v in words[1:5])

    def _line(self, want, timeout=60):
        """The next line of the driver's that starts with `want`; notes the program's end."""
        import selectors
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        end = time.monotonic() + timeout
        try:
            while time.monotonic() < end:
                if not sel.select(max(0.0, end - time.monotonic())):
                    break
                line = self.proc.stdout.readline()
                if not line:
                    pytest.fail(f"the xterm.js driver ended: see {self.dir}/xtermjs.log")
                words = line.split()
                if words and words[0] == "exit":
                    self.code = int(words[1])
                if words and words[0] == want:
                    return words
        finally:
            sel.close()
        pytest.fail(f"timed out waiting for the xterm.js driver's {want!r}")

    def shot(self, path):
        self.proc.stdin.write(f"shot {path}\n")
        self._line("shot")
        return True

    def keys(self, text):
        import json
        self.proc.stdin.write(f"keys {json.dumps(text)}\n")

    def wait_exit(self, timeout=60):
        if self.code is None:
            self._line("exit", timeout)
        return self.code

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


@pytest.fixture
def xtermjs(tmp_path):
    made = []

    def make(argv, **kwargs):
        t = XtermJs(tmp_path, argv, **kwargs)
        made.append(t)
        return t
    yield make
    for t in made:
        t.close()


# ---- pictures and colours ------------------------------------------------------------------

def image(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


def channel_mask(img, colour, tolerance):
    """L image: 255 where every channel of img is within tolerance of colour."""
    from PIL import ImageChops
    bands = []
    for band, value in zip(img.split(), colour):
        lo, hi = value - tolerance, value + tolerance
        bands.append(band.point(lambda v, lo=lo, hi=hi: 255 if lo <= v <= hi else 0))
    return ImageChops.darker(ImageChops.darker(bands[0], bands[1]), bands[2])


def not_background(img, bg=BACKGROUND, tolerance=8):
    """The box of pixels that differ from the background, or None."""
    from PIL import ImageChops
    return ImageChops.invert(channel_mask(img, bg, tolerance)).getbbox()


def differing_pixels(img, bg=BACKGROUND, tolerance=8):
    from PIL import ImageChops
    return ImageChops.invert(channel_mask(img, bg, tolerance)).histogram()[255]


def stray_pixels(region, palette, tolerance=3):
    """How many pixels are of none of the palette's colours."""
    from PIL import Image, ImageChops
    covered = Image.new("L", region.size, 0)
    for colour in palette:
        covered = ImageChops.lighter(covered, channel_mask(region, colour, tolerance))
    return covered.histogram()[0]


def picked(picture, width, height):
    """The picture scaled by picking the source pixel under the centre of each pixel."""
    from PIL import Image
    src = picture.convert("RGB")
    sw, sh = src.size
    out = Image.new("RGB", (width, height))
    get, put = src.load(), out.load()
    xs = [(2 * x + 1) * sw // (2 * width) for x in range(width)]
    for y in range(height):
        sy = (2 * y + 1) * sh // (2 * height)
        for x in range(width):
            put[x, y] = get[xs[x], sy]
    return out


def different_pixels(a, b, fuzz=0.01):
    """Pixels where a and b differ by more than fuzz in some channel."""
    from PIL import ImageChops
    diff = ImageChops.difference(a, b).convert("RGB")
    limit = int(fuzz * 255)
    mask = ImageChops.lighter(ImageChops.lighter(*diff.split()[:2]), diff.split()[2])
    return mask.point(lambda v: 255 if v > limit else 0).histogram()[255]


def mean_colour(img):
    from PIL import ImageStat
    return ImageStat.Stat(img.convert("RGB")).mean


def colours_near(a, b, fraction):
    return all(abs(x - y) <= fraction * 255 for x, y in zip(a, b))


# The part of a cell a block symbol covers in its foreground colour.
COVER = {" ": 0.0, "\u2588": 1.0, "\u2580": 0.5, "\u2584": 0.5, "\u258c": 0.5, "\u2590": 0.5,
         "\u2594": 0.125, "\u2595": 0.125, "\u2596": 0.25, "\u2597": 0.25, "\u2598": 0.25,
         "\u259d": 0.25, "\u2599": 0.75, "\u259b": 0.75, "\u259c": 0.75, "\u259f": 0.75,
         "\u259a": 0.5, "\u259e": 0.5, "\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75}
for _k in range(1, 8):
    COVER[chr(0x2580 + _k)] = _k / 8          # lower eighths
    COVER[chr(0x2588 + _k)] = (8 - _k) / 8    # left eighths
BLOCKS = re.compile("[\u2580-\u259f]")

XTERM16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
           (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def colour256(n):
    if n < 16:
        return XTERM16[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    v = 8 + 10 * (n - 232)
    return (v, v, v)


def _apply_sgr(params, state):
    p = [int(x) if x else 0 for x in params.split(";")] if params else [0]
    i = 0
    while i < len(p):
        v = p[i]
        if v == 0:
            state["fg"] = state["bg"] = None
        elif v in (38, 48) and i + 1 < len(p):
            key = "fg" if v == 38 else "bg"
            if p[i + 1] == 5 and i + 2 < len(p):
                state[key] = colour256(p[i + 2])
                i += 2
            elif p[i + 1] == 2 and i + 4 < len(p):
                state[key] = tuple(p[i + 2:i + 5])
                i += 4
        elif v == 39:
            state["fg"] = None
        elif v == 49:
            state["bg"] = None
        elif 30 <= v <= 37:
            state["fg"] = XTERM16[v - 30]
        elif 40 <= v <= 47:
            state["bg"] = XTERM16[v - 40]
        elif 90 <= v <= 97:
            state["fg"] = XTERM16[v - 90 + 8]
        elif 100 <= v <= 107:
            state["bg"] = XTERM16[v - 100 + 8]
        i += 1


def cells(capture):
    """A pane captured with colours (capture-pane -p -e -N) as rows of cells, each
    (character, foreground, background), a colour None where the terminal's default is."""
    rows = []
    state = {"fg": None, "bg": None}
    for line in capture.split("\n"):
        row = []
        for m in re.finditer(r"\x1b\[([0-9;]*)m|\x1b[^m]*?[A-Za-z]|(.)", line):
            if m.group(2) is None:
                if m.group(0).endswith("m"):
                    _apply_sgr(m.group(1), state)
                continue
            row.append((m.group(2), state["fg"], state["bg"]))
        rows.append(row)
    return rows


def dac8(v):
    """A 6-bit DAC value as the 8-bit channel the programs send: v * 255 / 63, rounded."""
    return (v * 255 + 31) // 63


def dac6(v):
    """The 6-bit DAC value that an 8-bit channel the programs sent came from."""
    return (v * 63 + 127) // 255


def fade_step(seen, full, tolerance=4):
    """Where a colour seen mid-fade stands on the fade towards `full` (8-bit RGB): the VGA's
    fades move each 6-bit DAC component one unit a step, so after step n a component shows
    min(n, its full value). The step n, or None when the colour lies on no step."""
    target = [dac6(c) for c in full]
    best = None
    for n in range(0, max(target) + 1):
        errors = [abs(dac8(min(n, t)) - s) for t, s in zip(target, seen)]
        # The nearest step within the tolerance (neighbouring steps are 4 apart in 8 bits).
        if max(errors) <= tolerance and (best is None or sum(errors) < best[0]):
            best = (sum(errors), n)
    return None if best is None else best[1]


def symbol_picture(capture):
    """A pane captured with colours (capture-pane -p -e) that shows a picture in block
    symbols: its size in cells and its mean colour, each cell's colour its foreground and
    background mixed by how much of the cell the symbol covers."""
    def mixed(ch, fg, bg):
        if fg is None and bg is None and ch == " ":
            return None
        cover = COVER.get(ch, 0.5)
        f, b = fg or (0, 0, 0), bg or (0, 0, 0)
        return tuple(cover * f[c] + (1 - cover) * b[c] for c in range(3))
    rows = [[mixed(*cell) for cell in row] for row in cells(capture)]
    width = max((max((i + 1 for i, c in enumerate(r) if c is not None), default=0) for r in rows), default=0)
    height = max((i + 1 for i, r in enumerate(rows) if any(c is not None for c in r)), default=0)
    total, n = [0.0, 0.0, 0.0], 0
    for r in rows[:height]:
        for i in range(width):
            c = r[i] if i < len(r) and r[i] is not None else (0, 0, 0)
            for k in range(3):
                total[k] += c[k]
            n += 1
    return (width, height), [t / n for t in total] if n else [0.0, 0.0, 0.0]


# ---- the pseudo-terminal relay ---------------------------------------------------------------

def relay_command(count_file, argv):
    """A shell command that runs argv on a pseudo-terminal of its own, passing everything
    between it and the terminal it runs in, and writes the number of bytes the program wrote
    to count_file at the end."""
    return " ".join(shlex.quote(a) for a in [PYTHON, os.path.join(HERE, "pty_relay.py"), count_file, *argv])


# ---- the Linux console ----------------------------------------------------------------------

GIO_CMAP = 0x4B70  # the console's 16 palette entries, 3 bytes each
TIOCSTI = 0x5412   # a byte put into the terminal's input as if typed


def console_palettes(data, default):
    """The Linux console's 16 palette entries after each palette sequence in data, the bytes
    a program wrote to it: `ESC ] P nrrggbb` sets entry n, `ESC ] R` puts the default back. The console keeps this palette for itself: GIO_CMAP reads only the
    default one, so what a program set is seen in what it wrote."""
    palette = list(default)
    states = []
    for m in re.finditer(rb"\x1b\]P([0-9a-fA-F])([0-9a-fA-F]{6})|\x1b\]R", data):
        if m.group(1):
            rgb = bytes.fromhex(m.group(2).decode())
            palette[int(m.group(1), 16)] = tuple(rgb)
        else:
            palette = list(default)
        states.append(list(palette))
    return states


class LinuxConsole:
    """A program run on /dev/tty1 in a session of its own (setsid -c, TERM=linux); its cells
    read from /dev/vcsu1 (one code point a cell) and /dev/vcsa1 (the VGA attribute bytes).
    It runs behind the pseudo-terminal relay, which keeps what it writes in `output.bin`:
    `palettes()` is the console's palette as those bytes set it. There is one console: a test
    holds it, by a lock, from its start to close()."""

    TTY, VCSA, VCSU = "/dev/tty1", "/dev/vcsa1", "/dev/vcsu1"

    def __init__(self, workdir, argv):
        for dev in (self.TTY, self.VCSA, self.VCSU):
            if not os.path.exists(dev):
                pytest.skip(f"{dev} does not exist")
        self.lock = locked("tty1")
        try:
            self.palette_before = self.palette()
        except OSError as e:
            self.lock.close()
            pytest.skip(f"{self.TTY}: {e}")
        self.write(b"\x1bc")  # a clean console to start from
        wait_until(lambda: not "".join(self.rows()).strip(), "the console cleared", 5)
        self.dir = str(workdir)
        self.code = os.path.join(self.dir, "code")
        self.output = os.path.join(self.dir, "output.bin")
        argv = [PYTHON, os.path.join(HERE, "pty_relay.py"), f"--log={self.output}", os.path.join(self.dir, "count"),
                *argv]
        script = f"cd {shlex.quote(self.dir)}; {' '.join(shlex.quote(a) for a in argv)}; echo $? > code"
        with open(self.TTY, "rb") as tty_in, open(self.TTY, "wb") as tty_out:
            self.proc = subprocess.Popen(["setsid", "-c", "sh", "-c", script], stdin=tty_in, stdout=tty_out,
                                         stderr=tty_out, env=dict(os.environ, TERM="linux"))

    # The session's end hangs the tty up for every descriptor open on it: each use opens it anew.
    def _ioctl(self, request, arg):
        import fcntl
        fd = os.open(self.TTY, os.O_RDWR | os.O_NOCTTY)
        try:
            return fcntl.ioctl(fd, request, arg)
        finally:
            os.close(fd)

    def write(self, data):
        fd = os.open(self.TTY, os.O_RDWR | os.O_NOCTTY)
        try:
            os.write(fd, data)
        finally:
            os.close(fd)

    def palette(self):
        buf = bytearray(48)
        self._ioctl(GIO_CMAP, buf)
        return [tuple(buf[i:i + 3]) for i in range(0, 48, 3)]

    def palettes(self):
        return console_palettes(read_file(self.output) or b"", self.palette_before)

    def palette_left(self):
        """The console's palette as the program's bytes left it."""
        states = self.palettes()
        return states[-1] if states else self.palette_before

    def program(self):
        """The process id of the program (under the shell and the relay)."""
        return only_child(only_child(self.proc.pid))

    def rows(self):
        """The screen as text rows."""
        with open(self.VCSA, "rb") as f:
            rows, columns = f.read(2)
        with open(self.VCSU, "rb") as f:
            data = f.read()
        chars = [chr(int.from_bytes(data[i:i + 4], "little")) for i in range(0, len(data), 4)]
        return ["".join(chars[r * columns:(r + 1) * columns]) for r in range(rows)]

    def attributes(self):
        """The attribute byte of every cell, row by row."""
        with open(self.VCSA, "rb") as f:
            data = f.read()
        rows, columns = data[0], data[1]
        cells = data[4:]
        return [[cells[2 * (r * columns + c) + 1] for c in range(columns)] for r in range(rows)]

    def type(self, data):
        for b in data:
            self._ioctl(TIOCSTI, bytes([b]))

    def wait_end(self, timeout=60):
        self.proc.wait(timeout)
        wait_until(lambda: read_file(self.code), "the exit status", 5)
        return int(read_file(self.code))

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        self.write(b"\x1b]R\x1bc")  # the console as it was: its palette, a clear screen
        self.lock.close()
