#!/usr/bin/env bash
# What leaving lava at rest out of the step saves, before against after:
#   1. the bundled hazard study (cut to 60 members per vent, 300 members) on
#      one thread: CPU seconds and members per CPU-hour of each build, run in
#      turn, best of three; the members' results and the probability map
#      must be identical;
#   2. one run of the bundled example (3 h of emission, 8 h of cooling) with
#      qorvel-batch of each build: CPU seconds, best of three;
#   3. the long eruption on the 2000 x 2000 cone (long_eruption_bench of the
#      new build, which steps both forms in one process).
#
#   bench/rest_bench.sh BEFORE_BUILD AFTER_BUILD [long_eruption_bench options]
#
# BEFORE_BUILD is a Release build of the commit before the change (its
# qorvel-hazard), AFTER_BUILD one of this tree.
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

"$after/bench/long_eruption_bench" "$@"
