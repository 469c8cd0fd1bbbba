#!/usr/bin/env bash
# qorvel-init refuses, in one line and without writing anything, numbers
# outside their physical range, a --out that names a folder, and inputs that
# are not regular files (a folder, a device, a FIFO). One row per case: the
# exit status, the text of the error, the command.
# Usage: init_refusals_test.sh QORVEL_INIT
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
init=$1

# A slope of 20 x 10 cells of 30 m in UTM zone 33N.
LC_ALL=C awk 'BEGIN {
    print "ncols 20\nnrows 10\nxllcorner 500000\nyllcorner 4180000\ncellsize 30\nNODATA_value -9999"
    for (r = 0; r < 10; r++) { line = ""; for (c = 0; c < 20; c++) line = line sprintf("%d ", 500 - 10 * c); print line }
}' >"$work/slope.asc"
if ! gdal_translate -q -ot Float32 -a_srs EPSG:32633 "$work/slope.asc" "$work/slope.tif"; then
    echo "FAIL gdal_translate could not make the DEM"
    exit 1
fi
dem=$work/slope.tif
mkdir -p "$work/written" "$work/folder"
mkfifo "$work/fifo.csv"
printf 'duration_s,1\n60,1e308\n' >"$work/huge_rate.csv"
# Longitude and latitude given the wrong way round: a latitude of 174 degrees.
printf 'id,lon,lat\n1,-36.87,174.76\n' >"$work/swapped.csv"
printf '{"type": "Feature", "properties": {"id": 1}, "geometry": {"type": "Point", "coordinates": [1e400, 0]}}' \
    >"$work/overflow.geojson"
vent=(--vent 500300,4180150)
rate=(--rate 5 --duration 60)
out=(--out "$work/written/slope")

refuses 1 '--rate needs a number of m3/s from 0 to 1000000, not 1e+308' "$init" "$dem" "${out[@]}" "${vent[@]}" \
    --rate 1e308 --duration 60
refuses 1 '--offset needs a number of metres from -20000 to 20000, not 1e+308' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" "${rate[@]}" --offset 1e308
refuses 1 '--min-elevation needs a number of metres from -20000 to 20000, not -1e+308' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" "${rate[@]}" --min-elevation -1e308
refuses 1 '--cellsize needs a number of metres above 0 and at most 10000, not 1e+308' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" "${rate[@]}" --cellsize 1e308
refuses 1 '--bbox needs four numbers XMIN,YMIN,XMAX,YMAX, each from' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" "${rate[@]}" --bbox -1e308,0,1e308,1
refuses 1 'vent 1 needs an id >= 1 and two coordinates from' "$init" "$dem" "${out[@]}" --vent 1e308,0 "${rate[@]}"
refuses 1 'huge_rate.csv:2: the rate of vent 1 must be a number from 0 to 1000000 m3/s, not "1e308"' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" --rates "$work/huge_rate.csv"
refuses 1 "--out $work/folder/: names a folder" "$init" "$dem" --out "$work/folder/" "${vent[@]}" "${rate[@]}"
refuses 1 "--out $work/folder: is a folder" "$init" "$dem" --out "$work/folder" "${vent[@]}" "${rate[@]}"
refuses 1 '/dev/zero: cannot be read: not a regular file' "$init" /dev/zero "${out[@]}" "${vent[@]}" "${rate[@]}"
refuses 1 'folder: cannot be read: a folder, not a file' "$init" "$work/folder" "${out[@]}" "${vent[@]}" "${rate[@]}"
refuses 1 '/dev/zero: cannot be read: not a regular file' "$init" "$dem" "${out[@]}" --vents /dev/zero "${rate[@]}"
refuses 1 'fifo.csv: cannot be read: not a regular file' "$init" "$dem" "${out[@]}" --vents "$work/fifo.csv" "${rate[@]}"
refuses 1 'folder: cannot be read: a folder, not a file' "$init" "$dem" "${out[@]}" --vents "$work/folder" "${rate[@]}"
refuses 1 'overflow.geojson: not valid JSON: number overflow' "$init" "$dem" "${out[@]}" \
    --vents "$work/overflow.geojson" "${rate[@]}"
refuses 1 '/dev/zero: cannot be read: not a regular file' "$init" "$dem" "${out[@]}" "${vent[@]}" --rates /dev/zero
refuses 1 '/dev/zero: cannot open for reading: not a regular file' \
    "$init" "$dem" "${out[@]}" "${vent[@]}" "${rate[@]}" --params /dev/zero
refuses 1 'cannot be transformed from EPSG:4326 to the grid' "$init" "$dem" "${out[@]}" --vents "$work/swapped.csv" \
    "${rate[@]}"
check "the transformation's refusal ends its sentence" grep -q 'latitude' "$work/err"
check "nothing was written" test -z "$(ls -A "$work/written")"
finish
