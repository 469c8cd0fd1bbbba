#!/usr/bin/env bash
# qorvel-calibrate refuses what it cannot run at once, in one line, before any
# run: a budget beyond its cap, inputs that are not regular files, options that
# are not usable numbers. One row per case: the exit status, the text of the
# error, the command.
# Usage: calibrate_refusals_test.sh QORVEL_CALIBRATE EXAMPLES_DIR
source "$(dirname "$0")/test_lib.sh"
calibrate=$1
examples=$(cd "$2" && pwd)

spec() { # name, configuration, real event, budget
    cat >"$work/$1.json" <<JSON
{"configuration": "$2", "real_event": "$3", "parameters": {"Pcool": [20, 400]},
 "budget": $4, "seed": 1, "run": {"max_steps": 5}}
JSON
    echo "$work/$1.json"
}
cfg=$examples/maunga_whau/maunga_whau_000000000000.cfg
real=$examples/calibration/maunga_whau_real_event.asc
good=$(spec good "$cfg" "$real" 2)
mkdir -p "$work/folder" "$work/resumed/checkpoint.bin"

refuses 1 'budget: must be a whole number from 1 to 1000000, found 1e+15' \
    "$calibrate" "$(spec huge "$cfg" "$real" 1e15)" --out "$work/o"
refuses 1 'budget: must be a whole number from 1 to 1000000, found 100000000' \
    "$calibrate" "$(spec large "$cfg" "$real" 100000000)" --out "$work/o"
refuses 1 '/dev/zero: cannot be read: not a regular file' "$calibrate" /dev/zero --out "$work/o"
refuses 1 '/dev/zero: cannot be read: not a regular file' \
    "$calibrate" "$(spec event "$cfg" /dev/zero 2)" --out "$work/o"
refuses 1 'folder: cannot open for reading: a folder, not a file' \
    "$calibrate" "$(spec configuration "$work/folder" "$real" 2)" --out "$work/o"
refuses 1 'checkpoint.bin: cannot be read: a folder, not a file' \
    "$calibrate" "$good" --out "$work/resumed" --resume --quiet
refuses 2 '--threads' "$calibrate" "$good" --out "$work/o" --threads 0
refuses 2 'must be a number of seconds above 0' "$calibrate" "$good" --out "$work/o" --checkpoint-every nan
finish
