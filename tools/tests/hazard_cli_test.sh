#!/usr/bin/env bash
# qorvel-hazard end to end on this machine: the same maps and members table,
# bit for bit, from one thread, two threads, two and three MPI processes, and
# a study killed midway and resumed; a symmetric ring of vents on a cone gives
# a symmetric map; a member that draws an unusable value fails alone; a bad
# study file, or a parameter the configuration's rule does not read, is
# refused before any work.
# Usage: hazard_cli_test.sh QORVEL_HAZARD EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
hazard=$1
examples=$(cd "$2" && pwd)

# The raster's pixels as raw bytes, so that equal files mean equal bits.
pixels() { gdal_translate -q -of ENVI "$1" "$2"; }
same_pixels() { pixels "$1" "$work/a.bin" && pixels "$2" "$work/b.bin" && cmp -s "$work/a.bin" "$work/b.bin"; }
# members.csv without its wall-time column, the one value that differs between runs.
rows() { awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "wall_time_s") skip = i }
                  { line = ""; for (i = 1; i <= NF; i++) if (i != skip) line = line (line == "" ? "" : ",") $i; print line }' "$1"; }
same_rows() { cmp -s <(rows "$1") <(rows "$2"); }
json_value() { sed -n "s/.*\"$2\": *\([^,}]*\).*/\1/p" "$1" | head -1; }

mpi() {
    local processes=$1; shift
    timeout 300 mpirun --allow-run-as-root --oversubscribe -np "$processes" "$@"
}

cat >"$work/study.json" <<JSON
{
  "configuration": "$examples/maunga_whau/maunga_whau_000000000000.cfg",
  "seed": 7,
  "vents": {"candidates": [{"x": 245, "y": 205, "weight": 3}, {"x": 455, "y": 305}, {"x": 305, "y": 105}]},
  "members_per_vent": 8,
  "scenario": {
    "effusion_rate": {"distribution": "lognormal", "median": 4, "sigma": 0.4},
    "duration": {"distribution": "uniform", "min": 1800, "max": 5400},
    "curve": "waxing_waning", "interval": 600
  },
  "parameters": {"Pcool": {"distribution": "uniform", "min": 80, "max": 120}},
  "run": {"cooling_time": 600, "max_steps": 3000},
  "thresholds": [0.5, 2]
}
JSON

check "one thread runs the study" test "$(status_of "$hazard" "$work/study.json" --out "$work/one" --threads 1 --quiet)" = 0
check "the maps and tables are written" test -s "$work/one/probability.tif" -a -s "$work/one/mean_thickness.tif" \
    -a -s "$work/one/exceedance_0.5m.tif" -a -s "$work/one/exceedance_2m.tif" -a -s "$work/one/arrival_time_p50.tif" \
    -a -s "$work/one/members.csv" -a -s "$work/one/summary.json"
check "members.csv has a row per member" test "$(($(wc -l <"$work/one/members.csv") - 1))" = 24
check "summary.json says the study is complete" test "$(json_value "$work/one/summary.json" complete)" = true
check "probability.tif is georeferenced like the terrain" \
    bash -c "gdalinfo '$work/one/probability.tif' | grep -q 'Pixel Size = (10.000000000000000,-10.000000000000000)'"

"$hazard" "$work/study.json" --out "$work/two" --threads 2 --quiet
check "two threads: same pixels" same_pixels "$work/one/probability.tif" "$work/two/probability.tif"
check "two threads: same members" same_rows "$work/one/members.csv" "$work/two/members.csv"

for processes in 2 3; do
    mpi "$processes" "$hazard" "$work/study.json" --out "$work/mpi$processes" --threads 1 --quiet
    check "mpirun -np $processes: same pixels" same_pixels "$work/one/probability.tif" "$work/mpi$processes/probability.tif"
    check "mpirun -np $processes: same arrival times" \
        same_pixels "$work/one/arrival_time_p50.tif" "$work/mpi$processes/arrival_time_p50.tif"
    check "mpirun -np $processes: same members" same_rows "$work/one/members.csv" "$work/mpi$processes/members.csv"
    check "mpirun -np $processes: the summary says so" \
        test "$(json_value "$work/mpi$processes/summary.json" processes)" = "$processes"
done

# Killed without warning after a checkpoint, then resumed: the same bits.
sed 's/"members_per_vent": 8/"members_per_vent": 40/' "$work/study.json" >"$work/long.json"
"$hazard" "$work/long.json" --out "$work/whole" --threads 2 --quiet
"$hazard" "$work/long.json" --out "$work/killed" --threads 2 --quiet --checkpoint-every 0.2 &
job=$!
for _ in $(seq 300); do
    [ -s "$work/killed/partial/summary.json" ] && break
    sleep 0.05
done
kill -KILL "$job" 2>/dev/null
wait "$job" 2>/dev/null
partial=$(json_value "$work/killed/partial/summary.json" finished)
check "the killed study had finished some members, not all ($partial of 120)" \
    test "${partial:-0}" -gt 0 -a "${partial:-120}" -lt 120
check "without --resume a checkpointed folder is refused" \
    test "$(status_of "$hazard" "$work/long.json" --out "$work/killed" --quiet)" = 1
