#!/usr/bin/env bash
# A calibration's accepted runs end to end. On the bundled mapped flow, made
# with known parameters (Pcool 150, Pr(Tvent) 0.5, the configuration's own
# emission rates), the accepted intervals hold the true values and the true
# volume, and observing the volume narrows the volume's interval, on --resume
# of the finished calibration without a run. A hazard
# study drawing its parameters from accepted.csv gives the same members and
# maps, bit for bit, on one and two threads and under mpirun -np 2, and
# --resume refuses it once accepted.csv has changed.
# Usage: accepted_set_cli_test.sh QORVEL_CALIBRATE QORVEL_HAZARD EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
calibrate=$1
hazard=$2
examples=$(cd "$3" && pwd)

# The interval of `key` in summary.json: "lowest highest".
interval() { awk -v key="\"$2\": {" 'index($0, key) { inside = 1; next }
                 inside && /"lowest"/ { gsub(/[,"]/, ""); low = $2 }
                 inside && /"highest"/ { gsub(/[,"]/, ""); high = $2 }
                 inside && /}/ { print low " " high; exit }' "$1"; }
contains() { awk -v range="$1" -v x="$2" 'BEGIN { split(range, r, " "); exit !(r[1] <= x * (1 + 1e-9) && r[2] >= x * (1 - 1e-9)) }'; }
width() { awk -v range="$1" 'BEGIN { split(range, r, " "); printf "%.0f", r[2] - r[1] }'; }
# A table without its wall-time column, the one value that differs between runs.
rows() { awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "wall_time_s") skip = i }
                  { line = ""; for (i = 1; i <= NF; i++) if (i != skip) line = line (line == "" ? "" : ",") $i; print line }' "$1"; }
same_rows() { cmp -s <(rows "$1") <(rows "$2"); }
pixels() { gdal_translate -q -of ENVI "$1" "$2"; }
same_pixels() { pixels "$1" "$work/a.bin" && pixels "$2" "$work/b.bin" && cmp -s "$work/a.bin" "$work/b.bin"; }
mpi() { timeout 300 mpirun --allow-run-as-root --oversubscribe -np 2 "$@"; }

sed -e "s|\"../maunga_whau/|\"$examples/maunga_whau/|" \
    -e "s|\"maunga_whau_real_event.asc\"|\"$examples/calibration/maunga_whau_real_event.asc\"|" \
    "$examples/calibration/maunga_whau.json" >"$work/fit.json"
check "the calibration runs" test "$(status_of "$calibrate" "$work/fit.json" --out "$work/fit" --threads 1 --quiet)" = 0
check "accepted.csv has a row per accepted run" \
    test "$(($(wc -l <"$work/fit/accepted.csv") - 1))" = "$(sed -n 's/.*"accepted_runs": *\([0-9]*\).*/\1/p' "$work/fit/summary.json")"
# The emitted volume is proportional to the scale of the emission rates: at 1, the truth.
true_volume=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "emission_rate_scale") s = i; if ($i == "emitted_volume_m3") v = i }; next }
                       { printf "%.6f", $v / $s; exit }' "$work/fit/runs.csv")
for truth in "Pcool 150" "Pr(Tvent) 0.5" "emission_rate_scale 1" "emitted_volume_m3 $true_volume"; do
    set -- $truth
    range=$(interval "$work/fit/summary.json" "$1")
    check "the accepted $1 [$range] holds the true $2" contains "$range" "$2"
done

# The volume observed to 4 %.
sed "s|\"seed\": 1|\"seed\": 1, \"observations\": {\"emitted_volume\": {\"value\": $true_volume, \"uncertainty\": $(awk -v v="$true_volume" 'BEGIN { print v * 0.04 }')}}|" \
    "$work/fit.json" >"$work/observed.json"
# The runs stay the same: --resume of the finished calibration accepts them afresh, running none.
cp -r "$work/fit" "$work/observed"
rm "$work/observed/accepted.csv" "$work/observed/summary.json"
check "the calibration resumed with the volume observed" \
    test "$(status_of "$calibrate" "$work/observed.json" --out "$work/observed" --resume --threads 1 --quiet)" = 0
check "ran nothing again" grep -q '"runs_per_hour": 0\.0,' "$work/observed/summary.json"
check "and kept the runs" same_rows "$work/fit/runs.csv" "$work/observed/runs.csv"
wide=$(interval "$work/fit/summary.json" emitted_volume_m3)
narrow=$(interval "$work/observed/summary.json" emitted_volume_m3)
echo "emitted volume interval: $(width "$wide") m3 wide from the footprint, $(width "$narrow") m3 with the volume observed"
check "the observed volume narrows its interval" test "$(width "$narrow")" -lt "$(width "$wide")"
check "which still holds the truth" contains "$narrow" "$true_volume"

# The runout observed as the footprint-only interval's middle, to 3 %: the
# accepted runouts lie within two uncertainties of it.
runout=$(interval "$work/fit/summary.json" runout_m)
observed=$(awk -v range="$runout" 'BEGIN { split(range, r, " "); printf "%.1f", (r[1] + r[2]) / 2 }')
sed "s|\"seed\": 1|\"seed\": 1, \"observations\": {\"runout\": {\"value\": $observed, \"uncertainty\": $(awk -v v="$observed" 'BEGIN { print v * 0.03 }')}}|" \
    "$work/fit.json" >"$work/runout.json"
cp -r "$work/fit" "$work/runout"
check "the calibration resumed with the runout observed" \
    test "$(status_of "$calibrate" "$work/runout.json" --out "$work/runout" --resume --threads 1 --quiet)" = 0
check "summary.json gives the observation" grep -q '"runout_observed"' "$work/runout/summary.json"
within=$(interval "$work/runout/summary.json" runout_m)
echo "runout interval: [$runout] m from the footprint, [$within] m with $observed m ± 3 % observed"
check "the accepted runouts lie within two uncertainties" \
    awk -v range="$within" -v x="$observed" 'BEGIN { split(range, r, " "); exit !(r[1] >= 0.94 * x && r[2] <= 1.06 * x) }'

cat >"$work/study.json" <<JSON
{
  "configuration": "$examples/maunga_whau/maunga_whau_000000000000.cfg",
  "seed": 11,
  "vents": {"candidates": [{"x": 245, "y": 205}, {"x": 455, "y": 305}]},
  "members_per_vent": 6,
  "scenario": {"effusion_rate": 4, "duration": {"distribution": "uniform", "min": 1800, "max": 3600}},
  "parameters": {"from_calibration": "fit/accepted.csv"},
  "run": {"cooling_time": 600, "max_steps": 3000}
}
JSON
check "one thread runs the study" test "$(status_of "$hazard" "$work/study.json" --out "$work/one" --threads 1 --quiet)" = 0
check "members.csv names each member's accepted run" grep -q ',calibration_run,' "$work/one/members.csv"
check "the study warns of vents with fewer than 10 members" grep -q 'vents have fewer than 10 members' "$work/err"
check "summary.json gives the split-half agreement" grep -q '"max_abs_difference"' "$work/one/summary.json"
"$hazard" "$work/study.json" --out "$work/two" --threads 2 --quiet 2>/dev/null
mpi "$hazard" "$work/study.json" --out "$work/mpi" --threads 1 --quiet 2>/dev/null
for other in two mpi; do
    check "$other: the same members" same_rows "$work/one/members.csv" "$work/$other/members.csv"
    check "$other: the same probability" same_pixels "$work/one/probability.tif" "$work/$other/probability.tif"
    check "$other: the same split-half figures" \
        test "$(grep -A2 split_half "$work/one/summary.json")" = "$(grep -A2 split_half "$work/$other/summary.json")"
done

# Another calibration's accepted runs make another study.
sed -i '2s/,1,/,2,/' "$work/fit/accepted.csv"
check "a changed accepted.csv refuses --resume" \
    test "$(status_of "$hazard" "$work/study.json" --out "$work/one" --resume --quiet)" = 1
check "naming it" grep -q "accepted runs (.*accepted.csv) changed" "$work/err"
finish
