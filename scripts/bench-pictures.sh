#!/bin/sh
# Picture figures: the encoders in process (our sixel beside libsixel's and libchafa's on the
# same indexed picture, time and bytes as ratios; kitty; block symbols), then the time from
# picshow's start to its picture on the screen in xterm, mlterm and kitty under Xvfb.
# Usage: scripts/bench-pictures.sh [BUILD_DIR] [RUNS]   (a build with ZZQM_BENCH=ON, Release)
set -e
BUILD=${1:-build/bench}
RUNS=${2:-9}
HERE=$(cd "$(dirname "$0")/.." && pwd)
"$BUILD/bench/picture_encoders_bench" --benchmark_filter='Sixel|Kitty|Symbols'
echo
/usr/bin/python3 "$HERE/bench/picture_start_time.py" "$BUILD/picshow/picshow" "$RUNS"
