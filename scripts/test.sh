#!/usr/bin/env bash
# Installs the dependencies, builds, checks that the sources follow
# .clang-format, and runs every test. Tests that draw run on a virtual display
# (Xvfb). Then, each in a build of its own:
#   - the simulation thread's tests, the parallel step's and the model's (the
#     footprint shares the step's threads), the ensemble engine's and the
#     calibration search's under ThreadSanitizer,
#   - the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, in
#     the development build's configuration (warnings are errors),
#   - the build without the optional parts (desktop, GDAL, MPI) and its tests,
#   - each fuzzer for 25 seconds from its seed corpus,
#   - clang-tidy's checks of .clang-tidy over every module's sources.
# Every stage runs even when an earlier one failed; the exit status is 1 if
# any failed. QORVEL_QUICK_TEST=1 stops after the formatting and the suite.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start=$SECONDS
  if "$@"; then
    echo "== $name: passed in $((SECONDS - start)) s"
  else
    echo "== $name: FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
}

main_suite() {
  (cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@")
}

thread_sanitizer() {
  cmake --preset tsan >/dev/null &&
    cmake --build build-tsan -j"$(nproc)" --target sim_tests sim_soak step_equivalence_tests core_model_tests ensemble_tests calibration_tests &&
    (cd build-tsan && ctest --output-on-failure -R '^(sim_tests|sim_soak|step_equivalence_tests|core_model_tests|ensemble_tests|calibration_tests)$')
}

minimal_build() {
  cmake --preset minimal >/dev/null &&
    cmake --build build-minimal -j"$(nproc)" &&
    (cd build-minimal && ctest --output-on-failure -j2)
}

stage "Formatting" bash scripts/check-format.sh
stage "Test suite" main_suite "$@"
if [[ "${QORVEL_QUICK_TEST:-0}" != 1 ]]; then
  stage "Simulation thread and parallel step under ThreadSanitizer" thread_sanitizer
  stage "Test suite under AddressSanitizer and UndefinedBehaviorSanitizer" bash scripts/test-sanitizers.sh
  stage "Build without the desktop, GDAL and MPI" minimal_build
  stage "Fuzzing smoke" bash scripts/fuzz-smoke.sh 25
  stage "Static checks (clang-tidy)" env QORVEL_TIDY_BUILD=build-asan bash scripts/tidy.sh
fi

echo
if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All stages passed."
