#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a
# short time from the seed corpus, two at a time. A crash or a broken property
# fails the script; the input is left in build-fuzz/fuzz-artifacts/<target>/
# and belongs in fuzz/regressions/<target>/ once the fault is fixed.
#   scripts/fuzz-smoke.sh [seconds per target, default 40]
# Ten targets two at a time: about four minutes at the default.
# Needs the Debian packages clang and libclang-rt-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}
build=build-fuzz
targets=(ascii_grid parameters emission_rate configuration hazard_spec calibration_spec vents_csv vents_geojson
  rates_csv checkpoint)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORVEL_FUZZ=ON -DQORVEL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

run() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  # The working corpus grows across runs; the seeds and regressions stay read-only.
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -dict="fuzz/dictionaries/$target.dict" -artifact_prefix="$artifacts/" \
    "$corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" \
    >"$build/fuzz-$target.log" 2>&1
}

status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    run "$target" &
    pids+=("$!:$target")
  done
  for entry in "${pids[@]}"; do
    target=${entry#*:}
    if wait "${entry%%:*}"; then
      runs=$(grep -m1 'number_of_executed_units' "$build/fuzz-$target.log" | awk '{print $2}')
      echo "${target}_fuzzer: ${runs:-?} executions in ${seconds} s, no finding"
    else
      echo "${target}_fuzzer: FAILED, see $build/fuzz-$target.log and $build/fuzz-artifacts/$target/"
      tail -n 30 "$build/fuzz-$target.log"
      status=1
    fi
  done
done
exit $status
