#!/bin/bash
# picshow in real terminals.
#   xterm -ti vt340 under Xvfb (sixel): the terminal's screenshot equals the picture as an
#   independent PCX decoder reads it (within 1 % colour fuzz); a key ends the program with 0
#   and leaves the picture gone; a mouse click ends it with 0.
#   tmux (no pixel graphics): block symbols appear; a key ends the program with 0.
# Usage: picshow_terminal.sh PICSHOW PCX [SCREENSHOT_OUT]
# Exits 77 (skipped) when a tool it needs is not installed.
set -u
PICSHOW=$1
PCX=$2
SHOT_OUT=${3:-}
SKIP=77

for tool in Xvfb xterm xdotool import compare tmux; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
PY=""
for p in /usr/bin/python3 python3; do
  if "$p" -c 'import PIL' >/dev/null 2>&1; then PY=$p; break; fi
done
[ -n "$PY" ] || { echo "SKIP: python3 with PIL is not installed"; exit $SKIP; }

WORK=$(mktemp -d /tmp/picshow-e2e.XXXXXX)
PIDS=()
TMUX_SOCK="picshow-e2e-$$"
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  tmux -L "$TMUX_SOCK" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# ---- The expected picture: 800 x 600, the PCX's rows on top, colour 0 below; each colour
# as the VGA shows it (the header's 8 bits to the DAC's 6, then 6 bits to 8).
"$PY" - "$PCX" "$WORK/expected.png" <<'PYEOF' || fail "cannot decode $PCX"
import sys
from PIL import Image
src = Image.open(sys.argv[1])
src.load()
pal = open(sys.argv[1], 'rb').read()[16:64]
vga = [((pal[i] // 4) * 255 + 31) // 63 for i in range(48)]
index = src.convert('P') if src.mode != 'P' else src
w, h = index.size
out = Image.new('P', (800, 600), 0)
out.paste(index.crop((0, 0, min(w, 800), min(h, 600))), (0, 0))
out.putpalette(vga + [0] * (768 - 48))
out.convert('RGB').save(sys.argv[2])
PYEOF

# ---- Xvfb on a display number it picks itself.
exec 3> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"

# Starts picshow in an xterm that stays open after it ends; the exit code goes to a file.
start_xterm() {  # name
  rm -f "$WORK/$1.rc"
  xterm -ti vt340 -geometry 140x50 -title "picshow-$1" -hold \
    -e sh -c "'$PICSHOW'; echo \$? > '$WORK/$1.rc'" >/dev/null 2>&1 &
  PIDS+=($!)
  XTERM_PID=$!
  WID=""
  for _ in $(seq 100); do
    WID=$(xdotool search --name "picshow-$1" 2>/dev/null | head -n1)
    [ -n "$WID" ] && break
    sleep 0.1
  done
  [ -n "$WID" ] || fail "$1: no xterm window"
}

shot() { import -window "$WID" -crop 800x600+2+2 +repage "$1" 2>/dev/null; }

# Waits until the screenshot equals the expected picture; prints the differing pixel count.
wait_picture() {  # name
  local diff=""
  for _ in $(seq 60); do
    shot "$WORK/$1.png"
    diff=$(compare -metric AE -fuzz 1% "$WORK/$1.png" "$WORK/expected.png" null: 2>&1)
    [ "$diff" = "0" ] && return 0
    sleep 0.25
  done
  fail "$1: the terminal does not show the picture ($diff pixels differ)"
}

wait_rc() {  # name
  # Generous: a sanitizer build may take a while to end under load.
  for _ in $(seq 600); do [ -s "$WORK/$1.rc" ] && break; sleep 0.1; done
  [ -s "$WORK/$1.rc" ] || fail "$1: picshow did not end"
  [ "$(cat "$WORK/$1.rc")" = "0" ] || fail "$1: exit code $(cat "$WORK/$1.rc")"
}

# ---- A key.
start_xterm key
wait_picture key
[ -n "$SHOT_OUT" ] && import -window "$WID" "$SHOT_OUT" 2>/dev/null
[ -s "$WORK/key.rc" ] && fail "key: picshow ended before a key"
xdotool windowfocus --sync "$WID" key space 2>/dev/null
wait_rc key
sleep 0.3
shot "$WORK/after.png"
colours=$(identify -format '%k' "$WORK/after.png")
[ "$colours" -le 2 ] || fail "key: the picture is still there ($colours colours)"
kill "$XTERM_PID" 2>/dev/null

# ---- A mouse click.
start_xterm click
wait_picture click
xdotool mousemove --window "$WID" 200 200 click 1 2>/dev/null
wait_rc click
kill "$XTERM_PID" 2>/dev/null

# ---- tmux: no pixel graphics, block symbols.
cat > "$WORK/tmux.conf" <<'CONF'
set -g remain-on-exit on
set -g escape-time 0
set -g status off
set -g default-terminal tmux-256color
CONF
tmux -L "$TMUX_SOCK" -f "$WORK/tmux.conf" new-session -d -x 80 -y 25 \
  "sh -c \"'$PICSHOW'; echo \\\$? > '$WORK/tmux.rc'\"" ||
  fail "tmux did not start"
found=""
for _ in $(seq 50); do
  if tmux -L "$TMUX_SOCK" capture-pane -p -t 0 | grep -q '[▀▄█▌▐▖▗▘▝▚▞▙▛▜▟]'; then
    found=1
    break
  fi
  sleep 0.1
done
[ -n "$found" ] || fail "tmux: no block symbols"
tmux -L "$TMUX_SOCK" send-keys -t 0 -l x
wait_rc tmux
echo "PASS"
