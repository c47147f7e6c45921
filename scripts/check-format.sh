#!/bin/sh
# The C++ sources as the project's .clang-format lays them out: runs clang-format (Debian's
# clang-format package) in dry-run mode over the tracked C++ files, or over the files
# named, and fails naming every line it would change.
# Usage: scripts/check-format.sh [FILE...]      (from anywhere inside the checkout)
set -eu
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || {
  echo "check-format: clang-format is not installed (apt-get install clang-format)" >&2
  exit 2
}
if [ "$#" -gt 0 ]; then
  printf '%s\n' "$@"
else
  git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp'
fi | tr '\n' '\0' | xargs -0 -r clang-format --style=file --dry-run -Werror
echo "format kept: the C++ files are as .clang-format lays them out"
