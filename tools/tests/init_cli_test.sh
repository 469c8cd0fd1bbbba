#!/usr/bin/env bash
# End to end: a GeoTIFF made with gdal_translate becomes, through qorvel-init,
# a configuration that qorvel-batch runs and GDAL reads with its coordinate
# system; usage errors exit 2, bad input exits 1 and writes nothing.
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
init=$1
batch=$2

# A cone of 60 x 50 cells of 30 m in UTM zone 33N, its summit at (500900, 4180750).
LC_ALL=C awk 'BEGIN {
    print "ncols 60\nnrows 50\nxllcorner 500000\nyllcorner 4180000\ncellsize 30\nNODATA_value -9999"
    for (r = 0; r < 50; r++) {
        line = ""
        for (c = 0; c < 60; c++) {
            h = 1000 - 0.5 * sqrt(((c - 30) * 30) ^ 2 + ((r - 25) * 30) ^ 2)
            line = line sprintf("%.3f ", h < 100 ? 100 : h)
        }
        print line
    }
}' >"$work/cone.asc"
if ! gdal_translate -q -ot Float32 -a_srs EPSG:32633 "$work/cone.asc" "$work/cone.tif"; then
    echo "FAIL gdal_translate could not make the DEM"
    exit 1
fi
dem=$work/cone.tif
mkdir "$work/bad"

check "--help exits 0" test "$(status_of "$init" --help)" = 0
check "no DEM is a usage error" test "$(status_of "$init")" = 2
check "--rate without --duration is a usage error" \
    test "$(status_of "$init" "$dem" --out "$work/bad/x" --vent 500900,4180750 --rate 5)" = 2
check "--rate and --rates together are a usage error" \
    test "$(status_of "$init" "$dem" --out "$work/bad/x" --vent 500900,4180750 --rate 5 --duration 60 --rates r.csv)" = 2
check "no vent is a usage error" test "$(status_of "$init" "$dem" --out "$work/bad/x" --rate 5 --duration 60)" = 2
check "a vent without Y is a usage error" \
    test "$(status_of "$init" "$dem" --out "$work/bad/x" --vent 500900 --rate 5 --duration 60)" = 2
check "the usage error names the option" grep -q -- "--vent" "$work/err"

check "a vent outside the DEM exits 1" \
    test "$(status_of "$init" "$dem" --out "$work/bad/x" --vent 1,2 --rate 5 --duration 60)" = 1
check "the message names the vent" grep -q "^qorvel-init: .*cone.tif: vent 1 at 1, 2 lies outside the grid" "$work/err"
check "a DEM that is not a raster exits 1" \
    test "$(status_of "$init" "$work/cone.asc.none" --out "$work/bad/x" --vent 1,2 --rate 5 --duration 60)" = 1
check "bad input writes nothing" test -z "$(ls -A "$work/bad")"

status=$(status_of "$init" "$dem" --out "$work/run/etna" --vent 500900,4180750 --rate 20 --duration 3600)
check "an import exits 0" test "$status" = 0
check "the summary gives the grid" grep -q "^grid: 60 x 50 cells of 30 m from .*, lower-left corner 500000, 4180000" "$work/out"
check "the summary gives the vent's cell" grep -q "^vent 1 at 500900, 4180750: column 30, row 25" "$work/out"
for file in .cfg _Morphology.stt _Morphology.prj _Vents.stt _Vents.prj _EmissionRate.txt; do
    check "wrote etna_000000000000$file" grep -q "^wrote $work/run/etna_000000000000$file$" "$work/out"
done
check "GDAL reads the morphology's system from its .prj" \
    bash -c "gdalinfo '$work/run/etna_000000000000_Morphology.stt' | grep -q 'UTM zone 33N'"

check "the configuration uses the BINGHAM rule" \
    grep -q "^algorithm[[:space:]]*BINGHAM$" "$work/run/etna_000000000000.cfg"

status=$(status_of "$batch" "$work/run/etna" --steps 50 --quiet)
check "qorvel-batch runs the configuration" test "$status" = 0
# The sub-steps add the emission up to rounding.
check "the vent emitted 50 steps of 60 s at 20 m3/s" \
    awk -F= '$1 == "volume_emitted" { found = 1; ok = ($2 - 60000) ^ 2 < 1e-6 } END { exit !(found && ok) }' "$work/out"

finish
