# Shared by the benchmark scripts: sourced, with $work set to a scratch folder.

seconds() { # command...: wall seconds of one run, its output discarded; "fail" when it fails
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo fail; return; }
    end=$(date +%s.%N)
    LC_ALL=C awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
best() { LC_ALL=C sort -g | head -1; } # the smallest of the numbers on standard input
