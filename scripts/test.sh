#!/bin/sh
# Checks the C++ layout (scripts/check-format.sh), builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer (and the web edition, which its end-to-end
# tests run in a headless browser), checks the conventional GCC build and the
# Debian package (scripts/package-check.sh), then runs each fuzz target for a short while.
# Each stage's time is printed as it ends and all of them at the end, with the end-to-end
# tests that passed only at a second try of the harness's (a terminal that showed no window
# at its first start), each with what failed at the first.
set -e
cd "$(dirname "$0")/.."
second_tries=build/asan/e2e-second-tries.txt
times=
stage=
e2e_ran=

# stage NAME COMMAND...: runs the command as the stage NAME and notes its time.
stage() {
  stage=$1
  shift
  echo "== $stage"
  start=$(date +%s)
  "$@"
  line=$(printf '%-12s %5d s' "$stage" $(($(date +%s) - start)))
  echo "== $line"
  times="$times$line
"
  stage=
}

summary() {
  status=$?
  echo "== stage times"
  printf '%s' "$times"
  [ -z "$stage" ] || printf '%-12s %5d s, failed\n' "$stage" $(($(date +%s) - start))
  if [ -n "$e2e_ran" ]; then
    if [ -s "$second_tries" ]; then
      echo "== second tries (passed, but only at a second try):"
      cat "$second_tries"
    else
      echo "== second tries: none"
    fi
  fi
  exit "$status"
}
trap summary EXIT

build() {
  cmake --preset asan
  cmake --build --preset asan
}

# The web edition (Debian's emscripten), for the end-to-end tests of its page.
web() {
  cmake --preset web
  cmake --build --preset web
}

# The end-to-end tests drive real terminals under Xvfb, tmux, sway and a headless browser,
# two at a time (each has a display, a tmux server and a sway of its own; the Linux console
# tests take it in turn). Each runs once: a test that fails fails the run.
e2e() {
  e2e_ran=1
  rm -f "$second_tries"
  ctest --preset asan --label-regex e2e -j2
}

fuzz() {
  cmake --preset fuzz
  cmake --build --preset fuzz
  ./scripts/fuzz-short.sh build/fuzz
}

stage format ./scripts/check-format.sh
stage build build
stage unit ctest --preset asan --label-exclude e2e
stage web web
stage end-to-end e2e
stage package ./scripts/package-check.sh
stage fuzz fuzz
