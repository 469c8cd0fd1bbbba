#!/usr/bin/env bash
# What keeps a study from reporting success over wrong or mixed results:
# --resume refused after any input changed (each kind of input file, and the
# SPEC's values) but not after a mere reformatting; a second job on the same
# folder refused at once; a study whose every member failed exits 1; failed
# members and vents left out are warned about; a stop during the final write
# exits 143 and --resume writes the results; leftovers of killed jobs are
# removed; a process stopped under mpirun is given up on and its members run
# by the others, with the same maps.
# Usage: study_guard_test.sh QORVEL_HAZARD QORVEL_CALIBRATE EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
hazard=$1
calibrate=$2
examples=$(cd "$3" && pwd)

json_value() { sed -n "s/.*\"$2\": *\([^,}]*\).*/\1/p" "$1" | head -1; }
pixels() { gdal_translate -q -of ENVI "$1" "$2"; }
same_pixels() { pixels "$1" "$work/a.bin" && pixels "$2" "$work/b.bin" && cmp -s "$work/a.bin" "$work/b.bin"; }
# Exit status and message of a --resume, compared with the expected ones.
resume_says() { # expected status, expected text, command...
    local status=$1 text=$2; shift 2
    [ "$(status_of "$@" --resume --quiet)" = "$status" ] && { [ -z "$text" ] || grep -qF -- "$text" "$work/err"; }
}

cp -r "$examples/maunga_whau" "$work/cfg"
base=$work/cfg/maunga_whau_000000000000
study() { # file, seed, then "key": value lines of the scenario
    cat >"$1" <<JSON
{
  "configuration": "$base.cfg",
  "seed": $2,
  "vents": {"candidates": [{"x": 245, "y": 205}, {"x": 455, "y": 305}, {"x": 305, "y": 105}]},
  "members_per_vent": ${4:-2},
  "scenario": {"effusion_rate": $3, "duration": {"distribution": "uniform", "min": 600, "max": 1200}},
  "run": {"max_steps": 400},
  "thresholds": [0.5]
}
JSON
}
study "$work/s.json" 7 '{"distribution": "uniform", "min": 2, "max": 6}'
check "a small study runs" test "$(status_of "$hazard" "$work/s.json" --out "$work/h" --quiet)" = 0
check "its maps say what they hold" \
    bash -c 'gdalinfo "$0/probability.tif" | grep -q "Description = Probability that lava reaches the cell, given an eruption from the modelled vents" &&
             gdalinfo "$0/mean_thickness.tif" | grep -q "Unit Type: m$"' "$work/h"

# --- resume after a change: refused, naming what changed; restored: accepted
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); d["members_per_vent"]=2.0; print(json.dumps(d, indent=7, sort_keys=True))' \
    "$work/s.json" >"$work/reformatted.json"
check "a reformatted SPEC resumes" resume_says 0 "" "$hazard" "$work/reformatted.json" --out "$work/h"
study "$work/seed.json" 8 '{"distribution": "uniform", "min": 2, "max": 6}'
check "a changed seed is refused, naming the study file" resume_says 1 "its SPEC" "$hazard" "$work/seed.json" --out "$work/h"
changed() { # file, role: the file altered, the resume refused, the file restored, the resume accepted
    cp "$1" "$work/saved"
    case $1 in
    *.cfg) sed -i 's/^Pcool.*/Pcool\t\t\t\t77.000000/' "$1" ;;
    *_Morphology.stt) awk 'NR <= 6 { print; next } { for (i = 1; i <= NF; i++) $i += 50; print }' "$work/saved" >"$1" ;;
    *) sed -i 's/^4.000000$/4.500000/; s/^245 205$/250 205/' "$1"; echo >>"$1" ;;
    esac
    check "$2 changed: --resume refused naming it" resume_says 1 "its $2 (" "$hazard" "$work/s.json" --out "$work/h"
    cp "$work/saved" "$1"
    check "$2 restored: --resume accepted" resume_says 0 "" "$hazard" "$work/s.json" --out "$work/h"
}
changed "$base.cfg" configuration
changed "${base}_Morphology.stt" "Morphology File"
changed "${base}_EmissionRate.txt" "Emission Rate File"
changed "${base}_Vents.stt" "Vents File"

