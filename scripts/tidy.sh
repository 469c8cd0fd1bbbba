#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the sources that need
# no generated files (everything but the Qt front end, whose moc and uic
# output only a build makes), or over the files given. Fails on any finding.
#   scripts/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/llvm-tool.sh
tidy=$(llvm_tool clang-tidy)
# The compile commands of the development build; configuring is enough.
cmake --preset dev >/dev/null
if (($#)); then
  files=("$@")
else
  source scripts/source-files.sh
  mapfile -t files < <(source_files 'core/*.cpp' 'ensemble/*.cpp' 'gis/*.cpp' 'hazard/*.cpp' \
    'calibration/*.cpp' 'tools/*.cpp' 'maps/*.cpp' | grep -v '/tests/' |
    while read -r file; do [[ -f $file ]] && echo "$file"; done)
fi
if ((${#files[@]} == 0)); then
  echo "tidy: no source file found; nothing was checked" >&2
  exit 1
fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 "$tidy" -p build-dev --quiet 2>/dev/null
echo "clang-tidy: ${#files[@]} files clean"
