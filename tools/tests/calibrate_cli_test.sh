#!/usr/bin/env bash
# qorvel-calibrate end to end on this machine: a small budget recovers the
# bundled mapped flow (e1 >= 0.95); runs.csv is the same, bit for bit, from
# one thread, two threads and mpirun -np 2, and after a kill and --resume;
# best.cfg runs in qorvel-batch; a bad study file, or a parameter the
# configuration's rule does not read, is refused before any run.
# Usage: calibrate_cli_test.sh QORVEL_CALIBRATE QORVEL_BATCH EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
calibrate=$1
batch=$2
examples=$(cd "$3" && pwd)

# runs.csv without its wall-time column, the one value that differs between runs.
rows() { awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "wall_time_s") skip = i }
                  { line = ""; for (i = 1; i <= NF; i++) if (i != skip) line = line (line == "" ? "" : ",") $i; print line }' "$1"; }
same_rows() { cmp -s <(rows "$1") <(rows "$2"); }
json_value() { sed -n "s/.*\"$2\": *\([^,}]*\).*/\1/p" "$1" | head -1; }

sed -e "s|\"../maunga_whau/|\"$examples/maunga_whau/|" -e "s|\"maunga_whau_real_event.asc\"|\"$examples/calibration/maunga_whau_real_event.asc\"|" \
    -e 's/"budget": [0-9]*/"budget": 60/' -e 's/"start_runs": [0-9]*/"start_runs": 30/' \
    "$examples/calibration/maunga_whau.json" >"$work/fit.json"

check "one thread calibrates" test "$(status_of "$calibrate" "$work/fit.json" --out "$work/one" --threads 1 --quiet)" = 0
score=$(json_value "$work/one/summary.json" best_score)
check "the mapped flow is recovered (e1 $score >= 0.95)" awk -v s="${score:-0}" 'BEGIN { exit !(s >= 0.95) }'
check "runs.csv has a row per run" test "$(($(wc -l <"$work/one/runs.csv") - 1))" = 60
check "best.cfg runs in qorvel-batch" \
    test "$(status_of "$batch" "$work/one/best.cfg" --until-emission-end --quiet)" = 0
# best.cfg holds the values of the best row of runs.csv (the highest e1, the first of equals).
best_row=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "e1") s = i; if ($i == "Pcool") c = i; if ($i == "Pr(Tvent)") r = i }; next }
                    best == "" || $s > best { best = $s; row = $c " " $r } END { print row }' "$work/one/runs.csv")
best_cfg=$(awk '$1 == "Pcool" { c = $2 } $1 == "Pr(Tvent)" { r = $2 } END { print c " " r }' "$work/one/best.cfg")
check "best.cfg holds the best run's values ($best_cfg)" test -n "$best_row" -a "$best_row" = "$best_cfg"

"$calibrate" "$work/fit.json" --out "$work/two" --threads 2 --quiet
check "two threads: the same runs" same_rows "$work/one/runs.csv" "$work/two/runs.csv"
timeout 300 mpirun --allow-run-as-root --oversubscribe -np 2 "$calibrate" "$work/fit.json" --out "$work/mpi" --threads 1 --quiet
check "mpirun -np 2: the same runs" same_rows "$work/one/runs.csv" "$work/mpi/runs.csv"

# Killed without warning after a checkpoint, in the refinements, then resumed.
"$calibrate" "$work/fit.json" --out "$work/killed" --threads 1 --quiet --checkpoint-every 0.2 &
job=$!
for _ in $(seq 400); do
    done_runs=$(json_value "$work/killed/partial/summary.json" runs 2>/dev/null)
    [ "${done_runs:-0}" -gt 35 ] && break
    sleep 0.05
done
kill -KILL "$job" 2>/dev/null
wait "$job" 2>/dev/null
partial=$(json_value "$work/killed/partial/summary.json" runs)
check "the killed calibration had some runs, not all ($partial of 60)" test "${partial:-0}" -gt 0 -a "${partial:-60}" -lt 60
check "--resume finishes it" test "$(status_of "$calibrate" "$work/fit.json" --out "$work/killed" --resume --quiet)" = 0
check "resumed: the same runs" same_rows "$work/one/runs.csv" "$work/killed/runs.csv"

sed 's/"objective": "e1"/"objective": "e3"/' "$work/fit.json" >"$work/bad.json"
check "a bad SPEC exits 1" test "$(status_of "$calibrate" "$work/bad.json" --out "$work/bad")" = 1
check "with one line naming the key" grep -q '^qorvel-calibrate: .*objective' "$work/err"
check "and nothing written" test ! -e "$work/bad"

# A range of a parameter that the configuration's rule (PROP) never reads.
sed 's/"parameters": {/"parameters": {"Ptau(Tvent)": [100, 1000], /' "$work/fit.json" >"$work/unread.json"
check "a BINGHAM parameter for a PROP configuration exits 1" \
    test "$(status_of "$calibrate" "$work/unread.json" --out "$work/unread")" = 1
check "with one line naming the key" \
    test "$(wc -l <"$work/err")" = 1 -a -n "$(grep '^qorvel-calibrate: .*: parameters.Ptau(Tvent): ' "$work/err")"
check "and nothing written" test ! -e "$work/unread"
finish
