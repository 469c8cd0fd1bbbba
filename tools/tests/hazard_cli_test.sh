#!/usr/bin/env bash
# qorvel-hazard end to end on this machine: the same maps and members table,
# bit for bit, from one thread, two threads, two and three MPI processes, and
# a study killed midway and resumed; a symmetric ring of vents on a cone gives
# a symmetric map; a member that draws an unusable value fails alone; a bad
# study file, or a parameter the configuration's rule does not read, is
# refused before any work. The maps' values are read back and checked against
# the members' table, and a member leaves the deposit the runner leaves.
# Usage: hazard_cli_test.sh QORVEL_HAZARD QORVEL_BATCH EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
hazard=$1
batch=$2
examples=$(cd "$3" && pwd)

# The raster's pixels as raw bytes, so that equal files mean equal bits.
pixels() { gdal_translate -q -of ENVI "$1" "$2"; }
same_pixels() { pixels "$1" "$work/a.bin" && pixels "$2" "$work/b.bin" && cmp -s "$work/a.bin" "$work/b.bin"; }
# members.csv without its wall-time column, the one value that differs between runs.
rows() { awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "wall_time_s") skip = i }
                  { line = ""; for (i = 1; i <= NF; i++) if (i != skip) line = line (line == "" ? "" : ",") $i; print line }' "$1"; }
same_rows() { cmp -s <(rows "$1") <(rows "$2"); }
json_value() { sed -n "s/.*\"$2\": *\([^,}]*\).*/\1/p" "$1" | head -1; }
# A map's cells, one per line in the same order for every map of a study,
# "-" for no value.
cells() { local grid
          grid=$(mktemp -d "$work/cells.XXXXXX")/cells.asc
          gdal_translate -q -of AAIGrid "$1" "$grid" &&
          awk 'NR <= 6 { if (tolower($1) == "nodata_value") nodata = $2; next }
               { for (i = 1; i <= NF; i++) print ($i == nodata ? "-" : $i) }' "$grid"; }
# members.csv's column by name, one value per member.
column() { awk -F, -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) k = i; next } { print $k }' "$1"; }
# Whether a and b agree to the maps' float precision.
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b != 0 && d <= 1e-5 * (b < 0 ? -b : b)) }'; }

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
check "members.csv has a row per member" test "$(($(wc -l <"$work/one/members.csv") - 1))" = 24
for map in probability mean_thickness exceedance_0.5m exceedance_2m arrival_time_p50; do
    cells "$work/one/$map.tif" >"$work/$map.cells"
done
paste "$work/probability.cells" "$work/mean_thickness.cells" "$work/exceedance_0.5m.cells" \
    "$work/exceedance_2m.cells" "$work/arrival_time_p50.cells" >"$work/maps"
check "a reached cell has a mean deposit, a median arrival and exceedances within its probability" awk '
    $1 == "-" { bad = 1 }
    $1 > 0 { if ($2 == "-" || $2 <= 0 || $5 == "-" || $5 < 0 || $3 > $1 || $4 > $3) bad = 1; reached++; next }
    { if ($2 != "-" || $5 != "-" || $3 != 0 || $4 != 0) bad = 1 }
    END { exit bad || !(reached > 0) }' "$work/maps"
check "the vent weighted 3 of 5 is reached by all its members" \
    awk -v p="$(gdallocationinfo -valonly -geoloc "$work/one/probability.tif" 245 205)" 'BEGIN { exit !(p >= 0.6 - 1e-6) }'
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

# A picture's extent off the terrain is refused before any member runs.
check "--extent off the terrain is refused at once" \
    test "$(status_of "$hazard" "$work/study.json" --out "$work/offmap" --extent 1e7,1e7,2e7,2e7 --quiet)" = 1 \
    -a ! -e "$work/offmap/members.csv"

# Into a log (not a terminal), progress lines come as often as asked: a front
# end shows the members done from them.
"$hazard" "$work/long.json" --out "$work/logged" --threads 1 --progress-every 0.05 2>"$work/log" >/dev/null
check "--progress-every 0.05 gives the log several lines of members done" \
    test "$(grep -c '^\[[#.]*\] members [0-9]*/120 ' "$work/log")" -ge 3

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
  "run": {"cooling_time": 600},
  "thresholds": [1]
}
JSON
"$hazard" "$work/cone.json" --out "$work/cone" --threads 2 --quiet
gdal_translate -q -of AAIGrid "$work/cone/probability.tif" "$work/cone.asc"
check "a mirrored pair of vents gives a mirrored map" awk '
    NR > 6 { n = NF; for (i = 1; i <= NF; i++) p[NR, i] = $i; rows = NR }
    END { for (r = 7; r <= rows; r++) for (i = 1; i <= n; i++) if (p[r, i] != p[r, n + 1 - i]) exit 1
          exit rows > 6 ? 0 : 1 }' "$work/cone.asc"
