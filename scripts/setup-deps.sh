#!/usr/bin/env bash
# Installs the Debian packages that are missing, and does nothing (and prints
# nothing) when they are all there already.
#
#   setup-deps.sh --run    what building and running the program need
#   setup-deps.sh --test   that, and what the tests and benchmarks add
#                          (the default)
#
# Add a package to the list it belongs to: to run_packages when the program
# cannot be built or started without it, to test_packages when only the
# tests, the benchmarks or CI use it.
set -euo pipefail

run_packages=(
  # compiler and build tools
  g++ cmake make pkg-config
  # libraries the program is built against (EGL: the offscreen context of
  # the headless toolkit backend and the picture commands)
  libgtk2.0-dev libgl-dev libegl-dev libx11-dev libpng-dev libwebp-dev
  libcli11-dev nlohmann-json3-dev
  libcairo2-dev libpango1.0-dev
  # the glTF model (tinygltf), the WebM video's VP9 (libvpx) and container
  # (libavformat)
  libtinygltf-dev libvpx-dev libavformat-dev libavcodec-dev libavutil-dev
  # the optimiser of `valvegear tune`
  libnlopt-cxx-dev
  # the linkage solver's Newton steps (Eigen) and the expressions of linkage
  # files (muparser)
  libeigen3-dev libmuparser-dev
  # the manual page from --help
  help2man
  # Mesa's GLX and EGL drivers (software rendering where there is no GPU)
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  # the type of the charts' text
  fonts-dejavu-core
)

test_packages=(
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a virtual display, input and screenshots, memory checks
  xvfb xauth xdotool x11-utils imagemagick valgrind
  # tests of the installation and the Debian package
  desktop-file-utils appstream man-db file dpkg-dev lintian
  # ffprobe, which reads the videos back
  ffmpeg
  # the fuzzing harnesses (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
  # the layout of changed lines (.clang-format), reported by scripts/test.sh
  clang-format
  # CI's compiler cache (VALVEGEAR_CCACHE=1, scripts/build.sh)
  ccache
  # the text and pages of the printed sheet (pdftotext, pdfinfo)
  poppler-utils
  # a window manager on the virtual display, for maximising and restoring
  openbox
  # the glTF model in Blender (data/blender/positions.py); its glTF importer
  # needs numpy, which Debian's Blender does not pull in
  blender python3-numpy
)

usage() { echo "usage: setup-deps.sh [--run | --test]"; }

packages=("${run_packages[@]}" "${test_packages[@]}")
tests=1
case "${1:-}" in
  --run)
    packages=("${run_packages[@]}")
    tests=0
    ;;
  --test | "") ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
if [[ $# -gt 1 ]]; then
  usage >&2
  exit 2
fi

# The Khronos glTF validator, from npm into the project's own cache (not
# the system), for the tests of the glTF export.
root=$(cd "$(dirname "$0")/.." && pwd)
gltf_validator_version=2.0.0-dev.3.10
gltf_validator_installed() {
  [[ -f "$1/node_modules/gltf-validator/package.json" ]] &&
    grep -q "\"version\": \"$gltf_validator_version\"" "$1/node_modules/gltf-validator/package.json"
}
# Installed beside the folder and renamed into place, one run at a time (a
# suite may be running the validator, another run installing it): a folder
# that holds the version holds all of it.
install_gltf_validator() {
  local dir="$root/.cache/gltf-validator"
  gltf_validator_installed "$dir" && return 0
  mkdir -p "$root/.cache"
  exec 9>"$root/.cache/gltf-validator.lock"
  flock 9
  if ! gltf_validator_installed "$dir"; then
    echo "Installing the glTF validator $gltf_validator_version into $dir"
    local fresh
    fresh=$(mktemp -d "$dir.new-XXXXXX")
    chmod 755 "$fresh"
    npm install --silent --no-audit --no-fund --prefix "$fresh" "gltf-validator@$gltf_validator_version"
    rm -rf "$dir"
    mv "$fresh" "$dir"
  fi
  exec 9>&-
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# node and npm run the glTF validator; a node that came with its own npm
# (not Debian's packages) serves as well.
if [[ $tests -eq 1 ]] && ! { command -v node && command -v npm; } >/dev/null; then
  missing+=(nodejs npm)
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
if [[ $tests -eq 1 ]]; then
  install_gltf_validator
fi
