# Sourced by the end-to-end tests of the command-line tools: a scratch folder
# $work removed at exit, checks that print ok/FAIL and count the failures,
# and finish, the summary line whose status is the test's result.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # description, condition...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
# The exit status of a command, its output kept in $work/out and $work/err.
status_of() { "$@" >"$work/out" 2>"$work/err"; echo $?; }
finish() {
    echo "$failures failure(s)"
    [ "$failures" = 0 ]
}
