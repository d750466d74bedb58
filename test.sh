#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, warnings being errors: the suite
# under AddressSanitizer + UndefinedBehaviorSanitizer (clang), each fuzz target for a bounded
# time, the suite under ThreadSanitizer (g++), and a plain g++ build with the benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests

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

step "clang, AddressSanitizer + UndefinedBehaviorSanitizer"
CXX=clang++ build_and_test build-asan -DPM_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DPM_SANITIZE='address;undefined'

step "fuzzing, ${fuzz_seconds} s per target"
fuzz/run-bounded.sh build-fuzz "$fuzz_seconds"

step "g++, ThreadSanitizer"
CXX=g++ build_and_test build-tsan -DPM_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DPM_SANITIZE=thread

step "g++ build"
# Tests on: run.sh may have configured build/ without them.
CXX=g++ build_and_test build -DPM_WERROR=ON -DPM_BUILD_BENCH=ON -DPM_BUILD_TESTS=ON
