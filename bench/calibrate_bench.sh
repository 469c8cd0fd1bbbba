#!/usr/bin/env bash
# qorvel-calibrate's throughput and convergence on the bundled calibration:
#   1. runs per hour with one thread, two threads and mpirun -np 2 (one
#      thread each), each time the best of three;
#   2. the best e1 reached against the budget (half of it the Latin
#      hypercube, the rest two refinements).
#
#   bench/calibrate_bench.sh BUILD_DIR
#
# BUILD_DIR is a Release build with qorvel-calibrate. Run on a quiet machine.
set -u
build=${1:?usage: bench/calibrate_bench.sh BUILD_DIR}
calibrate=$(cd "$build" && pwd)/tools/qorvel-calibrate
examples=$(cd "$(dirname "$0")/../data/examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mpirun=(mpirun --oversubscribe)
[ "$(id -u)" = 0 ] && mpirun+=(--allow-run-as-root)

spec() { # budget: the bundled study file with that budget, half of it start runs
    sed -e "s|\"../maunga_whau/|\"$examples/maunga_whau/|" \
        -e "s|\"maunga_whau_real_event.asc\"|\"$examples/calibration/maunga_whau_real_event.asc\"|" \
        -e "s/\"budget\": [0-9]*/\"budget\": $1/" -e "s/\"start_runs\": [0-9]*/\"start_runs\": $(($1 / 2))/" \
        "$examples/calibration/maunga_whau.json"
}
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
once() {
    local start end
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$@" --out "$work/out" --quiet >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    calc "$end - $start"
}
best_of_three() {
    local best= t
    for _ in 1 2 3; do
        t=$(once "$@") || exit 1
        if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
    done
    echo "$best"
}

runs=300
spec "$runs" >"$work/fit.json"
one=$(best_of_three "$calibrate" "$work/fit.json" --threads 1)
two=$(best_of_three "$calibrate" "$work/fit.json" --threads 2)
mpi=$(best_of_three "${mpirun[@]}" -np 2 "$calibrate" "$work/fit.json" --threads 1)
printf '%-30s %8s %10s %8s\n' "qorvel-calibrate, $runs runs" "wall s" "runs/h" "speed-up"
for row in "1 thread:$one" "2 threads:$two" "mpirun -np 2, 1 thread each:$mpi"; do
    t=${row##*:}
    printf '%-30s %8.2f %10.0f %8s\n' "${row%:*}" "$t" "$(calc "$runs * 3600 / $t")" "x$(printf '%.2f' "$(calc "$one / $t")")"
done

echo
printf '%-8s %-10s %s\n' budget "best e1" "best values"
for budget in 10 20 40 80 150 300; do
    spec "$budget" >"$work/b.json"
    rm -rf "$work/b"
    "$calibrate" "$work/b.json" --out "$work/b" --threads 2 --quiet >/dev/null 2>&1 || { echo "failed: budget $budget" >&2; exit 1; }
    score=$(sed -n 's/.*"best_score": *\([^,]*\).*/\1/p' "$work/b/summary.json")
    values=$(tr -d '\n ' <"$work/b/summary.json" | sed -n 's/.*"best_parameters":{\([^}]*\)}.*/\1/p')
    printf '%-8s %-10.4f %s\n' "$budget" "$score" "$values"
done
