#!/bin/sh
# The layers as the build states them: no file of a program's logic or emulated PC
# includes the terminal library or a host; only the hosts (appform's host/ and main,
# picshow's display/ and main) and the developer tools do.
# Usage: scripts/check-layers.sh [SOURCE_DIR]      (exits 1 and names the files otherwise)
set -eu
cd "${1:-$(dirname "$0")/..}"
bad=$(
  for f in appform/*.cpp appform/*.h appform/console/* appform/screens/* \
           picshow/*.cpp picshow/*.h picshow/platform/*; do
    case $f in
      appform/main.cpp | picshow/main.cpp) continue ;;
    esac
    grep -l -E '#include "(terminal/|appform/host/|picshow/display/)' "$f" || true
  done
)
if [ -n "$bad" ]; then
  echo "These files of a program's logic or emulated PC include the terminal library or a host:"
  echo "$bad"
  exit 1
fi
echo "layers kept: no logic or emulated PC file includes the terminal library or a host"
