#!/usr/bin/env bash
# End-to-end checks of qorvel-batch: exit codes, summary, saved files,
# resuming from a saved step, and interruption.
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
batch=$1
examples=$2
# A summary value, from key=value lines.
value() { sed -n "s/^$1=//p" "$work/out"; }
# Cubic metres of lava in saved grids (ASCII grids with the morphology's cell
# size), and the most their two-decimal rounding can move that sum.
grid_volume() { awk 'FNR <= 6 { if (tolower($1) == "cellsize") a = $2 * $2; next }
                     { for (i = 1; i <= NF; i++) if ($i != -9999) { v += $i; n += $i > 0 } }
                     END { printf "%s %s\n", v * a, n * 0.005 * a }' "$@"; }
# The lava the summary counts on the grid, within the rounding of the grids.
holds_summary_volume() { # summary-file grid...
    local summary=$1; shift
    local on solid
    on=$(sed -n 's/^volume_on_grid=//p' "$summary")
    solid=$(sed -n 's/^volume_solidified=//p' "$summary")
    grid_volume "$@" | awk -v want="$(awk -v a="$on" -v b="$solid" 'BEGIN { print a + b }')"         '{ d = $1 - want; if (d < 0) d = -d; exit !(want > 0 && d <= $2 + 1e-9) }'
}

check "--help exits 0" test "$(status_of "$batch" --help)" = 0
check "usage error exits 2" test "$(status_of "$batch")" = 2
check "unknown option exits 2" test "$(status_of "$batch" x --nope)" = 2
check "missing configuration exits 1" test "$(status_of "$batch" "$work/none" --quiet)" = 1
check "the message names the file" grep -q "none" "$work/err"

cp -r "$examples/ramp" "$work/ramp"
printf 'garbage\n' >"$work/ramp/ramp_000000000000_Morphology.stt"
check "broken morphology exits 1" test "$(status_of "$batch" "$work/ramp/ramp" --quiet)" = 1
check "the message names the morphology" grep -q "Morphology" "$work/err"
rm -rf "$work/ramp"

# A terrain larger than the memory the process may use is refused before
# anything is allocated, with one line that says what it needs. The file is
# sparse: the refusal comes before a value is read. The grid needs far more
# than the limit, so that a build with fewer libraries mapped is refused too.
# AddressSanitizer reserves terabytes of address space for its shadow memory:
# under such a limit the process cannot start, so the check is left to the
# other builds.
if [ -z "${ASAN_OPTIONS:-}" ]; then
    cp -r "$examples/ramp" "$work/big"
    morphology="$work/big/ramp_000000000000_Morphology.stt"
    printf 'ncols 12000\nnrows 12000\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n' >"$morphology"
    truncate -s 300M "$morphology"
    check "a terrain that cannot fit exits 1" test "$( (ulimit -v 3000000; status_of "$batch" "$work/big/ramp" --quiet))" = 1
    check "the message says what it needs" grep -q "12000 x 12000 grid needs .* GB of address space" "$work/err"
    check "in one line" test "$(wc -l <"$work/err")" = 1
    rm -rf "$work/big"
fi

# Time that never advances would keep a run to the emission's end going for ever.
cp -r "$examples/ramp" "$work/ramp"
sed -i 's/^Pclock.*/Pclock 0.000000/' "$work/ramp/ramp_000000000000.cfg"
check "Pclock 0 until the emission ends exits 1" test "$(status_of "$batch" "$work/ramp/ramp" --quiet)" = 1
check "the message names Pclock" grep -q "Pclock is" "$work/err"
check "Pclock 0 with --steps runs" test "$(status_of "$batch" "$work/ramp/ramp" --steps 3 --quiet)" = 0
check "three steps in which no time passes and nothing is emitted" \
    test "$(value steps) $(value final_time) $(value volume_emitted)" = "3 0 0"
rm -rf "$work/ramp"

# A base name runs until the emission ends (four minutes: 48 steps of 5 s,
# the last ending with it) and saves at each simulated minute.
status=$(status_of "$batch" "$examples/ramp/ramp" --save "$work/run" --save-every 60 --json --quiet)
check "a full run exits 0" test "$status" = 0
check "the summary is one JSON object" grep -q '^{"steps": 48, ' "$work/out"
check "the run ends with the emission, at 240 s" \
    python3 -c "import json,sys; d=json.load(open('$work/out')); sys.exit(d['final_time'] != 240 or d['final_step'] != 48)"
check "mass balance holds" python3 -c "import json,sys; d=json.load(open('$work/out')); sys.exit(abs(d['mass_balance_error'])>1e-9 or d['volume_emitted']<=0)"
check "1, 2, 0 and 1 m3/s for a minute each: 240 m3 emitted" \
    python3 -c "import json,sys; d=json.load(open('$work/out')); sys.exit(abs(d['volume_emitted'] - 240) > 1e-9)"
python3 -c "import json; d=json.load(open('$work/out')); print('volume_on_grid=%r\nvolume_solidified=%r' % (d['volume_on_grid'], d['volume_solidified']))" \
    >"$work/full.summary"
check "saved every minute" test -f "$work/run_000000000012.cfg" -a -f "$work/run_000000000036_Thickness.stt"
# The first minute emits 1 m3/s, none of it leaving the ramp yet.
printf 'volume_on_grid=60\nvolume_solidified=0\n' >"$work/minute.summary"
check "the first minute's save holds its 60 m3" holds_summary_volume "$work/minute.summary" \
    "$work/run_000000000012_Thickness.stt" "$work/run_000000000012_SolidifiedLavaThickness.stt"
check "the final state's save holds the summary's lava and rock" holds_summary_volume "$work/full.summary" \
    "$work/run_000000000048_Thickness.stt" "$work/run_000000000048_SolidifiedLavaThickness.stt"

# A save into a new folder creates it; one that cannot be written fails the run.
status=$(status_of "$batch" "$examples/ramp/ramp" --steps 3 --save "$work/new/folder/run" --quiet)
check "saving creates the folder" test "$status" = 0 -a -f "$work/new/folder/run_000000000003.cfg"
status=$(status_of "$batch" "$examples/ramp/ramp" --steps 3 --save /dev/full/run --quiet)
check "a failed save exits 1" test "$status" = 1
check "a failed save is reported" grep -q "cannot save" "$work/err"

# A saved step resumes from there.
status=$(status_of "$batch" "$work/run_000000000024.cfg" --steps 25 --save "$work/resumed" --quiet)
check "resume exits 0" test "$status" = 0
check "resumed run ends at step 49" grep -q '^final_step=49$' "$work/out"
check "resumed run saved its final state, holding its summary's lava and rock" holds_summary_volume "$work/out" \
    "$work/resumed_000000000049_Thickness.stt" "$work/resumed_000000000049_SolidifiedLavaThickness.stt"

# An exact save resumes to the very files of the run left uninterrupted.
"$batch" "$examples/ramp/ramp" --steps 20 --save "$work/exact/run" --save-precision exact --quiet >/dev/null 2>&1
"$batch" "$examples/ramp/ramp" --steps 49 --save "$work/exact/whole" --save-precision exact --quiet >/dev/null 2>&1
status=$(status_of "$batch" "$work/exact/run_000000000020.cfg" --steps 29 --save "$work/exact/resumed" \
    --save-precision exact --quiet)
check "exact resume exits 0" test "$status" = 0
for grid in Thickness Temperature SolidifiedLavaThickness Morphology; do
    check "exact resume gives the uninterrupted $grid" \
        cmp -s "$work/exact/resumed_000000000049_$grid.stt" "$work/exact/whole_000000000049_$grid.stt"
done
check "a bad --save-precision exits 2" test "$(status_of "$batch" x --save y --save-precision 3)" = 2
check "a bad --save-precision is named" grep -qx 'qorvel-batch: --save-precision needs 2 or exact, not "3"' "$work/err"

# Interruption stops after the current step, saves, and exits 130.
cp -r "$examples/maunga_whau" "$work/mw"
"$batch" "$work/mw/maunga_whau" --steps 100000000 --save "$work/stopped" --quiet >"$work/out" 2>&1 &
pid=$!
# A background job starts with SIGINT ignored until the runner installs its
# handler after loading, so a signal sent too early is lost: repeat it until
# the runner has stopped (the handler only sets a flag, so a repeat is
# harmless) until it has printed its summary, for at most a minute.
for _ in $(seq 120); do
    sleep 0.5
    grep -q '^steps=' "$work/out" && break
    kill -INT $pid 2>/dev/null || break
done
wait $pid
check "Ctrl-C exits 130" test $? = 130
stopped_at=$(printf '%012d' "$(value final_step)")
check "Ctrl-C saves the step it stopped at ($stopped_at)" test -f "$work/stopped_$stopped_at.cfg"
check "and the lava it holds" holds_summary_volume "$work/out" \
    "$work/stopped_${stopped_at}_Thickness.stt" "$work/stopped_${stopped_at}_SolidifiedLavaThickness.stt"
check "Ctrl-C prints the summary" grep -q '^steps=' "$work/out"

finish
