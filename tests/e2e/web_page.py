"""The web edition's page served by a static server and driven in headless Chromium.

`served(site)` serves the built site on a free port of the loopback; `Page` is one browser
(xtermjs/page.js) that the tests command line by line."""
import contextlib
import functools
import http.server
import json
import os
import shutil
import subprocess
import threading

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
XTERMJS = os.path.join(HERE, "xtermjs")
CHROMIUM = os.environ.get("ZZQM_CHROMIUM", "/usr/bin/chromium-headless-shell")


class _Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def served(site):
    handler = functools.partial(_Quiet, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


class Page:
    def __init__(self):
        node = shutil.which("node")
        if not node or not os.path.exists(CHROMIUM):
            pytest.skip("node or chromium-headless-shell is missing (scripts/setup.sh)")
        if not os.path.isdir(os.path.join(XTERMJS, "node_modules", "puppeteer-core")):
            pytest.skip("puppeteer-core is missing: npm ci in tests/e2e/xtermjs")
        self.proc = subprocess.Popen([node, os.path.join(XTERMJS, "page.js")], cwd=XTERMJS,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def __call__(self, op, **args):
        self.proc.stdin.write(json.dumps({"op": op, **args}) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"the browser ended during {op}")
        answer = json.loads(line)
        if not answer["ok"]:
            raise AssertionError(f"{op} {args}: {answer['error']}")
        return answer["value"]

    def eval(self, js):
        return self("eval", js=js)

    def wait(self, js, ms=20000):
        return self("wait", js=js, ms=ms)

    def close(self):
        if self.proc.poll() is None:
            with contextlib.suppress(BrokenPipeError):
                self.proc.stdin.write(json.dumps({"op": "quit"}) + "\n")
                self.proc.stdin.flush()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
