#!/bin/sh
# Builds and runs every test under AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs each fuzz target for a short while.
set -e
cd "$(dirname "$0")/.."
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset fuzz
cmake --build --preset fuzz
./scripts/fuzz-short.sh build/fuzz
