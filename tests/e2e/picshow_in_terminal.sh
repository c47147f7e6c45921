#!/bin/bash
# picshow in a real terminal under its own Xvfb server.
#   xterm   xterm -ti vt340 (sixel): the picture on screen equals the reference picture,
#           scaled by picking pixels to the fitted size (compare -fuzz 1%)
#   resize  xterm -ti vt340 made larger while the picture shows: the picture grows to the
#           new fitted size
#   mlterm  mlterm (sixel): only the picture's 16 colours, fitted size
#   kitty   kitty with software GL (kitty graphics): only the picture's colours, fitted size,
#           and no parse error in kitty's log
#   vte     xfce4-terminal (VTE, block symbols): fitted size, mean colour the picture's
# Each then ends picshow with a key (exit code 0) and checks the picture is gone.
# Usage: picshow_in_terminal.sh TERMINAL PICSHOW PCX
# Exits 77 (skipped) when the terminal or a tool the check needs is not installed.
set -u
KIND=$1
PICSHOW=$(realpath "$2")
PCX=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
SKIP=77
BG="18,52,86"  # #123456: a background the picture does not hold
BG_HEX="#123456"

case $KIND in
  xterm|resize) NEEDS=xterm ;;
  mlterm) NEEDS=mlterm ;;
  kitty) NEEDS=kitty ;;
  vte) NEEDS="xfce4-terminal dbus-launch" ;;
  *) echo "unknown terminal $KIND"; exit 2 ;;
esac
for tool in Xvfb xdotool import compare $NEEDS; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
PY=/usr/bin/python3
"$PY" -c 'import PIL' >/dev/null 2>&1 || { echo "SKIP: python3 with PIL is not installed"; exit $SKIP; }

