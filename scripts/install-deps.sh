#!/usr/bin/env bash
# Installs, from the distribution's packages, whatever of the build and
# test dependencies this machine lacks, then stops with one line when the
# packaged CMake or Qt is older than the build needs (Debian 12 and Ubuntu
# 24.04 have what it needs; Ubuntu 22.04 has CMake 3.22 and Qt 6.2).
set -euo pipefail

packages=(
  cmake make ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libisal-dev libpng-dev libtiff-dev libjpeg-dev libwebp-dev libgif-dev
  netpbm libjpeg-turbo-progs libtiff-tools webp giflib-tools
  libgtest-dev libbenchmark-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation
  qt6-image-formats-plugins desktop-file-utils appstream
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  dpkg-dev file man-db groff-base lintian
  libseccomp-dev
)

missing=()
for package in "${packages[@]}" "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The versions the build asks for, read from the top-level CMakeLists.txt,
# against those installed: one clear line now rather than a CMake error
# later.
root=$(cd "$(dirname "$0")/.." && pwd)
need_cmake=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' "$root/CMakeLists.txt")
need_qt=$(sed -n 's/^find_package(Qt6 \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
have_cmake=$(cmake --version | sed -n 's/^cmake version \([0-9.]*\).*/\1/p')
have_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/^[0-9]*://; s/[+~-].*//')
too_old=""
dpkg --compare-versions "$have_cmake" ge "$need_cmake" || too_old="CMake $have_cmake (needs $need_cmake)"
dpkg --compare-versions "$have_qt" ge "$need_qt" || too_old="${too_old:+$too_old, }Qt $have_qt (needs $need_qt)"
if [ -n "$too_old" ]; then
  echo "Too old to build Skewpave: $too_old. Debian 12 and Ubuntu 24.04 package what it needs." >&2
  exit 1
fi
