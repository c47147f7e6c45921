#!/bin/sh
# Screenshots of appform in a real terminal (xterm under Xvfb) for the README: the logo,
# the form during entry with some answers typed, and a review.
# Usage: scripts/appform-screenshots.sh PATH/TO/appform [OUTPUT_DIR (default docs)]
# Needs xvfb, xterm, xdotool, imagemagick and fonts-dejavu-core (scripts/setup.sh).
set -eu
appform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(mkdir -p "${2:-docs}" && cd "${2:-docs}" && pwd)
work=$(mktemp -d)
display=:$((90 + $$ % 9))
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Starts appform in a new 80 x 25 xterm once the window is up; the program runs
# only after the file .go appears, so the timings count from a known moment.
# Prints the window id.
start() {
  name=$1
  shift
  rm -f "$work/.go"
  xterm -T "$name" -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 12 -bg black -fg '#aaaaaa' +sb -b 4 \
    -xrm 'XTerm*termName: xterm-256color' -xrm 'XTerm*allowWindowOps: false' \
    -e sh -c 'cd "$0" && while [ ! -e .go ]; do sleep 0.05; done; COLORTERM=truecolor "$@"; exec sleep 60' \
    "$work" "$appform" "$@" >/dev/null 2>&1 &
  window=$(xdotool search --sync --name "^$name\$" | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.5
  touch "$work/.go"
  echo "$window"
}

shot() {
  import -window "$1" "$out/$2"
  echo "wrote $out/$2"
}

# Entry mode: the logo is at full colour from 3.6 s to 5.6 s; the form from 9.2 s.
window=$(start appform-entry)
sleep 4.6
shot "$window" appform-logo.png
sleep 5.4
for answer in 'Ada Lovelace' 'ada' '555-0199' 'London/UK' 'Poems on engines'; do
  xdotool type --window "$window" --delay 40 "$answer"
  xdotool key --window "$window" Return
done
xdotool type --window "$window" --delay 40 'Bernoulli tab'
sleep 0.5
shot "$window" appform-form.png
xdotool key --window "$window" ctrl+backslash
sleep 0.5

# Review mode: a finished application, shown after the fade-out and the form's fade-in.
{
  printf '\355\356\357\360\304\304/\304 APP \304/\304\304\364\340\341\342\263zzQM\263\r\n'
  printf '%s\r\n' 'Ada Lovelace' 'ada' '555-0199' 'London/UK' 'Poems on engines' 'Notes on the Engine' \
    'Diagrams' 'Bernoulli numbers' 'Weaving patterns' 'No' 'Analytical Engine' 'Punched cards' \
    'Countess' 'Not yet' 'ada@example.org' 'One program a month, tested' \
    'The engine weaves algebra as the loom' 'weaves flowers and leaves; I want' 'to write for it.'
} >"$work/ada.app"
window=$(start appform-review ada.app)
sleep 4.5
shot "$window" appform-review.png
