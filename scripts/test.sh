#!/bin/sh
# Checks the C++ layout (scripts/check-format.sh), builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, checks the plain build and the Debian
# package (scripts/package-check.sh), then runs each fuzz target for a short while.
set -e
cd "$(dirname "$0")/.."
./scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
./scripts/package-check.sh
cmake --preset fuzz
cmake --build --preset fuzz
./scripts/fuzz-short.sh build/fuzz
