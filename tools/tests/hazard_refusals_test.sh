#!/usr/bin/env bash
# qorvel-hazard refuses what it cannot run at once, in one line, before any
# member: counts beyond their caps, thresholds that would share a map, inputs
# that are not regular files, options that are not usable numbers. One row per
# case: the exit status, the text of the error, the command.
# Usage: hazard_refusals_test.sh QORVEL_HAZARD EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
hazard=$1
examples=$(cd "$2" && pwd)

# A study of the example's terrain (or of $terrain): the common keys, then these.
spec() { # name, keys
    local where=${terrain:-}
    [ -n "$where" ] || where="\"configuration\": \"$examples/maunga_whau/maunga_whau_000000000000.cfg\""
    cat >"$work/$1.json" <<JSON
{$where, "seed": 1,
 "scenario": {"effusion_rate": 4, "duration": 600}, "run": {"max_steps": 5},
 $2}
JSON
    echo "$work/$1.json"
}
three='"vents": {"candidates": [{"x": 245, "y": 205}, {"x": 455, "y": 305}, {"x": 305, "y": 105}]}'
good=$(spec good "$three, \"members\": 2")
mkdir -p "$work/folder.json" "$work/resumed/checkpoint.bin"
mkfifo "$work/fifo.json"
# A DEM whose lowest cells lie below sea level.
printf 'ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n5 4 3\n2 1 0\n-1 -2 -3\n' \
    >"$work/low.asc"

refuses 1 'members_per_vent: must be a whole number from 1 to 1000000, found 4611686018427387904' \
    "$hazard" "$(spec overflow "$three, \"members_per_vent\": 4611686018427387904")" --out "$work/o"
refuses 1 'members_per_vent: 400000 at each of 3 vents makes more than the 1000000 members a study may have' \
    "$hazard" "$(spec product "$three, \"members_per_vent\": 400000")" --out "$work/o"
refuses 1 'members: must be a whole number from 1 to 1000000, found 1e+18' \
    "$hazard" "$(spec members "$three, \"members\": 1e18")" --out "$work/o"
refuses 1 'thresholds[1]: 1.0000000001 gives the same map, exceedance_1m.tif, as 1' \
    "$hazard" "$(spec close "$three, \"members\": 2, \"thresholds\": [1, 1.0000000001]")" --out "$work/o"
refuses 1 'thresholds[0]: must lie from 0.000001 to 10000 m, found 1e+300' \
    "$hazard" "$(spec huge "$three, \"members\": 2, \"thresholds\": [1e300]")" --out "$work/o"
refuses 1 'vents.grid.spacing: 1e-06 m puts more than 100000000 lattice points over the grid' \
    "$hazard" "$(spec dense '"vents": {"grid": {"spacing": 1e-6, "bbox": [0, 0, 500, 500]}}, "members": 2')" \
    --out "$work/o"
refuses 1 'none_000000000000.cfg: cannot open for reading: No such file or directory' \
    "$hazard" "$(terrain='"configuration": "nope/none_000000000000.cfg"' spec missing "$three, \"members\": 2")" \
    --out "$work/o"
refuses 1 'so make a configuration from the DEM with qorvel-init and its --offset or --min-elevation' \
    "$hazard" "$(terrain="\"dem\": \"$work/low.asc\"" spec dem '"vents": {"candidates": [{"col": 0, "row": 0}]}, "members": 2')" \
    --out "$work/o"
# A calibration's accepted runs that cannot be read, or that hold a parameter the rule never reads.
refuses 1 'parameters.from_calibration: '"$work"'/fifo.json: cannot be read: not a regular file' \
    "$hazard" "$(spec through_fifo "$three, \"members\": 2, \"parameters\": {\"from_calibration\": \"fifo.json\"}")" --out "$work/o"
printf 'id,Pcool,Ptau(Tvent),weight\n3,150,500,1\n' >"$work/accepted.csv"
refuses 1 'parameters.Ptau(Tvent): ' \
    "$hazard" "$(spec bingham "$three, \"members\": 2, \"parameters\": {\"from_calibration\": \"accepted.csv\"}")" --out "$work/o"
refuses 1 'folder.json: cannot be read: a folder, not a file' "$hazard" "$work/folder.json" --out "$work/o"
refuses 1 '/dev/zero: cannot be read: not a regular file' "$hazard" /dev/zero --out "$work/o"
refuses 1 'fifo.json: cannot be read: not a regular file' "$hazard" "$work/fifo.json" --out "$work/o"
refuses 1 'checkpoint.bin: cannot be read: a folder, not a file' \
    "$hazard" "$good" --out "$work/resumed" --resume --quiet
refuses 2 '--threads' "$hazard" "$good" --out "$work/o" --threads 0
refuses 2 '--threads' "$hazard" "$good" --out "$work/o" --threads 100000
refuses 2 'must be a number of seconds above 0' "$hazard" "$good" --out "$work/o" --checkpoint-every nan
refuses 2 'must be a number of seconds above 0' "$hazard" "$good" --out "$work/o" --checkpoint-every 1e308
refuses 2 'must be a number of seconds above 0' "$hazard" "$good" --out "$work/o" --rank-timeout nan

# A box reaching far beyond the terrain: its lattice is counted, not walked
# from its corner, so the study ends at once.
far=$(spec far '"vents": {"grid": {"spacing": 100, "bbox": [-1e18, -1e18, 1000, 1000]}}, "members": 2')
check "a lattice from a far corner ends within a minute" \
    test "$(status_of timeout 60 "$hazard" "$far" --out "$work/far" --quiet)" != 124
finish
