#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test. Tests that draw run
# on a virtual display (Xvfb). Then the simulation thread's tests run again in
# a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@")

echo
echo "Simulation thread under ThreadSanitizer:"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORVEL_SANITIZER=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target sim_tests sim_soak
(cd build-tsan && ctest --output-on-failure -L sim)
