#!/usr/bin/env bash
# The provider as users install it: scripts/install-qgis-plugin.sh into a
# fresh profile, then qgis_process lists the QORVEL algorithms and runs the
# simulation on the bundled example.
# Usage: qgis_process_test.sh SOURCE_DIR PROGRAMS_DIR
set -euo pipefail
source_dir=$1
export QORVEL_PROGRAMS=$2 QT_QPA_PLATFORM=offscreen GDAL_PAM_ENABLED=NO
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
bash "$source_dir/scripts/install-qgis-plugin.sh" >/dev/null
# Debian's qgis_process script passes --noversioncheck, which the 3.22 binary refuses.
qgis_process=$(command -v qgis_process.bin || command -v qgis_process)
"$qgis_process" list 2>/dev/null | grep -q 'qorvel:hazard' || { echo "FAIL: qorvel:hazard not listed"; exit 1; }
"$qgis_process" run qorvel:simulate -- \
    DEM="$source_dir/data/examples/maunga_whau/maunga_whau_000000000000_Morphology.stt" VENT=245,205 RATE=5 \
    DURATION=3600 RULE=1 PCLOCK=10 OUTPUT_FOLDER="$work/run" >"$work/out" 2>"$work/err" ||
    { cat "$work/err"; echo "FAIL: qorvel:simulate"; exit 1; }
# PROP on 10 m cells: qorvel-init shortens the 10 s step to 3 s, 1200 steps.
grep -q "^THICKNESS:.*/results/000000001200/thickness.tif" "$work/out" || { cat "$work/out"; echo FAIL; exit 1; }
grep -Eq "^RUNOUT_M:\s+[1-9]" "$work/out" || { cat "$work/out"; echo "FAIL: no runout"; exit 1; }
echo "ok: qgis_process found the provider in the profile and ran qorvel:simulate"
