#!/usr/bin/env bash
# Runs a test for ctest and exits with 77 (the tests' SKIP_RETURN_CODE) when
# it passed but skipped a case, so that ctest lists it as skipped instead of
# passed. A failure keeps its own status, and a crash its signal: ctest's
# SKIP_REGULAR_EXPRESSION would win over a failing status, which is why the
# decision is made here. Skip lines: GoogleTest's "[  SKIPPED ]" and QtTest's
# "SKIP   :".
set -u
log=$(mktemp)
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
skipped=0
grep -qE '^(\[  SKIPPED \] |SKIP   : )' "$log" && skipped=1
rm -f "$log"
if [ "$status" -gt 128 ]; then
    signal=$((status - 128))
    # Dying of the same signal keeps ctest's "Exception" report; the test's
    # own core file must not be overwritten by this shell's.
    ulimit -c 0
    trap - "$signal" 2>/dev/null
    kill -s "$signal" $$
fi
if [ "$status" -eq 0 ] && [ "$skipped" -eq 1 ]; then
    exit 77
fi
exit "$status"
