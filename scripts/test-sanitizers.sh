#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# the whole test suite in that build. Any sanitizer report fails the test that
# produced it (UBSan does not recover, ASan aborts on its first report).
#
# Leaks: the GUI tests (labels app and vis) run with leak detection off. Mesa's
# software OpenGL, fontconfig and Qt's plugin loader keep process-lifetime
# allocations that LeakSanitizer reports at exit and that no code of ours owns;
# the automaton, thread and recording tests keep leak detection on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QORVEL_ASAN_BUILD:-build-asan}

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORVEL_SANITIZER=address >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
common=abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
status=0
(cd "$build" && ASAN_OPTIONS=$common:detect_leaks=1 \
  "${xvfb[@]}" ctest --output-on-failure -j2 -LE '^(app|vis)$' "$@") || status=1
(cd "$build" && ASAN_OPTIONS=$common:detect_leaks=0 \
  "${xvfb[@]}" ctest --output-on-failure -j2 -L '^(app|vis)$' "$@") || status=1

end=$(date +%s)
echo "Sanitizer build: $((built - start)) s, tests: $((end - built)) s"
exit $status
