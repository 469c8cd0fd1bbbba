#!/usr/bin/env bash
# Large terrains in the headless runner: how fast a configuration is ready to
# step, and how much memory it holds while a small flow runs.
#
#   bench/large_dem_bench.sh BUILD_DIR [--size N] [--steps S]
#
# 1. Load: `qorvel-batch CONFIG --steps 0` (read every grid of the synthetic
#    volcano's N x N configuration and start) against `gdal_translate -of ENVI`
#    of its morphology and vents grids, in turn, best of three each. The
#    target is a ratio of 4 or more.
# 2. Memory: the runner's own peak_memory_bytes per cell at load, and with a
#    flow on under 1 % of the grid (a state with a disk of lava, run for S
#    steps). The target is 24 bytes per cell or less.
#
# BUILD_DIR is a Release build. With --size 20000 it writes the terrain only
# (no lava grids), some 3.6 GB of text, and runs S steps (default 1000) from it.
set -u
build=${1:?usage: bench/large_dem_bench.sh BUILD_DIR [--size N] [--steps S]}
shift
size=4000
steps=200
while [ $# -gt 0 ]; do
    case $1 in
    --size) size=${2:?--size needs a number}; shift 2 ;;
    --steps) steps=${2:?--steps needs a number}; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batch=$build/tools/qorvel-batch
make=$build/bench/make_volcano_config

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
summary_value() { # key: from the runner's last summary
    sed -n "s/^$1=//p" "$work/summary"
}
per_cell() { LC_ALL=C awk -v b="$1" -v n="$size" 'BEGIN { printf "%.1f", b / (n * n) }'; }

if [ "$size" -gt 8000 ]; then
    # Only the terrain: a run from it needs no lava grids on disk.
    "$make" --size "$size" --terrain-only --out "$work/volcano" || exit 1
    start=$(date +%s.%N)
    "$batch" "$work/volcano" --steps "$steps" --quiet >"$work/summary" || exit 1
    end=$(date +%s.%N)
    peak=$(summary_value peak_memory_bytes)
    LC_ALL=C awk -v n="$size" -v s="$steps" -v a="$start" -v b="$end" -v p="$peak" \
        -v w="$(summary_value wall_seconds)" -v c="$(summary_value covered_cells)" 'BEGIN {
        printf "%dx%d terrain, one vent, %d steps: %.1f s in all (%.1f s stepping), %d cells covered\n",
            n, n, s, b - a, w, c
        printf "peak memory %.2f GB = %.1f bytes per cell\n", p / 1e9, p / (n * n)
        printf "RESULT large_dem_peak_gb %.3g\n", p / 1e9
    }'
    exit 0
fi

"$make" --size "$size" --out "$work/volcano" || exit 1
"$make" --size "$size" --lava 0.07 --out "$work/flow" || exit 1
config=$work/volcano_000000000000.cfg
echo "\$ qorvel-batch volcano_000000000000.cfg --steps 0"
echo "\$ gdal_translate -of ENVI volcano_000000000000_Morphology.stt; the same for _Vents.stt"
: >"$work/load.times"
: >"$work/gdal.times"
gdal_both() {
    gdal_translate -q -of ENVI "$work/volcano_000000000000_Morphology.stt" "$work/m.envi" &&
        gdal_translate -q -of ENVI "$work/volcano_000000000000_Vents.stt" "$work/v.envi"
}
for round in 1 2 3; do
    seconds "$batch" "$config" --steps 0 --quiet >>"$work/load.times"
    rm -f "$work"/m.* "$work"/v.*
    seconds gdal_both >>"$work/gdal.times"
done
if grep -q fail "$work/load.times" "$work/gdal.times"; then
    echo "a run failed"
    exit 1
fi

"$batch" "$config" --steps 0 --quiet >"$work/summary" || exit 1
at_load=$(summary_value peak_memory_bytes)
"$batch" "$work/flow_000000000001.cfg" --steps "$steps" --quiet >"$work/summary" || exit 1
with_flow=$(summary_value peak_memory_bytes)
covered=$(summary_value covered_cells)

LC_ALL=C awk -v n="$size" -v l="$(best <"$work/load.times")" -v g="$(best <"$work/gdal.times")" \
    -v a="$at_load" -v f="$with_flow" -v c="$covered" -v s="$steps" 'BEGIN {
    printf "%dx%d configuration, best of 3: ready to step in %.2f s; gdal_translate -of ENVI of its two grids %.2f s: x%.2f\n",
        n, n, l, g, g / l
    printf "peak memory at load %.0f MB = %.1f bytes per cell\n", a / 1e6, a / (n * n)
    printf "peak memory with a flow on %.2f %% of the grid (%d steps): %.0f MB = %.1f bytes per cell\n",
        100 * c / (n * n), s, f / 1e6, f / (n * n)
    printf "RESULT load_speedup_over_gdal_translate_envi %.3g\n", g / l
    printf "RESULT peak_bytes_per_cell_small_flow %.3g\n", f / (n * n)
}'