check "--resume finishes it" test "$(status_of "$hazard" "$work/long.json" --out "$work/killed" --resume --quiet)" = 0
check "resumed: same pixels" same_pixels "$work/whole/probability.tif" "$work/killed/probability.tif"
check "resumed: same members" same_rows "$work/whole/members.csv" "$work/killed/members.csv"

# A cone, symmetric about its north-south axis, with two vents mirrored about
# it and the same eruption at both.
awk 'BEGIN {
    n = 41; c = 20
    printf "ncols\t%d\nnrows\t%d\nxllcorner\t0\nyllcorner\t0\ncellsize\t10\nNODATA_value\t-9999\n", n, n
    for (r = 0; r < n; r++) {
        line = ""
        for (col = 0; col < n; col++) {
            d = sqrt((col - c) ^ 2 + (r - c) ^ 2)
            line = line sprintf("%.2f ", 300 - 6 * d)
        }
        print line
    }
}' >"$work/cone_000000000000_Morphology.stt"
sed -n '1,6p' "$work/cone_000000000000_Morphology.stt" >"$work/cone_000000000000_Vents.stt"
awk 'NR > 6 { line = ""; for (i = 1; i <= NF; i++) line = line ((NR == 27 && i == 21) ? "1 " : "0 "); print line }' \
    "$work/cone_000000000000_Morphology.stt" >>"$work/cone_000000000000_Vents.stt"
cp "$examples/maunga_whau/maunga_whau_000000000000.cfg" "$work/cone_000000000000.cfg"
printf '[TIME]\n3600\n\n[VENT_ID]\n1\n\n[EMISSION_RATE]\n2\n[END]\n' >"$work/cone_000000000000_EmissionRate.txt"
cat >"$work/cone.json" <<JSON
{
  "configuration": "$work/cone_000000000000.cfg",
  "seed": 11,
  "vents": {"candidates": [{"col": 16, "row": 20}, {"col": 24, "row": 20}]},
  "members_per_vent": 3,
  "scenario": {"effusion_rate": 2, "duration": 3600},
  "run": {"cooling_time": 600}
}
JSON
"$hazard" "$work/cone.json" --out "$work/cone" --threads 2 --quiet
gdal_translate -q -of AAIGrid "$work/cone/probability.tif" "$work/cone.asc"
check "a mirrored pair of vents gives a mirrored map" awk '
    NR > 6 { n = NF; for (i = 1; i <= NF; i++) p[NR, i] = $i; rows = NR }
    END { for (r = 7; r <= rows; r++) for (i = 1; i <= n; i++) if (p[r, i] != p[r, n + 1 - i]) exit 1
          exit rows > 6 ? 0 : 1 }' "$work/cone.asc"
check "the mirrored map is not empty" grep -q '0.5' "$work/cone.asc"

# A member whose drawn Pcool is not positive fails; the others still make the maps.
sed 's/"parameters": {"Pcool": {"distribution": "uniform", "min": 80, "max": 120}}/"parameters": {"Pcool": {"distribution": "normal", "mean": 20, "sd": 30}}/' \
    "$work/study.json" >"$work/failing.json"
check "a failing member is not fatal" test "$(status_of "$hazard" "$work/failing.json" --out "$work/failing" --quiet)" = 0
failed=$(json_value "$work/failing/summary.json" failed)
check "it is counted as failed ($failed)" test "${failed:-0}" -gt 0 -a "${failed:-24}" -lt 24
check "and recorded as failed in members.csv" grep -q ',failed,' "$work/failing/members.csv"

# A DEM instead of a configuration: its coordinate system reaches the maps.
gdal_translate -q -of GTiff -a_srs EPSG:32760 "$examples/maunga_whau/maunga_whau_000000000000_Morphology.stt" "$work/dem.tif"
cat >"$work/dem.json" <<JSON
{"dem": "dem.tif", "seed": 3, "vents": {"candidates": [{"x": 245, "y": 205}]}, "members": 2,
 "scenario": {"effusion_rate": 3, "duration": 1800}}
JSON
check "a study on a DEM runs" test "$(status_of "$hazard" "$work/dem.json" --out "$work/dem" --quiet)" = 0
check "and its maps carry the DEM's coordinate system" \
    bash -c "gdalinfo '$work/dem/probability.tif' | grep -q 'UTM zone 60S'"

# A parameter that the configuration's rule (PROP) never reads would fail
# every member: refused before any.
sed 's/"parameters": {"Pcool": {"distribution": "uniform", "min": 80, "max": 120}}/"parameters": {"Pmu(Tvent)": 500}/' \
    "$work/study.json" >"$work/unread.json"
check "a BINGHAM parameter for a PROP configuration exits 1" \
    test "$(status_of "$hazard" "$work/unread.json" --out "$work/unread")" = 1
check "with one line naming the key" \
    test "$(wc -l <"$work/err")" = 1 -a -n "$(grep '^qorvel-hazard: .*: parameters.Pmu(Tvent): ' "$work/err")"
check "and nothing written" test ! -e "$work/unread"

echo '{"seed": 1, "configuration": "x.cfg", "vents": {"candidates": []}, "members": -2}' >"$work/bad.json"
check "a bad SPEC exits 1" test "$(status_of "$hazard" "$work/bad.json" --out "$work/bad")" = 1
check "with one line naming a key" test "$(wc -l <"$work/err")" = 1
check "and nothing written" test ! -e "$work/bad"
finish
