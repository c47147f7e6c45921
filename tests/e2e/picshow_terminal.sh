#!/bin/bash
# picshow in real terminals.
#   xterm -ti vt340 under Xvfb (sixel): the terminal's screenshot equals the picture as an
#   independent PCX decoder reads it, scaled (nearest pixel) to fill the window's width with
#   the last line free (within 1 % colour fuzz); a key ends the program with 0 and leaves the
#   picture gone; a mouse click ends it with 0.
#   tmux, detached (no pixel sizes known, no pixel graphics): block symbols at least 95 of 100
#   columns wide with the picture's average colour, the pane's title unchanged, nothing left
#   after a key; a resize makes the picture grow; TERM=vt100 gets nothing at all; input that
#   ends removes the picture; SIGTSTP gives the terminal back, SIGCONT takes it again.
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
PYTHONPATH="$(dirname "$0")" "$PY" - "$PCX" "$WORK/expected.png" <<'PYEOF' || fail "cannot decode $PCX"
import sys
from vga_picture import expected_picture
expected_picture(sys.argv[1])[0].convert('RGB').save(sys.argv[2])
PYEOF

# The expected picture at the size picshow fits it to in an xterm of 140 x 50 cells of 6 x 13
# pixels (the built-in font): 840 x 637 of room, where it fits as it is (it is enlarged by
# whole multiples only): 800 x 600. Each pixel is the display pixel under its centre.
"$PY" - "$WORK/expected.png" "$WORK/expected_xterm.png" 800 600 <<'PYEOF' || fail "cannot scale"
import sys
from PIL import Image
src = Image.open(sys.argv[1]).convert('RGB')
w, h = int(sys.argv[3]), int(sys.argv[4])
sw, sh = src.size
px = src.load()
out = Image.new('RGB', (w, h))
dst = out.load()
cols = [(2 * x + 1) * sw // (2 * w) for x in range(w)]
for y in range(h):
    sy = (2 * y + 1) * sh // (2 * h)
    for x in range(w):
        dst[x, y] = px[cols[x], sy]
out.save(sys.argv[2])
PYEOF

# ---- Xvfb on a display number of its own.
. "$(dirname "$0")/xvfb.sh"
start_xvfb

# Starts picshow in an xterm that stays open after it ends; the exit code goes to a file.
start_xterm() {  # name
  rm -f "$WORK/$1.rc"
  xterm -ti vt340 -geometry 140x50 -title "picshow-$1" -hold \
    -e sh -c "'$PICSHOW'; echo \$? > '$WORK/$1.rc'" >/dev/null 2>&1 &
  PIDS+=($!)
  XTERM_PID=$!
  WID=""
  for _ in $(seq 300); do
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
    diff=$(compare -metric AE -fuzz 1% "$WORK/$1.png" "$WORK/expected_xterm.png" null: 2>&1)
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

# ---- tmux, detached: no pixel sizes, no pixel graphics: block symbols.
cat > "$WORK/tmux.conf" <<'CONF'
set -g remain-on-exit on
set -g escape-time 0
set -g status off
set -g default-terminal tmux-256color
CONF
T() { tmux -L "$TMUX_SOCK" "$@"; }

# Starts a command in a new tmux session once the pane's title is set and its output is
# logged; the exit code goes to a file.
start_tmux() {  # name width height command...
  local name=$1 width=$2 height=$3
  shift 3
  rm -f "$WORK/$name.rc" "$WORK/$name.go" "$WORK/$name.out"
  T kill-server 2>/dev/null
  T -f "$WORK/tmux.conf" new-session -d -x "$width" -y "$height" \
    "while [ ! -e '$WORK/$name.go' ]; do sleep 0.05; done; $*; echo \$? > '$WORK/$name.rc'" ||
    fail "$name: tmux did not start"
  T select-pane -t 0 -T "e2e-title"
  T pipe-pane -t 0 -o "cat >> '$WORK/$name.out'"
  touch "$WORK/$name.go"
}

# Waits until the pane shows block symbols; the capture (with colours) goes to NAME.cap.
wait_symbols() {  # name
  for _ in $(seq 100); do
    T capture-pane -p -e -t 0 > "$WORK/$1.cap"
    grep -q '[▀▄█▌▐▖▗▘▝▚▞▙▛▜▟]' "$WORK/$1.cap" && { sleep 0.3; T capture-pane -p -e -t 0 > "$WORK/$1.cap"; return 0; }
    sleep 0.1
  done
  fail "$1: no block symbols"
}

# Whether the pane is blank (but for tmux's own note that the pane is dead), waiting a while
# for tmux to take in what the program wrote.
blank_pane() {
  for _ in $(seq 50); do
    T capture-pane -p -t 0 | grep -v '^Pane is dead' | grep -q '[^[:space:]]' || return 0
    sleep 0.1
  done
  return 1
}

picture_columns() {  # capture file
  "$PY" "$(dirname "$0")/picshow_symbols_check.py" "$1" | sed -n 's/^picture \([0-9]*\)x.*/\1/p'
}

start_tmux detached 100 40 "'$PICSHOW'"
wait_symbols detached
"$PY" "$(dirname "$0")/picshow_symbols_check.py" "$WORK/detached.cap" "$WORK/expected.png" 95 35 12 ||
  fail "detached: the symbol picture is too small or its colours are off"
T send-keys -t 0 -l x
wait_rc detached
sleep 0.2
blank_pane || fail "detached: something is left on the screen after a key"
[ "$(T display -p -t 0 '#{pane_title}')" = "e2e-title" ] ||
  fail "detached: the pane's title became '$(T display -p -t 0 '#{pane_title}')'"

# ---- A resize: the picture grows to the new width once the size has settled.
start_tmux resize 50 20 "'$PICSHOW'"
wait_symbols resize
before=$(picture_columns "$WORK/resize.cap")
T resize-window -t 0 -x 100 -y 40
grown=""
for _ in $(seq 50); do
  sleep 0.1
  T capture-pane -p -e -t 0 > "$WORK/resize.cap"
  after=$(picture_columns "$WORK/resize.cap")
  [ "${after:-0}" -ge 95 ] && { grown=1; break; }
done
[ -n "$grown" ] || fail "resize: the picture stayed ${after:-?} columns wide (was $before)"
T send-keys -t 0 -l x
wait_rc resize

# ---- A terminal without colour: nothing written at all, exit 0 at once.
start_tmux vt100 100 40 "env TERM=vt100 '$PICSHOW'"
wait_rc vt100
sleep 0.2
[ ! -s "$WORK/vt100.out" ] || fail "vt100: picshow wrote $(wc -c < "$WORK/vt100.out") bytes"

# ---- Input that ends while the picture shows: the picture is removed as after a key.
start_tmux eof 100 40 "'$PICSHOW' < /dev/null"
wait_rc eof
# The picture went out (tmux takes the pane's output in its own time)...
for _ in $(seq 50); do grep -q '▀\|▄' "$WORK/eof.out" 2>/dev/null && break; sleep 0.1; done
grep -q '▀\|▄' "$WORK/eof.out" || fail "eof: no picture was shown"
# ...and is gone, the cursor shown again (tmux hides it once the pane is dead: the program's
# last word on it is read from what it wrote).
blank_pane || fail "eof: the picture is still on the screen"
"$PY" - "$WORK/eof.out" <<'PYEOF' || fail "eof: the cursor is left hidden"
import sys
out = open(sys.argv[1], 'rb').read()
sys.exit(0 if out.rfind(b'\x1b[?25h') > out.rfind(b'\x1b[?25l') else 1)
PYEOF

# ---- Suspend and resume, as from an interactive shell with job control: SIGTSTP gives the
# terminal back (mouse reporting off, cursor on) and stops; `fg` (SIGCONT) takes it again and
# shows the picture again.
T kill-server 2>/dev/null
rm -f "$WORK/suspend.rc"
T -f "$WORK/tmux.conf" new-session -d -x 100 -y 40 \
  "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i" || fail "suspend: tmux did not start"
T select-pane -t 0 -T "e2e-title"
sleep 0.3
T send-keys -t 0 -l "'$PICSHOW'"
T send-keys -t 0 Enter
wait_symbols suspend
PANE_PID=$(T display -p -t 0 '#{pane_pid}')
PID=$(pgrep -P "$PANE_PID" | head -n1)
[ -n "$PID" ] || fail "suspend: no picshow process"
[ "$(T display -p -t 0 '#{mouse_any_flag}')" = "1" ] || fail "suspend: no mouse reporting while running"
kill -TSTP "$PID"
stopped=""
for _ in $(seq 50); do
  [ "$(ps -o stat= -p "$PID" | cut -c1)" = "T" ] && { stopped=1; break; }
  sleep 0.1
done
[ -n "$stopped" ] || fail "suspend: picshow did not stop"
sleep 0.2
[ "$(T display -p -t 0 '#{mouse_any_flag}')" = "0" ] || fail "suspend: mouse reporting left on"
[ "$(T display -p -t 0 '#{cursor_flag}')" = "1" ] || fail "suspend: cursor left hidden"
T send-keys -t 0 -l "clear"
T send-keys -t 0 Enter
sleep 0.3
T send-keys -t 0 -l "fg"
T send-keys -t 0 Enter
resumed=""
for _ in $(seq 50); do
  sleep 0.1
  [ "$(T display -p -t 0 '#{mouse_any_flag}')" = "1" ] && { resumed=1; break; }
done
[ -n "$resumed" ] || fail "suspend: mouse reporting not taken again"
wait_symbols suspend
"$PY" "$(dirname "$0")/picshow_symbols_check.py" "$WORK/suspend.cap" "$WORK/expected.png" 95 35 12 ||
  fail "suspend: the picture is not shown again whole"
T send-keys -t 0 -l x
for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "suspend: picshow did not end"
# The status of the job as the shell saw it end.
T send-keys -t 0 -l "echo \$? > '$WORK/suspend.rc'"
T send-keys -t 0 Enter
wait_rc suspend
[ "$(T display -p -t 0 '#{mouse_any_flag}')" = "0" ] || fail "suspend: mouse reporting left on at the end"
[ "$(T display -p -t 0 '#{pane_title}')" = "e2e-title" ] || fail "suspend: the pane's title changed"
echo "PASS"
