"""The programs under test and the exit status CTest reads.

The paths come from the options CTest passes; run by hand, they default to the asan build
(`pytest tests/e2e -k entry`). A run in which every test was skipped exits with 77, which
CTest counts as skipped. A test that passed though a first try of the harness's failed (a
terminal that showed no window) is listed at the end of the report and, with
--second-tries=FILE, appended to that file, one line each."""
import os

import pytest

import harness
from harness import pane, sway, xtermjs, xvfb  # noqa: F401  (fixtures)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("ZZQM_BUILD", os.path.join(ROOT, "build", "asan"))
PATHS = {
    "appform": os.path.join(BUILD, "appform", "appform"),
    "picshow": os.path.join(BUILD, "picshow", "picshow"),
    "picshow-fit": os.path.join(BUILD, "picshow", "picshow_fit"),
    "pcx": os.path.join(BUILD, "picshow", "picture", "zzqm.pcx"),
    # The web edition's page (cmake --preset web).
    "web-site": os.path.join(ROOT, "build", "web", "site"),
}


def pytest_addoption(parser):
    for name, default in PATHS.items():
        parser.addoption(f"--{name}", default=default, help=f"path of {name} (default {default})")
    parser.addoption("--second-tries", help="file to which a test that passed at a second try is appended")


def pytest_configure(config):
    # Tests that run the programs without a fixture read their paths from the environment.
    for name in ("appform", "picshow", "pcx"):
        os.environ.setdefault(name.upper(), os.path.abspath(config.getoption(name)))


def _path(config, name):
    path = os.path.abspath(config.getoption(name.replace("-", "_")))
    if not os.path.exists(path):
        pytest.skip(f"{path} is not built")
    return path


@pytest.fixture
def appform(request):
    return _path(request.config, "appform")


@pytest.fixture
def picshow(request):
    return _path(request.config, "picshow")


@pytest.fixture
def picshow_fit(request):
    return _path(request.config, "picshow-fit")


@pytest.fixture
def pcx(request):
    return _path(request.config, "pcx")


_outcomes = []
_second_tries = []


def pytest_runtest_setup(item):
    harness.SECOND_TRIES.clear()


def pytest_runtest_logreport(report):
    if report.when == "call" or report.outcome != "passed":
        _outcomes.append(report.outcome)
    if report.when == "call" and report.passed and harness.SECOND_TRIES:
        _second_tries.extend(f"{report.nodeid}: at the first try, {failure}" for failure in harness.SECOND_TRIES)


def pytest_terminal_summary(terminalreporter, config):
    if _second_tries:
        terminalreporter.section("passed at a second try")
        for line in _second_tries:
            terminalreporter.write_line(line)
        if config.getoption("second_tries"):
            # One write, at the file's end: tests running side by side never mix their lines.
            fd = os.open(config.getoption("second_tries"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            try:
                os.write(fd, "".join(line.replace("\n", " ") + "\n" for line in _second_tries).encode())
            finally:
                os.close(fd)


def pytest_sessionfinish(session, exitstatus):
    if _outcomes and exitstatus == 0 and all(o == "skipped" for o in _outcomes):
        session.exitstatus = 77
