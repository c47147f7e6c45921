#!/bin/sh
# Runs every fuzz target built in the given build directory for FUZZ_SECONDS (default 30) each.
set -e
dir=${1:-build/fuzz}
secs=${FUZZ_SECONDS:-30}
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=
  echo "== $name for ${secs}s"
  "$f" -max_total_time="$secs" -max_len=70000 -print_final_stats=1 "$corpus" $seeds
done
