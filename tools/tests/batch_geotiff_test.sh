#!/usr/bin/env bash
# qorvel-batch --geotiff end to end, read back with GDAL's own gdalinfo:
# Cloud-Optimized GeoTIFFs, DEFLATE, the morphology's place and coordinate
# system, a folder per written step, the .prj carried through saves, resumes
# and failures.
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
batch=$1
examples=$2
info() { gdalinfo "$@" 2>&1; }
# A raster's cells, one per line, its no-data cells left out.
cells() { gdal_translate -q -of AAIGrid "$1" "$work/cells.asc" &&
          awk 'NR <= 6 { if (tolower($1) == "nodata_value") nodata = $2; next }
               { for (i = 1; i <= NF; i++) if ($i != nodata) print $i }' "$work/cells.asc"; }
sum_m3() { awk '{ s += $1 } END { print s * 25 }' "$1"; }
summary() { python3 -c "import json; print(json.load(open('$work/out'))['$1'])"; }
# Whether a and b agree to float precision (the GeoTIFFs hold Float32).
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-5 * (b < 0 ? -b : b) + 1e-6) }'; }

# The ramp example placed in UTM zone 33N, as an ESRI .prj.
cp -r "$examples/ramp" "$work/ramp"
printf '%s' 'PROJCS["WGS_1984_UTM_Zone_33N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",15.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]' \
    >"$work/ramp/ramp_000000000000_Morphology.prj"

status=$(status_of "$batch" "$work/ramp/ramp" --steps 30 --save-every 60 --geotiff "$work/tif" \
    --save "$work/saved/run" --json --quiet)
check "a --geotiff run exits 0" test "$status" = 0
check "a folder per minute and one at the end" \
    test "$(cd "$work/tif" && echo *)" = "000000000012 000000000024 000000000030"
# The products hold the run's numbers: 30 steps of 5 s on 5 m cells.
for product in thickness temperature solidified max_thickness arrival_time inundation; do
    cells "$work/tif/000000000030/$product.tif" >"$work/$product.cells"
done
check "thickness.tif holds the lava on the grid" near "$(sum_m3 "$work/thickness.cells")" "$(summary volume_on_grid)"
check "solidified.tif holds the rock" near "$(sum_m3 "$work/solidified.cells")" "$(summary volume_solidified)"
check "inundation.tif's 1s are the covered cells" \
    test "$(grep -c '^1$' "$work/inundation.cells")" = "$(summary covered_cells)"
check "max_thickness.tif is nowhere below thickness.tif" \
    awk 'NR == FNR { h[FNR] = $1; next } $1 < h[FNR] { exit 1 }' "$work/thickness.cells" "$work/max_thickness.cells"
check "arrival times lie within the run, after its first step" \
    awk '$1 < 5 || $1 > 150 { bad = 1 } END { exit bad || NR == 0 }' "$work/arrival_time.cells"
check "temperature.tif has a value where there is lava, and only there" \
    test "$(wc -l <"$work/temperature.cells")" = "$(awk '$1 > 0' "$work/thickness.cells" | wc -l)"
check "the lava's temperatures lie between 0 and the vent's 1360 K" \
    awk '$1 <= 0 || $1 > 1360 { exit 1 }' "$work/temperature.cells"
check "every product says what it holds and in what unit" \
    bash -c 'for p in thickness:m temperature:K solidified:m max_thickness:m arrival_time:s; do
                 gdalinfo "$0/${p%%:*}.tif" | grep -q "Description = ." &&
                 gdalinfo "$0/${p%%:*}.tif" | grep -q "Unit Type: ${p#*:}$" || exit 1; done' "$work/tif/000000000030"
thickness=$(info "$work/tif/000000000030/thickness.tif")
check "Cloud-Optimized layout" grep -q "LAYOUT=COG" <<<"$thickness"
check "DEFLATE compression" grep -q "COMPRESSION=DEFLATE" <<<"$thickness"
check "Float32 with no-data -9999" grep -q "Type=Float32" <<<"$thickness"
check "no-data -9999" grep -q "NoData Value=-9999" <<<"$thickness"
check "the morphology's origin (north-west corner)" grep -q "^Origin = (0.000000000000000,75.000000000000000)" <<<"$thickness"
check "the morphology's cells" grep -q "^Pixel Size = (5.000000000000000,-5.000000000000000)" <<<"$thickness"
check "the .prj's coordinate system" grep -q 'ID\["EPSG",32633\]' <<<"$thickness"
inundation=$(info -mm "$work/tif/000000000030/inundation.tif")
check "inundation is Byte with no-data 255" grep -q "Type=Byte" <<<"$inundation"
check "inundation no-data 255" grep -q "NoData Value=255" <<<"$inundation"
check "inundation holds 0 and 1" grep -q "Computed Min/Max=0.000,1.000" <<<"$inundation"
largest=$(python3 -c "import json; print('%.3f' % json.load(open('$work/out'))['max_thickness'])")
check "thickness.tif holds the summary's largest thickness" \
    grep -q "Computed Min/Max=0.000,$largest" <<<"$(info -mm "$work/tif/000000000030/thickness.tif")"
