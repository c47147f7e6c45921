#!/usr/bin/python3
"""Time from picshow's start to its picture on the screen, in real terminals under Xvfb.

For each terminal (xterm -ti vt340, mlterm, kitty with software GL) one Xvfb and one
terminal window are started; inside it a small shell loop waits for a go file, writes the
time (CLOCK_REALTIME, ns) and runs picshow. This side polls a patch of the window through
Xlib (XGetImage, well under a millisecond a look) until it shows the picture rather than the
terminal's background, notes the time, ends picshow with a key, and waits for the screen to
be clear again. Prints every run and the median per terminal. Not a test: figures only.

  bench/picture_start_time.py PICSHOW [RUNS]      (a Release build's picshow)
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PICSHOW = os.path.realpath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
BG = (0x12, 0x34, 0x56)
BG_HEX = '#123456'


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_uint8)),
                ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int),
                ('bits_per_pixel', ctypes.c_int), ('red_mask', ctypes.c_ulong),
                ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong),
                ('obdata', ctypes.c_void_p), ('create_image', ctypes.c_void_p),
                ('destroy_image', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
Z_PIXMAP = 2


def share_of_picture(display, window, x, y, w, h):
    """The share of pixels in the patch that are not the terminal's background."""
    img = x11.XGetImage(display, window, x, y, w, h, 0xFFFFFFFF, Z_PIXMAP)
    if not img:
        return 0.0
    im = img.contents
    data, other = im.data, 0
    for row in range(h):
        base = row * im.bytes_per_line
        for col in range(0, w * 4, 4):
            b, g, r = data[base + col], data[base + col + 1], data[base + col + 2]
            if abs(r - BG[0]) > 8 or abs(g - BG[1]) > 8 or abs(b - BG[2]) > 8:
                other += 1
    im.destroy_image(ctypes.cast(img, ctypes.c_void_p))
    return other / (w * h)


def measure(name, command, env_extra):
    work = tempfile.mkdtemp(prefix='picshow-start-')
    procs = []
    rfd = None
    try:
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', '1280x1024x24',
                                 '-nolisten', 'tcp'], pass_fds=[wfd],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(wfd)
        number = os.read(rfd, 16).decode().strip()
        env = dict(os.environ, DISPLAY=':' + number, **env_extra)
        # The server is up once a client can connect.
        for _ in range(100):
            probe = x11.XOpenDisplay((':' + number).encode())
            if probe:
                x11.XCloseDisplay(probe)
                break
            time.sleep(0.05)
        else:
            print(f'{name}: Xvfb on :{number} takes no connections')
            return None
        loop = os.path.join(work, 'loop.sh')
        with open(loop, 'w') as f:
            f.write(f'''#!/bin/sh
while :; do
  while [ ! -e {work}/go ]; do sleep 0.005; done
  rm -f {work}/go
  date +%s%N > {work}/t0
  {PICSHOW}
  echo $? > {work}/rc
done
''')
        os.chmod(loop, 0o755)
        title = f'picshow-start-{name}-{os.getpid()}'
        argv = [a.replace('TITLE', title).replace('LOOP', loop) for a in command]
        log = open(os.path.join(work, 'terminal.log'), 'w')
        procs.append(subprocess.Popen(argv, env=env, stdout=log, stderr=log))
        window = None
        for _ in range(300):
            out = subprocess.run(['xdotool', 'search', '--name', '^' + title + '$'], env=env,
                                 capture_output=True, text=True).stdout.split()
            if out:
                window = int(out[0])
                break
            time.sleep(0.1)
        if window is None:
            print(f'{name}: no window; ' + open(os.path.join(work, 'terminal.log')).read())
            return None
        time.sleep(1.0)  # the terminal's first paint
        display = x11.XOpenDisplay((':' + number).encode())
        # A patch in the picture's upper middle (its letters), well inside any fitted size.
        patch = (150, 100, 48, 48)
        times = []
        for run in range(RUNS):
            # Start from the terminal's background only.
            deadline = time.time() + 10
            while share_of_picture(display, window, *patch) > 0.1 and time.time() < deadline:
                time.sleep(0.01)
            for f in ('t0', 'rc'):
                if os.path.exists(os.path.join(work, f)):
                    os.remove(os.path.join(work, f))
            open(os.path.join(work, 'go'), 'w').close()
            seen = None
            deadline = time.time() + 10
            while time.time() < deadline:
                if share_of_picture(display, window, *patch) > 0.5:
                    seen = time.time_ns()
                    break
            t0 = ''
            while not t0:
                if os.path.exists(os.path.join(work, 't0')):
                    t0 = open(os.path.join(work, 't0')).read().strip()
                time.sleep(0.001)
            t0 = int(t0)
            if seen is None:
                print(f'{name}: run {run + 1}: no picture within 10 s')
            else:
                times.append((seen - t0) / 1e6)
                print(f'{name}: run {run + 1}: {times[-1]:.0f} ms')
            subprocess.run(['xdotool', 'windowfocus', '--sync', str(window), 'key', 'space'], env=env,
                           stderr=subprocess.DEVNULL)
            deadline = time.time() + 10
            while not os.path.exists(os.path.join(work, 'rc')) and time.time() < deadline:
                time.sleep(0.01)
            while share_of_picture(display, window, *patch) > 0.1 and time.time() < deadline:
                time.sleep(0.01)
        x11.XCloseDisplay(display)
        return statistics.median(times) if times else None
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if rfd is not None:
            os.close(rfd)  # only now: the server may still write to it
        shutil.rmtree(work, ignore_errors=True)


TERMINALS = [
    ('xterm', ['xterm', '-ti', 'vt340', '-bg', BG_HEX, '-geometry', '100x40', '-title', 'TITLE',
               '-e', 'LOOP'], {}),
    ('mlterm', ['mlterm', '--sb=false', '-b', BG_HEX, '-g', '80x30', '-T', 'TITLE', '-e', 'LOOP'],
     {}),
    ('kitty', ['kitty', '--config', 'NONE', '--title', 'TITLE', '-o', 'background=' + BG_HEX,
               '-o', 'initial_window_width=90c', '-o', 'initial_window_height=30c',
               '-o', 'remember_window_size=no', 'LOOP'], {'LIBGL_ALWAYS_SOFTWARE': '1'}),
]

results = {}
only = os.environ.get('ONLY')
for name, command, env_extra in TERMINALS:
    if only and name != only:
        continue
    if shutil.which(command[0]) is None:
        print(f'{name}: not installed')
        continue
    results[name] = measure(name, command, env_extra)
print('\nstart to picture on screen, median of %d runs (goal 150 ms)' % RUNS)
for name, median in results.items():
    print(f'  {name:8} ' + ('no picture' if median is None else f'{median:6.0f} ms'))
