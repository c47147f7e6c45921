"""The programs under test and the exit status CTest reads.

The paths come from the options CTest passes; run by hand, they default to the asan build
(`pytest tests/e2e -k entry`). A run in which every test was skipped exits with 77, which
CTest counts as skipped."""
import os

import pytest

from harness import pane, sway, xtermjs, xvfb  # noqa: F401  (fixtures)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("ZZQM_BUILD", os.path.join(ROOT, "build", "asan"))
PATHS = {
    "appform": os.path.join(BUILD, "appform", "appform"),
    "picshow": os.path.join(BUILD, "picshow", "picshow"),
    "picshow-fit": os.path.join(BUILD, "picshow", "picshow_fit"),
    "pcx": os.path.join(BUILD, "picshow", "picture", "zzqm.pcx"),
}


def pytest_addoption(parser):
    for name, default in PATHS.items():
        parser.addoption(f"--{name}", default=default, help=f"path of {name} (default {default})")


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


def pytest_runtest_logreport(report):
    if report.when == "call" or report.outcome != "passed":
        _outcomes.append(report.outcome)


def pytest_sessionfinish(session, exitstatus):
    if _outcomes and exitstatus == 0 and all(o == "skipped" for o in _outcomes):
        session.exitstatus = 77
