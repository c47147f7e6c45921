"""appform with piped standard input and no terminal: the answers write the file (CR line
ends, a here-doc's LF), a missing review file gives the runtime error report and exit code
2, input that runs out, a file-size limit, the options and the line on standard error that
tells how each run ended."""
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
    assert p.stderr.decode() == f"appform: the application was saved as {tmp_path}/zzqm.app\n"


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
    assert p.stderr.decode() == f"appform: {name}: no such file (2)\n", "the file and the reason"


@pytest.mark.parametrize("args,stdin,line", [
    ([], b"", "the input ended before the form was complete; nothing was saved"),
    ([], b"Bob\nB", "the input ended before the form was complete; nothing was saved"),
    (["ada.app"], b"x", "the input ended before Enter was pressed"),
], ids=["entry_empty", "entry_cut", "review"])
def test_input_that_runs_out(appform, tmp_path, args, stdin, line):
    """Input that ends while a key is awaited ends the run as Ctrl-Break (255), and says so."""
    (tmp_path / "ada.app").write_bytes(app_file(FILE_ANSWERS))
    p = run(appform, tmp_path, args, stdin=stdin)
    assert p.returncode == 255
    assert p.stderr.decode() == f"appform: {line}\n"
    assert not (tmp_path / "zzqm.app").exists()


@pytest.mark.parametrize("args,extra", [
    (["zzqm.app", "extra"], "extra"), (["--", "a.app", "b.app"], "b.app"), (["", "x"], "x"),
], ids=["review", "after_double_dash", "entry"])
def test_more_than_one_file(appform, tmp_path, args, extra):
    """Entry and review take at most one file: another argument is a usage error (64)."""
    p = run(appform, tmp_path, args, stdin=b"\n" * 19)
    assert p.returncode == 64
    assert p.stdout == b""
    assert p.stderr.decode() == (f"appform: unexpected argument '{extra}': appform reviews one FILE at a time; "
                                 "see appform --help\n")
    assert list(tmp_path.iterdir()) == [], "nothing run, nothing written"


def test_file_size_limit(appform, tmp_path):
    """Under a file-size limit (ulimit -f 0, the shell's default SIGXFSZ action) the save fails
    as a full disk does: report 101, the earlier file kept, no temporary file left, and why
    the answers could not be kept either."""
    (tmp_path / "zzqm.app").write_bytes(b"earlier")
    (tmp_path / "answers").write_bytes(b"\n".join(FILE_ANSWERS) + b"\n")
    state = tmp_path / "state"
    p = subprocess.run(["sh", "-c", 'trap - XFSZ; ulimit -f 0; exec "$0" < answers', appform], cwd=tmp_path,
                       capture_output=True, timeout=60, env={"PATH": "/usr/bin:/bin", "XDG_STATE_HOME": str(state)})
    assert p.returncode == 101, p.stderr
    assert p.stdout.startswith(b"Runtime error 101 at ")
    assert (tmp_path / "zzqm.app").read_bytes() == b"earlier"
    assert sorted(f.name for f in tmp_path.iterdir()) == ["answers", "state", "zzqm.app"], "no temporary file"
    lines = p.stderr.decode().splitlines()
    assert len(lines) == 1 and "nor kept in a recovery file" in lines[0] and "File too large" in lines[0], lines