# Every member is the same eruption at one of two vents, weighted alike, and
# the two flows run apart down the cone: each cell is reached with
# probability 0.5 or not at all, by as many cells as a member covers, and
# exceeds 1 m with probability 0.5 exactly where the mean deposit does. The
# deposit, fluid and solidified, holds the lava of both: 7200 m3 each.
area=$(column "$work/cone/members.csv" area_m2 | sort -u)
paste <(cells "$work/cone/probability.tif") <(cells "$work/cone/mean_thickness.tif") \
    <(cells "$work/cone/exceedance_1m.tif") >"$work/cone.maps"
check "every member covers the same area ($area m2)" test "$(echo "$area" | wc -l)" = 1
check "the cells at 0.5 are the two flows' ($area m2 each)" \
    test "$(awk '$1 == 0.5' "$work/cone.maps" | wc -l)" = "$(awk -v a="$area" 'BEGIN { print 2 * a / 100 }')"
check "and no cell holds another probability" awk '$1 != 0 && $1 != 0.5 { exit 1 }' "$work/cone.maps"
check "exceedance of 1 m where the deposit is above 1 m" \
    awk '$1 == 0.5 { if ($3 != ($2 > 1 ? 0.5 : 0)) bad = 1; above += $2 > 1 } END { exit bad || !(above > 0) }' "$work/cone.maps"
check "the mean deposit holds the 14400 m3 emitted" \
    near "$(awk '$1 > 0 { v += $2 * 100 } END { printf "%.9g", v }' "$work/cone.maps")" 14400

# One member with no cooling time is the runner's eruption until the emission
# ends: the same steps, the same footprint, the same deposit.
awk 'NR > 6 { line = ""; for (i = 1; i <= NF; i++) line = line ((NR == 27 && i == 17) ? "1 " : "0 "); print line }' \
    "$work/cone_000000000000_Morphology.stt" | cat <(sed -n '1,6p' "$work/cone_000000000000_Morphology.stt") - \
    >"$work/cone_000000000000_Vents.stt"
cat >"$work/alone.json" <<JSON
{
  "configuration": "$work/cone_000000000000.cfg",
  "seed": 1,
  "vents": {"candidates": [{"col": 16, "row": 20}]},
  "members": 1,
  "scenario": {"effusion_rate": 2, "duration": 3600}
}
JSON
"$hazard" "$work/alone.json" --out "$work/alone" --threads 1 --quiet
"$batch" "$work/cone" --until-emission-end --json --quiet >"$work/runner.json"
runner() { python3 -c "import json; print(repr(json.load(open('$work/runner.json'))['$1']))"; }
member() { column "$work/alone/members.csv" "$1"; }
check "the member and the runner take 360 steps" test "$(member steps) $(runner steps)" = "360 360"
check "and the runner ends at the emission's end" test "$(runner final_time)" = 3600
for pair in "emitted_volume_m3 volume_emitted" "area_m2 area_m2" "max_thickness_m max_deposit_thickness" \
    "runout_m runout_m"; do
    set -- $pair
    check "the member's $1 is the runner's $2" \
        awk -v a="$(member "$1")" -v b="$(runner "$2")" 'BEGIN { d = a - b; exit !(a > 0 && d * d <= 1e-18 * b * b) }'
done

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
# Both members are the same eruption at one vent: 3 m3/s for 1800 s.
check "both members reach the vent's cell" \
    test "$(gdallocationinfo -valonly -geoloc "$work/dem/probability.tif" 245 205)" = 1
check "and the deposit holds the 5400 m3 of either" \
    near "$(paste <(cells "$work/dem/probability.tif") <(cells "$work/dem/mean_thickness.tif") |
            awk '$1 > 0 { if ($1 != 1) bad = 1; v += $2 * 100 } END { if (!bad) printf "%.9g", v }')" 5400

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
