#!/bin/sh
# Installs everything the build, the tests and the end-to-end runs need on Debian 12 (as root).
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-14-dev make pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libchafa-dev libglib2.0-dev \
  tmux procps dash python3 python3-pil python3-pytest \
  xvfb xterm x11-utils xdotool imagemagick libsixel-bin chafa fonts-dejavu-core \
  mlterm kitty xfce4-terminal dbus-x11 konsole alacritty rxvt-unicode stterm \
  sway foot grim \
  zlib1g-dev libncurses-dev libsixel-dev \
  dpkg-dev fakeroot file lintian man-db groff-base \
  nlohmann-json3-dev clang-format
# xterm.js for the end-to-end tests: headless Chromium, node and the locked npm packages.
apt-get install -y --no-install-recommends chromium-headless-shell
command -v npm > /dev/null || apt-get install -y --no-install-recommends nodejs npm
(cd "$(dirname "$0")/../tests/e2e/xtermjs" && npm ci --no-audit --no-fund)
