#!/usr/bin/env bash
# Installs every Debian package that building, running and testing QORVEL needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qttools5-dev-tools
  libvtk9-dev libvtk9-qt-dev
  libtheora-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  ffmpeg oggz-tools gdal-bin libx11-dev
  libgdal-dev nlohmann-json3-dev libcli11-dev
  libopenmpi-dev openmpi-bin libnlopt-cxx-dev
  time python3 git
  python3-dev pybind11-dev python3-numpy python3-pytest python3-gdal
  qgis python3-qgis qgis-providers
  clang libclang-rt-14-dev clang-format clang-tidy
  locales
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The locale tests read and write files under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  locale-gen >/dev/null
fi
