#!/usr/bin/env bash
# qorvel-batch refuses, in one line, a configuration it cannot read: one that
# is missing (named as given, not with a step number added), a folder or a
# device in its place, rates beyond the physical range. One row per case: the
# exit status, the text of the error, the command.
# Usage: batch_refusals_test.sh QORVEL_BATCH EXAMPLES_DIR
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
batch=$1
examples=$2

cp -r "$examples/ramp" "$work/ramp"
cp -r "$examples/ramp" "$work/huge"
awk '{ print } /^\[EMISSION_RATE\]/ && !done { getline; print "1e308"; done = 1 }' \
    "$examples/ramp/ramp_000000000000_EmissionRate.txt" >"$work/huge/ramp_000000000000_EmissionRate.txt"
mkdir -p "$work/folder_000000000000.cfg"
mkfifo "$work/fifo_000000000000.cfg"

refuses 1 'none_000000000000.cfg: cannot open for reading: No such file or directory' \
    "$batch" "$work/nope/none_000000000000.cfg" --quiet
refuses 1 'folder_000000000000.cfg: cannot open for reading: a folder, not a file' \
    "$batch" "$work/folder_000000000000.cfg" --quiet
refuses 1 'fifo_000000000000.cfg: cannot open for reading: not a regular file' \
    "$batch" "$work/fifo_000000000000.cfg" --quiet
refuses 1 '/dev/zero: cannot open for reading: not a regular file' "$batch" /dev/zero --quiet
refuses 1 'expected a finite emission rate of at most 1000000 m3/s, found "1e308"' "$batch" "$work/huge/ramp" --quiet
refuses 1 '/dev/zero: cannot open for reading: not a regular file' \
    "$batch" "$work/ramp/ramp" --steps 1 --real-event /dev/zero --quiet
refuses 2 '--save-every needs a number of seconds > 0, not "nan"' "$batch" "$work/ramp/ramp" --save-every nan
finish
