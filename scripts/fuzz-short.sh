#!/bin/sh
# Runs every fuzz target built in the given build directory for its short time (fuzz/targets.txt),
# or FUZZ_SECONDS each when set. Stops at the first finding.
set -e
dir=${1:-build/fuzz}
grep -v '^#' fuzz/targets.txt | while read -r name max_len short; do
  [ -n "$name" ] || continue
  f="$dir/fuzz/$name"
  if [ ! -x "$f" ]; then
    echo "missing fuzz target $f" >&2
    exit 1
  fi
  secs=${FUZZ_SECONDS:-$short}
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=
  echo "== $name for ${secs}s"
  "$f" -max_total_time="$secs" -max_len="$max_len" -print_final_stats=1 "$corpus" $seeds
done
