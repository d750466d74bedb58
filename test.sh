#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build (warnings are
# errors), the suite under AddressSanitizer + UndefinedBehaviorSanitizer, the suite under
# ThreadSanitizer, and a clang build that also runs each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

step() { printf '\n==== %s\n' "$*"; }

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

step "clang build with the fuzz targets"
CXX=clang++ build_and_test build-clang -DPM_WERROR=ON -DPM_BUILD_FUZZ=ON -DPM_BUILD_BENCH=ON
if [ -x tools/run-fuzzers.sh ]; then
  step "fuzzing, ${fuzz_seconds} s per target"
  tools/run-fuzzers.sh build-clang "$fuzz_seconds"
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer"
build_and_test build-asan -DPM_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DPM_SANITIZE='address;undefined'

step "ThreadSanitizer"
build_and_test build-tsan -DPM_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DPM_SANITIZE=thread

step "g++ build"
CXX=g++ build_and_test build -DPM_WERROR=ON -DPM_BUILD_BENCH=ON
