#!/usr/bin/env bash
# What a change to the step or to a run's fixed costs saves, before against
# after:
#   1. the bundled hazard study (cut to 60 members per vent, 300 members) on
#      one thread: CPU seconds and members per CPU-hour of each build, run in
#      turn, best of three; the members' results and the probability map
#      must be identical;
#   2. one run of the bundled example (3 h of emission, 8 h of cooling) with
#      qorvel-batch of each build: CPU seconds, best of three;
#   3. a run's fixed costs on a 2000 x 2000 cone (make_volcano_config):
#      qorvel-batch --steps 1 --geotiff of each build, CPU seconds and peak
#      memory, best of three; the GeoTIFFs must be identical byte for byte;
#   4. the long eruption on the 2000 x 2000 cone (long_eruption_bench of the
#      new build, which steps both forms in one process).
#
#   bench/rest_bench.sh BEFORE_BUILD AFTER_BUILD [long_eruption_bench options]
#
# BEFORE_BUILD is a Release build of the commit before the change (its
# qorvel-hazard and qorvel-batch), AFTER_BUILD one of this tree (with
# make_volcano_config and long_eruption_bench too).
set -u
before=$(cd "${1:?usage: bench/rest_bench.sh BEFORE_BUILD AFTER_BUILD [options]}" && pwd)
after=$(cd "${2:?usage: bench/rest_bench.sh BEFORE_BUILD AFTER_BUILD [options]}" && pwd)
shift 2
examples=$(cd "$(dirname "$0")/../data/examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|\"../maunga_whau/|\"$examples/maunga_whau/|" -e 's/"members_per_vent": [0-9]*/"members_per_vent": 60/' \
    "$examples/hazard/maunga_whau.json" >"$work/study.json"
members=300

cpu() { # user + system seconds of a command
    local out=$1
    shift
    rm -rf "$out"
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

b= a=
for _ in 1 2 3; do
    b=$(best "$b" "$(cpu "$work/before" "$before/tools/qorvel-hazard" "$work/study.json" --out "$work/before" \
        --threads 1 --quiet)")
    a=$(best "$a" "$(cpu "$work/after" "$after/tools/qorvel-hazard" "$work/study.json" --out "$work/after" \
        --threads 1 --quiet)")
done
# Everything but each member's wall time (column 14) must match.
same=differ
cmp -s <(cut -d, -f1-13,15- "$work/before/members.csv") <(cut -d, -f1-13,15- "$work/after/members.csv") &&
    cmp -s "$work/before/probability.tif" "$work/after/probability.tif" && same=identical
printf '%-36s %10s %16s\n' "qorvel-hazard, $members members, 1 thread" "CPU s" "members/CPU-h"
printf '%-36s %10.2f %16.0f\n' "before" "$b" "$(awk "BEGIN { print $members * 3600 / $b }")"
printf '%-36s %10.2f %16.0f\n' "after" "$a" "$(awk "BEGIN { print $members * 3600 / $a }")"
printf '%-36s %10s x%.2f; members.csv %s\n' "before / after" "" "$(awk "BEGIN { print $b / $a }")" "$same"
echo

# One run of the bundled example: its 3 h of emission and 8 h of cooling.
config=$examples/maunga_whau/maunga_whau_000000000000.cfg
b= a=
for _ in 1 2 3; do
    b=$(best "$b" "$(cpu "$work/x" "$before/tools/qorvel-batch" "$config" --steps 4000 --threads 1 --quiet)")
    a=$(best "$a" "$(cpu "$work/x" "$after/tools/qorvel-batch" "$config" --steps 4000 --threads 1 --quiet)")
done
"$before/tools/qorvel-batch" "$config" --steps 4000 --threads 1 --quiet --save-precision exact --save "$work/before_run" >/dev/null 2>&1
"$after/tools/qorvel-batch" "$config" --steps 4000 --threads 1 --quiet --save-precision exact --save "$work/after_run" >/dev/null 2>&1
same=differ
cmp -s <(cat "$work"/before_run_*Thickness* "$work"/before_run_*Temperature*) \
    <(cat "$work"/after_run_*Thickness* "$work"/after_run_*Temperature*) && same=identical
printf '%-36s %10s\n' "maunga_whau, 4000 steps, 1 thread" "CPU s"
printf '%-36s %10.2f\n' "before" "$b"
printf '%-36s %10.2f\n' "after" "$a"
printf '%-36s %10s x%.2f; saved grids %s\n' "before / after" "" "$(awk "BEGIN { print $b / $a }")" "$same"
echo

# A run that does almost nothing but start and finish: read a large
# configuration, build the model, take one step, write the six GeoTIFFs.
"$after/bench/make_volcano_config" --size 2000 --out "$work/cone" >/dev/null || exit 1
cone=$work/cone_000000000000.cfg
cpu_peak() { # CPU seconds and peak MB of a --steps 1 --geotiff run into folder $2
    local build=$1 out=$2
    rm -rf "$out"
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$build/tools/qorvel-batch" "$cone" --steps 1 --threads 1 \
        --quiet --geotiff "$out" >/dev/null 2>&1 || { echo "failed: qorvel-batch --geotiff" >&2; exit 1; }
    awk '{ printf "%.2f %.0f", $1 + $2, $3 / 1024 }' "$work/time"
}
b= a= bm= am=
for _ in 1 2 3; do
    read -r t m < <(cpu_peak "$before" "$work/tif_before")
    b=$(best "$b" "$t") bm=$m
    read -r t m < <(cpu_peak "$after" "$work/tif_after")
    a=$(best "$a" "$t") am=$m
done
same=identical
for f in "$work"/tif_before/*/*.tif; do
    cmp -s "$f" "${f/tif_before/tif_after}" || same=differ
done
printf '%-36s %10s %10s\n' "2000 x 2000 cone, --steps 1 --geotiff" "CPU s" "peak MB"
printf '%-36s %10.2f %10s\n' "before" "$b" "$bm"
printf '%-36s %10.2f %10s\n' "after" "$a" "$am"
printf '%-36s %10s x%.2f; GeoTIFFs %s\n' "before / after" "" "$(awk "BEGIN { print $b / $a }")" "$same"
echo

"$after/bench/long_eruption_bench" "$@"
