#!/usr/bin/env python3
"""appform in a real terminal (tmux), measured: the time from the start to the fully
visible form in entry mode (the fades and the logo pause make 9.2 s: the last fade-in
brings its brightest colours to full at step 63 of 75, 8.9 s, and the entry starts once
its 75 steps are over), and the CPU the program uses while it waits for a key. Prints the
figures; checks nothing.
Usage: appform_terminal_measure.py PATH_TO_APPFORM [RUNS]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

APPFORM = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
CONF = "set -g remain-on-exit on\nset -g escape-time 0\nset -g status off\nset -g default-terminal tmux-256color\n"
# The Name label's first letter in light cyan at full palette: the form is fully visible.
FULL_FORM = "\x1b[38;2;85;255;255mN"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def one_run(n):
    work = tempfile.mkdtemp(prefix="appform-measure-")
    sock = f"zzqm-measure-{os.getpid()}-{n}"
    conf = os.path.join(work, "tmux.conf")
    with open(conf, "w") as f:
        f.write(CONF)

    def tmux(*args):
        return subprocess.run(["tmux", "-L", sock, *args], capture_output=True, text=True).stdout

    try:
        # The shell writes its own start time, then becomes appform.
        wrapper = 'date +%s.%N > .start; exec "$0"'
        subprocess.run(["tmux", "-L", sock, "-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-c", work,
                        "-e", "COLORTERM=truecolor", "sh", "-c", wrapper, APPFORM], check=True)
        seen = None
        while True:
            if seen is None:
                rows = tmux("capture-pane", "-p", "-e", "-t", "0").splitlines()
                if len(rows) > 7 and FULL_FORM in rows[7]:
                    seen = time.time()
            # The cursor in the Name slot: the fade is over and the entry has begun.
            if tmux("display-message", "-p", "-t", "0", "#{cursor_x},#{cursor_y}").strip() == "10,7":
                entry = time.time()
                seen = seen or entry
                break
            time.sleep(0.002)
        start = float(open(os.path.join(work, ".start")).read())
        pid = int(tmux("display-message", "-p", "-t", "0", "#{pane_pid}").strip())
        # Waiting for the first answer: CPU over five seconds.
        before, t0 = cpu_seconds(pid), time.time()
        time.sleep(5)
        idle = cpu_seconds(pid) - before
        span = time.time() - t0
        return seen - start, entry - start, idle, span
    finally:
        tmux("kill-server")
        shutil.rmtree(work, ignore_errors=True)


results = [one_run(n) for n in range(RUNS)]
for visible, entry, idle, span in results:
    print(f"form at full colour after {visible:.3f} s ({(visible / 8.912 - 1) * 100:+.1f} % against 8.912 s); "
          f"entry begins after {entry:.3f} s ({(entry / 9.2 - 1) * 100:+.1f} % against 9.2 s); "
          f"CPU while waiting for a key: {idle:.3f} s in {span:.1f} s")