# A DEM study and its vent raster.
gdal_translate -q -of GTiff "${base}_Morphology.stt" "$work/dem.tif"
gdal_calc.py --quiet -A "$work/dem.tif" --outfile="$work/vents.tif" --calc="(A > 120) * 1.0" --type=Float32 >/dev/null
cat >"$work/dem.json" <<JSON
{"dem": "dem.tif", "seed": 3, "vents": {"raster": "vents.tif"}, "members": 2,
 "scenario": {"effusion_rate": {"distribution": "uniform", "min": 2, "max": 4}, "duration": {"distribution": "uniform", "min": 300, "max": 600}},
 "run": {"max_steps": 50}, "thresholds": [0.5]}
JSON
check "a DEM study runs" test "$(status_of "$hazard" "$work/dem.json" --out "$work/d" --quiet)" = 0
gdal_calc.py --quiet -A "$work/dem.tif" --outfile="$work/raised.tif" --calc="A + 50" --type=Float32 >/dev/null
cp "$work/dem.tif" "$work/dem.saved" && cp "$work/raised.tif" "$work/dem.tif"
check "the DEM raised 50 m: --resume refused naming it" resume_says 1 "its DEM (" "$hazard" "$work/dem.json" --out "$work/d"
cp "$work/dem.saved" "$work/dem.tif"
gdal_calc.py --quiet -A "$work/dem.tif" --outfile="$work/vents.tif" --calc="(A > 110) * 1.0" --type=Float32 --overwrite >/dev/null
check "the vent raster changed: --resume refused naming it" resume_says 1 "its vent raster (" "$hazard" "$work/dem.json" --out "$work/d"

# Calibration: the real event and the emission rates.
sed -e "s|\"../maunga_whau/maunga_whau_000000000000.cfg\"|\"$base.cfg\"|" -e "s|\"maunga_whau_real_event.asc\"|\"$work/real.asc\"|" \
    -e 's/"budget": [0-9]*/"budget": 6/' -e 's/"start_runs": [0-9]*/"start_runs": 4/' -e 's/"cooling_time": [0-9]*/"cooling_time": 0/' \
    "$examples/calibration/maunga_whau.json" >"$work/fit.json"
cp "$examples/calibration/maunga_whau_real_event.asc" "$work/real.asc"
check "a small calibration runs" test "$(status_of "$calibrate" "$work/fit.json" --out "$work/c" --quiet)" = 0
sed -i '$ s/0\(\.0*\) *$/1 /' "$work/real.asc" && cp "$work/real.asc" "$work/real.changed"
check "the real event changed: --resume refused naming it" resume_says 1 "its real event (" "$calibrate" "$work/fit.json" --out "$work/c"
cp "$examples/calibration/maunga_whau_real_event.asc" "$work/real.asc"
sed -i 's/^4.000000$/5.000000/' "${base}_EmissionRate.txt"
check "the emission rates changed: --resume refused naming them" \
    resume_says 1 "its Emission Rate File (" "$calibrate" "$work/fit.json" --out "$work/c"
cp "$examples/maunga_whau/maunga_whau_000000000000_EmissionRate.txt" "${base}_EmissionRate.txt"

# --- one job per folder; leftovers of killed jobs removed
study "$work/long.json" 7 '{"distribution": "uniform", "min": 2, "max": 6}' 200
"$hazard" "$work/long.json" --out "$work/busy" --threads 1 --quiet &
job=$!
for _ in $(seq 200); do [ -e "$work/busy/.qorvel-study.lock" ] && break; sleep 0.05; done
check "a second job on the folder is refused at once" \
    resume_says 1 "another job is writing to this folder" timeout 20 "$hazard" "$work/long.json" --out "$work/busy"
kill -TERM "$job"; wait "$job" 2>/dev/null
check "the first job stopped with a checkpoint (143)" test $? = 143
: >"$work/busy/.checkpoint.bin.tmp-999999"
: >"$work/busy/.qorvel-save-AbC123"
: >"$work/busy/.probability.tif.tmp-1" && mkdir -p "$work/busy/partial" && : >"$work/busy/partial/.members.csv.tmp-2"
: >"$work/busy/notes.tmp-3"
"$hazard" "$work/long.json" --out "$work/busy" --resume --quiet --threads 2
check "resumed to the end" test "$(json_value "$work/busy/summary.json" complete)" = true
check "the leftovers of killed jobs are gone, the user's file kept" \
    test "$(cd "$work/busy" && ls -A | grep -c 'tmp-\|qorvel-save')" = 1 -a -e "$work/busy/notes.tmp-3"
