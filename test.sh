#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, warnings being errors: the suite
# under AddressSanitizer + UndefinedBehaviorSanitizer (clang), each fuzz target for a bounded
# time, the suite under ThreadSanitizer (g++), a plain g++ build with the benchmarks, and the
# Windows build (mingw-w64) with its suite under Wine.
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

# The Windows build: its whole suite under Wine, in a Wine prefix of the build folder's own,
# with the Linux build above to compare replies with. Wine's programs are slower to start and
# the test programs start many clients, so the suite runs at most four at a time; a test that
# fails is run once more before it counts (Wine under load), and says so in the output.
step "Windows build (mingw-w64), the suite under Wine"
export WINEDEBUG=-all
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPM_WERROR=ON \
  -DPM_LINUX_BUILD_DIR="$PWD/build" >/dev/null
cmake --build build-windows -j "$jobs"
wine_jobs=$(( jobs < 4 ? jobs : 4 ))
ctest --test-dir build-windows --output-on-failure -j "$wine_jobs" --timeout 600 --repeat until-pass:2
echo "Rows and tests skipped on Windows, with their reasons:"
grep -ho "\[  SKIPPED ROW \].*\|Linux only: .*\|Windows only: .*\|skipped: .*" \
  build-windows/Testing/Temporary/LastTest.log | sort | uniq -c || true
WINEPREFIX="$PWD/build-windows/wine-prefix" "${WINESERVER:-wineserver}" -k 2>/dev/null || true

# 32-bit Windows: built (the host libraries, the plug-ins, patchhost.exe), not run: Debian's
# 32-bit Wine needs the machine's i386 architecture.
step "Windows build, 32-bit (mingw-w64 i686), built only"
cmake -S . -B build-windows-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DPM_WERROR=ON \
  -DPM_BUILD_TESTS=OFF >/dev/null
cmake --build build-windows-i686 -j "$jobs"
