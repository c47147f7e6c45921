#!/bin/sh
# Installs on Debian 12 (as root) what building the two programs needs; with --web, also what
# the web edition needs (emscripten, node with the page's xterm.js, the page's font); with
# --tests, both and what the tests need: the sanitizer and fuzzing compiler, the test and
# benchmark libraries, the terminals and tools of the end-to-end runs, and the package check's
# tools.
# Usage: scripts/setup.sh [--web | --tests]
set -e
case "${1-}" in
  "") tests=no web=no ;;
  --web) tests=no web=yes ;;
  --tests) tests=yes web=yes ;;
  *) echo "usage: $0 [--web | --tests]" >&2; exit 64 ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update
# The build: the compiler, CMake with Ninja (make for the plain CMake build), pkg-config, and
# the libraries the terminal library links (terminfo, libchafa with glib, zlib).
apt-get install -y --no-install-recommends \
  cmake ninja-build g++ make pkg-config \
  libncurses-dev libchafa-dev libglib2.0-dev zlib1g-dev
if [ "$web" = yes ]; then
  # The web edition: Debian's emscripten, the page's font, and xterm.js for the page from
  # web/package-lock.json.
  apt-get install -y --no-install-recommends emscripten fonts-dejavu-core
  command -v npm > /dev/null || apt-get install -y --no-install-recommends nodejs npm
  (cd "$(dirname "$0")/../web" && npm ci --no-audit --no-fund)
fi
[ "$tests" = yes ] || exit 0

# The tests.
apt-get install -y --no-install-recommends \
  clang libclang-rt-14-dev \
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsixel-dev clang-format \
  tmux screen procps dash python3 python3-pil python3-pytest \
  xvfb xterm x11-utils xdotool imagemagick libsixel-bin chafa fonts-dejavu-core \
  mlterm kitty xfce4-terminal dbus-x11 konsole alacritty rxvt-unicode stterm \
  sway foot grim \
  dpkg-dev fakeroot file lintian man-db groff-base
# xterm.js for the end-to-end tests: headless Chromium, node and the locked npm packages.
apt-get install -y --no-install-recommends chromium-headless-shell
command -v npm > /dev/null || apt-get install -y --no-install-recommends nodejs npm
(cd "$(dirname "$0")/../tests/e2e/xtermjs" && npm ci --no-audit --no-fund)
