#!/bin/bash
# Long fuzzing: every target (or those named) for SECONDS each, two at a time (one a core),
# from corpora kept between runs; then executions, executions a second and findings per
# target.
#
#   scripts/fuzz-long.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [TARGET...]
#
# Defaults: 3600 s, 2 jobs, build/fuzz. Under $ZZQM_FUZZ_DIR (default fuzz/, whose corpus/,
# findings/ and logs/ git ignores): corpus/<target> grows from run to run, findings/<target>
# keeps every crash-*, leak-*, timeout-* and oom-* input (and slow-unit-*, an input that ran
# over 10 s, counted apart), logs/<target>.log the fuzzer's output. A run goes on after a
# finding. A finding, once fixed, is copied to fuzz/seeds/<target>/ so that every short run
# tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=3600
jobs=2
build=build/fuzz
while getopts t:j:b: opt; do
  case $opt in
    t) secs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work=${ZZQM_FUZZ_DIR:-fuzz}
mkdir -p "$work/logs"

declare -A max_len
while read -r name len _; do
  [[ -z $name || $name == \#* ]] && continue
  max_len[$name]=$len
done < fuzz/targets.txt
if [[ $# -gt 0 ]]; then targets=("$@"); else targets=(); while read -r name _; do
  [[ -z $name || $name == \#* ]] || targets+=("$name"); done < fuzz/targets.txt; fi
for name in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/$name || -z ${max_len[$name]:-} ]]; then
    echo "$name: no such target in $build/fuzz or fuzz/targets.txt" \
      "(cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 1
  fi
done

run() {
  local name=$1 seeds=fuzz/seeds/$1
  mkdir -p "$work/corpus/$name" "$work/findings/$name"
  [[ -d $seeds ]] || seeds=
  # -fork=1 runs the fuzzing in a child that is started again after a finding, so the run
  # goes on for its whole time; each finding is saved under findings/.
  "$build/fuzz/$name" -max_total_time="$secs" -max_len="${max_len[$name]}" -fork=1 \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$name/" "$work/corpus/$name" $seeds \
    >"$work/logs/$name.log" 2>&1 || true
  echo "$name: done"
}

echo "${#targets[@]} targets, ${secs}s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
wait

echo
printf '%-24s %12s %8s %9s %5s %7s\n' target executions exec/s findings slow corpus
for name in "${targets[@]}"; do
  log=$work/logs/$name.log
  # The fork mode's status lines: "#N: cov: ... exec/s: R ..."; the last one has the totals.
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  rate=$(grep -oE 'exec/s:? [0-9]+' <<<"$last" | awk '{print $2}')
  found=$(find "$work/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  # Inputs that ran longer than libFuzzer's -report_slow_units (10 s): worth a look, no fault.
  slow=$(find "$work/findings/$name" -type f -name 'slow-unit-*' | wc -l)
  units=$(find "$work/corpus/$name" -type f | wc -l)
  printf '%-24s %12s %8s %9s %5s %7s\n' "$name" "${execs:-?}" "${rate:-?}" "$found" "$slow" "$units"
done
