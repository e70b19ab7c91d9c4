#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# does nothing when they are all there already.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config
  libgtk2.0-dev libgl-dev libx11-dev libosmesa6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  # build: the manual page from --help, the icons drawn with cairo
  help2man libcairo2-dev
  # run: Mesa's GLX driver (software rendering where there is no GPU)
  libgl1-mesa-dri libglx-mesa0
  # tests: a virtual display, input and screenshots, memory checks
  xvfb xauth xdotool x11-utils imagemagick valgrind
  # tests of the installation and the Debian package
  desktop-file-utils appstream man-db file dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  sudo apt-get update
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
