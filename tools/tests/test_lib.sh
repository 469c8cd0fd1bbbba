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
# One row of a table of refusals: the command ends within a minute with
# `status` and the first line of its errors holds `text`; bad input (status 1)
# is said in that one line, and no line is longer than 400 characters.
refuses() { # status text command...
    local status=$1 text=$2; shift 2
    local got
    got=$(status_of timeout 60 "$@")
    local first
    first=$(head -n 1 "$work/err")
    if [ "$got" = "$status" ] && [[ "$first" == *"$text"* ]] &&
        { [ "$status" != 1 ] || [ "$(wc -l <"$work/err")" = 1 ]; } &&
        [ "$(awk 'length > 400' "$work/err" | wc -l)" = 0 ]; then
        echo "ok   $status \"$text\": ${*:1:3}"
    else
        echo "FAIL $status \"$text\": $* exited $got and said:"
        head -n 3 "$work/err" | cut -c1-400
        failures=$((failures + 1))
    fi
}
