#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config mold python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libboost-context-dev
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  qemu-user qemu-system-arm xvfb
  # The X server's core fonts: SDL draws its error dialogs with them.
  xfonts-base
  clang-format
  dosfstools
  libssl-dev
  clang libclang-rt-dev
  linux-perf valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