check "partial results are gone once the final ones are written" test ! -e "$work/busy/partial"

# --- failed members
study "$work/fail.json" 1 '{"distribution": "normal", "mean": -10, "sd": 1}'
check "a study whose every member failed exits 1" test "$(status_of "$hazard" "$work/fail.json" --out "$work/f" --quiet)" = 1
check "and says so in one line" grep -q "every one of the 6 members failed, so no map is written (6 of 6 members failed" "$work/err"
check "and writes no map, only the table that says why" test ! -e "$work/f/probability.tif" -a -s "$work/f/members.csv"
study "$work/some.json" 1 '{"distribution": "normal", "mean": 0.5, "sd": 1}'
check "a study with some failed members succeeds" test "$(status_of "$hazard" "$work/some.json" --out "$work/g" --quiet)" = 0
check "and warns about them" grep -q "warning: 2 of 6 members failed" "$work/err"
check "and about the vent left out" grep -q "warning: vent 1 at (455, 305): all 2 of its members failed" "$work/err"
check "summary.json holds the warnings" grep -q '"vent 1 at (455, 305): all 2' "$work/g/summary.json"
sed -e 's/"budget": 6/"budget": 3/' -e 's/"start_runs": 4/"start_runs": 3/' \
    -e 's/"emission_rate_scale": \[0.5, 2\]/"emission_rate_scale": [-2, -1]/' "$work/fit.json" >"$work/nofit.json"
check "a calibration whose every run failed exits 1" \
    test "$(status_of "$calibrate" "$work/nofit.json" --out "$work/nofit" --quiet)" = 1 -a ! -e "$work/nofit/best.cfg"

# --- a stop during the final write: 143, then --resume writes the maps
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); d["thresholds"]=[round(0.01*i,2) for i in range(1,600)]; print(json.dumps(d))' \
    "$work/s.json" >"$work/many.json"
"$hazard" "$work/many.json" --out "$work/w" --quiet 2>"$work/w.err" &
job=$!
for _ in $(seq 600); do compgen -G "$work/w/.exceedance_*.tmp-*" >/dev/null && break; sleep 0.05; done
kill -TERM "$job"; wait "$job"
check "a stop during the final write exits 143" test $? = 143
check "and says --resume writes the results" grep -q "stopped while writing the results; all 6 members" "$work/w.err"
check "no final summary was written" test ! -e "$work/w/summary.json"
check "--resume writes them" resume_says 0 "" "$hazard" "$work/many.json" --out "$work/w"
check "all of them" test -e "$work/w/exceedance_5.99m.tif" -a "$(json_value "$work/w/summary.json" complete)" = true

# --- a process stopped under mpirun: given up on, its members run elsewhere
if command -v mpirun >/dev/null; then
    study "$work/mpi.json" 7 '{"distribution": "uniform", "min": 2, "max": 6}' 500
    "$hazard" "$work/mpi.json" --out "$work/alone" --threads 1 --quiet
    timeout 300 mpirun --allow-run-as-root --oversubscribe -np 2 "$hazard" "$work/mpi.json" --out "$work/hung" \
        --threads 1 --quiet --rank-timeout 2 --checkpoint-every 0.05 2>"$work/hung.err" &
    job=$!
    # Process 1 is stopped once the study runs (its first checkpoint is out):
    # stopped earlier, inside MPI's start, it would hold every process there.
    for _ in $(seq 1200); do [ -e "$work/hung/partial/summary.json" ] && break; sleep 0.05; done
    for pid in $(pgrep -f "qorvel-hazard $work/mpi.json --out $work/hung"); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then
            kill -STOP "$pid"
            stopped=$pid
        fi
    done
    wait "$job"
    status=$?
    [ -n "${stopped:-}" ] && kill -KILL "$stopped" 2>/dev/null
    [ "$status" = 0 ] || tail -5 "$work/hung.err" | sed 's/^/  said: /'
    check "a stopped process: the job ends by itself (status $status)" test "$status" = 0 -a -n "${stopped:-}"
    check "and says which process it gave up on" grep -q "process 1 sent nothing for" "$work/hung.err"
    check "the maps are those of one process alone" same_pixels "$work/alone/probability.tif" "$work/hung/probability.tif"
else
    echo "SKIP a process stopped under mpirun: no mpirun here"
fi

finish
