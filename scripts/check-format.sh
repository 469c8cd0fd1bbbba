#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from .clang-format, and
# names the files. Run `clang-format -i FILE` (or `git clang-format` on a
# change) to fix them. Pinned to clang-format 14, Debian 12's: other versions
# lay out some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/llvm-tool.sh
format=$(llvm_tool clang-format)
source scripts/source-files.sh
mapfile -t files < <(source_files '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ file found; nothing was checked" >&2
  exit 1
fi
# One call for every file: each difference is reported as "FILE:LINE:COL: warning".
mapfile -t differing < <("$format" --dry-run "${files[@]}" 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#differing[@]})); then
  echo "${#differing[@]} of ${#files[@]} files differ from .clang-format:"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "${#files[@]} files follow .clang-format"
