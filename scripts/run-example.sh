#!/usr/bin/env bash
# Installs the dependencies, builds, and runs QORVEL on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p results
echo "Running the bundled example (Maunga Whau) without a display..."
./build/tools/qorvel-batch data/examples/maunga_whau/maunga_whau --until-emission-end \
  --save results/maunga_whau --save-every 3600
echo
echo "Results: results/maunga_whau_<step>.cfg and its grids (*_Thickness.stt,"
echo "*_Temperature.stt, *_SolidifiedLavaThickness.stt, ...): ASCII grids that GIS tools open."
