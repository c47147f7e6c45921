#!/usr/bin/python3
"""The web edition's figures, in headless Chromium on this machine. Prints them; checks nothing.

- the page's weight: every file of the site, gzip -9 (what a first visit transfers);
- the time from navigation to appform's first frame (the logo's screen, drawn for the first
  step of its fade) and to the form ready for entry;
- the time from picshow's start (the module made for its run) to its picture handed to
  xterm.js and to xterm.js having taken it in;
- the bytes of appform's intro (start to the form, then Ctrl-Break) into the page's terminal,
  beside the native appform's bytes for the same span on a pseudo-terminal into xterm.js with
  the same addon (tests/e2e/xtermjs/terminal.js, counted by tests/e2e/pty_relay.py).

  bench/web_figures.py [SITE [APPFORM [RUNS]]]
  (defaults: build/web/site, build/release/appform/appform, 3)
"""
import gzip
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from web_page import XTERMJS, Page, served  # noqa: E402

SITE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "web", "site"))
APPFORM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "release", "appform", "appform"))
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
FORM_READY = ("zzqm.run && !zzqm.run.ended && zzqm.term.buffer.active.cursorX === 10"
              " && zzqm.term.buffer.active.cursorY === 7 && zzqm.run.module.terminalIdle")


def weight():
    total_raw = total_gz = 0
    for name in sorted(os.listdir(SITE)):
        with open(os.path.join(SITE, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print(f"  {name:24} {len(data):9} bytes {packed:9} gzip")
    print(f"page weight: {total_raw} bytes, {total_gz} bytes gzip ({total_gz / 1e6:.2f} MB; goal 1.5 MB)")


def appform_runs(p):
    first, ready, sent = [], [], []
    for n in range(RUNS):
        p("goto", url=p.url + f"index.html?{n}#appform")  # a new load each time
        p.wait("zzqm.run && zzqm.run.writes.some((w) => w.n > 100)", ms=60000)
        first.append(p.eval("zzqm.run.writes.find((w) => w.n > 100).t"))
        p.wait(FORM_READY, ms=120000)
        ready.append(p.eval("performance.now()"))
        p("press", key="Backslash", ctrl=True)
        p.wait("zzqm.run.ended", ms=60000)
        sent.append(p.eval("zzqm.run.writes.reduce((a, w) => a + w.n, 0)"))
    print(f"appform: navigation to the logo's first frame: median {statistics.median(first):.0f} ms"
          f" (runs {', '.join(f'{v:.0f}' for v in first)}; goal 500 ms)")
    print(f"appform: navigation to the form ready for entry: median {statistics.median(ready):.0f} ms")
    print(f"appform: intro bytes into the page's terminal: {', '.join(map(str, sent))}")
    return statistics.median(sent)


def picshow_runs(p):
    handed, taken = [], []
    for n in range(RUNS):
        p("goto", url=p.url + f"index.html?{n}")
        p.eval("document.getElementById('picshow-own').click(), true")
        p.wait("zzqm.run && zzqm.run.pictures.length > 0", ms=60000)
        done = p.eval("new Promise((r) => zzqm.term.write('', () => r(performance.now())))")
        start = p.eval("zzqm.run.started")
        handed.append(p.eval("zzqm.run.pictures[0]") - start)
        taken.append(done - start)
        p("press", key="a")
        p.wait("zzqm.run.ended", ms=60000)
    print(f"picshow: start to the picture handed to xterm.js: median {statistics.median(handed):.0f} ms"
          f" (runs {', '.join(f'{v:.0f}' for v in handed)}; goal 300 ms)")
    print(f"picshow: start to the picture taken in by xterm.js (polled): median {statistics.median(taken):.0f} ms")


def native_intro_bytes(wait_s=40):
    """The native appform on a pseudo-terminal into xterm.js: the bytes from its start to the
    form and Ctrl-Break, the same span as in the page."""
    if not os.path.exists(APPFORM):
        print(f"native: {APPFORM} is not built (cmake --preset release)")
        return None
    work = tempfile.mkdtemp(prefix="web-figures-")
    proc = subprocess.Popen(["node", os.path.join(XTERMJS, "terminal.js"), work, "80", "25", "16", APPFORM],
                            cwd=XTERMJS, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdout.readline()  # size ...
    time.sleep(wait_s)  # the intro is over well before (9.2 s on an idle machine)
    proc.stdin.write("keys " + json.dumps("\x1c") + "\n")
    proc.stdin.flush()
    for line in proc.stdout:
        if line.startswith("exit"):
            break
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait(30)
    with open(os.path.join(work, "count")) as f:
        count = int(f.read().split()[0])
    print(f"native appform's intro bytes into xterm.js on a pseudo-terminal: {count}")
    return count


def main():
    weight()
    with served(SITE) as url:
        p = Page()
        p.url = url
        try:
            web = appform_runs(p)
            picshow_runs(p)
        finally:
            p.close()
    native = native_intro_bytes()
    if native:
        print(f"intro bytes: page {web:.0f}, native {native} (goal: the page writes no more)")


if __name__ == "__main__":
    main()
