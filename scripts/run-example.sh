#!/usr/bin/env bash
# Installs the dependencies, builds, and opens QORVEL on the bundled example.
# Without a display it runs the example with the headless runner instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
example="$root/data/examples/maunga_whau/maunga_whau"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening QORVEL with the Maunga Whau example; press Run Simulation to start."
  # The splash picture is looked up in ./Images beside the program.
  cd build/app
  exec ./qorvel "$example"
fi

echo "No display found: running the example with the headless runner instead."
mkdir -p results
./build/tools/qorvel-batch "$example" --until-emission-end --save results/maunga_whau --save-every 3600
echo
echo "Results: results/maunga_whau_<step>.cfg and its grids (*_Thickness.stt,"
echo "*_Temperature.stt, *_SolidifiedLavaThickness.stt, ...): ASCII grids that GIS tools open."
