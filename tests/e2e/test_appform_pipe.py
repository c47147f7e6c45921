"""appform with piped standard input and no terminal: the answers write the file (CR line
ends, a here-doc's LF), a missing review file gives the runtime error report and exit code
2, and the options."""
import re
import subprocess

import pytest

from test_appform_terminal import FILE_ANSWERS, app_file


def run(appform, tmp_path, args=(), stdin=b"", timeout=60):
    return subprocess.run([appform, *args], input=stdin, cwd=tmp_path, capture_output=True, timeout=timeout)


@pytest.mark.parametrize("line_end", [b"\r", b"\n"], ids=["cr", "lf"])
def test_answers(appform, tmp_path, line_end):
    # Nothing is drawn, so the fades and the logo's pause take no time: the run is over long
    # before they would have (about 9 s).
    p = run(appform, tmp_path, stdin=line_end.join(FILE_ANSWERS) + line_end, timeout=5)
    assert p.returncode == 0
    assert p.stdout == b"", "nothing on standard output"
    assert (tmp_path / "zzqm.app").read_bytes() == app_file(FILE_ANSWERS)


@pytest.mark.parametrize("option,pattern", [("--help", rb"Usage: appform"), ("--version", rb"appform [0-9]")],
                         ids=["help", "version"])
def test_options(appform, tmp_path, option, pattern):
    p = run(appform, tmp_path, [option])
    assert p.returncode == 0 and re.match(pattern, p.stdout)


@pytest.mark.parametrize("name", ["missing.app", "./--help"], ids=["missing", "named_like_an_option"])
def test_missing_review_file(appform, tmp_path, name):
    """A review file that is not there (also one named like an option): report and code 2."""
    p = run(appform, tmp_path, [name])
    assert p.returncode == 2
    assert p.stdout.startswith(b"Runtime error 002 at ")
