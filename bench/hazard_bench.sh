#!/usr/bin/env bash
# qorvel-hazard's throughput and memory:
#   1. members per hour on the bundled study, cut to 60 members per vent,
#      with one thread, two threads and mpirun -np 2 (one thread each), and
#      the speed-up of two workers over one (target x1.9 on two cores);
#   2. the same members as a shell loop calling qorvel-batch once each (one
#      thread, the member's Pcool, vent, volume over its duration at a
#      constant rate, and its step count), against qorvel-hazard on one
#      thread (target: at least 3x the members per hour);
#   3. the peak memory a worker thread adds on a 2000 x 2000 DEM: the peak of
#      a run with two threads less that of a run with one.
#
#   bench/hazard_bench.sh BUILD_DIR
#
# BUILD_DIR is a Release build with qorvel-hazard, qorvel-batch and
# make_volcano_config. Run on a quiet machine; each time is the best of three.
set -u
build=${1:?usage: bench/hazard_bench.sh BUILD_DIR}
build=$(cd "$build" && pwd)
examples=$(cd "$(dirname "$0")/../data/examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hazard=$build/tools/qorvel-hazard
batch=$build/tools/qorvel-batch
mpirun=(mpirun --oversubscribe)
[ "$(id -u)" = 0 ] && mpirun+=(--allow-run-as-root)

sed -e "s|\"../maunga_whau/|\"$examples/maunga_whau/|" -e 's/"members_per_vent": [0-9]*/"members_per_vent": 60/' \
    "$examples/hazard/maunga_whau.json" >"$work/study.json"
members=300

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
once() { # wall seconds of a command, its output discarded, after its --out folder is removed
    local args=("$@") i start end
    for ((i = 0; i + 1 < ${#args[@]}; i++)); do
        [ "${args[i]}" = --out ] && rm -rf "${args[i + 1]}"
    done
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    calc "$end - $start"
}
seconds() { # the best of three: a virtual machine's neighbours only ever slow a run down
    local best= t
    for _ in 1 2 3; do
        t=$(once "$@") || exit 1
        if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
    done
    echo "$best"
}
per_hour() { printf '%.0f' "$(calc "$members * 3600 / $1")"; }

one=$(seconds "$hazard" "$work/study.json" --out "$work/one" --threads 1 --quiet)
two=$(seconds "$hazard" "$work/study.json" --out "$work/two" --threads 2 --quiet)
mpi=$(seconds "${mpirun[@]}" -np 2 "$hazard" "$work/study.json" --out "$work/mpi" --threads 1 --quiet)
printf '%-34s %10s %12s %8s\n' "qorvel-hazard, $members members" "wall s" "members/h" "speed-up"
printf '%-34s %10.2f %12s %8s\n' "1 thread" "$one" "$(per_hour "$one")" "x1.00"
printf '%-34s %10.2f %12s %8s\n' "2 threads" "$two" "$(per_hour "$two")" "x$(printf '%.2f' "$(calc "$one / $two")")"
printf '%-34s %10.2f %12s %8s\n' "mpirun -np 2, 1 thread each" "$mpi" "$(per_hour "$mpi")" \
    "x$(printf '%.2f' "$(calc "$one / $mpi")")"

# The shell loop: one configuration per member, from its row of members.csv.
cfg=$examples/maunga_whau/maunga_whau_000000000000
header=$(sed -n '1,6p' "${cfg}_Morphology.stt")
loop() {
    local id vent x y rate duration volume pcool steps
    tail -n +2 "$work/one/members.csv" | while IFS=, read -r id vent x y rate duration volume pcool _ _ _ _ steps _; do
        local base=$work/loop/m_000000000000
        mkdir -p "$work/loop"
        sed "s/^Pcool.*/Pcool\t\t\t\t$pcool/" "$cfg.cfg" >"$base.cfg"
        cp "${cfg}_Morphology.stt" "${base}_Morphology.stt"
        { echo "$header"
          awk -v x="$x" -v y="$y" 'BEGIN { col = int(x / 10); row = 60 - int(y / 10)
              for (r = 0; r < 61; r++) { line = ""; for (c = 0; c < 87; c++) line = line ((r == row && c == col) ? "1 " : "0 "); print line } }'
        } >"${base}_Vents.stt"
        printf '[TIME]\n%.0f\n\n[VENT_ID]\n1\n\n[EMISSION_RATE]\n%s\n[END]\n' "$duration" \
            "$(calc "$volume / $duration")" >"${base}_EmissionRate.txt"
        "$batch" "$base.cfg" --steps "$steps" --threads 1 --quiet >/dev/null || exit 1
    done
}
looped=$(seconds loop)
printf '%-34s %10.2f %12s %8s\n' "shell loop of qorvel-batch" "$looped" "$(per_hour "$looped")" \
    "x$(printf '%.2f' "$(calc "$one / $looped")")"
printf 'qorvel-hazard (1 thread) runs x%.2f the members per hour of the shell loop\n' \
    "$(calc "$looped / $one")"

# Memory per worker on a 2000 x 2000 DEM.
"$build/bench/make_volcano_config" --size 2000 --out "$work/big" >/dev/null || exit 1
cat >"$work/big.json" <<JSON
{"configuration": "$work/big_000000000000.cfg", "seed": 1,
 "vents": {"candidates": [{"col": 1000, "row": 1000}]}, "members": 4,
 "scenario": {"effusion_rate": 20, "duration": 1800}}
JSON
peak() { # peak resident kB of a run
    /usr/bin/time -f %M "$hazard" "$work/big.json" --out "$work/$1" --threads "$2" --quiet 2>&1 >/dev/null | tail -1
}
p1=$(peak big1 1)
p2=$(peak big2 2)
printf '2000 x 2000 DEM: peak %.0f MB with 1 thread, %.0f MB with 2: %.0f MB (%.1f bytes per cell) per worker thread\n' \
    "$(calc "$p1 / 1024")" "$(calc "$p2 / 1024")" "$(calc "($p2 - $p1) / 1024")" \
    "$(calc "($p2 - $p1) * 1024 / 4000000")"