check "the saved grids carry the .prj" \
    cmp -s "$work/ramp/ramp_000000000000_Morphology.prj" "$work/saved/run_000000000030_Thickness.prj"

# The example's whole eruption leaves many cells holding only rock: they are
# inundated all the same.
"$batch" "$examples/maunga_whau/maunga_whau" --geotiff "$work/eden" --json --quiet >"$work/out" 2>"$work/err"
for product in thickness solidified inundation; do
    cells "$work/eden/000000001080/$product.tif" >"$work/eden_$product.cells"
done
check "cells holding only rock are there" \
    awk 'NR == FNR { h[FNR] = $1; next } $1 > 0 && h[FNR] == 0 { rock++ } END { exit !(rock > 0) }' \
    "$work/eden_thickness.cells" "$work/eden_solidified.cells"
check "inundation.tif's 1s are the covered cells, rock included" \
    test "$(grep -c '^1$' "$work/eden_inundation.cells")" = "$(summary covered_cells)"

# A resumed run cannot know earlier arrivals: the lava it starts with arrived at the resume.
"$batch" "$work/ramp/ramp" --steps 24 --save "$work/half/run" --quiet >/dev/null 2>&1
status=$(status_of "$batch" "$work/half/run_000000000024.cfg" --steps 6 --geotiff "$work/resumed" --quiet)
check "a resumed --geotiff run exits 0" test "$status" = 0
check "arrivals start at the resume time (120 s)" \
    grep -q "Computed Min/Max=120.000," <<<"$(info -mm "$work/resumed/000000000030/arrival_time.tif")"
check "the resumed run keeps the coordinate system" \
    grep -q 'ID\["EPSG",32633\]' <<<"$(info "$work/resumed/000000000030/arrival_time.tif")"

# Without a .prj the GeoTIFFs have no coordinate system, and the run works as before.
status=$(status_of "$batch" "$examples/ramp/ramp" --steps 5 --geotiff "$work/plain" --quiet)
check "a run without .prj exits 0" test "$status" = 0
check "no coordinate system without a .prj" \
    bash -c "! gdalinfo '$work/plain/000000000005/thickness.tif' | grep -q 'Coordinate System is'"

# A folder that cannot be made fails the run with one line naming it.
status=$(status_of "$batch" "$examples/ramp/ramp" --steps 3 --geotiff /dev/full/tif --quiet)
check "a failed GeoTIFF write exits 1" test "$status" = 1
check "one line names the folder" test "$(grep -c . "$work/err")" = 1
check "the line names the step's folder" grep -q "^qorvel-batch: /dev/full/tif/000000000003: cannot be created" "$work/err"

# A mapped flow as a GeoTIFF scores as its ASCII grid does.
gdal_translate -q -of GTiff "$examples/calibration/maunga_whau_real_event.asc" "$work/mapped.tif"
for real in "$examples/calibration/maunga_whau_real_event.asc" "$work/mapped.tif"; do
    "$batch" "$examples/maunga_whau/maunga_whau" --steps 300 --real-event "$real" --quiet | grep '^e1=' >>"$work/e1s"
done
check "--real-event reads a GeoTIFF as it reads the ASCII grid ($(tr '\n' ' ' <"$work/e1s"))" \
    test "$(sort -u "$work/e1s" | wc -l)" = 1 -a "$(wc -l <"$work/e1s")" = 2
echo "not a raster" >"$work/mapped.bad"
status=$(status_of "$batch" "$examples/maunga_whau/maunga_whau" --steps 3 --real-event "$work/mapped.bad" --quiet)
check "a real event that is no raster exits 1, naming it" \
    test "$status" = 1 -a "$(grep -c "^qorvel-batch: $work/mapped.bad: " "$work/err")" = 1

finish
