#!/usr/bin/env bash
# What --geotiff costs the runner's steps: the same run of a 2000 x 2000 cone
# with lava on 1 % of it at the start (a disk from make_volcano_config --lava
# 0.113), with and without --geotiff, five times each, alternating; the best
# step-loop times (the summary's wall_seconds, which holds the footprint's
# taking after each step but not the GeoTIFFs written at the end) are
# compared. bench/footprint_bench gives the same cost in CPU time, step by
# step, which moves far less on a shared machine.
#
#   bench/geotiff_overhead.sh BUILD_DIR [--quick] [--threads N]
set -u
build=${1:?usage: bench/geotiff_overhead.sh BUILD_DIR [--quick] [--threads N]}
shift
size=2000 steps=150 rounds=5 threads=()
while [ $# -gt 0 ]; do
    case $1 in
    --quick) size=100 steps=3 rounds=1 ;;
    --threads) threads=(--threads "$2"); shift ;;
    esac
    shift
done
if "$build/tools/qorvel-batch" --help | grep -q -- "--geotiff: not available"; then
    echo "qorvel-batch was built without GDAL: no --geotiff to measure"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_volcano_config" --size "$size" --lava 0.113 --out "$work/spot" || exit 1
echo "\$ qorvel-batch spot --steps $steps ${threads[*]:+${threads[*]} }[--geotiff DIR] --json ($rounds times each, alternating; best)"
for round in $(seq "$rounds"); do
    for mode in plain geotiff; do
        extra=()
        [ $mode = geotiff ] && extra=(--geotiff "$work/tif")
        start=$EPOCHREALTIME
        "$build/tools/qorvel-batch" "$work/spot_000000000001.cfg" --steps "$steps" --json --quiet \
            "${threads[@]}" "${extra[@]}" >"$work/$mode.$round.json" || exit 1
        echo "$start $EPOCHREALTIME" >"$work/$mode.$round.total"
    done
done
python3 - "$work" "$size" "$rounds" <<'PY'
import json, sys
work, size, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def best(mode):
    def total(r):
        start, end = map(float, open(f"{work}/{mode}.{r}.total").read().split())
        return end - start
    runs = [(json.load(open(f"{work}/{mode}.{r}.json")), total(r)) for r in range(1, rounds + 1)]
    return min(run["wall_seconds"] for run, _ in runs), min(t for _, t in runs), runs[0][0]
plain, plain_total, first = best("plain")
tracked, tracked_total, second = best("geotiff")
same = all(first[k] == second[k] for k in ("volume_on_grid", "volume_solidified", "max_thickness", "covered_cells"))
print(f"{size} x {size}, lava on {100 * first['covered_cells'] / size ** 2:.2f} % of the grid at the end")
print(f"steps: without {plain:.3f} s, with --geotiff {tracked:.3f} s: {100 * (tracked / plain - 1):+.1f} %;"
      f" summaries {'identical' if same else 'DIFFER'}")
print(f"whole process: {plain_total:.2f} s and {tracked_total:.2f} s; the footprint's first pass and the six"
      f" GeoTIFFs at the end: {tracked_total - plain_total - (tracked - plain):.2f} s")
print(f"RESULT batch_geotiff_step_overhead {tracked / plain - 1:.4f}")
sys.exit(0 if same else 1)
PY
