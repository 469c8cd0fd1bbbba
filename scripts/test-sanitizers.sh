#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# the whole test suite in that build. Any sanitizer report fails the test that
# produced it (UBSan does not recover, ASan aborts on its first report).
#
# Leaks: the tests that draw (label app, the window's; label opengl, the others)
# run with leak detection off. Closing the X display unloads Mesa's OpenGL
# driver, whose compiler keeps allocations that only the driver's own globals
# point to, so LeakSanitizer reports them at exit and, the library being gone,
# cannot even name it (no suppression can match); fontconfig, D-Bus and Qt's
# plugin loader keep process-lifetime allocations too, none owned by code of
# ours. The automaton, thread, runner, recording, maps and visualisation data
# tests keep leak detection on; the maps, which draw text without a display,
# need fontconfig's one allocation suppressed (scripts/sanitizers/lsan.supp).
# The tests that start MPI jobs (label mpi) run without leak detection too:
# Open MPI keeps allocations of its plugins, which it unloads when it shuts
# down, so the reports name no library a suppression could match; the
# ensemble engine's own tests run with leak detection on.
# The build is optimised lightly with line tables only (-O1 -g1): reports keep
# their file and line, and the whole tree compiles about a third faster than
# with full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QORVEL_ASAN_BUILD:-build-asan}

start=$(date +%s)
cmake --preset asan -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
common=abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
# Reports from system libraries that no code of ours causes, each with its reason.
common+=":suppressions='$PWD/scripts/sanitizers/asan.supp'"
# print_suppressions=0: a matched suppression would otherwise print a table on
# stderr at exit, which the tests that expect a quiet stderr take for a fault.
export LSAN_OPTIONS="suppressions='$PWD/scripts/sanitizers/lsan.supp':print_suppressions=0"
untracked_leaks='^(app|opengl|mpi)$'
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
status=0
(cd "$build" && ASAN_OPTIONS=$common:detect_leaks=1 \
  "${xvfb[@]}" ctest --output-on-failure -j2 -LE "$untracked_leaks" "$@") || status=1
(cd "$build" && ASAN_OPTIONS=$common:detect_leaks=0 \
  "${xvfb[@]}" ctest --output-on-failure -j2 -L "$untracked_leaks" "$@") || status=1

end=$(date +%s)
echo "Sanitizer build: $((built - start)) s, tests: $((end - built)) s"
exit $status
