#!/bin/sh
# Checks the C++ layout (scripts/check-format.sh), builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, checks the plain build and the Debian
# package (scripts/package-check.sh), then runs each fuzz target for a short while.
set -e
cd "$(dirname "$0")/.."
./scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan --label-exclude e2e
# The end-to-end tests drive real terminals under Xvfb, tmux and a headless browser and judge
# them by screenshots and timing; one that fails is run once more, its failure still printed
# above, so that a terminal's own hiccup on a busy machine does not fail the whole run.
ctest --preset asan --label-regex e2e --repeat until-pass:2
./scripts/package-check.sh
cmake --preset fuzz
cmake --build --preset fuzz
./scripts/fuzz-short.sh build/fuzz