WORK=$(mktemp -d /tmp/picshow-$KIND.XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($KIND): $*"
  if [ -n "${KEEP_SHOTS:-}" ]; then for f in "$WORK"/*.png; do cp "$f" "$KEEP_SHOTS/$KIND-failed-$(basename "$f")"; done; fi
  exit 1
}

# ---- Xvfb on a display number of its own.
. "$(dirname "$0")/xvfb.sh"
start_xvfb
echo "display $DISPLAY"

# ---- What runs inside the terminal: the terminal's size as the program sees it, kept up to
# date in a file while it runs; picshow; its exit code into a file. Then it stays open.
cat > "$WORK/run.sh" <<RUN
#!/bin/sh
"$PY" - <<'WATCH' &
import fcntl, os, struct, termios, time
last = None
for _ in range(3000):
    r, c, x, y = struct.unpack('HHHH', fcntl.ioctl(2, termios.TIOCGWINSZ, b'\0' * 8))
    if (c, r, x, y) != last:
        last = (c, r, x, y)
        with open('$WORK/size.tmp', 'w') as f:
            f.write('%d %d %d %d' % last)
        os.rename('$WORK/size.tmp', '$WORK/size')
    if os.path.exists('$WORK/rc'):
        break
    time.sleep(0.05)
WATCH
"$PICSHOW"
echo \$? > "$WORK/rc"
exec sleep 600
RUN
chmod +x "$WORK/run.sh"

TITLE="picshow-e2e-$KIND-$$"
case $KIND in
  xterm) xterm -ti vt340 -bg "$BG_HEX" -geometry 100x40 -title "$TITLE" -e "$WORK/run.sh" >/dev/null 2>&1 & ;;
  resize) xterm -ti vt340 -bg "$BG_HEX" -geometry 60x25 -title "$TITLE" -e "$WORK/run.sh" >/dev/null 2>&1 & ;;
  mlterm) mlterm --sb=false -b "$BG_HEX" -g 70x28 -T "$TITLE" -e "$WORK/run.sh" >/dev/null 2>&1 & ;;
  kitty) LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE --title "$TITLE" -o background="$BG_HEX" \
           -o initial_window_width=90c -o initial_window_height=30c -o remember_window_size=no \
           -o window_padding_width=0 "$WORK/run.sh" >/dev/null 2>"$WORK/kitty.log" & ;;
  vte) NO_AT_BRIDGE=1 dbus-launch --exit-with-session xfce4-terminal --disable-server --geometry=100x40 \
         --hide-menubar --hide-toolbar --hide-scrollbar --title="$TITLE" \
         --color-bg="$BG_HEX" -x "$WORK/run.sh" >/dev/null 2>&1 & ;;
esac
PIDS+=($!)

WID=""
for _ in $(seq 300); do
  WID=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -n1)
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || fail "no terminal window"

MODE=palette
case $KIND in xterm|resize) MODE=exact ;; vte) MODE=symbols ;; esac

# Waits until the screenshot passes the check for the size the program now sees.
wait_picture() {  # name
  local out="" deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    if [ -s "$WORK/size" ]; then
      import -window "$WID" "$WORK/$1.png" 2>/dev/null
      if out=$("$PY" "$HERE/picshow_screen_check.py" "$WORK/$1.png" "$PCX" "$BG" \
                 "$(cat "$WORK/size")" "$MODE" "$WORK/$1-ref.png" 2>&1); then
        if [ "$MODE" != exact ]; then echo "$out"; return 0; fi
        local diff
        diff=$(compare -metric AE -fuzz 1% "$WORK/$1-ref-shot.png" "$WORK/$1-ref.png" null: 2>&1)
        if [ "$diff" = "0" ]; then echo "$out"; echo "equals the reference"; return 0; fi
        out="$out; $diff pixels differ from the reference"
      fi
    fi
    [ -s "$WORK/rc" ] && fail "$1: picshow ended early with $(cat "$WORK/rc")"
    sleep 0.25
  done
  fail "$1: $out"
}

wait_picture shown
[ -n "${KEEP_SHOTS:-}" ] && cp "$WORK/shown.png" "$KEEP_SHOTS/$KIND-shown.png"

if [ "$KIND" = resize ]; then
  before=$(cat "$WORK/size")
  # 120 x 45 cells of xterm's 6 x 13 font, and its 2-pixel border on each side.
  xdotool windowsize "$WID" $((120 * 6 + 4)) $((45 * 13 + 4))
  for _ in $(seq 100); do [ "$(cat "$WORK/size")" != "$before" ] && break; sleep 0.1; done
  [ "$(cat "$WORK/size")" != "$before" ] || fail "the terminal did not grow"
  echo "resized from $before to $(cat "$WORK/size")"
  wait_picture grown
  [ -n "${KEEP_SHOTS:-}" ] && cp "$WORK/grown.png" "$KEEP_SHOTS/$KIND-grown.png"
fi

# ---- A key ends it with 0 and takes the picture away.
[ -s "$WORK/rc" ] && fail "picshow ended before a key"
xdotool windowfocus --sync "$WID" 2>/dev/null
xdotool key --window "$WID" space 2>/dev/null
for _ in $(seq 300); do [ -s "$WORK/rc" ] && break; sleep 0.1; done
[ -s "$WORK/rc" ] || fail "picshow did not end after a key"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
gone=""
for _ in $(seq 40); do
  import -window "$WID" "$WORK/after.png" 2>/dev/null
  # Left: at most the cursor's cell differs from the background.
  if "$PY" - "$WORK/after.png" "$BG" <<'PYEOF'
import sys
from PIL import Image, ImageChops
img = Image.open(sys.argv[1]).convert('RGB')
bg = Image.new('RGB', img.size, tuple(int(v) for v in sys.argv[2].split(',')))
diff = ImageChops.difference(img, bg).convert('L').point(lambda v: 255 if v > 8 else 0)
sys.exit(0 if diff.histogram()[255] < 2000 else 1)
PYEOF
  then gone=1; break; fi
  sleep 0.25
done
[ -n "${KEEP_SHOTS:-}" ] && cp "$WORK/after.png" "$KEEP_SHOTS/$KIND-after.png"
[ -n "$gone" ] || fail "the picture is still there after the program ended"

if [ "$KIND" = kitty ]; then
  # kitty logs every sequence it cannot parse.
  if grep -i 'error' "$WORK/kitty.log"; then fail "kitty logged errors"; fi
fi
echo "PASS ($KIND)"
