#!/usr/bin/env bash
# Installs the Debian packages the engine, its tools, tests and benchmarks need.
# Does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libxext-dev
  xvfb x11-apps x11-utils  # the display tests: a virtual X server, xwd, xdpyinfo
  xfonts-base  # the core fonts that SDL draws its message boxes with
  xdotool  # the display tests: keys and clicks sent to the engine's window
  openbox  # the display tests labelled "wm": a window manager that gives and takes the keyboard
  xdg-utils  # xdg-open and xdg-mime: documents and URLs opened with the desktop, the program of a file
  zlib1g-dev libsnappy-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libvorbis-dev libogg-dev libtheora-dev
  libsqlite3-dev  # the registry store
  libavcodec-dev libavformat-dev libavutil-dev  # the sound tests' reference decoder for compressed WAV
  libswscale-dev libswresample-dev  # movies: the picture's scaling and the sound's resampling
  libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev  # benchmarks only: the yardstick for the blend kernels
  clang libclang-rt-14-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
