#!/usr/bin/env bash
# Installs the QORVEL Processing provider into a QGIS profile: a symbolic link
# to qgis/qorvel_processing (a pull updates it), enabled in the profile so
# that the desktop and qgis_process load it.
# Usage: install-qgis-plugin.sh [PROFILE_FOLDER]
#   default: ~/.local/share/QGIS/QGIS3/profiles/default
# Set QORVEL_COPY=1 to copy the folder instead of linking it.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../qgis/qorvel_processing" && pwd)
profile=${1:-$HOME/.local/share/QGIS/QGIS3/profiles/default}
plugins=$profile/python/plugins
mkdir -p "$plugins" "$profile/QGIS"
rm -rf "${plugins:?}/qorvel_processing"
if [[ "${QORVEL_COPY:-0}" == 1 ]]; then
  cp -r "$source_dir" "$plugins/qorvel_processing"
else
  ln -s "$source_dir" "$plugins/qorvel_processing"
fi
# qgis_process of QGIS 3.22 loads only the plugins a profile enables.
ini=$profile/QGIS/QGIS3.ini
touch "$ini"
if ! grep -q '^qorvel_processing=true' "$ini"; then
  if grep -q '^\[PythonPlugins\]' "$ini"; then
    sed -i '/^\[PythonPlugins\]/a qorvel_processing=true' "$ini"
  else
    printf '\n[PythonPlugins]\nqorvel_processing=true\n' >>"$ini"
  fi
fi
echo "QORVEL provider installed in $plugins (enabled in $ini)"
