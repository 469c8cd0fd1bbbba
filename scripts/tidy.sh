#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the sources of every
# module (tests and fuzz targets aside), or over the files given. Fails on any
# finding. The compile commands come from a build folder, the development
# build's by default or QORVEL_TIDY_BUILD's (scripts/test.sh gives the
# sanitizer build, which is the development build's configuration); the Qt
# front end's moc and uic output is generated there first.
#   scripts/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/llvm-tool.sh
tidy=$(llvm_tool clang-tidy)
build=${QORVEL_TIDY_BUILD:-build-dev}
[[ -f $build/build.ninja ]] || cmake --preset dev >/dev/null
mapfile -t generated < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_.-]*_autogen\): phony$/\1/p')
if ((${#generated[@]})); then
  cmake --build "$build" --target "${generated[@]}" >/dev/null
fi
if (($#)); then
  files=("$@")
else
  source scripts/source-files.sh
  # Every .cpp the build compiles: the fuzz targets need a clang build of their own.
  mapfile -t files < <(source_files '*.cpp' | grep -v -e '/tests/' -e '^fuzz/' |
    while read -r file; do [[ -f $file ]] && grep -q "\"file\": \"$PWD/$file\"" "$build/compile_commands.json" && echo "$file"; done)
fi
if ((${#files[@]} == 0)); then
  echo "tidy: no source file found; nothing was checked" >&2
  exit 1
fi
# The build's flags are GCC's; clang does not know all of GCC's warning names.
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
echo "clang-tidy: ${#files[@]} files clean"
