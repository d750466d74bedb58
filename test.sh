#!/usr/bin/env bash
# Installs what is missing, then runs what CI runs: the format and clang-tidy checks, and each
# build of CMakePresets.json with its tests, warnings being errors: the suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang), each fuzz target for a bounded time,
# the suite under ThreadSanitizer (g++), the plain g++ build with the benchmarks, the
# installation, the Debian package (lintian, an upgrade from an earlier version, removal), and
# the Windows builds (mingw-w64), 64-bit and 32-bit, each with its suite under Wine and its zip
# with the SDK. A failed check does not stop the builds; it fails the run at its end.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 60)
#   PM_JOBS=N        parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests

jobs=${PM_JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
failed_checks=()

step() { printf '\n==== %s\n' "$*"; }

# Configures, builds and tests one preset.
preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

step "format (clang-format)"
tools/check-format.sh || failed_checks+=(format)

step "clang-tidy"
cmake --preset plain >/dev/null  # its compile commands are all the checks need
tools/check-tidy.sh build "$jobs" || failed_checks+=(clang-tidy)

step "clang, AddressSanitizer + UndefinedBehaviorSanitizer"
preset asan

step "fuzzing, ${fuzz_seconds} s per target"
PM_JOBS=$jobs fuzz/run-bounded.sh build-fuzz "$fuzz_seconds"

step "g++, ThreadSanitizer"
preset tsan

step "g++ build, the installation and the package"
preset plain

# The Windows builds: each whole suite under Wine, in a Wine prefix of the build folder's own,
# with the plain build above to compare replies with; the 32-bit one under Debian's 32-bit Wine
# in a 32-bit prefix. Wine's programs are slower to start and the test programs start many
# clients, so a suite runs at most four at a time; a test that fails is run once more before it
# counts (Wine under load), and says so in the output (the windows test presets).
windows_suite() {
  local preset=$1 folder=$2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j $(( jobs < 4 ? jobs : 4 ))
  echo "Rows and tests skipped on Windows ($preset), with their reasons:"
  grep -ho "\[  SKIPPED ROW \].*\|Linux only: .*\|Windows only: .*\|skipped: .*" \
    "$folder/Testing/Temporary/LastTest.log" | sort | uniq -c || true
  WINEPREFIX="$PWD/$folder/wine-prefix" "${WINESERVER:-wineserver}" -k 2>/dev/null || true
}

step "Windows build (mingw-w64 x86_64), the suite under Wine"
windows_suite windows build-windows

step "Windows build, 32-bit (mingw-w64 i686), the suite under 32-bit Wine"
windows_suite windows-i686 build-windows-i686

if [ ${#failed_checks[@]} -gt 0 ]; then
  printf '\n==== failed: %s (see above)\n' "${failed_checks[*]}" >&2
  exit 1
fi
