#!/usr/bin/env bash
# qorvel-init against gdal_translate -of AAIGrid on the same Float32 GeoTIFF
# DEM (the synthetic volcano, 4000 x 4000 cells of 10 m in UTM zone 33N): the
# best wall time of three runs of each, taken in turn, and their ratio. The
# target is a ratio of 1 or less: a whole configuration (morphology, vents
# map, parameters, rates, .prj files) written no slower than GDAL writes the
# morphology alone. GDAL writes every digit of a Float32 by default, the grid
# two decimals: its run with DECIMAL_PRECISION=2 is timed too, the like for
# like.
#
#   bench/init_bench.sh BUILD_DIR [--size N]
#
# BUILD_DIR is a Release build with qorvel-init (the GIS parts on).
set -u
build=${1:?usage: bench/init_bench.sh BUILD_DIR [--size N]}
size=4000
[ "${2:-}" = --size ] && size=${3:?--size needs a number}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/make_volcano_config" --size "$size" --out "$work/volcano" || exit 1
stt=$work/volcano_000000000000_Morphology.stt
read -r left top right bottom vent <<<"$(LC_ALL=C awk -v n="$size" '$1 == "cellsize" {
    c = $2; printf "500000 4200000 %.6f %.6f %.6f,%.6f\n", 500000 + n * c, 4200000 - n * c,
        500000 + (n / 2 + 0.5) * c, 4200000 - (n / 2 + 0.5) * c; exit }' "$stt")"
gdal_translate -q -ot Float32 -a_srs EPSG:32633 -a_ullr "$left" "$top" "$right" "$bottom" "$stt" "$work/dem.tif" ||
    exit 1
rm -f "$work"/volcano_*

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

echo "\$ qorvel-init dem.tif --out etna --vent $vent --rate 20 --duration 86400"
echo "\$ gdal_translate -of AAIGrid [-co DECIMAL_PRECISION=2] dem.tif dem.asc"
: >"$work/init.times"
: >"$work/gdal.times"
: >"$work/gdal2.times"
for round in 1 2 3; do
    rm -f "$work"/etna_* "$work"/dem*.asc* "$work"/dem*.prj
    seconds "$build/tools/qorvel-init" "$work/dem.tif" --out "$work/etna" --vent "$vent" --rate 20 \
        --duration 86400 >>"$work/init.times"
    seconds gdal_translate -q -of AAIGrid "$work/dem.tif" "$work/dem.asc" >>"$work/gdal.times"
    seconds gdal_translate -q -of AAIGrid -co DECIMAL_PRECISION=2 "$work/dem.tif" "$work/dem2.asc" \
        >>"$work/gdal2.times"
done
if grep -q fail "$work/init.times" "$work/gdal.times" "$work/gdal2.times"; then
    echo "a run failed"
    exit 1
fi
megabytes() { du -cb "$@" | tail -1 | LC_ALL=C awk '{ printf "%.0f", $1 / 1e6 }'; }
LC_ALL=C awk -v n="$size" -v i="$(best <"$work/init.times")" -v g="$(best <"$work/gdal.times")" \
    -v g2="$(best <"$work/gdal2.times")" -v mi="$(megabytes "$work"/etna_*)" -v mg="$(megabytes "$work"/dem.asc)" \
    -v mg2="$(megabytes "$work"/dem2.asc)" 'BEGIN {
    printf "%dx%d DEM, best of 3: qorvel-init %.2f s (%d MB written); gdal_translate -of AAIGrid %.2f s (%d MB),\n",
        n, n, i, mi, g, mg
    printf "  with DECIMAL_PRECISION=2 %.2f s (%d MB)\n", g2, mg2
    printf "RESULT init_over_gdal_translate_aaigrid %.3g\n", i / g
    printf "RESULT init_over_gdal_translate_aaigrid_2_decimals %.3g\n", i / g2
}'
