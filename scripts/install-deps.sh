#!/usr/bin/env bash
# Installs what building, running and testing Quantivera needs on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl1-mesa-dev qt6-qpa-plugins
  libudev-dev fonts-dseg fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev mbpoll ser2net
  xvfb xauth x11-utils
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils lintian appstream poppler-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
