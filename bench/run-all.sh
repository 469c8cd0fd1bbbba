#!/usr/bin/env bash
# Runs every benchmark on full-size inputs and prints one table of figures and
# ratios. Each ratio compares two measurements of the same run, so the table
# holds on a machine shared with other work; absolute times do not.
#
#   bench/run-all.sh BUILD_DIR [--quick]
#
# BUILD_DIR is a Release build (cmake -DCMAKE_BUILD_TYPE=Release). --quick
# uses small sizes (a smoke run, figures meaningless).
set -u
build=${1:?usage: bench/run-all.sh BUILD_DIR [--quick]}
build=$(cd "$build" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
quick=${2:-}
step_size=2000 step_steps=10 grid_size=4000 memory_size=4000
if [ "$quick" = --quick ]; then
    step_size=100 step_steps=3 grid_size=100 memory_size=100
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
: >"$log"
failed=0

run() { # title, command...
    echo "== $1"
    shift
    echo "\$ $*"
    if ! "$@" 2>&1 | tee -a "$log"; then failed=1; fi
    [ "${PIPESTATUS[0]}" = 0 ] || failed=1
}

run "automaton step (one thread, plain step, empty window, threads)" \
    "$build/bench/core_step_bench" --size "$step_size" --steps "$step_steps" --threads 1,2,4
run "optimised against plain step over long runs of the bundled examples" \
    "$build/bench/step_reference_compare" --examples "$source/data/examples"
run "ASCII grid files" "$build/bench/ascii_grid_bench" --size "$grid_size" --repeat 2
if [ -x "$build/tools/qorvel-init" ]; then
    run "configuration from a ${grid_size}x${grid_size} GeoTIFF DEM against gdal_translate" \
        bash "$source/bench/init_bench.sh" "$build" --size "$grid_size"
fi

run "large terrains: a configuration ready to step against gdal_translate, memory with a small flow" \
    bash "$source/bench/large_dem_bench.sh" "$build" --size "$memory_size" --steps "$step_steps"
echo "== headless runner memory, ${memory_size}x${memory_size} configuration"
"$build/bench/make_volcano_config" --size "$memory_size" --out "$work/volcano" || failed=1
echo "\$ /usr/bin/time -v qorvel-batch volcano --steps 20 --quiet"
if /usr/bin/time -v "$build/tools/qorvel-batch" "$work/volcano" --steps 20 --quiet >"$work/batch.out" 2>"$work/time.err"; then
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.err")
    python3 - "$kb" "$memory_size" <<'PY' | tee -a "$log"
import sys
kb, n = int(sys.argv[1]), int(sys.argv[2])
cells = n * n
model = cells * (8 * 8 + 1)  # eight double grids and the byte mask
print(f"peak resident {kb * 1024 / 1e6:.1f} MB = {kb * 1024 / cells:.1f} bytes per cell;"
      f" model grids {model / 1e6:.1f} MB = 65 bytes per cell")
print(f"RESULT batch_peak_memory_over_model_grids {kb * 1024 / model:.3f}")
PY
else
    cat "$work/time.err"
    failed=1
fi

runner_steps=30
[ "$quick" = --quick ] && runner_steps=3
echo "== headless runner, 2 threads against 1, ${step_size}x${step_size} cone under lava"
"$build/bench/make_volcano_config" --size "$step_size" --lava 0.6 --out "$work/flow" || failed=1
echo "\$ qorvel-batch flow --steps $runner_steps --threads 1|2 --json (three times each, alternating; best)"
for round in 1 2 3; do
    for threads in 1 2; do
        "$build/tools/qorvel-batch" "$work/flow_000000000001.cfg" --steps "$runner_steps" --threads "$threads" --json --quiet \
            >"$work/threads$threads.$round.json" || failed=1
    done
done
python3 - "$work" <<'PY' | tee -a "$log"
import json, sys
work = sys.argv[1]
def best(threads):
    runs = [json.load(open(f"{work}/threads{threads}.{r}.json")) for r in (1, 2, 3)]
    return min(run["wall_seconds"] for run in runs), runs[0]
one, first = best(1)
two, second = best(2)
same = all(first[k] == second[k] for k in ("volume_on_grid", "volume_solidified", "max_thickness", "covered_cells"))
print(f"steps: 1 thread {one:.2f} s, 2 threads {two:.2f} s: x{one / two:.2f};"
      f" summaries {'identical' if same else 'DIFFER'}")
print(f"RESULT batch_speedup_2_threads {one / two:.3g}")
sys.exit(0 if same else 1)
PY
[ "${PIPESTATUS[0]}" = 0 ] || failed=1

run "footprint tracking against the step, lava on 1 % of the grid (a disk, and a band across the grid)" \
    "$build/bench/footprint_bench" --size "$step_size" --steps $([ "$quick" = --quick ] && echo 3 || echo 60) --shape disk
run "footprint tracking, band" \
    "$build/bench/footprint_bench" --size "$step_size" --steps $([ "$quick" = --quick ] && echo 3 || echo 60) --shape band

run "headless runner, --geotiff against the same run without" \
    bash "$source/bench/geotiff_overhead.sh" "$build" $quick

if [ -x "$build/bench/vis/vis_refresh_bench" ]; then
    run "view refresh, 1000x1000" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/bench/vis/vis_refresh_bench" --size $([ "$quick" = --quick ] && echo 64 || echo 1000) --repeat 5
fi

if [ -x "$build/bench/app/desktop_bench" ]; then
    # The working directory holds the splash picture the start-up reads.
    run "desktop window: start-up, and memory with the ${memory_size}x${memory_size} configuration" \
        bash -c "cd '$build/bench/app' && xvfb-run -a -s '-screen 0 1280x1024x24' ./desktop_bench '$work/volcano'"
fi

echo
echo "== summary (ratios from the same run)"
sed -n 's/^RESULT //p' "$log" | awk '{ printf "%-48s %s\n", $1, $2 }'
exit $failed
