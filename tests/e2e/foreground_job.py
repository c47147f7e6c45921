"""Runs a program as a job-control shell runs a job: in a process group of its own that is the
terminal's foreground, so that SIGTSTP stops it (the kernel ignores a stop for a group with no
parent in the session outside it, as a program run straight from a window's shell without job
control would be); waits for its end, stops not counted, and exits with its status.
Usage: foreground_job.py PROGRAM [ARG...]"""
import os
import signal
import sys

signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # to hand the terminal over and take it back
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(pid, pid)
except OSError:
    pass  # the child has done it already, or has run its course
os.tcsetpgrp(0, pid)
_, status = os.waitpid(pid, 0)
os.tcsetpgrp(0, os.getpgrp())
code = os.waitstatus_to_exitcode(status)
sys.exit(128 - code if code < 0 else code)
