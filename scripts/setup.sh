#!/usr/bin/env bash
# Installs every Debian package that building, testing and playing need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  # the include-order check (scripts/check_layers.py)
  python3
  libgtest-dev libgmock-dev libbenchmark-dev
  # text and containers
  unicode-data zlib1g-dev
  # pictures and fonts
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev netpbm
  libfreetype-dev libfontconfig-dev libharfbuzz-dev fonts-dejavu-core liblcms2-dev
  # sound and video
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libmpg123-dev libvorbis-dev
  # windows and OpenGL (headless through EGL on Mesa)
  libsdl2-dev libx11-dev libxfixes-dev libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # end-to-end tests in a virtual X server
  xvfb xauth xdotool imagemagick x11-utils
  # core X fonts: message boxes under the virtual X server draw their text with them
  xfonts-base
  # printing: CUPS for print queues; poppler to check printed pages in tests (the tests'
  # printer is their own, tests/support/ipp_test_printer)
  libcups2-dev poppler-utils
  # desktop integration: checks of the menu entry and of the .kvshow file type
  desktop-file-utils shared-mime-info
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
