"""Keeps the terminal's size as the tty driver reports it ("columns rows pixel_width
pixel_height") in DIR/size while DIR/rc does not exist. Usage: watch_size.py DIR"""
import fcntl
import os
import struct
import sys
import termios
import time

folder = sys.argv[1]
last = None
for _ in range(6000):
    rows, columns, width, height = struct.unpack("HHHH", fcntl.ioctl(2, termios.TIOCGWINSZ, b"\0" * 8))
    if (columns, rows, width, height) != last:
        last = (columns, rows, width, height)
        with open(os.path.join(folder, "size.tmp"), "w") as f:
            f.write("%d %d %d %d" % last)
        os.rename(os.path.join(folder, "size.tmp"), os.path.join(folder, "size"))
    if os.path.exists(os.path.join(folder, "rc")):
        break
    time.sleep(0.05)
