#!/bin/sh
# The embedded picture's encode time and bytes: our sixel, kitty and symbols encoders (in
# process, Google Benchmark) beside img2sixel and the chafa command on a PNG of the same
# picture (whole processes, best of 10 runs), as ratios.
# Usage: scripts/bench-pictures.sh [BUILD_DIR]   (a build with ZZQM_BENCH=ON, Release)
set -e
BUILD=${1:-build/bench}
PCX=$BUILD/picshow/picture/zzqm.pcx
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
/usr/bin/python3 - "$PCX" "$WORK/picture.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
pal = open(sys.argv[1], 'rb').read()[16:64]
vga = [((pal[i] // 4) * 255 + 31) // 63 for i in range(48)]
out = Image.new('P', (800, 600), 0)
out.paste(im.crop((0, 0, 800, min(im.size[1], 600))), (0, 0))
out.putpalette(vga + [0] * (768 - 48))
out.save(sys.argv[2])
PY
best() {  # command...: best wall time in ms of 10 runs, and the bytes written
  b=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    s=$(date +%s%N); "$@" > "$WORK/out"; e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    [ -z "$b" ] || [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b $(wc -c < "$WORK/out")"
}
set -- $(best img2sixel "$WORK/picture.png"); img2sixel_us=$1; img2sixel_bytes=$2
set -- $(best chafa -f symbols --symbols block -s 80x25 -c full "$WORK/picture.png"); chafa_us=$1; chafa_bytes=$2
"$BUILD/bench/picture_encoders_bench" --benchmark_format=csv 2>/dev/null > "$WORK/ours.csv"
ours() { grep "\"$1\"" "$WORK/ours.csv" | awk -F, '{print $3 * 1000, $NF}' | head -n1; }  # real_time ms -> us
echo "encoder                 time (us)     bytes"
printf "img2sixel (process)     %9s %9s\n" "$img2sixel_us" "$img2sixel_bytes"
printf "chafa symbols (process) %9s %9s\n" "$chafa_us" "$chafa_bytes"
set -- $(ours BM_Sixel); sixel_us=$1
printf "our sixel               %9.0f %9s\n" "$1" "$(grep '"BM_Sixel"' "$WORK/ours.csv" | sed 's/.*,\([0-9.e+]*\)$/\1/')"
set -- $(ours BM_Kitty)
printf "our kitty               %9.0f\n" "$1"
set -- $(ours BM_Symbols/0); sym_us=$1
printf "our symbols (truecolor) %9.0f\n" "$1"
awk -v a="$img2sixel_us" -v b="$sixel_us" 'BEGIN { printf "img2sixel / our sixel time: %.1f\n", a / b }'
awk -v a="$chafa_us" -v b="$sym_us" 'BEGIN { printf "chafa / our symbols time:   %.1f\n", a / b }'
