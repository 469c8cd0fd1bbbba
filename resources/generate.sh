#!/bin/sh
# Regenerates the images of the resources (kept in the repository) with a tiny
# Qt program that draws them.
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O1 -fPIC "$here/generator/generate_resources.cpp" -o "$tmp/generate" \
    $(pkg-config --cflags --libs Qt5Gui)
"$tmp/generate" "$here"
