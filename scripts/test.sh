#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test. Tests that draw run
# on a virtual display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@"
